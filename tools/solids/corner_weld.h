#pragma once

#include <absl/container/flat_hash_map.h>

#include <array>
#include <cstdint>
#include <vector>

#include "level_mesh.h"

// Gives corners that lie within a tolerance of each other one point: the
// first point made within the tolerance (in every coordinate) of a corner
// stands for it, else the corner makes a new point. Corners equal to the bit
// are found directly; the others through a grid of cells the size of the
// tolerance, of which a corner's neighbours are the 27 around its own.
class CornerWeld {
public:
    // A tolerance of 0 welds equal corners only.
    explicit CornerWeld(float tolerance);

    std::uint32_t pointAt(const LevelMesh::Point& p);
    const std::vector<LevelMesh::Point>& points() const { return points_; }
    float tolerance() const { return tolerance_; }

private:
    using Key = std::array<std::int64_t, 3>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    Key exactKey(const LevelMesh::Point& p) const;
    Key cellOf(const LevelMesh::Point& p) const;
    std::uint32_t nearbyPoint(const LevelMesh::Point& p, const Key& cell) const;

    float tolerance_;
    std::vector<LevelMesh::Point> points_;
    absl::flat_hash_map<Key, std::uint32_t, KeyHash> exact_;
    // Each cell's points as a chain: the newest in cells_, the one before it
    // in nextInCell_.
    absl::flat_hash_map<Key, std::uint32_t, KeyHash> cells_;
    std::vector<std::uint32_t> nextInCell_;
};
