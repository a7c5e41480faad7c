#include "octree/octree_node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "level/triangle.h"
#include "octree/reach_cache.h"

OctreeNode::Limits OctreeNode::Limits::depthBoundOnly(int depth) {
    Limits limits;
    limits.keepInseparable = false;
    limits.smallestSplitSide = -1.0f;
    limits.shareEqualOctants = false;
    limits.maxDepth = depth;
    limits.referencesPerTriangle = 0;
    limits.spareReferences = std::numeric_limits<std::size_t>::max();
    return limits;
}

OctreeNode::OctreeNode() = default;

// The nodes of one build, made in blocks, so that a large level costs a few
// hundred allocations instead of one per node. Nodes never move.
struct OctreeNode::NodeStore {
    static constexpr std::size_t blockSize = 1024;

    OctreeNode* make() {
        if (used == blockSize) {
            blocks.reserve(blocks.size() + 1);  // so that the push cannot throw and leak
            blocks.push_back(std::unique_ptr<OctreeNode[]>(new OctreeNode[blockSize]));
            used = 0;
        }
        return &blocks.back()[used++];
    }

    std::vector<std::unique_ptr<OctreeNode[]>> blocks;
    std::size_t used = blockSize;  // in the last block
    std::uint64_t buildNumber = 0;
};

OctreeNode::~OctreeNode() = default;

std::uint64_t OctreeNode::buildNumber() const { return store_ ? store_->buildNumber : 0; }

namespace {

// A triangle's bounding box, as BoundingBox::overlapsTriangle forms it.
struct TriangleBounds {
    float lower[3];
    float upper[3];
};

TriangleBounds boundsOf(const Triangle& triangle) {
    TriangleBounds bounds;
    const Vector3& first = *triangle.vertex(0);
    for (int axis = 0; axis < 3; ++axis) {
        bounds.lower[axis] = bounds.upper[axis] = first[axis];
    }
    for (int corner = 0; corner < 3; ++corner) {
        const Vector3& point = *triangle.vertex(corner);
        for (int axis = 0; axis < 3; ++axis) {
            if (point[axis] < bounds.lower[axis]) {
                bounds.lower[axis] = point[axis];
            }
            if (point[axis] > bounds.upper[axis]) {
                bounds.upper[axis] = point[axis];
            }
        }
    }
    return bounds;
}

// The octant bit of each axis, as BoundingBox::split numbers the octants.
constexpr int axisBit[3] = {1, 2, 4};

}  // namespace

struct OctreeNode::Build {
    const std::vector<Triangle*>& triangles;
    const Limits& limits;
    NodeStore& store;
    std::vector<TriangleBounds> bounds;
    // The lists of the nodes on the current path, each node's children's
    // lists pushed above its own and popped once they are built.
    std::vector<std::uint32_t> lists;
    // Per entry of the node being split, the octants it goes to.
    std::vector<std::uint8_t> octants;
    std::size_t referencesLeft;
};

bool OctreeNode::build(const std::vector<Triangle*>& triangles, const BoundingBox& box) {
    return build(triangles, box, Limits());
}

bool OctreeNode::build(const std::vector<Triangle*>& triangles, const BoundingBox& box,
                       const Limits& limits) {
    // Saturating: the spare references alone may be the largest size_t.
    const std::size_t perTriangle = limits.referencesPerTriangle;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    std::size_t referencesLeft = limits.spareReferences;
    if (perTriangle != 0) {
        const std::size_t forTriangles =
            triangles.size() > most / perTriangle ? most : triangles.size() * perTriangle;
        referencesLeft = forTriangles > most - referencesLeft ? most : referencesLeft + forTriangles;
    }
    if (triangles.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;  // beyond the indices of the lists
    }
    // A new build replaces whatever subtree this node had.
    std::fill(std::begin(children), std::end(children), nullptr);
    this->triangles.clear();
    store_.reset();
    try {
        store_ = std::make_unique<NodeStore>();
        static std::atomic<std::uint64_t> builds{0};
        store_->buildNumber = ++builds;
        Build build{triangles, limits, *store_, {}, {}, {}, referencesLeft};
        build.bounds.reserve(triangles.size());
        build.lists.reserve(2 * triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            build.bounds.push_back(boundsOf(*triangles[i]));
            build.lists.push_back(static_cast<std::uint32_t>(i));
        }
        return buildSubtree(build, {0, triangles.size()}, box, 0);
    } catch (const std::bad_alloc&) {
        // The nodes attached so far stay in place; the caller reports failure.
        return false;
    }
}

bool OctreeNode::maySplit(const Build& build, int depth) const {
    const Limits& limits = build.limits;
    if (depth >= limits.maxDepth || build.referencesLeft == 0) {
        return false;
    }
    if (limits.smallestSplitSide < 0.0f) {
        return true;
    }
    const Vector3 size = box.max() - box.min();
    // A NaN side compares false and so never asks for a split.
    return size.x > limits.smallestSplitSide || size.y > limits.smallestSplitSide ||
           size.z > limits.smallestSplitSide;
}

// True when the triangles reach two or more different octant boxes and each
// of those receives all of them, or reach none (they lie outside the box). A
// lone octant that receives everything is still worth the split: the
// triangles sit in a box half as wide, where the next split may separate them.
bool OctreeNode::separatesNothing(const std::size_t childCounts[8], const int sameBox[8], std::size_t count) {
    int reached = 0;
    for (int k = 0; k < 8; ++k) {
        if (sameBox[k] != k || childCounts[k] == 0) {
            continue;
        }
        if (childCounts[k] < count) {
            return false;
        }
        ++reached;
    }
    return reached != 1;
}

void OctreeNode::becomeLeaf(Build& build, ListRange list) {
    triangles.reserve(triangles.size() + list.count);
    for (std::size_t i = 0; i < list.count; ++i) {
        triangles.push_back(build.triangles[build.lists[list.offset + i]]);
    }
    build.referencesLeft -= std::min(build.referencesLeft, list.count);
}

bool OctreeNode::buildSubtree(Build& build, ListRange list, const BoundingBox& nodeBox, int depth) {
    box = nodeBox;
    const std::size_t count = list.count;
    if (count < static_cast<std::size_t>(splitThreshold) || !maySplit(build, depth)) {
        becomeLeaf(build, list);
        return true;
    }

    BoundingBox childBoxes[8];
    box.split(childBoxes);

    // sameBox[k] is the first octant whose box equals octant k's (k itself for
    // a box of full height, width and depth). With sharing, only those first
    // octants get a list and a node of their own.
    int sameBox[8];
    int representative[8];
    unsigned wanted = 0;
    for (int k = 0; k < 8; ++k) {
        sameBox[k] = k;
        for (int j = 0; j < k; ++j) {
            if (childBoxes[j] == childBoxes[k]) {
                sameBox[k] = j;
                break;
            }
        }
        representative[k] = build.limits.shareEqualOctants ? sameBox[k] : k;
        if (representative[k] == k) {
            wanted |= 1u << k;
        }
    }

    // Each octant's box spans, on each axis, one of two intervals: that of
    // octant 0 or that of the octant across the axis's centre plane. A
    // triangle meets an octant's box exactly when it meets its interval on
    // all three axes, so six interval tests stand for the eight box tests.
    float sideMin[3][2];
    float sideMax[3][2];
    // octantsOnSides[axis][s]: the octants whose interval on the axis is one
    // of the sides in the two-bit set s.
    unsigned octantsOnSides[3][4];
    for (int axis = 0; axis < 3; ++axis) {
        const BoundingBox* sides[2] = {&childBoxes[0], &childBoxes[axisBit[axis]]};
        for (int side = 0; side < 2; ++side) {
            sideMin[axis][side] = sides[side]->min()[axis];
            sideMax[axis][side] = sides[side]->max()[axis];
        }
        for (unsigned set = 0; set < 4; ++set) {
            unsigned octants = 0;
            for (int k = 0; k < 8; ++k) {
                const int side = (k & axisBit[axis]) != 0 ? 1 : 0;
                if ((set & (1u << side)) != 0) {
                    octants |= 1u << k;
                }
            }
            octantsOnSides[axis][set] = octants;
        }
    }

    // Every child list is complete before any child is built: first the
    // octants of each entry and the size of each list, then the lists.
    std::size_t childCounts[8] = {};
    build.octants.resize(std::max(build.octants.size(), count));
    for (std::size_t i = 0; i < count; ++i) {
        const TriangleBounds& bounds = build.bounds[build.lists[list.offset + i]];
        unsigned octants = wanted;
        for (int axis = 0; axis < 3; ++axis) {
            unsigned set = 0;
            for (int side = 0; side < 2; ++side) {
                // Closed intervals, written as BoundingBox's own test.
                if (!(bounds.upper[axis] < sideMin[axis][side] || bounds.lower[axis] > sideMax[axis][side])) {
                    set |= 1u << side;
                }
            }
            octants &= octantsOnSides[axis][set];
        }
        build.octants[i] = static_cast<std::uint8_t>(octants);
        for (int k = 0; k < 8; ++k) {
            childCounts[k] += (octants >> k) & 1u;
        }
    }

    if (build.limits.keepInseparable && separatesNothing(childCounts, sameBox, count)) {
        becomeLeaf(build, list);
        return true;
    }

    const std::size_t base = build.lists.size();
    std::size_t childOffsets[8];
    std::size_t total = 0;
    for (int k = 0; k < 8; ++k) {
        childOffsets[k] = base + total;
        total += childCounts[k];
    }
    build.lists.resize(base + total);
    std::size_t filled[8];
    std::copy(childOffsets, childOffsets + 8, filled);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned octants = build.octants[i];
        const std::uint32_t entry = build.lists[list.offset + i];
        for (int k = 0; k < 8; ++k) {
            if ((octants >> k) & 1u) {
                build.lists[filled[k]++] = entry;
            }
        }
    }

    for (int k = 0; k < 8; ++k) {
        const int shared = representative[k];
        if (shared != k) {
            children[k] = children[shared];
            continue;
        }
        if (childCounts[k] == 0) {
            continue;
        }
        OctreeNode* child = build.store.make();
        children[k] = child;
        if (!child->buildSubtree(build, {childOffsets[k], childCounts[k]}, childBoxes[k], depth + 1)) {
            return false;
        }
    }
    // The subtrees hold their own copies now.
    build.lists.resize(base);
    return true;
}

namespace {

BoundingBox cubeAbout(const Vector3& centre, float radius) {
    return BoundingBox(Vector3(centre.x - radius, centre.y - radius, centre.z - radius),
                       Vector3(centre.x + radius, centre.y + radius, centre.z + radius));
}

// The coordinate of p along one row of an edge frame (Triangle::edgeRows).
inline float alongRow(const float* row, const Vector3& p) {
    return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
}

// False when one side of the triangle keeps the whole motion farther than
// the reach: the motion is straight, so both of its ends lying beyond a
// plane by more than the reach puts every point between them there too. In
// edge frame 0, y is the height in front of the triangle's plane; in every
// edge frame the triangle lies on the side z >= 0 of its edge. The plane
// comes first: it reads one row and keeps most triangles of a query away;
// the edges are looked at together, without a branch between them.
inline bool mayReach(const Triangle& triangle, const OctreeNode::Sweep& sweep) {
    const float reach = sweep.reach;
    const float* height = triangle.edgeRows(0) + 4;
    const float heightFrom = alongRow(height, sweep.from);
    const float heightTo = alongRow(height, sweep.to);
    if (((heightFrom > reach) & (heightTo > reach)) | ((heightFrom < -reach) & (heightTo < -reach))) {
        return false;
    }
    bool away = false;
    for (int edge = 0; edge < 3; ++edge) {
        const float* inward = triangle.edgeRows(edge) + 8;
        const bool fromOutside = alongRow(inward, sweep.from) < -reach;
        const bool toOutside = alongRow(inward, sweep.to) < -reach;
        away |= fromOutside & toOutside;
    }
    return !away && triangle.usable();
}

}  // namespace

void OctreeNode::collectTriangles(std::vector<Triangle*>& out, Vector3 centre, float radius) const {
    // The same cube for every node, formed once.
    const BoundingBox cube = cubeAbout(centre, radius);
    const auto takeLeaf = [&out](const OctreeNode& leaf) {
        out.insert(out.end(), leaf.triangles.begin(), leaf.triangles.end());
    };
    forEachLeafInCube(cube, takeLeaf);
}

std::size_t OctreeNode::collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                         const Sweep& sweep) const {
    const BoundingBox cube = cubeAbout(centre, radius);
    std::size_t candidates = 0;
    const auto takeLeaf = [&out, &sweep, &candidates](const OctreeNode& node) {
        const std::vector<Triangle*>& leaf = node.triangles;
        candidates += leaf.size();
        // Every entry is written and only those within reach are kept, so
        // that no branch depends on the test.
        std::size_t kept = out.size();
        out.resize(kept + leaf.size());
        Triangle** entries = out.data();
        for (Triangle* triangle : leaf) {
            entries[kept] = triangle;
            kept += mayReach(*triangle, sweep) ? 1 : 0;
        }
        out.resize(kept);
    };
    forEachLeafInCube(cube, takeLeaf);
    return candidates;
}

namespace {

// Beyond this size a coordinate of the tree's box may overflow when the box
// is split, and a child's box may then reach outside its parent's.
constexpr float largestCachedCoordinate = 1e30f;

bool boundsMeet(const ReachCache::Reference& reference, const Vector3& low, const Vector3& high) {
    for (int axis = 0; axis < 3; ++axis) {
        if (reference.high[axis] < low[axis] || reference.low[axis] > high[axis]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t OctreeNode::collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                         const Sweep& sweep, ReachCache& cache) const {
    // The sphere about the centre that holds both the query's cube and every
    // point within reach of the motion.
    const float motion = (sweep.to - sweep.from).length();
    const float need = std::max(radius, (sweep.from - centre).length() + motion + sweep.reach);
    if (!cache.holds(this, buildNumber(), centre, need) &&
        !(motion <= longestCachedMotion && fillCache(cache, centre, need + cacheRoom))) {
        return collectReachable(out, centre, radius, sweep);
    }

    // Only the leaves that the walk would visit: those that meet the cube,
    // and so do all the nodes above them.
    const BoundingBox cube = cubeAbout(centre, radius);
    const float reach = sweep.reach;
    const Vector3 low(std::min(sweep.from.x, sweep.to.x) - reach, std::min(sweep.from.y, sweep.to.y) - reach,
                      std::min(sweep.from.z, sweep.to.z) - reach);
    const Vector3 high(std::max(sweep.from.x, sweep.to.x) + reach, std::max(sweep.from.y, sweep.to.y) + reach,
                       std::max(sweep.from.z, sweep.to.z) + reach);
    const ReachCache::Reference* references = cache.references().data();
    std::size_t candidates = 0;
    for (const ReachCache::Leaf& leaf : cache.leaves()) {
        if (!leaf.box.overlapsBox(cube)) {
            continue;
        }
        candidates += leaf.size;
        for (std::uint32_t k = leaf.first; k < leaf.first + leaf.count; ++k) {
            const ReachCache::Reference& reference = references[k];
            if (boundsMeet(reference, low, high) && mayReach(*reference.triangle, sweep)) {
                out.push_back(reference.triangle);
            }
        }
    }
    return candidates;
}

bool OctreeNode::fillCache(ReachCache& cache, Vector3 centre, float radius) const {
    const Vector3 lowest = box.min();
    const Vector3 highest = box.max();
    for (int axis = 0; axis < 3; ++axis) {
        if (!(std::fabs(lowest[axis]) <= largestCachedCoordinate) ||
            !(std::fabs(highest[axis]) <= largestCachedCoordinate)) {
            cache.clear();
            return false;
        }
    }
    cache.begin(this, buildNumber(), centre, radius);
    // A triangle is kept unless one of its sides keeps the whole sphere
    // beyond it, or its bounds miss the sphere's cube.
    const BoundingBox cube = cubeAbout(centre, radius);
    const Sweep sphere{centre, centre, radius};
    bool fits = true;
    const auto takeLeaf = [&](const OctreeNode& leaf) {
        fits = fits && cache.addLeaf(leaf.box, leaf.triangles.size());
        for (Triangle* triangle : leaf.triangles) {
            if (!fits) {
                return;
            }
            if (mayReach(*triangle, sphere)) {
                fits = cache.addReference(*triangle, cube);
            }
        }
    };
    forEachLeafInCube(cube, takeLeaf);
    return fits;
}

template <typename TakeLeaf>
void OctreeNode::forEachLeafInCube(const BoundingBox& cube, TakeLeaf& takeLeaf) const {
    if (!box.overlapsBox(cube)) {
        return;
    }
    if (!triangles.empty()) {
        takeLeaf(*this);
        return;
    }
    for (const OctreeNode* child : children) {
        if (child != nullptr) {
            child->forEachLeafInCube(cube, takeLeaf);
        }
    }
}
