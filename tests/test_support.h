#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "level/triangle.h"
#include "math/vector3.h"

// Approximate vector comparison; the caller says where the tolerance comes from.
inline void expectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The distance from p to the nearest point of the triangle: the plane
// distance when p lies over the inside, else the distance to the nearest
// edge. Plain and independent of the code under test.
inline float distanceToTriangle(const Triangle& triangle, const Vector3& p) {
    const Vector3 corners[3] = {*triangle.vertex(0), *triangle.vertex(1), *triangle.vertex(2)};
    const Vector3 n = triangle.normal();
    bool inside = true;
    float nearest = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = corners[i];
        const Vector3 ab = corners[(i + 1) % 3] - a;
        inside = inside && ab.cross(p - a).dot(n) >= 0.0f;
        const float u = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0f, 1.0f);
        nearest = std::min(nearest, (p - (a + ab * u)).length());
    }
    return inside ? std::fabs((p - corners[0]).dot(n)) : nearest;
}
