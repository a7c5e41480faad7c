#include "octree/leaf_index.h"

#include <cmath>
#include <functional>

#include "level/triangle.h"

namespace {

// Where a cell is split on each axis, as a share of its side from the low
// end: off the centre, and off the simple fractions a level's author picks,
// so that a corner that all triangles share lies inside one child.
constexpr float splitShare = 0.4637f;

// How far a cell is widened on every side before a triangle is tested
// against it, as a share of its largest coordinate: far above the rounding
// of the test, which runs in double on the float corners, and of the
// cell's own corners.
constexpr double widening = 1e-5;

struct Corners {
    double v[3][3];  // [corner][axis]
};

Corners cornersOf(const Triangle& triangle) {
    Corners corners{};
    for (int i = 0; i < 3; ++i) {
        const Vector3& p = *triangle.vertex(i);
        for (int axis = 0; axis < 3; ++axis) {
            corners.v[i][axis] = p[axis];
        }
    }
    return corners;
}

// The separating-axis test of a triangle against a box, widened, for a
// triangle whose bounds meet the box (which stands for the box's own three
// axes): false only when the triangle's normal, or a box axis crossed with
// an edge, holds the two wholly apart. Not a number never separates, so a
// doubtful triangle stays in.
bool meets(const Corners& t, const BoundingBox& cell) {
    const Vector3 low = cell.min();
    const Vector3 high = cell.max();
    double centre[3];
    double half[3];
    double largest = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        largest = std::max(
            {largest, std::fabs(static_cast<double>(low[axis])), std::fabs(static_cast<double>(high[axis]))});
    }
    const double room = widening * largest;
    for (int axis = 0; axis < 3; ++axis) {
        centre[axis] = (static_cast<double>(low[axis]) + high[axis]) * 0.5;
        half[axis] = (static_cast<double>(high[axis]) - low[axis]) * 0.5 + room;
    }
    double v[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            v[i][axis] = t.v[i][axis] - centre[axis];
        }
    }
    // Apart along the axis when the triangle's extent along it lies beyond
    // the box's on either side.
    const auto apart = [&](const double axis[3]) {
        double lowest = INFINITY;
        double highest = -INFINITY;
        for (int i = 0; i < 3; ++i) {
            const double p = axis[0] * v[i][0] + axis[1] * v[i][1] + axis[2] * v[i][2];
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        const double r =
            half[0] * std::fabs(axis[0]) + half[1] * std::fabs(axis[1]) + half[2] * std::fabs(axis[2]);
        return lowest > r || highest < -r;
    };
    double edges[3][3];
    for (int e = 0; e < 3; ++e) {
        for (int axis = 0; axis < 3; ++axis) {
            edges[e][axis] = v[(e + 1) % 3][axis] - v[e][axis];
        }
    }
    const double normal[3] = {edges[0][1] * edges[1][2] - edges[0][2] * edges[1][1],
                              edges[0][2] * edges[1][0] - edges[0][0] * edges[1][2],
                              edges[0][0] * edges[1][1] - edges[0][1] * edges[1][0]};
    if (apart(normal)) {
        return false;
    }
    for (int e = 0; e < 3; ++e) {
        const double* d = edges[e];
        const double across[3][3] = {{0.0, -d[2], d[1]}, {d[2], 0.0, -d[0]}, {-d[1], d[0], 0.0}};
        for (const double* axis : across) {
            if (apart(axis)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

LeafIndex::LeafIndex(const std::vector<ReachQuad>& quads, const BoundingBox& bounds) {
    const std::size_t slots = quads.size() * ReachQuad::lanes;
    const auto triangleAt = [&quads](std::uint32_t p) {
        return quads[p / ReachQuad::lanes].triangle(static_cast<int>(p % ReachQuad::lanes));
    };
    std::vector<std::vector<std::uint32_t>> lists(1);
    for (std::size_t p = 0; p < slots; ++p) {
        if (triangleAt(static_cast<std::uint32_t>(p)) != nullptr) {
            lists[0].push_back(static_cast<std::uint32_t>(p));
        }
    }
    stamps_.assign(slots, 0);
    found_.resize(slots);
    Vector3 corner;
    if (FanCells::sharedCorner(quads, lists[0], corner)) {
        fan_ = std::make_unique<FanCells>(quads, lists[0], corner);
        if (fan_->built()) {
            std::vector<std::uint32_t>().swap(stamps_);
            std::vector<std::uint32_t>().swap(found_);
            runs_.resize(fan_->runs());
            return;
        }
        fan_.reset();
    }

    const std::size_t budget = lists[0].size() * positionsPerTriangle + sparePositions;
    std::size_t held = lists[0].size();
    cells_.push_back({bounds, 0, 0, false});

    // Breadth first, so that once the budget runs out the cells are about
    // equally fine everywhere rather than very fine in the first corner.
    BoundingBox childBoxes[8];
    std::vector<std::uint32_t> childLists[8];
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        const std::vector<std::uint32_t>& list = lists[c];
        if (list.size() <= cellTriangles) {
            continue;
        }
        const int children = splitCell(cells_[c].box, childBoxes);
        if (children == 1) {
            continue;
        }
        for (int k = 0; k < children; ++k) {
            childLists[k].clear();
        }
        for (const std::uint32_t p : list) {
            const Triangle& triangle = *triangleAt(p);
            const BoundingBox around = BoundingBox::around(triangle);
            const Corners corners = cornersOf(triangle);
            for (int k = 0; k < children; ++k) {
                if (childBoxes[k].meets(around) && meets(corners, childBoxes[k])) {
                    childLists[k].push_back(p);
                }
            }
        }
        // As the tree's own rule: two or more children that each receive
        // every triangle separate nothing.
        std::size_t total = 0;
        int filled = 0;
        bool separates = false;
        for (int k = 0; k < children; ++k) {
            total += childLists[k].size();
            filled += childLists[k].empty() ? 0 : 1;
            separates = separates || childLists[k].size() < list.size();
        }
        if (!(separates || filled == 1) || held - list.size() + total > budget) {
            continue;
        }
        held = held - list.size() + total;
        cells_[c].split = true;
        cells_[c].first = static_cast<std::uint32_t>(cells_.size());
        cells_[c].count = static_cast<std::uint32_t>(filled);
        std::vector<std::uint32_t>().swap(lists[c]);
        for (int k = 0; k < children; ++k) {
            if (!childLists[k].empty()) {
                cells_.push_back({childBoxes[k], 0, 0, false});
                lists.emplace_back(childLists[k]);
            }
        }
    }

    positions_.reserve(held);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        if (!cells_[c].split) {
            cells_[c].first = static_cast<std::uint32_t>(positions_.size());
            cells_[c].count = static_cast<std::uint32_t>(lists[c].size());
            positions_.insert(positions_.end(), lists[c].begin(), lists[c].end());
        }
    }
    stack_.resize(cells_.size());
}

int LeafIndex::splitCell(const BoundingBox& box, BoundingBox out[8]) {
    const Vector3 low = box.min();
    const Vector3 high = box.max();
    // The ends of the one or two ranges of each axis: a side no longer than
    // smallestSide is not split, and neither is a flat one, which would give
    // equal children.
    float ends[3][3];
    int ranges[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float side = high[axis] - low[axis];
        const bool splits = side > smallestSide && std::isfinite(side);
        ends[axis][0] = low[axis];
        ends[axis][1] = splits ? low[axis] + side * splitShare : high[axis];
        ends[axis][2] = high[axis];
        ranges[axis] = splits ? 2 : 1;
    }
    int count = 0;
    for (int x = 0; x < ranges[0]; ++x) {
        for (int y = 0; y < ranges[1]; ++y) {
            for (int z = 0; z < ranges[2]; ++z) {
                const int at[3] = {x, y, z};
                Vector3 childLow;
                Vector3 childHigh;
                for (int axis = 0; axis < 3; ++axis) {
                    childLow[axis] = ends[axis][at[axis]];
                    childHigh[axis] = ranges[axis] == 1 ? high[axis] : ends[axis][at[axis] + 1];
                }
                out[count++] = BoundingBox(childLow, childHigh);
            }
        }
    }
    return count;
}

std::size_t LeafIndex::cells() const {
    if (fan_ != nullptr) {
        return fan_->cells();
    }
    return static_cast<std::size_t>(
        std::count_if(cells_.begin(), cells_.end(), [](const Cell& cell) { return !cell.split; }));
}

std::size_t LeafIndex::gather(const BoundingBox& box) const {
    if (++stamp_ == 0) {
        // Once in four billion queries the stamps come round: forget them all.
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp_ = 1;
    }
    std::size_t count = 0;
    std::uint32_t lowest = ~std::uint32_t(0);
    std::uint32_t highest = 0;
    // Each cell is pushed at most once, so the stack never holds more than
    // there are cells.
    std::uint32_t* stack = stack_.data();
    std::size_t depth = 0;
    if (!cells_[0].box.meets(box)) {
        return 0;
    }
    stack[depth++] = 0;
    while (depth != 0) {
        const Cell& cell = cells_[stack[--depth]];
        if (cell.split) {
            for (std::uint32_t k = cell.first; k < cell.first + cell.count; ++k) {
                if (cells_[k].box.meets(box)) {
                    stack[depth++] = k;
                }
            }
            continue;
        }
        for (std::uint32_t k = cell.first; k < cell.first + cell.count; ++k) {
            find(positions_[k], count, lowest, highest);
        }
    }
    return order(count, lowest, highest);
}

std::size_t LeafIndex::gatherRuns(const BoundingBox& box) const {
    std::size_t count = 0;
    // Each cell is read at most once, so there are never more than runs_ holds.
    const auto take = [&](const FanCells::Run& run) {
        runs_[count++] = static_cast<std::uint64_t>(run.first) << 32 | run.last;
    };
    if (!fan_->forEachRunMeeting(box, take)) {
        return everyQuad;
    }
    // The cells of a row come in the order of their directions, and so do
    // the slivers of a fan in its list, one way round or the other: the runs
    // are mostly in order already, or in reverse.
    const auto first = runs_.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(count);
    if (std::is_sorted(first, last)) {
        return count;
    }
    if (std::is_sorted(first, last, std::greater<std::uint64_t>())) {
        std::reverse(first, last);
        return count;
    }
    std::sort(first, last);
    return count;
}

std::size_t LeafIndex::order(std::size_t count, std::uint32_t lowest, std::uint32_t highest) const {
    if (count == 0) {
        return 0;
    }
    // Into order: by sorting, or, where the found ones fill much of their
    // range (the neighbours of a fan's triangle are its neighbours in the
    // list), by reading the stamps of the range.
    const std::size_t range = highest - lowest + 1;
    if (range > 4 * count) {
        std::sort(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(count));
        return count;
    }
    count = 0;
    for (std::uint32_t p = lowest; p <= highest; ++p) {
        if (stamps_[p] == stamp_) {
            found_[count++] = p;
        }
    }
    return count;
}
