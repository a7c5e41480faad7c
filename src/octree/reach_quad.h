#pragma once

#include <cstddef>

#include "math/vector3.h"
#include "octree/bounding_box.h"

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

    // A straight motion from `from` to `to` and how close to it a triangle
    // must come, with the box it sweeps: BoundingBox::swept(from, to, reach).
    struct Sweep {
        Vector3 from;
        Vector3 to;
        float reach;
        BoundingBox box;
    };
    // Bit k set when the triangle of lane k may come within reach: its
    // bounds meet the swept box, and neither its plane (the whole motion
    // farther in front or behind) nor one of its edges (the whole motion
    // farther outside) keeps the motion away. A motion is straight, so both
    // of its ends beyond a plane by more than the reach put all of it there.
    unsigned mayReach(const Sweep& sweep) const;

    Triangle* triangle(int lane) const { return triangles_[lane]; }
    // Bit k set when lane k holds a triangle.
    unsigned used() const { return used_; }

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
    unsigned used_ = 0;
};
