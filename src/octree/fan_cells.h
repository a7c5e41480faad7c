#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "octree/bounding_box.h"
#include "octree/reach_quad.h"

// Cells by direction for triangles that all share one corner, as a fan of
// slivers about a common point: seen from that corner, a triangle covers
// only the directions between its two other corners, a short arc, however
// far it reaches, where cells in space would have to hold a sliver all along
// its length. The directions are those of a cube about the corner, six faces
// of grid x grid cells; a triangle goes into every cell of each face that the
// bounds of its arc there meet, and a query into those that the directions
// of its box meet. Each triangle with a point in the box has that point's
// direction in one of them; a box that holds the common corner meets every
// triangle.
//
// Positions are quad * 4 + lane of the leaf's quads, as LeafIndex keeps
// them; a cell holds its positions as runs of consecutive ones, as the
// neighbours of a fan's sliver in direction are mostly its neighbours in the
// list. Built once; a query allocates nothing.
class FanCells {
public:
    // A face has at most this many cells on a side, so that a cell's number
    // and a position fit one 64-bit key while the cells are sorted.
    static constexpr int largestGrid = 16384;
    // Fewer than this many cells on a side separate too little to pay.
    static constexpr int smallestGrid = 8;
    // The cells hold at most this many positions per triangle; the grid is
    // made coarser until they do.
    static constexpr std::size_t positionsPerTriangle = 4;

    // The corner that every triangle of the positions has (the same three
    // coordinates), if there is one; false when there is none.
    static bool sharedCorner(const std::vector<ReachQuad>& quads, const std::vector<std::uint32_t>& positions,
                             Vector3& corner);

    // Over the positions of the leaf's quads (ascending), all of whose
    // triangles have the corner. Empty (built() false) when no grid of at
    // least smallestGrid cells on a side keeps within the positions allowed.
    // Throws std::bad_alloc when memory runs out.
    FanCells(const std::vector<ReachQuad>& quads, const std::vector<std::uint32_t>& positions,
             const Vector3& corner);

    bool built() const { return grid_ != 0; }

    // A run of positions, first to last, both included.
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
    };

    // Calls take(run) for every run of a cell that the directions of the box
    // meet (runs may overlap, and come in no particular order), at most
    // runs() times, and returns true; returns false, calling nothing, when
    // the box holds the common corner and so may meet every triangle.
    template <typename Take>
    bool forEachRunMeeting(const BoundingBox& box, Take& take) const;

    std::size_t cells() const { return cellIds_.size(); }
    std::size_t positions() const { return positions_; }
    std::size_t runs() const { return runs_.size(); }

private:
    // The cells of one face that a set of directions may take: columns and
    // rows from first to last, both included.
    struct FaceRange {
        int face;
        int firstColumn;
        int lastColumn;
        int firstRow;
        int lastRow;
    };

    // The ranges of the faces met by the directions from the corner to the
    // triangle's other corners p and q, relative to the corner, and those
    // between them; returns how many (at most six).
    int arcRanges(const double p[3], const double q[3], int grid, FaceRange out[6]) const;
    // The same for the directions of the box; false when it holds the
    // corner.
    bool boxRanges(const BoundingBox& box, FaceRange out[6], int& count) const;
    // The cell of a face coordinate from -1 to 1, widened by the rounding
    // allowance down (toward -1) or up.
    static int cellOf(double coordinate, int grid);
    static std::uint64_t cellId(int face, int row, int column, int grid) {
        const std::uint64_t side = static_cast<std::uint64_t>(grid) + 1;
        return (static_cast<std::uint64_t>(face) * side + static_cast<std::uint64_t>(row)) * side +
               static_cast<std::uint64_t>(column);
    }

    double corner_[3] = {0.0, 0.0, 0.0};
    // Cells on a side of a face, less one: grid + 1 columns and rows, so
    // that the face's centre lines run through the middle of cells.
    int grid_ = 0;
    // The occupied cells in ascending order of their number, and where
    // their runs start (one entry more than cells).
    std::vector<std::uint64_t> cellIds_;
    std::vector<std::uint32_t> cellFirst_;
    std::vector<Run> runs_;
    // The positions the runs hold together.
    std::size_t positions_ = 0;
};

template <typename Take>
bool FanCells::forEachRunMeeting(const BoundingBox& box, Take& take) const {
    FaceRange ranges[6];
    int count = 0;
    if (!boxRanges(box, ranges, count)) {
        return false;
    }
    const auto begin = cellIds_.begin();
    for (int r = 0; r < count; ++r) {
        const FaceRange& range = ranges[r];
        // The occupied cells of the rows in turn: a jump by binary search to
        // the first column of the range, and on along the row while in it.
        for (int row = range.firstRow; row <= range.lastRow; ++row) {
            const std::uint64_t first = cellId(range.face, row, range.firstColumn, grid_);
            const std::uint64_t last = cellId(range.face, row, range.lastColumn, grid_);
            auto cell = std::lower_bound(begin, cellIds_.end(), first);
            for (; cell != cellIds_.end() && *cell <= last; ++cell) {
                const std::size_t k = static_cast<std::size_t>(cell - begin);
                for (std::uint32_t r = cellFirst_[k]; r < cellFirst_[k + 1]; ++r) {
                    take(runs_[r]);
                }
            }
            // No occupied cell up to the end of the face's last row in range:
            // the rows between hold none either.
            if (cell == cellIds_.end() || *cell > cellId(range.face, range.lastRow, grid_, grid_)) {
                break;
            }
            // Straight to the row of the next occupied cell.
            const std::uint64_t side = static_cast<std::uint64_t>(grid_) + 1;
            const int nextRow = static_cast<int>((*cell / side) % side);
            if (nextRow > row + 1) {
                row = nextRow - 1;
            }
        }
    }
    return true;
}
