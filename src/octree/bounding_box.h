#pragma once

#include "math/vector3.h"

class Triangle;

// An axis-aligned closed box: a point on a face belongs to it.
class BoundingBox {
public:
    BoundingBox();
    BoundingBox(Vector3 min, Vector3 max);

    Vector3 min() const;
    Vector3 max() const;
    Vector3 center() const;

    // True when the triangle's bounding box meets this box (closed intervals).
    bool overlapsTriangle(const Triangle& triangle) const;
    // Writes the eight octants: bit 0 upper x, bit 1 LOWER y, bit 2 upper z.
    void split(BoundingBox out[8]) const;
    // True when this box meets the cube centre -/+ radius (closed intervals).
    bool overlapsSphere(Vector3 centre, float radius) const;

    // Twelve light-green lines; needs a GL context (render library).
    void drawEdges() const;
};
