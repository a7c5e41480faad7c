#include "math/vector3.h"

#include <cmath>

const Vector3 unitX(1.0f, 0.0f, 0.0f);
const Vector3 unitY(0.0f, 1.0f, 0.0f);
const Vector3 zeroVector(0.0f, 0.0f, 0.0f);

Vector3& Vector3::operator=(const Vector3& other) {
    if (this != &other) {
        x = other.x;
        y = other.y;
        z = other.z;
    }
    return *this;
}

bool Vector3::operator==(const Vector3& other) const { return x == other.x && y == other.y && z == other.z; }

Vector3 Vector3::operator/(float s) const {
    const float r = 1.0f / s;
    return {x * r, y * r, z * r};
}

Vector3& Vector3::operator+=(const Vector3& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
}

Vector3& Vector3::operator-=(const Vector3& other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
}

Vector3& Vector3::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

Vector3 Vector3::cross(const Vector3& other) const {
    return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
}

float Vector3::length() const { return std::sqrt(x * x + y * y + z * z); }

Vector3& Vector3::normalize() {
    const float r = 1.0f / std::sqrt(x * x + y * y + z * z);
    x *= r;
    y *= r;
    z *= r;
    return *this;
}

Vector3 Vector3::transform(const float* m) const {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}
