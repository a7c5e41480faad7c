#pragma once

#include "math/vector3.h"

// One collision triangle of the level: three corners (owned by the level),
// the unit normal, and for each edge i a rigid frame in which the edge runs
// from the origin along +x to edgeEnd(i) = (L_i, 0, 0) and the triangle lies
// in y = 0 on the side z >= 0.
//   edge 0: corner 0 -> corner 2, +y is +normal
//   edge 1: corner 0 -> corner 1, +y is -normal
//   edge 2: corner 1 -> corner 2, +y is -normal
// The flat corners are the three corners in the frame of edge 0:
// A = (0, 0, 0), B = (Bx, 0, Bz) with Bz >= 0, C = (L_0, 0, 0).
class Triangle {
public:
    // A local triangle to be assigned from a level triangle: normal (0, 0, 0).
    Triangle();
    // With skipEdgeSetUp only the corners and the normal are set.
    Triangle(Vector3* corner0, Vector3* corner1, Vector3* corner2, bool skipEdgeSetUp);

    Vector3* vertex(int i) const;
    Vector3 normal() const;
    Vector3 edgeEnd(int i) const;
    // Column-major 4x4 matrix that maps level coordinates into edge frame i.
    const float* edgeFrame(int i) const;
    Vector3 flatCorner(int i) const;
    // False for a degenerate triangle (two equal corners, or three on a line):
    // it is drawn but never reaches the collision tests.
    bool usable() const;
};
