// The reach queries of OctreeNode and the cache that serves one moving
// sphere; the tree is built in octree_node.cpp and walked in octree_query.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "level/triangle.h"
#include "octree/leaf_index.h"
#include "octree/octree_node.h"
#include "octree/reach_cache.h"

namespace {

// Appends the triangles of the quad's lanes set in `lanes`, in lane order.
// Most quads of a query have none.
inline void appendLanes(std::vector<Triangle*>& out, const ReachQuad& quad, unsigned lanes) {
    while (lanes != 0) {
        out.push_back(quad.triangle(__builtin_ctz(lanes)));
        lanes &= lanes - 1;
    }
}

// Beyond this size a coordinate of the tree's box may overflow when the box
// is split, and a child's box may then reach outside its parent's.
constexpr float largestCachedCoordinate = 1e30f;

}  // namespace

template <typename Visit>
void OctreeNode::forEachQuadMeeting(const BoundingBox& box, Visit visit) const {
    if (leafIndex_ != nullptr) {
        leafIndex_->forEachQuadMeeting(reachQuads_, box, visit);
        return;
    }
    for (const ReachQuad& quad : reachQuads_) {
        visit(quad, ReachQuad::allLanes);
    }
}

std::size_t OctreeNode::collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                         const SphereMotion& reach) const {
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
    const ReachQuad::MotionLanes lanes(reach);
    std::size_t candidates = 0;
    const BoundingBox& swept = lanes.box();
    const auto takeLeaf = [&out, &lanes, &swept, &reach, &candidates](const OctreeNode& node) {
        candidates += node.triangles.size();
        if (!node.reachBounds_.meets(swept)) {
            return;
        }
        // A leaf of many triangles in one plane: only where the reach meets
        // that plane.
        BoundingBox onPlane = swept;
        if (node.leafIndex_ != nullptr && !node.leafIndex_->narrowToPlane(reach, onPlane)) {
            return;
        }
        node.forEachQuadMeeting(onPlane, [&out, &lanes](const ReachQuad& quad, unsigned near) {
            appendLanes(out, quad, quad.mayReach(lanes) & near);
        });
    };
    forEachLeafInCube(cube, takeLeaf);
    return candidates;
}

std::size_t OctreeNode::collectReachable(std::vector<Triangle*>& out, Vector3 centre, float radius,
                                         const SphereMotion& reach, ReachCache& cache) const {
    // The sphere about the centre that holds both the query's cube and every
    // point within reach of the motion.
    const float motion = (reach.end - reach.start).length();
    const float need = std::max(radius, (reach.start - centre).length() + motion + reach.radius);
    if (!cache.holds(this, buildNumber(), centre, need) &&
        !(motion <= longestCachedMotion && cache.mayFill(this, buildNumber(), centre, need + cacheRoom) &&
          fillCache(cache, centre, need + cacheRoom))) {
        return collectReachable(out, centre, radius, reach);
    }

    // Only the leaves that the walk would visit: those that meet the cube,
    // and so do all the nodes above them.
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
    const ReachQuad::MotionLanes lanes(reach);
    const ReachQuad* quads = cache.quads().data();
    std::size_t candidates = 0;
    for (const ReachCache::Leaf& leaf : cache.leaves()) {
        if (!leaf.box.meets(cube)) {
            continue;
        }
        candidates += leaf.size;
        for (std::uint32_t k = leaf.first; k < leaf.first + leaf.count; ++k) {
            appendLanes(out, quads[k], quads[k].mayReach(lanes));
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
    // A sphere at rest covers the same cube.
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
    const ReachQuad::MotionLanes sphere(SphereMotion{centre, centre, radius});
    bool fits = true;
    const auto takeLeaf = [&](const OctreeNode& leaf) {
        fits = fits && cache.addLeaf(leaf.box, leaf.triangles.size());
        if (!leaf.reachBounds_.meets(cube)) {
            return;
        }
        leaf.forEachQuadMeeting(cube, [&](const ReachQuad& quad, unsigned near) {
            fits = fits && cache.addReference(quad, quad.mayReach(sphere) & near);
        });
    };
    forEachLeafInCube(cube, takeLeaf);
    return fits;
}
