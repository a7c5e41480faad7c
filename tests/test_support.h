#pragma once

#include <gtest/gtest.h>

#include "math/vector3.h"

// Approximate vector comparison; the caller says where the tolerance comes from.
inline void expectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
