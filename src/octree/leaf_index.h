#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "octree/bounding_box.h"
#include "octree/fan_cells.h"
#include "octree/reach_quad.h"
#include "octree/sphere_motion.h"

// The inner structure of a leaf that holds too many triangles to read in
// full for every query: a leaf that the tree could not split, as for a fan
// of thin triangles that all meet at one corner, or many copies of one
// triangle. The tree sorts triangles by their bounds, and those of a fan's
// triangles all hold the common corner; this one sorts them by where the
// triangles themselves lie. Its cells split the leaf's bounds (off their
// centre, so that a common corner at the centre lies inside one cell rather
// than on the corner of all), and each triangle goes into every cell it
// meets, by the separating-axis test on the cell widened for rounding. A
// query then reads only the triangles of the cells that meet its box: every
// triangle that has a point in the box has that point in one of them.
//
// The leaf's quads stay as they are; the cells hold positions into them
// (quad * 4 + lane), and a query hands back the quads of the cells in the
// leaf's order with the lanes found, so that what a walk appends keeps the
// order of the leaf's list. Where every triangle of the leaf has one corner
// in common, cells by direction about that corner (FanCells) take the place
// of the cells in space, unless they would hold too many positions. Built
// once, with the tree; a query allocates nothing. Queries write scratch of
// the index's own: one thread at a time.
class LeafIndex {
public:
    // Leaves with fewer usable triangles are read quad by quad: walking their
    // quads costs no more than finding them here.
    static constexpr std::size_t smallestIndexed = 256;
    // A cell with this many triangles or fewer is not split.
    static constexpr std::size_t cellTriangles = 16;
    // No side of a cell is split below this: a ball's query box is wider.
    static constexpr float smallestSide = 2.0f;
    // The cells hold at most this many positions per triangle of the leaf
    // (and some to spare); cells stop splitting, widest first, once the
    // next split would pass it.
    static constexpr std::size_t positionsPerTriangle = 8;
    static constexpr std::size_t sparePositions = 4096;

    // Over the leaf's quads, which must outlive the index and not change,
    // and the bounds of their triangles. Throws std::bad_alloc when memory
    // runs out.
    LeafIndex(const std::vector<ReachQuad>& quads, const BoundingBox& bounds);

    // Calls visit(quad, lanes) for every quad of the leaf with a triangle
    // that may have a point in the box, in the leaf's order, with the lanes
    // of those triangles set (the others have none).
    template <typename Visit>
    void forEachQuadMeeting(const std::vector<ReachQuad>& quads, const BoundingBox& box, Visit& visit) const;

    // Where in the box the reach of the motion may meet the leaf's
    // triangles, when they all lie in one plane (as a fan's slivers on a
    // floor): a sphere there meets the plane in a disk about the foot of its
    // centre, much narrower than its cube when it rests on the plane.
    // Narrows the box to the bounds of those disks along the motion; false
    // when no point of the reach comes near enough to the plane. Leaves the
    // box as it is for a leaf whose triangles lie in no one plane, and for a
    // motion that is not finite.
    bool narrowToPlane(const SphereMotion& reach, BoundingBox& box) const;
    bool planar() const { return planar_; }

    // Figures for tests and tools: cells without children, and the positions
    // they hold together.
    std::size_t cells() const;
    std::size_t positions() const { return fan_ != nullptr ? fan_->positions() : positions_.size(); }
    // Whether the cells are by direction about a common corner.
    bool byDirection() const { return fan_ != nullptr; }

private:
    // A cell with children (count of them from first, in cells_) or without
    // (count positions from first, in positions_).
    struct Cell {
        BoundingBox box;
        std::uint32_t first;
        std::uint32_t count;
        bool split;
    };

    // Writes the children of a cell's box and returns how many: two ranges on
    // each axis that is split, one on the others.
    static int splitCell(const BoundingBox& box, BoundingBox out[8]);
    // The positions of the cells that meet the box, each once, in ascending
    // order, into found_; returns how many, or everyQuad when the box may
    // meet every triangle.
    std::size_t gather(const BoundingBox& box) const;
    static constexpr std::size_t everyQuad = ~std::size_t(0);
    // For cells by direction: the runs of the cells that meet the box, in
    // ascending order, into runs_ (first in the high half, last in the
    // low); returns how many, or everyQuad.
    std::size_t gatherRuns(const BoundingBox& box) const;
    // Marks the position as found by this query, once.
    void find(std::uint32_t position, std::size_t& count, std::uint32_t& lowest,
              std::uint32_t& highest) const {
        if (stamps_[position] != stamp_) {
            stamps_[position] = stamp_;
            found_[count++] = position;
            lowest = std::min(lowest, position);
            highest = std::max(highest, position);
        }
    }
    // Puts the count found ones from lowest to highest into ascending order.
    std::size_t order(std::size_t count, std::uint32_t lowest, std::uint32_t highest) const;

    std::vector<Cell> cells_;
    std::vector<std::uint32_t> positions_;
    // The plane of every triangle, where they have one: its unit normal and
    // offset (n . x = offset on it), and how far from it a corner lies at
    // most.
    bool planar_ = false;
    double planeNormal_[3] = {0.0, 0.0, 0.0};
    double planeOffset_ = 0.0;
    double planeSlack_ = 0.0;
    // Corners no farther than this from the plane count as in it.
    static constexpr double flatness = 0.01;
    // Over the leaf's usable triangles and their bounds.
    void findPlane(const std::vector<ReachQuad>& quads, const std::vector<std::uint32_t>& positions,
                   const BoundingBox& bounds);
    // The cells by direction, in place of the others; null where they are not used.
    std::unique_ptr<FanCells> fan_;
    // Scratch of the queries: a stamp per position for those found by the
    // current query, the found ones, and the cells still to look at.
    mutable std::vector<std::uint32_t> stamps_;
    mutable std::vector<std::uint32_t> found_;
    mutable std::vector<std::uint32_t> stack_;
    mutable std::vector<std::uint64_t> runs_;
    mutable std::uint32_t stamp_ = 0;
};

template <typename Visit>
void LeafIndex::forEachQuadMeeting(const std::vector<ReachQuad>& quads, const BoundingBox& box,
                                   Visit& visit) const {
    if (fan_ != nullptr) {
        const std::size_t count = gatherRuns(box);
        if (count == everyQuad) {
            for (const ReachQuad& quad : quads) {
                visit(quad, ReachQuad::allLanes);
            }
            return;
        }
        // The runs in ascending order, joined where they overlap or touch,
        // and the lanes of a quad that two runs share handed on at once.
        std::uint32_t pendingQuad = 0;
        unsigned pendingLanes = 0;
        const auto lanesOf = [&](std::uint32_t first, std::uint32_t last) {
            for (std::uint32_t quad = first / ReachQuad::lanes; quad <= last / ReachQuad::lanes; ++quad) {
                const std::uint32_t from = quad == first / ReachQuad::lanes ? first % ReachQuad::lanes : 0;
                const std::uint32_t to =
                    quad == last / ReachQuad::lanes ? last % ReachQuad::lanes : ReachQuad::lanes - 1;
                const unsigned lanes =
                    (ReachQuad::allLanes >> (ReachQuad::lanes - 1 - to)) & ~((1u << from) - 1);
                if (pendingLanes != 0 && quad != pendingQuad) {
                    visit(quads[pendingQuad], pendingLanes);
                    pendingLanes = 0;
                }
                pendingQuad = quad;
                pendingLanes |= lanes;
            }
        };
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto runFirst = static_cast<std::uint32_t>(runs_[k] >> 32);
            const auto runLast = static_cast<std::uint32_t>(runs_[k]);
            if (k != 0 && runFirst <= last + 1) {
                last = std::max(last, runLast);
                continue;
            }
            if (k != 0) {
                lanesOf(first, last);
            }
            first = runFirst;
            last = runLast;
        }
        if (count != 0) {
            lanesOf(first, last);
        }
        if (pendingLanes != 0) {
            visit(quads[pendingQuad], pendingLanes);
        }
        return;
    }
    const std::size_t count = gather(box);
    if (count == everyQuad) {
        for (const ReachQuad& quad : quads) {
            visit(quad, ReachQuad::allLanes);
        }
        return;
    }
    for (std::size_t k = 0; k < count;) {
        const std::uint32_t quad = found_[k] / ReachQuad::lanes;
        unsigned lanes = 0;
        for (; k < count && found_[k] / ReachQuad::lanes == quad; ++k) {
            lanes |= 1u << (found_[k] % ReachQuad::lanes);
        }
        visit(quads[quad], lanes);
    }
}
