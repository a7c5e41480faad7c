#pragma once

#include <vector>

#include "math/vector3.h"

class Triangle;

// An axis-aligned closed box: a point on a face belongs to it. A box may be
// flat on one or more axes; nothing treats that case specially.
class BoundingBox {
public:
    // Both corners at the origin.
    BoundingBox();
    BoundingBox(Vector3 min, Vector3 max);
    // The exact bounds of every corner of the triangles, no margin; both
    // corners start at the first triangle's first corner and take a
    // coordinate only when it is strictly beyond them. No triangle gives the
    // empty box at the origin.
    static BoundingBox enclosing(const std::vector<Triangle*>& triangles);

    Vector3 min() const { return {min_[0], min_[1], min_[2]}; }
    Vector3 max() const { return {max_[0], max_[1], max_[2]}; }
    Vector3 center() const;

    // True when the triangle's bounding box meets this box (closed intervals).
    bool overlapsTriangle(const Triangle& triangle) const;
    // Writes the eight octants: bit 0 upper x, bit 1 LOWER y, bit 2 upper z.
    void split(BoundingBox out[8]) const;
    // True when this box meets the cube centre -/+ radius (closed intervals);
    // the cube, not the sphere, so a box near a corner of the cube passes.
    bool overlapsSphere(Vector3 centre, float radius) const;
    // True when the two closed boxes meet, if only at a face, edge or corner.
    bool overlapsBox(const BoundingBox& other) const {
        return !(other.max_[0] < min_[0] || other.min_[0] > max_[0] || other.max_[1] < min_[1] ||
                 other.min_[1] > max_[1] || other.max_[2] < min_[2] || other.min_[2] > max_[2]);
    }
    // Same corners, compared as floats.
    bool operator==(const BoundingBox& other) const;

    // Twelve light-green lines; needs a GL context (render library).
    void drawEdges() const;

private:
    // Plain floats, x, y, z: a tree holds a box in every node.
    float min_[3];
    float max_[3];
};
