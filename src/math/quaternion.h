#pragma once

#include "math/vector3.h"

// A rotation as four single-precision floats, w the scalar part. Angles cross
// the interface in degrees.
class Quaternion {
public:
    // The identity rotation (1, 0, 0, 0).
    Quaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    Quaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}

    // The rotation by degrees about axis; the axis is used as given, not
    // normalised.
    void setAxisAngle(Vector3 axis, float degrees);

    // Writes the rotation matrix, column-major, ready for glMultMatrixf.
    // Assumes a unit quaternion; does nothing when out is null.
    void toMatrix(float* out) const;

    // The Hamilton product this * other, not normalised; this is unchanged.
    Quaternion multiply(Quaternion other) const;

    float w;
    float x;
    float y;
    float z;
};
