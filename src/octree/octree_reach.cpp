// The reach queries of OctreeNode and the cache that serves one moving
// sphere; the tree is built in octree_node.cpp and walked in octree_query.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "octree/reach_cache.h"

namespace {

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

// Beyond this size a coordinate of the tree's box may overflow when the box
// is split, and a child's box may then reach outside its parent's.
constexpr float largestCachedCoordinate = 1e30f;

}  // namespace

std::size_t OctreeNode::collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                         const Sweep& sweep) const {
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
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
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
    const BoundingBox swept = BoundingBox::swept(sweep.from, sweep.to, sweep.reach);
    const ReachCache::Reference* references = cache.references().data();
    std::size_t candidates = 0;
    for (const ReachCache::Leaf& leaf : cache.leaves()) {
        if (!leaf.box.meets(cube)) {
            continue;
        }
        candidates += leaf.size;
        for (std::uint32_t k = leaf.first; k < leaf.first + leaf.count; ++k) {
            const ReachCache::Reference& reference = references[k];
            if (reference.bounds.meets(swept) && mayReach(*reference.triangle, sweep)) {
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
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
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
