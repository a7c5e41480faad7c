#pragma once

#include <algorithm>
#include <vector>

#include "level/triangle.h"
#include "math/vector3.h"

// An axis-aligned closed box: a point on a face belongs to it. A box may be
// flat on one or more axes; nothing treats that case specially.
class BoundingBox {
public:
    // Both corners at the origin. Inline: the boxes made per pass start from
    // it, and the stores it makes are then left out for those overwritten.
    BoundingBox() : min_{0.0f, 0.0f, 0.0f}, max_{0.0f, 0.0f, 0.0f} {}
    BoundingBox(Vector3 min, Vector3 max);

    // The triangle's bounds, no margin: both corners start at corner 0 and
    // take a coordinate of corners 1 and 2 only when it is strictly beyond
    // them. The one place where a triangle's box is worked out; inline, as
    // the pass's cull asks it of every candidate.
    static BoundingBox around(const Triangle& triangle) {
        const Vector3& a = *triangle.vertex(0);
        const Vector3& b = *triangle.vertex(1);
        const Vector3& c = *triangle.vertex(2);
        // std::min(m, p) is (p < m) ? p : m.
        BoundingBox bounds;
        bounds.min_[0] = std::min(std::min(a.x, b.x), c.x);
        bounds.min_[1] = std::min(std::min(a.y, b.y), c.y);
        bounds.min_[2] = std::min(std::min(a.z, b.z), c.z);
        bounds.max_[0] = std::max(std::max(a.x, b.x), c.x);
        bounds.max_[1] = std::max(std::max(a.y, b.y), c.y);
        bounds.max_[2] = std::max(std::max(a.z, b.z), c.z);
        return bounds;
    }
    // The bounds of every corner of the triangles, as around() gives each,
    // the first triangle's first corner standing where coordinates are
    // equal. No triangle gives the empty box at the origin.
    static BoundingBox enclosing(const std::vector<Triangle*>& triangles);
    // The least box that holds both, a's coordinate standing where they
    // are equal.
    static BoundingBox enclosingBoth(const BoundingBox& a, const BoundingBox& b);
    // The cube centre -/+ radius on each axis: what a query about a sphere
    // looks at (a box near a corner of the cube meets it, the sphere not).
    // Inline and straight into the corners, as the next one: every query asks
    // for them, and a Vector3 made on the way (it has a virtual destructor)
    // goes through memory.
    static BoundingBox aboutSphere(const Vector3& centre, float radius) {
        BoundingBox cube;
        for (int axis = 0; axis < 3; ++axis) {
            cube.min_[axis] = centre[axis] - radius;
            cube.max_[axis] = centre[axis] + radius;
        }
        return cube;
    }
    // The box that a sphere covers moving straight from `from` to `to`, with
    // `reach` (its radius and any margin) added on every side: per axis the
    // lesser of the two ends less the reach, the greater plus the reach.
    static BoundingBox swept(const Vector3& from, const Vector3& to, float reach) {
        BoundingBox box;
        for (int axis = 0; axis < 3; ++axis) {
            box.min_[axis] = std::min(from[axis], to[axis]) - reach;
            box.max_[axis] = std::max(from[axis], to[axis]) + reach;
        }
        return box;
    }

    Vector3 min() const { return {min_[0], min_[1], min_[2]}; }
    Vector3 max() const { return {max_[0], max_[1], max_[2]}; }
    // One coordinate of each, for the loops that run per pass: a Vector3
    // made on the way goes through memory.
    float min(int axis) const { return min_[axis]; }
    float max(int axis) const { return max_[axis]; }
    Vector3 center() const;

    // True when the two closed boxes meet, if only at a face, edge or corner;
    // a.meets(b) is b.meets(a). Axes x, y, z in this order.
    bool meets(const BoundingBox& other) const {
        return !(other.max_[0] < min_[0] || other.min_[0] > max_[0] || other.max_[1] < min_[1] ||
                 other.min_[1] > max_[1] || other.max_[2] < min_[2] || other.min_[2] > max_[2]);
    }
    // Writes the eight octants: bit 0 upper x, bit 1 LOWER y, bit 2 upper z.
    void split(BoundingBox out[8]) const;
    // Same corners, compared as floats.
    bool operator==(const BoundingBox& other) const;

private:
    // Plain floats, x, y, z: a tree holds a box in every node.
    float min_[3];
    float max_[3];
};
