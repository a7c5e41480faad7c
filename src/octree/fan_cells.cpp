#include "octree/fan_cells.h"

#include <cmath>

#include "level/triangle.h"

namespace {

// A direction within this share of a face's border counts for the faces on
// both sides, and the bounds of a set of directions on a face are widened
// by it, far above the rounding of the doubles they are worked out in.
constexpr double faceSlack = 1e-6;
// How far a query's box is widened on every side, as a share of its largest
// coordinate: above the rounding of the float corners and of the box.
constexpr double boxSlack = 1e-5;

const Triangle* triangleAt(const std::vector<ReachQuad>& quads, std::uint32_t position) {
    return quads[position / ReachQuad::lanes].triangle(static_cast<int>(position % ReachQuad::lanes));
}

bool sameCorner(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The face of axis a and side s (0 for +, 1 for -) is face 2a + s; its
// columns run along axis (a + 1) % 3 and its rows along (a + 2) % 3.
constexpr int faces = 6;

// Of the straight line p + l (q - p) for l from 0 to 1, the part where
// alpha + beta l >= 0: narrows [low, high]; false when nothing is left.
bool keepWhere(double alpha, double beta, double& low, double& high) {
    if (beta == 0.0) {
        return alpha >= 0.0;
    }
    const double bound = -alpha / beta;
    if (beta > 0.0) {
        low = std::max(low, bound);
    } else {
        high = std::min(high, bound);
    }
    return low <= high;
}

}  // namespace

bool FanCells::sharedCorner(const std::vector<ReachQuad>& quads, const std::vector<std::uint32_t>& positions,
                            Vector3& corner) {
    if (positions.empty()) {
        return false;
    }
    const Triangle& first = *triangleAt(quads, positions.front());
    for (int candidate = 0; candidate < 3; ++candidate) {
        const Vector3& c = *first.vertex(candidate);
        const bool everywhere = std::all_of(positions.begin(), positions.end(), [&](std::uint32_t p) {
            const Triangle& triangle = *triangleAt(quads, p);
            return sameCorner(*triangle.vertex(0), c) || sameCorner(*triangle.vertex(1), c) ||
                   sameCorner(*triangle.vertex(2), c);
        });
        if (everywhere) {
            corner = c;
            return true;
        }
    }
    return false;
}

FanCells::FanCells(const std::vector<ReachQuad>& quads, const std::vector<std::uint32_t>& positions,
                   const Vector3& corner) {
    for (int axis = 0; axis < 3; ++axis) {
        corner_[axis] = corner[axis];
    }
    // The two other corners of each triangle, relative to the common one.
    const auto others = [&](std::uint32_t position, double p[3], double q[3]) {
        const Triangle& triangle = *triangleAt(quads, position);
        int k = 0;
        while (k < 2 && !sameCorner(*triangle.vertex(k), corner)) {
            ++k;
        }
        const Vector3& a = *triangle.vertex((k + 1) % 3);
        const Vector3& b = *triangle.vertex((k + 2) % 3);
        for (int axis = 0; axis < 3; ++axis) {
            p[axis] = static_cast<double>(a[axis]) - corner_[axis];
            q[axis] = static_cast<double>(b[axis]) - corner_[axis];
        }
    };
    // About 32 triangles in a cell of a fan that lies in a plane, which
    // meets four faces: a query then reads a few runs, and at most a cell's
    // worth more at either end of what it needs. Coarser until the cells
    // hold few enough positions. Even, so that the faces' centre lines run
    // through the middle of cells.
    const std::size_t allowed = positionsPerTriangle * positions.size();
    int grid = static_cast<int>(std::min<std::size_t>(largestGrid, positions.size() / 256 * 2));
    FaceRange ranges[faces];
    for (; grid >= smallestGrid; grid = grid / 4 * 2) {
        std::size_t held = 0;
        for (std::size_t i = 0; i < positions.size() && held <= allowed; ++i) {
            double p[3];
            double q[3];
            others(positions[i], p, q);
            const int count = arcRanges(p, q, grid, ranges);
            for (int r = 0; r < count; ++r) {
                held += static_cast<std::size_t>(ranges[r].lastColumn - ranges[r].firstColumn + 1) *
                        static_cast<std::size_t>(ranges[r].lastRow - ranges[r].firstRow + 1);
            }
        }
        if (held <= allowed) {
            break;
        }
    }
    if (grid < smallestGrid) {
        return;
    }

    // Each cell number and position as one key, sorted: by cell, and within
    // a cell in ascending order of position.
    std::vector<std::uint64_t> keys;
    keys.reserve(positions.size());
    for (const std::uint32_t position : positions) {
        double p[3];
        double q[3];
        others(position, p, q);
        const int count = arcRanges(p, q, grid, ranges);
        for (int r = 0; r < count; ++r) {
            for (int row = ranges[r].firstRow; row <= ranges[r].lastRow; ++row) {
                for (int column = ranges[r].firstColumn; column <= ranges[r].lastColumn; ++column) {
                    keys.push_back(cellId(ranges[r].face, row, column, grid) << 32 | position);
                }
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::uint64_t cell = keys[k] >> 32;
        const auto position = static_cast<std::uint32_t>(keys[k]);
        if (k == 0 || cell != cellIds_.back()) {
            cellIds_.push_back(cell);
            cellFirst_.push_back(static_cast<std::uint32_t>(runs_.size()));
        } else if (runs_.back().last + 1 == position) {
            runs_.back().last = position;
            continue;
        }
        runs_.push_back({position, position});
    }
    positions_ = keys.size();
    cellFirst_.push_back(static_cast<std::uint32_t>(runs_.size()));
    cellIds_.shrink_to_fit();
    cellFirst_.shrink_to_fit();
    runs_.shrink_to_fit();
    grid_ = grid;
}

int FanCells::cellOf(double coordinate, int grid) {
    const double at = std::floor((coordinate + 1.0) * 0.5 * grid + 0.5);
    return at >= grid ? grid : (at > 0.0 ? static_cast<int>(at) : 0);
}

int FanCells::arcRanges(const double p[3], const double q[3], int grid, FaceRange out[6]) const {
    int count = 0;
    for (int face = 0; face < faces; ++face) {
        const int a = face / 2;
        const int b = (a + 1) % 3;
        const int c = (a + 2) % 3;
        const double sign = face % 2 == 0 ? 1.0 : -1.0;
        const double widen = 1.0 + faceSlack;
        // Where along the arc the direction lies in the face's pyramid, a
        // little widened: its coordinate along the face's axis at least as
        // large as the two others.
        double low = 0.0;
        double high = 1.0;
        const double along[2] = {sign * p[a] * widen, sign * (q[a] - p[a]) * widen};
        bool inside = true;
        for (const int other : {b, c}) {
            for (const double side : {1.0, -1.0}) {
                inside = inside && keepWhere(along[0] + side * p[other],
                                             along[1] + side * (q[other] - p[other]), low, high);
            }
        }
        if (!inside) {
            continue;
        }
        // The arc's part on the face is a straight piece there: the bounds
        // of its two ends hold it.
        double uLow = 1.0;
        double uHigh = -1.0;
        double vLow = 1.0;
        double vHigh = -1.0;
        for (const double l : {low, high}) {
            const double d[3] = {p[0] + l * (q[0] - p[0]), p[1] + l * (q[1] - p[1]),
                                 p[2] + l * (q[2] - p[2])};
            const double height = sign * d[a];
            if (!(height > 0.0)) {
                uLow = vLow = -1.0;
                uHigh = vHigh = 1.0;
                break;
            }
            const double u = d[b] / height;
            const double v = d[c] / height;
            uLow = std::min(uLow, u);
            uHigh = std::max(uHigh, u);
            vLow = std::min(vLow, v);
            vHigh = std::max(vHigh, v);
        }
        out[count++] = {face, cellOf(uLow - faceSlack, grid), cellOf(uHigh + faceSlack, grid),
                        cellOf(vLow - faceSlack, grid), cellOf(vHigh + faceSlack, grid)};
    }
    return count;
}

bool FanCells::boxRanges(const BoundingBox& box, FaceRange out[6], int& count) const {
    double largest = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        largest = std::max({largest, std::fabs(static_cast<double>(box.min(axis))),
                            std::fabs(static_cast<double>(box.max(axis))), std::fabs(corner_[axis])});
    }
    const double room = boxSlack * largest;
    double low[3];
    double high[3];
    bool holdsCorner = true;
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = static_cast<double>(box.min(axis)) - corner_[axis] - room;
        high[axis] = static_cast<double>(box.max(axis)) - corner_[axis] + room;
        // Not a number holds the corner: the query then reads everything.
        holdsCorner = holdsCorner && !(low[axis] > 0.0) && !(high[axis] < 0.0);
    }
    if (holdsCorner) {
        return false;
    }
    // How far a coordinate of the box stays from zero at the least.
    const auto gap = [&](int axis) {
        return low[axis] > 0.0 ? low[axis] : (high[axis] < 0.0 ? -high[axis] : 0.0);
    };
    count = 0;
    for (int face = 0; face < faces; ++face) {
        const int a = face / 2;
        const int b = (a + 1) % 3;
        const int c = (a + 2) % 3;
        // In the face's pyramid the coordinate along its axis is at least
        // the larger of the two others, so the box can be cut down to where
        // it is at least the larger of their gaps.
        const double least = std::max(gap(b), gap(c)) / (1.0 + faceSlack);
        double nearest = face % 2 == 0 ? low[a] : -high[a];
        const double farthest = face % 2 == 0 ? high[a] : -low[a];
        nearest = std::max(nearest, least);
        if (nearest > farthest) {
            continue;
        }
        double uLow = -1.0;
        double uHigh = 1.0;
        double vLow = -1.0;
        double vHigh = 1.0;
        if (nearest > 0.0) {
            // The directions of a box wholly in front of the corner on this
            // axis: each face coordinate takes its bounds at the box's corners.
            uLow = vLow = INFINITY;
            uHigh = vHigh = -INFINITY;
            for (const double height : {nearest, farthest}) {
                for (const double u : {low[b] / height, high[b] / height}) {
                    uLow = std::min(uLow, u);
                    uHigh = std::max(uHigh, u);
                }
                for (const double v : {low[c] / height, high[c] / height}) {
                    vLow = std::min(vLow, v);
                    vHigh = std::max(vHigh, v);
                }
            }
        }
        // Bounds that are not numbers (an infinite box) take the whole face.
        if (!(uLow <= uHigh && vLow <= vHigh)) {
            uLow = vLow = -1.0;
            uHigh = vHigh = 1.0;
        }
        out[count++] = {face, cellOf(uLow - faceSlack, grid_), cellOf(uHigh + faceSlack, grid_),
                        cellOf(vLow - faceSlack, grid_), cellOf(vHigh + faceSlack, grid_)};
    }
    return true;
}
