#pragma once

#include <cstddef>
#include <cstdint>

#include "math/lanes.h"
#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "octree/sphere_motion.h"

class Triangle;

// What the reach queries read of up to four usable triangles, lane by lane,
// so that one run of vector arithmetic tests all four: their bounds and the
// rows of their edge frames that say how far a point lies in front of the
// plane and inside each edge. A leaf keeps its triangles in quads, in the
// order of its list, so that a walk reads them in one stream instead of
// reaching into each triangle's frames and corners. A lane that holds no
// triangle has bounds that meet nothing.
class ReachQuad {
public:
    static constexpr int lanes = 4;

    // No triangle in any lane.
    ReachQuad();
    // Puts the usable triangle, which must not change afterwards, in the lane.
    void set(int lane, Triangle& triangle);
    // Puts lane fromLane of another quad in the lane: the same triangle, and
    // the same answers from mayReach, whatever lane it sits in.
    void copyLane(int lane, const ReachQuad& from, int fromLane);

    static constexpr unsigned allLanes = allLaneBits;

    // A motion and its box, each number spread over the four lanes once for
    // all the quads of a query; the motion's radius is how close to it a
    // triangle must come.
    class MotionLanes {
    public:
        explicit MotionLanes(const SphereMotion& reach);
        const BoundingBox& box() const { return box_; }

    private:
        friend class ReachQuad;
        Lanes from_[3];
        Lanes to_[3];
        Lanes low_[3];
        Lanes high_[3];
        Lanes reach_;
        Lanes lowest_;        // -reach
        Lanes lowestAcross_;  // -reach sqrt 2, and a little more
        // The square of the reach and the motion's length, and a little
        // more for rounding: how far from the start a triangle must lie.
        Lanes clearSquared_;
        // A motion short enough that its start stands for all of it.
        bool still_;
        BoundingBox box_;
    };
    // Bit k set when the triangle of lane k may come within reach: its
    // bounds meet the swept box, and none of its sides keeps the whole
    // motion farther away than the reach: its plane (in front or behind),
    // one of its edges (outside), or one of the two directions halfway
    // between an edge's outward one and the plane's normal, either way (a
    // thin triangle's long edge, passed off its plane). A motion is
    // straight, so both of its ends beyond a side put all of it there.
    // Nor does the motion's start lie farther than the reach and the
    // motion's length from the part of its plane inside one edge (a sliver
    // beside a ball at rest on it); a short motion is judged by that alone.
    // Inline: a query asks it of every quad of every leaf it meets.
    inline unsigned mayReach(const MotionLanes& motion) const;

    Triangle* triangle(int lane) const { return triangles_[lane]; }

private:
    // [axis][lane]
    float boundsMin_[3][lanes];
    float boundsMax_[3][lanes];
    // Row 1 of edge frame 0, the height in front of the plane: [column][lane].
    float height_[4][lanes];
    // Row 2 of edge frame i, the distance inside edge i (the triangle lies on
    // the side z >= 0 of each edge): [edge][column][lane].
    float inward_[3][4][lanes];
    Triangle* triangles_[lanes];
    // Bit k set when lane k holds a triangle.
    unsigned used_ = 0;
};

namespace reach_quad_detail {

// The coordinate of p along one row of four edge frames, as
// row[0] p.x + row[1] p.y + row[2] p.z + row[3] for each.
inline Lanes along(const float (&row)[4][ReachQuad::lanes], const Lanes (&p)[3]) {
    return loadLanes(row[0]) * p[0] + loadLanes(row[1]) * p[1] + loadLanes(row[2]) * p[2] + loadLanes(row[3]);
}

}  // namespace reach_quad_detail

inline unsigned ReachQuad::mayReach(const MotionLanes& motion) const {
    using reach_quad_detail::along;
    // Closed boxes, as BoundingBox::meets: apart only where one lies wholly
    // beyond the other on an axis.
    LaneMask away =
        (motion.high_[0] < loadLanes(boundsMin_[0])) | (motion.low_[0] > loadLanes(boundsMax_[0]));
    for (int axis = 1; axis < 3; ++axis) {
        away = away | (motion.high_[axis] < loadLanes(boundsMin_[axis])) |
               (motion.low_[axis] > loadLanes(boundsMax_[axis]));
    }
    // Most quads of a query lie wholly beside its box.
    if (laneBits(away) == allLanes) {
        return 0;
    }
    const Lanes zero = splat(0.0f);
    const Lanes heightFrom = along(height_, motion.from_);
    const Lanes inwardFrom0 = along(inward_[0], motion.from_);
    const Lanes inwardFrom1 = along(inward_[1], motion.from_);
    const Lanes inwardFrom2 = along(inward_[2], motion.from_);
    // The triangle lies in its plane on the inner side of each edge, so a
    // point's distance to it is at least the length of its height and its
    // distance outside any one edge, at right angles; every point of the
    // motion lies within its length of the start. Where a coordinate is not
    // a number the comparisons keep the triangle.
    Lanes outside = select(inwardFrom1 < inwardFrom0, inwardFrom1, inwardFrom0);
    outside = select(inwardFrom2 < outside, inwardFrom2, outside);
    outside = select(outside < zero, outside, zero);
    away = away | (heightFrom * heightFrom + outside * outside > motion.clearSquared_);
    if (motion.still_ || laneBits(away) == allLanes) {
        return ~laneBits(away) & used_;
    }
    const Lanes heightTo = along(height_, motion.to_);
    away = away | ((heightFrom > motion.reach_) & (heightTo > motion.reach_)) |
           ((heightFrom < motion.lowest_) & (heightTo < motion.lowest_));
    // Each edge by name rather than in a loop over arrays, so that the six
    // distances stay in registers instead of going through the stack.
    const Lanes inwardTo0 = along(inward_[0], motion.to_);
    const Lanes inwardTo1 = along(inward_[1], motion.to_);
    const Lanes inwardTo2 = along(inward_[2], motion.to_);
    away = away | ((inwardFrom0 < motion.lowest_) & (inwardTo0 < motion.lowest_)) |
           ((inwardFrom1 < motion.lowest_) & (inwardTo1 < motion.lowest_)) |
           ((inwardFrom2 < motion.lowest_) & (inwardTo2 < motion.lowest_));
    if (laneBits(away) == allLanes) {
        return 0;
    }
    // Across an edge: on the triangle the distance inside the edge is never
    // below zero and the height is zero, so their difference or sum, which
    // changes by at most sqrt 2 per unit of distance, is never below zero
    // either, and a point within reach keeps it above -reach sqrt 2.
    const auto across = [&](Lanes inwardFrom, Lanes inwardTo) {
        return ((inwardFrom - heightFrom < motion.lowestAcross_) &
                (inwardTo - heightTo < motion.lowestAcross_)) |
               ((inwardFrom + heightFrom < motion.lowestAcross_) &
                (inwardTo + heightTo < motion.lowestAcross_));
    };
    away = away | across(inwardFrom0, inwardTo0) | across(inwardFrom1, inwardTo1) |
           across(inwardFrom2, inwardTo2);
    // An empty lane's bounds meet even an infinite box when its coordinates
    // are not numbers.
    return ~laneBits(away) & used_;
}
