#include "octree/reach_quad.h"

#include <algorithm>
#include <cmath>

#include "level/triangle.h"

ReachQuad::ReachQuad() {
    for (int lane = 0; lane < lanes; ++lane) {
        for (int axis = 0; axis < 3; ++axis) {
            // Inverted bounds: a finite box has its high side below INFINITY, so mayReach rules
            // the lane out at its first test.
            boundsMin_[axis][lane] = INFINITY;
            boundsMax_[axis][lane] = -INFINITY;
        }
        for (int column = 0; column < 4; ++column) {
            height_[column][lane] = 0.0f;
            for (int edge = 0; edge < 3; ++edge) {
                inward_[edge][column][lane] = 0.0f;
            }
        }
        triangles_[lane] = nullptr;
    }
}

void ReachQuad::set(int lane, Triangle& triangle) {
    const BoundingBox bounds = BoundingBox::around(triangle);
    for (int axis = 0; axis < 3; ++axis) {
        boundsMin_[axis][lane] = bounds.min()[axis];
        boundsMax_[axis][lane] = bounds.max()[axis];
    }
    for (int column = 0; column < 4; ++column) {
        // Each row of a frame is four numbers: 4 to 7 are row 1, 8 to 11 row 2.
        height_[column][lane] = triangle.edgeRows(0)[4 + column];
        for (int edge = 0; edge < 3; ++edge) {
            inward_[edge][column][lane] = triangle.edgeRows(edge)[8 + column];
        }
    }
    triangles_[lane] = &triangle;
    used_ |= 1u << lane;
}

void ReachQuad::copyLane(int lane, const ReachQuad& from, int fromLane) {
    for (int axis = 0; axis < 3; ++axis) {
        boundsMin_[axis][lane] = from.boundsMin_[axis][fromLane];
        boundsMax_[axis][lane] = from.boundsMax_[axis][fromLane];
    }
    for (int column = 0; column < 4; ++column) {
        height_[column][lane] = from.height_[column][fromLane];
        for (int edge = 0; edge < 3; ++edge) {
            inward_[edge][column][lane] = from.inward_[edge][column][fromLane];
        }
    }
    triangles_[lane] = from.triangles_[fromLane];
    // Set whatever fromLane holds, so that lane must be occupied; ReachCache picks it from
    // mayReach's result, which used_ has masked.
    used_ |= 1u << lane;
}

namespace {

// sqrt 2 rounded up, and a little more for the rounding of the rows, whose
// directions are unit and at right angles only to float precision.
constexpr float across = 1.4143f;

// The room added to the reach for the distances worked out from the rows: a
// share of the reach, and a share of the motion's largest coordinate, far
// above the rounding of the rows and of the distances.
constexpr float reachShare = 1.0e-4f;
constexpr float coordinateShare = 1.0e-6f;

// A motion up to this share of the reach long is judged from its start alone.
constexpr float stillShare = 0.05f;

}  // namespace

ReachQuad::MotionLanes::MotionLanes(const SphereMotion& motion) : box_(motion.box()) {
    const float reach = motion.radius;
    for (int axis = 0; axis < 3; ++axis) {
        from_[axis] = splat(motion.start[axis]);
        to_[axis] = splat(motion.end[axis]);
        low_[axis] = splat(box_.min(axis));
        high_[axis] = splat(box_.max(axis));
    }
    reach_ = splat(reach);
    lowest_ = splat(-reach);
    lowestAcross_ = splat(-(reach * across));
    // A coordinate that is infinite makes the room infinite, and so keeps
    // every triangle; one that is not a number is kept by the comparisons.
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        largest = std::max({largest, std::fabs(motion.start[axis]), std::fabs(motion.end[axis])});
    }
    const float length = (motion.end - motion.start).length();
    const float clear = (reach + length) * (1.0f + reachShare) + coordinateShare * largest;
    clearSquared_ = splat(clear * clear);
    // Not a number is not short.
    still_ = length <= stillShare * reach;
}
