#include "physics/push_out.h"

#include <gtest/gtest.h>

#include "level/triangle.h"
#include "physics/test_level.h"
#include "test_support.h"

namespace {

constexpr float epsilon = 0.001f;

TEST(PushOutTest, MovesACentreThatStartsInsideToRadiusPlusEpsilon) {
    TestLevel level;
    // Facing up, corners (0,0,0), (0,0,10), (10,0,0).
    const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 10}, {10, 0, 0});
    const float r = 3.0f;
    const float eps = epsilon;
    struct Case {
        Vector3 centre;
        bool moves;
        Vector3 expected;
        const char* why;
    };
    const Case cases[] = {
        {{2, 1, 2}, true, {2, r + eps, 2}, "above the face: straight up"},
        {{5, 1, -1}, true, {5, 0, 0}, "beyond edge A-C: away from the edge"},
        {{-1, 1, -1}, true, {0, 0, 0}, "beyond corner A: away from the corner"},
        {{2, 2.999f, 2}, true, {2, r + eps, 2}, "a hair inside"},
        {{2, 3.0f, 2}, false, {2, 3.0f, 2}, "exactly at the radius: not inside"},
        {{2, -1, 2}, false, {2, -1, 2}, "behind the plane"},
        {{2, 0, 2}, false, {2, 0, 2}, "on the plane: no side to push to"},
        {{-2.5f, 1, -2.5f}, false, {-2.5f, 1, -2.5f}, "beyond the corner by more than the radius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Vector3 centre = c.centre;
        EXPECT_EQ(pushOut(triangle, centre, r, epsilon), c.moves);
        if (!c.moves) {
            EXPECT_EQ(centre, c.expected);
            continue;
        }
        EXPECT_NEAR(distanceToTriangle(triangle, centre), r + eps, 1e-5f);
        // Along the line from the nearest point (c.expected holds it for the
        // edge and corner cases) through the old centre.
        if (c.expected.y == 0.0f) {
            Vector3 along = c.centre - c.expected;
            along.normalize();
            expectNear(centre, c.expected + along * (r + eps), 1e-5f);
        } else {
            expectNear(centre, c.expected, 1e-5f);
        }
    }
}

TEST(PushOutTest, EveryCornerOrderAndSideGiveTheSameNearestPoint) {
    // The same triangle in its three facing-up orders: the nearest point, and
    // so the new centre, does not depend on which corner comes first.
    TestLevel level;
    const Vector3 a(0, 0, 0), b(1, 2, 9), c(8, -1, 1);
    level.add(a, b, c);
    level.add(b, c, a);
    level.add(c, a, b);
    const Vector3 n = level.list[0]->normal();
    const Vector3 starts[] = {
        a + n * 1.0f + (a - b) * 0.05f,              // beyond corner a
        (a + b) * 0.5f + n * 0.5f - (c - a) * 0.1f,  // beyond edge a-b
        (a + b + c) * (1.0f / 3.0f) + n * 2.0f,      // above the face
    };
    for (const Vector3& start : starts) {
        Vector3 first = start;
        ASSERT_TRUE(pushOut(*level.list[0], first, 3.0f, epsilon));
        EXPECT_NEAR(distanceToTriangle(*level.list[0], first), 3.001f, 1e-5f);
        for (const Triangle* triangle : level.list) {
            Vector3 centre = start;
            ASSERT_TRUE(pushOut(*triangle, centre, 3.0f, epsilon));
            expectNear(centre, first, 1e-4f);
        }
    }
}

}  // namespace
