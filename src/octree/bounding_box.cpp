/*
 * Merges triangle bounds into one box, and cuts a box into eight octants about its centre by way
 * of center().
 */
#include "octree/bounding_box.h"

#include <algorithm>

#include "level/triangle.h"

BoundingBox::BoundingBox(Vector3 min, Vector3 max) : min_{min.x, min.y, min.z}, max_{max.x, max.y, max.z} {}

BoundingBox BoundingBox::enclosing(const std::vector<Triangle*>& triangles) {
    if (triangles.empty()) {
        return BoundingBox(zeroVector, zeroVector);
    }
    // The first triangle's box is the seed because a default box would pull the origin into the
    // bounds; merging that triangle again in the loop changes nothing.
    BoundingBox all = around(*triangles.front());
    for (const Triangle* triangle : triangles) {
        all = enclosingBoth(all, around(*triangle));
    }
    return all;
}

BoundingBox BoundingBox::enclosingBoth(const BoundingBox& a, const BoundingBox& b) {
    // std::min(m, p) is (p < m) ? p : m: a's coordinate stands where they
    // are equal or one is not a number.
    BoundingBox both;
    for (int axis = 0; axis < 3; ++axis) {
        both.min_[axis] = std::min(a.min_[axis], b.min_[axis]);
        both.max_[axis] = std::max(a.max_[axis], b.max_[axis]);
    }
    return both;
}

Vector3 BoundingBox::center() const {
    return {(min_[0] + max_[0]) * 0.5f, (min_[1] + max_[1]) * 0.5f, (min_[2] + max_[2]) * 0.5f};
}

// The array must not hold this box itself, as its corners are read again for each octant.
void BoundingBox::split(BoundingBox out[8]) const {
    const Vector3 c = center();
    for (int k = 0; k < 8; ++k) {
        const bool upperX = (k & 1) != 0;
        const bool lowerY = (k & 2) != 0;
        const bool upperZ = (k & 4) != 0;
        // Neighbours share the planes through c, so no gap opens between them. With 0 to 8 on each
        // axis, k = 3 gives x 4 to 8, y 0 to 4, z 0 to 4.
        out[k] = BoundingBox(Vector3(upperX ? c.x : min_[0], lowerY ? min_[1] : c.y, upperZ ? c.z : min_[2]),
                             Vector3(upperX ? max_[0] : c.x, lowerY ? c.y : max_[1], upperZ ? max_[2] : c.z));
    }
}

bool BoundingBox::operator==(const BoundingBox& other) const {
    // Float comparison: +0 equals -0, NaN equals nothing.
    return min_[0] == other.min_[0] && min_[1] == other.min_[1] && min_[2] == other.min_[2] &&
           max_[0] == other.max_[0] && max_[1] == other.max_[1] && max_[2] == other.max_[2];
}
