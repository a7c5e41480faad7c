#pragma once

#include <cmath>

// A vector of three single-precision floats with value semantics. The
// operations fix their operand order and rounding, so that the geometry,
// collision and camera code all compute the same numbers. The small ones are
// defined here, so that the collision code inlines them: as calls, length()
// alone was 2% of a frame of 100 balls.
class Vector3 {
public:
    float x;
    float y;
    float z;

    Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3(float x, float y, float z) : x(x), y(y), z(z) {}
    Vector3(const Vector3& other) = default;
    virtual ~Vector3() = default;

    Vector3& operator=(const Vector3& other) {
        x = other.x;
        y = other.y;
        z = other.z;
        return *this;
    }

    // Index 0 is x, 1 is y, 2 is z; the index is not checked.
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    // Component-wise float comparison: +0 equals -0, NaN equals nothing.
    bool operator==(const Vector3& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const Vector3& other) const { return !(*this == other); }

    Vector3 operator+(const Vector3& other) const { return {x + other.x, y + other.y, z + other.z}; }
    Vector3 operator-(const Vector3& other) const { return {x - other.x, y - other.y, z - other.z}; }
    Vector3 operator-() const { return {x * -1.0f, y * -1.0f, z * -1.0f}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // Multiplies by the reciprocal rounded to single precision, so the result
    // can differ in the last bit from three divisions. s = 0 is not tested.
    Vector3 operator/(float s) const {
        const float r = 1.0f / s;
        return {x * r, y * r, z * r};
    }

    Vector3& operator+=(const Vector3& other) {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& other) {
        x -= other.x;
        y -= other.y;
        z -= other.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    Vector3 cross(const Vector3& other) const {
        return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
    }
    float dot(const Vector3& other) const { return x * other.x + y * other.y + z * other.z; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Scales to unit length with one reciprocal square root; a zero vector
    // becomes non-finite, as IEEE arithmetic gives it.
    Vector3& normalize() {
        const float r = 1.0f / std::sqrt(x * x + y * y + z * z);
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }

    // The point (x, y, z, 1) times the column-major 4x4 matrix m, w dropped.
    Vector3 transform(const float* m) const;
};

inline Vector3 operator*(float s, const Vector3& v) { return v * s; }

extern const Vector3 unitX;
extern const Vector3 unitY;
extern const Vector3 zeroVector;
