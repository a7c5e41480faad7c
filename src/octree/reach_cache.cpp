#include "octree/reach_cache.h"

#include <cmath>

namespace {

// The room a query's sphere must leave inside the cache's, as a share of
// the cache's radius: far above the rounding of the distance between the
// centres, worked out in double.
constexpr double roundingRoom = 1e-5;

}  // namespace

ReachCache::ReachCache() {
    leaves_.reserve(maxLeaves);
    quads_.reserve(maxQuads);
}

void ReachCache::begin(const void* root, std::uint64_t build, Vector3 centre, float radius) {
    root_ = root;
    build_ = build;
    centre_ = centre;
    radius_ = radius;
    leaves_.clear();
    quads_.clear();
    triangles_ = 0;
    lastQuadLanes_ = 0;
}

bool ReachCache::addLeaf(const BoundingBox& box, std::size_t size) {
    if (leaves_.size() == maxLeaves) {
        giveUp();
        return false;
    }
    leaves_.push_back({box, static_cast<std::uint32_t>(quads_.size()), 0, static_cast<std::uint32_t>(size)});
    lastQuadLanes_ = 0;
    return true;
}

bool ReachCache::addReference(const ReachQuad& quad, unsigned lanes) {
    if (lanes == 0) {
        return true;
    }
    triangles_ += static_cast<std::size_t>(__builtin_popcount(lanes));
    if (triangles_ > maxReferences) {
        giveUp();
        return false;
    }
    for (; lanes != 0; lanes &= lanes - 1) {
        if (lastQuadLanes_ == 0) {
            // Within the reserve: the caps on triangles and leaves bound it.
            quads_.emplace_back();
            ++leaves_.back().count;
        }
        quads_.back().copyLane(lastQuadLanes_, quad, __builtin_ctz(lanes));
        lastQuadLanes_ = (lastQuadLanes_ + 1) % ReachQuad::lanes;
    }
    return true;
}

void ReachCache::giveUp() {
    failedRoot_ = root_;
    failedBuild_ = build_;
    failedCentre_ = centre_;
    failedRadius_ = radius_ + retryRoom;
    root_ = nullptr;
}

bool ReachCache::inside(Vector3 centre, float need, Vector3 around, float radius) {
    // A float difference is exact in double but for extreme exponents, and
    // the square root rounds once: the distance is far closer than the room.
    const double dx = static_cast<double>(centre.x) - around.x;
    const double dy = static_cast<double>(centre.y) - around.y;
    const double dz = static_cast<double>(centre.z) - around.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // NaN fails.
    return distance + need <= static_cast<double>(radius) * (1.0 - roundingRoom);
}

bool ReachCache::holds(const void* root, std::uint64_t build, Vector3 centre, float need) const {
    if (root_ == nullptr || root != root_ || build != build_) {
        return false;
    }
    return inside(centre, need, centre_, radius_);
}

bool ReachCache::mayFill(const void* root, std::uint64_t build, Vector3 centre, float radius) const {
    return failedRoot_ == nullptr || root != failedRoot_ || build != failedBuild_ ||
           !inside(centre, radius, failedCentre_, failedRadius_);
}
