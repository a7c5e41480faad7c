#include "octree/bounding_box.h"

#include "level/triangle.h"

namespace {

// Closed intervals on x, y and z in this order: the first axis on which
// [lower, upper] misses [boxMin, boxMax] decides.
bool intervalsMeet(const Vector3& lower, const Vector3& upper, const Vector3& boxMin, const Vector3& boxMax) {
    for (int axis = 0; axis < 3; ++axis) {
        if (upper[axis] < boxMin[axis] || lower[axis] > boxMax[axis]) {
            return false;
        }
    }
    return true;
}

}  // namespace

BoundingBox::BoundingBox() : min_(zeroVector), max_(zeroVector) {}

BoundingBox::BoundingBox(Vector3 min, Vector3 max) : min_(min), max_(max) {}

Vector3 BoundingBox::center() const {
    return {(min_.x + max_.x) * 0.5f, (min_.y + max_.y) * 0.5f, (min_.z + max_.z) * 0.5f};
}

bool BoundingBox::overlapsTriangle(const Triangle& triangle) const {
    Vector3 lower = *triangle.vertex(0);
    Vector3 upper = lower;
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
        out[k] = BoundingBox(Vector3(upperX ? c.x : min_.x, lowerY ? min_.y : c.y, upperZ ? c.z : min_.z),
                             Vector3(upperX ? max_.x : c.x, lowerY ? c.y : max_.y, upperZ ? max_.z : c.z));
    }
}

bool BoundingBox::overlapsSphere(Vector3 centre, float radius) const {
    const BoundingBox cube(Vector3(centre.x - radius, centre.y - radius, centre.z - radius),
                           Vector3(centre.x + radius, centre.y + radius, centre.z + radius));
    return overlapsBox(cube);
}

bool BoundingBox::overlapsBox(const BoundingBox& other) const {
    return intervalsMeet(other.min_, other.max_, min_, max_);
}

bool BoundingBox::operator==(const BoundingBox& other) const {
    return min_ == other.min_ && max_ == other.max_;
}
