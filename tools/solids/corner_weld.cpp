#include "corner_weld.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t noPoint = UINT32_MAX;
// Cell numbers are clamped here, far beyond any level, so that a huge
// coordinate over a tiny tolerance cannot overflow; corners out there share
// the outermost cells and are still compared by distance.
constexpr double largestCell = 4.0e18;

}  // namespace

std::size_t CornerWeld::KeyHash::operator()(const Key& key) const {
    // Each part stirred in with the finaliser of splitmix64: neighbouring
    // cells and nearby float bits differ in few low bits, which a plain
    // combination leaves in few buckets.
    std::uint64_t h = 0;
    for (std::int64_t part : key) {
        h ^= static_cast<std::uint64_t>(part);
        h += 0x9e3779b97f4a7c15ull;
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h);
}

CornerWeld::CornerWeld(float tolerance) : tolerance_(tolerance > 0.0f ? tolerance : 0.0f) {}

CornerWeld::Key CornerWeld::exactKey(const LevelMesh::Point& p) const {
    Key key{};
    for (int axis = 0; axis < 3; ++axis) {
        // +0 and -0 are the same place.
        const float value = p[axis] == 0.0f ? 0.0f : p[axis];
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        key[axis] = bits;
    }
    return key;
}

CornerWeld::Key CornerWeld::cellOf(const LevelMesh::Point& p) const {
    Key cell{};
    for (int axis = 0; axis < 3; ++axis) {
        const double steps = std::floor(static_cast<double>(p[axis]) / tolerance_);
        cell[axis] = static_cast<std::int64_t>(std::fmax(-largestCell, std::fmin(largestCell, steps)));
    }
    return cell;
}

std::uint32_t CornerWeld::nearbyPoint(const LevelMesh::Point& p, const Key& cell) const {
    std::uint32_t best = noPoint;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto found = cells_.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                if (found == cells_.end()) {
                    continue;
                }
                for (std::uint32_t i = found->second; i != noPoint; i = nextInCell_[i]) {
                    const LevelMesh::Point& q = points_[i];
                    const bool near = std::fabs(q[0] - p[0]) <= tolerance_ &&
                                      std::fabs(q[1] - p[1]) <= tolerance_ &&
                                      std::fabs(q[2] - p[2]) <= tolerance_;
                    if (near && i < best) {
                        best = i;
                    }
                }
            }
        }
    }
    return best;
}

std::uint32_t CornerWeld::pointAt(const LevelMesh::Point& p) {
    const Key key = exactKey(p);
    const auto known = exact_.find(key);
    if (known != exact_.end()) {
        return known->second;
    }
    std::uint32_t index = noPoint;
    if (tolerance_ > 0.0f) {
        const Key cell = cellOf(p);
        index = nearbyPoint(p, cell);
        if (index == noPoint) {
            index = static_cast<std::uint32_t>(points_.size());
            points_.push_back(p);
            auto slot = cells_.try_emplace(cell, noPoint).first;
            nextInCell_.push_back(slot->second);
            slot->second = index;
        }
    } else {
        index = static_cast<std::uint32_t>(points_.size());
        points_.push_back(p);
    }
    exact_.emplace(key, index);
    return index;
}
