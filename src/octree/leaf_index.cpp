#include "octree/leaf_index.h"

#include <algorithm>
#include <array>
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
    findPlane(quads, lists[0], bounds);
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

void LeafIndex::findPlane(const std::vector<ReachQuad>& quads, const std::vector<std::uint32_t>& positions,
                          const BoundingBox& bounds) {
    if (positions.empty()) {
        return;
    }
    // Bounds flat on an axis, as a floor's, give the plane at once.
    for (int axis = 0; axis < 3; ++axis) {
        const double low = bounds.min(axis);
        const double high = bounds.max(axis);
        if (high - low <= flatness) {
            planar_ = true;
            planeNormal_[axis] = 1.0;
            planeOffset_ = 0.5 * (low + high);
            planeSlack_ = 0.5 * (high - low) + 1e-9 * (1.0 + std::fabs(planeOffset_));
            return;
        }
    }
    // Every corner in doubles, as the plane is fitted and checked on them;
    // stop(corner) true ends the walk.
    const auto eachCorner = [&](auto stop) {
        for (const std::uint32_t p : positions) {
            const Triangle& triangle =
                *quads[p / ReachQuad::lanes].triangle(static_cast<int>(p % ReachQuad::lanes));
            for (int k = 0; k < 3; ++k) {
                const Vector3& v = *triangle.vertex(k);
                if (stop(std::array<double, 3>{v.x, v.y, v.z})) {
                    return;
                }
            }
        }
    };
    // The plane through three corners far apart, not that of one triangle,
    // which for a sliver tilts by the rounding of its corners over its width:
    // the first corner, the one farthest from it, and the one farthest from
    // the line through those two.
    const auto difference = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    std::array<double, 3> a{0.0, 0.0, 0.0};
    eachCorner([&](const std::array<double, 3>& c) {
        a = c;
        return true;
    });
    std::array<double, 3> ab{0.0, 0.0, 0.0};
    eachCorner([&](const std::array<double, 3>& c) {
        const auto ac = difference(c, a);
        ab = dot(ac, ac) > dot(ab, ab) ? ac : ab;
        return false;
    });
    std::array<double, 3> n{0.0, 0.0, 0.0};
    eachCorner([&](const std::array<double, 3>& c) {
        const auto across = cross(ab, difference(c, a));
        n = dot(across, across) > dot(n, n) ? across : n;
        return false;
    });
    const double length = std::sqrt(dot(n, n));
    if (!(length > 0.0) || !std::isfinite(length)) {
        return;
    }
    for (double& component : n) {
        component /= length;
    }
    const double offset = dot(n, a);
    double slack = 0.0;
    eachCorner([&](const std::array<double, 3>& c) {
        slack = std::max(slack, std::fabs(dot(n, c) - offset));
        return !(slack <= flatness);
    });
    if (!(slack <= flatness)) {
        return;
    }
    planar_ = true;
    for (int axis = 0; axis < 3; ++axis) {
        planeNormal_[axis] = n[axis];
    }
    planeOffset_ = offset;
    // Above the rounding of the doubles that measured it.
    planeSlack_ = slack + 1e-9 * (1.0 + std::fabs(offset));
}

bool LeafIndex::narrowToPlane(const SphereMotion& reach, BoundingBox& box) const {
    if (!planar_) {
        return true;
    }
    const double* n = planeNormal_;
    double from[3];
    double to[3];
    double largest = 1.0 + std::fabs(planeOffset_);
    for (int axis = 0; axis < 3; ++axis) {
        from[axis] = reach.start[axis];
        to[axis] = reach.end[axis];
        largest = std::max({largest, std::fabs(from[axis]), std::fabs(to[axis])});
    }
    const double radius = reach.radius;
    if (!std::isfinite(largest) || !(radius >= 0.0) || !std::isfinite(radius)) {
        return true;
    }
    const double s = planeSlack_;
    const auto height = [&](const double p[3]) {
        return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - planeOffset_;
    };
    const double d0 = height(from);
    const double d1 = height(to);
    // The part of the motion, from low to high, that lies within radius of
    // the slab of the triangles: |d0 + l (d1 - d0)| <= radius + s.
    double low = 0.0;
    double high = 1.0;
    const double within = radius + s;
    const double change = d1 - d0;
    for (const double side : {1.0, -1.0}) {
        // side (d0 + l change) <= within
        const double a = side * change;
        const double b = within - side * d0;
        if (a == 0.0) {
            if (b < 0.0) {
                return false;
            }
        } else if (a > 0.0) {
            high = std::min(high, b / a);
        } else {
            low = std::max(low, b / a);
        }
    }
    if (!(low <= high)) {
        return false;
    }
    const double dLow = d0 + low * change;
    const double dHigh = d0 + high * change;
    // The widest disk: the whole radius where that part reaches into the
    // slab, otherwise at its end nearest to the plane.
    double rho = radius;
    if (!(dLow <= s && dLow >= -s) && !(dHigh <= s && dHigh >= -s) && (dLow > 0.0) == (dHigh > 0.0)) {
        const double gap = std::min(std::fabs(dLow), std::fabs(dHigh)) - s;
        rho = std::sqrt(std::max(0.0, radius * radius - gap * gap));
    }
    // Above the rounding of the float box and of these doubles.
    const double room = 1e-5 * largest;
    Vector3 lowest = box.min();
    Vector3 highest = box.max();
    for (int axis = 0; axis < 3; ++axis) {
        // The feet of the part's ends on the plane, and the disks about them
        // with the slab's thickness.
        const double footLow = from[axis] + low * (to[axis] - from[axis]) - dLow * n[axis];
        const double footHigh = from[axis] + high * (to[axis] - from[axis]) - dHigh * n[axis];
        const double across =
            rho * std::sqrt(std::max(0.0, 1.0 - n[axis] * n[axis])) + s * std::fabs(n[axis]) + room;
        const float least = static_cast<float>(std::min(footLow, footHigh) - across);
        const float most = static_cast<float>(std::max(footLow, footHigh) + across);
        lowest[axis] = std::max(lowest[axis], least);
        highest[axis] = std::min(highest[axis], most);
        if (!(lowest[axis] <= highest[axis])) {
            return false;
        }
    }
    box = BoundingBox(lowest, highest);
    return true;
}
