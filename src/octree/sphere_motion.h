#pragma once

#include "math/vector3.h"
#include "octree/bounding_box.h"

// A sphere's straight motion: its centre from start to end, and its radius.
// The one form in which a pass's moving ball goes from the step to the
// candidate finders, the octree's reach queries, the quads' reach test, the
// exact contact tests and the step's observer. A sphere at rest has
// end == start.
struct SphereMotion {
    Vector3 start;
    Vector3 end;
    float radius;

    // The box that the sphere covers on its way.
    BoundingBox box() const { return BoundingBox::swept(start, end, radius); }
    // The same motion of a sphere larger by margin: what a triangle or ball
    // must stay clear of to be out of reach.
    SphereMotion widened(float margin) const { return {start, end, radius + margin}; }
};
