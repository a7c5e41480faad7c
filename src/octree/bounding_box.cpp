#include "octree/bounding_box.h"

#include "level/triangle.h"

namespace {

// Closed intervals on x, y and z in this order: the first axis on which
// [lower, upper] misses [boxMin, boxMax] decides.
bool intervalsMeet(const float lower[3], const float upper[3], const float boxMin[3], const float boxMax[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        if (upper[axis] < boxMin[axis] || lower[axis] > boxMax[axis]) {
            return false;
        }
    }
    return true;
}

}  // namespace

BoundingBox::BoundingBox() : min_{0.0f, 0.0f, 0.0f}, max_{0.0f, 0.0f, 0.0f} {}

BoundingBox::BoundingBox(Vector3 min, Vector3 max) : min_{min.x, min.y, min.z}, max_{max.x, max.y, max.z} {}

BoundingBox BoundingBox::enclosing(const std::vector<Triangle*>& triangles) {
    if (triangles.empty()) {
        return BoundingBox(zeroVector, zeroVector);
    }
    Vector3 min = *triangles.front()->vertex(0);
    Vector3 max = min;
    for (const Triangle* triangle : triangles) {
        for (int corner = 0; corner < 3; ++corner) {
            const Vector3& point = *triangle->vertex(corner);
            for (int axis = 0; axis < 3; ++axis) {
                if (point[axis] < min[axis]) {
                    min[axis] = point[axis];
                }
                if (point[axis] > max[axis]) {
                    max[axis] = point[axis];
                }
            }
        }
    }
    return BoundingBox(min, max);
}

Vector3 BoundingBox::center() const {
    return {(min_[0] + max_[0]) * 0.5f, (min_[1] + max_[1]) * 0.5f, (min_[2] + max_[2]) * 0.5f};
}

bool BoundingBox::overlapsTriangle(const Triangle& triangle) const {
    const Vector3& first = *triangle.vertex(0);
    float lower[3] = {first.x, first.y, first.z};
    float upper[3] = {first.x, first.y, first.z};
    for (int corner = 0; corner < 3; ++corner) {
        const Vector3& point = *triangle.vertex(corner);
        for (int axis = 0; axis < 3; ++axis) {
            if (point[axis] < lower[axis]) {
                lower[axis] = point[axis];
            }
            if (point[axis] > upper[axis]) {
                upper[axis] = point[axis];
            }
        }
    }
    return intervalsMeet(lower, upper, min_, max_);
}

void BoundingBox::split(BoundingBox out[8]) const {
    const Vector3 c = center();
    for (int k = 0; k < 8; ++k) {
        const bool upperX = (k & 1) != 0;
        const bool lowerY = (k & 2) != 0;
        const bool upperZ = (k & 4) != 0;
        out[k] = BoundingBox(Vector3(upperX ? c.x : min_[0], lowerY ? min_[1] : c.y, upperZ ? c.z : min_[2]),
                             Vector3(upperX ? max_[0] : c.x, lowerY ? c.y : max_[1], upperZ ? max_[2] : c.z));
    }
}

bool BoundingBox::overlapsSphere(Vector3 centre, float radius) const {
    const BoundingBox cube(Vector3(centre.x - radius, centre.y - radius, centre.z - radius),
                           Vector3(centre.x + radius, centre.y + radius, centre.z + radius));
    return overlapsBox(cube);
}

bool BoundingBox::operator==(const BoundingBox& other) const {
    // Float comparison: +0 equals -0, NaN equals nothing.
    return min_[0] == other.min_[0] && min_[1] == other.min_[1] && min_[2] == other.min_[2] &&
           max_[0] == other.max_[0] && max_[1] == other.max_[1] && max_[2] == other.max_[2];
}
