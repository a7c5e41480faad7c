/*
 * Pins down, with hand-worked numbers, when a moving ball first touches a point, an edge, a face
 * or another ball, how several touches merge into one, and how an overlapping centre is moved out.
 * The sweeps share one convention: the result is the fraction of the motion from p0 to p1 at which
 * contact happens, and 1 means no contact. Nearly touching times are merged, and pushed-out
 * centres placed, with the slack physics.epsilon, which the expected numbers take as 0.001. Most
 * tests run a table of cases whose why text is attached to a failure. Each test builds its own
 * settings and geometry, so none depends on another's order.
 */
#include "physics/physics_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "level/triangle.h"
#include "physics/ball.h"
#include "physics/test_level.h"
#include "test_support.h"

namespace {

// Contact times are float fractions of a motion of about ten units; 1e-5 is
// a few roundings of that.
constexpr float timeTolerance = 1e-5f;

// Three rows of four: the unit axes with a zero in the fourth column. With this frame the edge's
// own coordinates equal world coordinates, so the expected times can be worked out by hand.
const float identityFrame[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

TEST(SmallestRootTest, PicksTheSmallestRootInsideZeroToOne) {
    struct Case {
        float a, b, c;
        float expected;
        const char* why;
    };
    // Each row is a, b, c of a*t*t + b*t + c. For 4, -4, 0.75 the discriminant is 16 - 12 = 4, so
    // the roots are (4 - 2) / 8 = 0.25 and (4 + 2) / 8 = 0.75. A result of 1 stands both for a
    // root at 1 and for no root in range. With a = 0 the result is 1 even though -2t + 1 has a
    // root at 0.5.
    const Case cases[] = {
        {1.0f, -3.0f, 2.0f, 1.0f, "roots 1 and 2: 1, the inclusive upper bound"},
        {4.0f, -4.0f, 0.75f, 0.25f, "roots 0.25 and 0.75"},
        {1.0f, 1.0f, 1.0f, 1.0f, "no real root"},
        {1.0f, 0.0f, -0.25f, 0.5f, "roots -0.5 and 0.5"},
        {1.0f, -1.0f, 0.0f, 0.0f, "roots 0 and 1: 0, the inclusive lower bound"},
        {1.0f, -2.0f, 0.75f, 0.5f, "roots 0.5 and 1.5"},
        {1.0f, 3.0f, 2.0f, 1.0f, "roots -1 and -2, both behind"},
        {0.0f, -2.0f, 1.0f, 1.0f, "a = 0: no relative motion"},
        {0.0f, 0.0f, 0.0f, 1.0f, "all zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Exact comparison holds because the coefficients, discriminants and roots in the table
        // are all representable in binary floating point.
        EXPECT_EQ(smallestRoot(c.a, c.b, c.c), c.expected);
    }
}

TEST(SweepPointTest, SegmentAgainstTheSphereAboutAPoint) {
    PhysicsSettings physics;
    struct Case {
        Vector3 p0, p1, n;
        float expected;
        const char* why;
    };
    const Vector3 k(0.0f, 0.0f, 0.0f);
    // The radius is 1 and k is the origin. In the first row the centre is at 0.5 - 2.5t, which is
    // 1 away from k at t = -0.2 and t = 0.6; the first lies before the start, so 0.6 counts. In
    // the third, 3 - 4t = 1 gives 0.5. The fourth repeats that path with n reversed, and a motion
    // that does not go against n is no contact.
    const Case cases[] = {
        {{0.5f, 0, 0}, {-2.0f, 0, 0}, {1, 0, 0}, 0.6f, "starts overlapping, moves against n: the later root"},
        {{0.5f, 0, 0}, {0.8f, 0, 0}, {1, 0, 0}, 1.0f, "starts overlapping, leaves after the end"},
        {{3.0f, 0, 0}, {-1.0f, 0, 0}, {1, 0, 0}, 0.5f, "comes from outside: the first touch"},
        {{3.0f, 0, 0}, {-1.0f, 0, 0}, {-1, 0, 0}, 1.0f, "moves along n: does not count"},
        {{3.0f, 2.0f, 0}, {-1.0f, 2.0f, 0}, {1, 0, 0}, 1.0f, "passes at 2, beyond the radius"},
        {{2.0f, 0, 0}, {1.0f, 0, 0}, {1, 0, 0}, 1.0f, "touches exactly at the end: no contact"},
        {{0.5f, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, 1.0f, "no motion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NEAR(physics.sweepPoint(c.p0, c.p1, 1.0f, k, c.n), c.expected, timeTolerance);
    }
}

TEST(SweepEdgeTest, BothEndsOfTheEdgeCountButNothingBeyond) {
    // The edge runs from the origin along +x to (1, 0, 0); the ball falls
    // straight down onto it from height 10 and touches at height 3, t = 0.7.
    PhysicsSettings physics;
    const Vector3 end(1.0f, 0.0f, 0.0f);
    const Vector3 up(0.0f, 1.0f, 0.0f);
    struct Case {
        float x;
        float expected;
    };
    // The values 0 and 1 are the edge's two ends and still hit; a thousandth past either end
    // already misses.
    const Case cases[] = {{0.0f, 0.7f}, {1.0f, 0.7f}, {0.5f, 0.7f}, {-0.001f, 1.0f}, {1.001f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const float t =
            physics.sweepEdge({c.x, 10.0f, 0.0f}, {c.x, 0.0f, 0.0f}, 3.0f, end, identityFrame, up);
        EXPECT_NEAR(t, c.expected, timeTolerance);
    }
    // Moving up, along n, the edge does not stop the ball.
    EXPECT_EQ(physics.sweepEdge({0.5f, -10.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, 3.0f, end, identityFrame, up),
              1.0f);
}

// A horizontal triangle facing up whose inside holds the origin, in each of
// the three corner orders that keep it facing up.
class SweepFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Vector3 a(-5.0f, 0.0f, -5.0f);
        const Vector3 b(0.0f, 0.0f, 10.0f);
        const Vector3 c(5.0f, 0.0f, -5.0f);
        // Rotating the corners cyclically keeps the winding and so the normal, while swapping two
        // of them would turn the triangle over. The inside test must not depend on which corner
        // comes first.
        level.add(a, b, c);
        level.add(b, c, a);
        level.add(c, a, b);
    }

    PhysicsSettings physics;
    TestLevel level;
};

TEST_F(SweepFaceTest, FacesTheMotionOfTheCentre) {
    const float r = 3.0f;
    const float eps = physics.epsilon;
    struct Case {
        Vector3 p0, p1;
        float expected;
        const char* why;
    };
    // The slanted fall has height 10 - 10t, so it reaches 3 at t = 0.7 with the centre above
    // (-0.4, 0, -0.4), still inside. The last row reaches the same height at the same time, but at
    // x = 20, outside the triangle. A start deeper than epsilon is no contact even when moving on
    // towards the plane.
    const Case cases[] = {
        {{0, 10, 0}, {0, 0, 0}, 0.7f, "falls straight down onto the inside"},
        {{1, 10, 1}, {-1, 0, -1}, 0.7f, "falls at a slant"},
        {{0, r - eps / 2, 0}, {0, 10, 0}, 1.0f, "starts within epsilon and moves away"},
        {{0, r - 2 * eps, 0}, {0, 0, 0}, 1.0f, "starts more than epsilon inside the plane"},
        {{0, -10, 0}, {0, 10, 0}, 1.0f, "comes from behind"},
        {{0, 5, 0}, {9, 5.0005f, 0}, 1.0f, "parallel to the plane"},
        {{0, 10, 0}, {0, 5, 0}, 1.0f, "stops short of the contact"},
        {{20, 10, 0}, {20, 0, 0}, 1.0f, "lands outside the triangle"},
    };
    for (const Triangle* triangle : level.list) {
        // Stops the test here, since sweeps against an unusable triangle would tell nothing.
        ASSERT_TRUE(triangle->usable());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_NEAR(physics.sweepFace(c.p0, c.p1, r, *triangle, triangle->normal()), c.expected,
                        timeTolerance);
        }
    }
}

TEST(SweepFaceEdgeTest, AContactExactlyAboveEdgeABIsLeftToTheEdgeTest) {
    // Corners (0,0,0), (0,0,1), (1,0,0): frame 0 is the identity and the flat
    // edge A-B is the line x = 0. The centre lands on x = 0, z = 0.5.
    PhysicsSettings physics;
    TestLevel level;
    const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const Vector3 p0(0.0f, 10.0f, 0.5f);
    const Vector3 p1(0.0f, 0.0f, 0.5f);
    const Vector3 n = triangle.normal();
    // The face leaves its border to the edge test. If both reported this contact, feeding the two
    // equal times to keepNearest would count the normal twice.
    EXPECT_EQ(physics.sweepFace(p0, p1, 3.0f, triangle, n), 1.0f);
    // Edge 1 runs from corner 0 to corner 1, that is A-B.
    EXPECT_NEAR(physics.sweepEdge(p0, p1, 3.0f, triangle.edgeEnd(1), triangle.edgeRows(1), n), 0.7f,
                timeTolerance);
    // A hair inside, the face takes it.
    EXPECT_NEAR(physics.sweepFace({0.01f, 10.0f, 0.5f}, {0.01f, 0.0f, 0.5f}, 3.0f, triangle, n), 0.7f,
                timeTolerance);
}

TEST(KeepNearestTest, MergesResultsInTheOrderTheyCome) {
    PhysicsSettings physics;
    const Vector3 n1(1, 0, 0);
    const Vector3 n2(0, 1, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Feed {
        float t;
        Vector3 n;
    };
    struct Case {
        std::vector<Feed> feeds;
        float best;
        Vector3 sum;
        const char* why;
    };
    // Feeds are applied in order to one running best and sum. In the first row 0.5005 is 0.0005
    // after 0.5, so n2 is added and best stays 0.5. Joining never moves best, even for an earlier
    // time, so the outcome depends on the order of the feeds. The exactly-epsilon row starts from
    // 0 so that the difference carries no rounding.
    const Case cases[] = {
        {{{0.5f, n1}, {0.5005f, n2}}, 0.5f, n1 + n2, "within epsilon after: joins"},
        {{{0.5005f, n1}, {0.5f, n2}}, 0.5005f, n1 + n2, "within epsilon before: joins, best stays"},
        {{{0.5f, n1}, {0.3f, n2}}, 0.3f, n2, "clearly earlier: replaces"},
        {{{0.3f, n1}, {0.5f, n2}}, 0.3f, n1, "clearly later: ignored"},
        {{{0.9995f, n1}, {1.0f, n2}}, 0.9995f, n1, "a 1 never joins a best just below 1"},
        {{{1.0f, n1}}, 1.0f, zeroVector, "a 1 never replaces a best of 1"},
        {{{0.9995f, n1}, {1.5f, n2}, {nan, n2}}, 0.9995f, n1, "more than 1, or NaN, is no contact"},
        {{{0.9995f, n1}, {0.9992f, n2}}, 0.9995f, n1 + n2, "two real contacts near 1 still join"},
        {{{0.0f, n1}, {0.001f, n2}}, 0.0f, n1, "exactly epsilon apart: the window is open at its end"},
        {{{0.5f, n1}, {0.5015f, n2}}, 0.5f, n1, "one and a half epsilon later: ignored"},
        {{{0.5015f, n1}, {0.5f, n2}}, 0.5f, n2, "one and a half epsilon earlier: replaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts at "no contact". A first time of 0.9995 is within epsilon of this 1 but must
        // replace it, not join it, or best would stay 1.
        float best = 1.0f;
        // Relies on a default Vector3 being zero, as the row that feeds only a 1 expects
        // zeroVector.
        Vector3 sum;
        for (const Feed& feed : c.feeds) {
            physics.keepNearest(feed.t, best, feed.n, sum);
        }
        EXPECT_EQ(best, c.best);
        EXPECT_EQ(sum, c.sum);
    }
}

TEST(SweepBallTest, MeetsTheOtherBallWhereItStands) {
    PhysicsSettings physics;
    Ball other(3.0f, 1);
    other.setPosition({10.0f, 0.0f, 0.0f});
    Vector3 normal;
    // Contact at a distance of 6 - epsilon: centre at x = 4.001, t = 0.4001.
    EXPECT_NEAR(physics.sweepBall({0, 0, 0}, {10, 0, 0}, 3.0f, other, normal), 0.4001f, timeTolerance);
    expectNear(normal, {-1, 0, 0}, 1e-6f);
    // Moving away: no contact, but the normal is still written.
    normal = zeroVector;
    // The normal was cleared just before, so a correct value here comes from this call and not
    // from the previous one. It points from the other ball to the moving one.
    EXPECT_EQ(physics.sweepBall({0, 0, 0}, {-10, 0, 0}, 3.0f, other, normal), 1.0f);
    expectNear(normal, {-1, 0, 0}, 1e-6f);
    // Coinciding centres: the normal is not finite and there is no contact.
    EXPECT_EQ(physics.sweepBall({10, 0, 0}, {0, 0, 0}, 3.0f, other, normal), 1.0f);
    // A caller may use the normal only after checking that the returned time is below 1.
    EXPECT_FALSE(std::isfinite(normal.x));
}

TEST(PushOutTest, MovesACentreThatStartsInsideToRadiusPlusEpsilon) {
    PhysicsSettings physics;
    TestLevel level;
    // Facing up, corners (0,0,0), (0,0,10), (10,0,0).
    const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 10}, {10, 0, 0});
    const float r = 3.0f;
    const float eps = physics.epsilon;
    struct Case {
        Vector3 centre;
        bool moves;
        // Holds the final centre for the face rows and the rows that do not move, but the nearest
        // point of the triangle for the edge and corner rows.
        Vector3 expected;
        const char* why;
    };
    // Beyond edge A-C, the centre (5, 1, -1) has nearest point (5, 0, 0) and offset (0, 1, -1), so
    // it ends near (5, 2.122, -2.122). In the last row the plane is only 1 away, but the corner is
    // sqrt(13.5), about 3.67, away, more than the radius.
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
        EXPECT_EQ(physics.pushOut(triangle, centre, r), c.moves);
        // Must come before the test on y below: the on-the-plane row also has y = 0, but there it
        // is a final centre and not a nearest point.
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
    PhysicsSettings physics;
    TestLevel level;
    const Vector3 a(0, 0, 0), b(1, 2, 9), c(8, -1, 1);
    level.add(a, b, c);
    level.add(b, c, a);
    level.add(c, a, b);
    const Vector3 n = level.list[0]->normal();
    // The multiple of n puts each start in front of the plane, as a centre behind it would not be
    // pushed. The shift within the plane then chooses whether a corner, an edge or the face is
    // nearest.
    const Vector3 starts[] = {
        a + n * 1.0f + (a - b) * 0.05f,              // beyond corner a
        (a + b) * 0.5f + n * 0.5f - (c - a) * 0.1f,  // beyond edge a-b
        (a + b + c) * (1.0f / 3.0f) + n * 2.0f,      // above the face
    };
    for (const Vector3& start : starts) {
        // The result for the first corner order is the reference for all three. Each call gets a
        // fresh copy of the start because pushOut changes the centre in place.
        Vector3 first = start;
        ASSERT_TRUE(physics.pushOut(*level.list[0], first, 3.0f));
        EXPECT_NEAR(distanceToTriangle(*level.list[0], first), 3.001f, 1e-5f);
        for (const Triangle* triangle : level.list) {
            Vector3 centre = start;
            ASSERT_TRUE(physics.pushOut(*triangle, centre, 3.0f));
            expectNear(centre, first, 1e-4f);
        }
    }
}

}  // namespace
