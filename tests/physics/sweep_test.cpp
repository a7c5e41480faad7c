#include "physics/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "level/triangle.h"
#include "physics/test_level.h"
#include "test_support.h"

namespace {

constexpr float epsilon = 0.001f;

// Contact times are float fractions of a motion of about ten units; 1e-5 is
// a few roundings of that.
constexpr float timeTolerance = 1e-5f;

const float identityFrame[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The seven times of a triangle from the tests one by one, the plain route
// that sweepTriangle must repeat bit for bit: the face, then corner e and
// edge e for each edge.
struct PlainTimes {
    float times[TriangleSweep::tests];
    Vector3 normals[TriangleSweep::tests];
    bool hit = false;
};
PlainTimes plainTimes(const Vector3& p0, const Vector3& p1, float radius, const Triangle& triangle) {
    const Vector3 n = triangle.normal();
    PlainTimes plain;
    SweepResult results[TriangleSweep::tests];
    results[0] = sweepFace(p0, p1, radius, triangle, n, epsilon);
    for (int e = 0; e < 3; ++e) {
        results[1 + 2 * e] = sweepPoint(p0, p1, radius, *triangle.vertex(e), n, epsilon);
        results[2 + 2 * e] = sweepEdge(p0, p1, radius, triangle.edgeEnd(e), triangle.edgeRows(e), n, epsilon);
    }
    for (int k = 0; k < TriangleSweep::tests; ++k) {
        plain.times[k] = results[k].time;
        plain.normals[k] = results[k].normal;
    }
    for (const float time : plain.times) {
        plain.hit |= time < 1.0f;
    }
    return plain;
}

TEST(SweepFaceBaseTest, HasEpsilonOfSlackAndNoMore) {
    // A = (0, 0, 0), B = (1, 0, 2), C = (4, 0, 0) facing up: the frame of
    // edge 0 is the level's own, so the centre lands on the plane at the z it
    // falls at, exactly. The base A-C is the line z = 0.
    TestLevel level;
    const Triangle& triangle = level.add({0, 0, 0}, {1, 0, 2}, {4, 0, 0});
    ASSERT_TRUE(triangle.usable());
    const float r = 3.0f;
    struct Case {
        float z;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {0.5f, 0.7f, "over the inside"},
        {0.0f, 0.7f, "on the base"},
        {-epsilon / 2, 0.7f, "beyond the base by half of epsilon: within the slack"},
        {-epsilon, 1.0f, "beyond the base by epsilon: the slack is open at its end"},
        {-1.5f * epsilon, 1.0f, "beyond the slack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SweepResult result =
            sweepFace({2.0f, 10.0f, c.z}, {2.0f, 0.0f, c.z}, r, triangle, triangle.normal(), epsilon);
        EXPECT_NEAR(result.time, c.expected, 1e-5f);
    }
}

TEST(SweepFaceBaseTest, TheSlackEndsWithTheBaseOnASliver) {
    // A sliver: A = (0, 0, 0), B = (50, 0, 0.01), C = (100, 0, 0), facing
    // up. Its slanted sides meet the base's slack far beyond A and C (about
    // epsilon times 5000 / 2 past them), where a face contact would come from
    // a triangle the ball is nowhere near.
    TestLevel level;
    const Triangle& triangle = level.add({0, 0, 0}, {50, 0, 0.01f}, {100, 0, 0});
    ASSERT_TRUE(triangle.usable());
    ASSERT_GT(triangle.normal().y, 0.0f);
    const float z = -epsilon / 2;
    struct Case {
        float x;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {50.0f, 0.7f, "within the slack of the base's middle"},
        {0.5f, 0.7f, "within the slack near A"},
        {-1.0f, 1.0f, "in the slack's line but past A"},
        {101.0f, 1.0f, "in the slack's line but past C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SweepResult result =
            sweepFace({c.x, 10.0f, z}, {c.x, 0.0f, z}, 3.0f, triangle, triangle.normal(), epsilon);
        EXPECT_NEAR(result.time, c.expected, 1e-5f);
    }
}

TEST(SweepTriangleTest, MergesTheSevenTestsInTheirOrderBitForBit) {
    // Over seeded random triangles and motions, many of them leaving the
    // plane behind or running along it, the seven times are those of the
    // tests one by one: the face, then corner e and edge e for each edge.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-6.0f, 6.0f);
    const auto point = [&] { return Vector3(coordinate(random), coordinate(random), coordinate(random)); };
    TestLevel level;
    int contacts = 0;
    int fromFront = 0;
    for (int round = 0; round < 400; ++round) {
        const Triangle& triangle = level.add(point(), point(), point());
        if (!triangle.usable()) {
            continue;
        }
        const Vector3 n = triangle.normal();
        for (int motion = 0; motion < 8; ++motion) {
            const Vector3 p0 = point() * 2.0f;
            // Every fourth motion runs along the plane.
            Vector3 p1 = point() * 2.0f;
            if (motion % 4 == 0) {
                p1 = p0 + (p1 - p0) - n * (p1 - p0).dot(n);
            }
            const float radius = 1.0f + static_cast<float>(motion % 3);
            const TriangleSweep sweep = sweepTriangle({p0, p1, radius}, triangle, epsilon);
            const PlainTimes plain = plainTimes(p0, p1, radius, triangle);
            for (int k = 0; k < TriangleSweep::tests; ++k) {
                EXPECT_TRUE(sameBits(sweep.times[k], plain.times[k]))
                    << "test " << k << " of round " << round;
                if (plain.times[k] < 1.0f) {
                    EXPECT_EQ(sweep.normalOf(k), plain.normals[k]) << "test " << k << " of round " << round;
                }
            }
            EXPECT_EQ(sweep.hit(), plain.hit);
            EXPECT_EQ(sweep.normal, n);
            contacts += plain.hit;
            fromFront += sweep.borderContacts != 0;
        }
    }
    EXPECT_GT(contacts, 100) << "too few contacts to show the merge";
    EXPECT_GT(fromFront, 10) << "too few edge and corner contacts from the front side";
}

TEST(SweepTriangleTest, EdgesAndCornersStopABallThatMovesAwayFromTheFace) {
    // The floor A = (0, 0, 0), B = (0, 0, 4), C = (4, 0, 0) faces up; edge 1
    // runs along z from A to B, so x < 0 is beside the floor. Radius 1. A
    // ball moving along or away from the normal meets an edge or a corner
    // only with its centre in front of the plane and closing in on it, and
    // then bounces off along the line from the contact point to its centre.
    TestLevel level;
    const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 4}, {4, 0, 0});
    ASSERT_TRUE(triangle.usable());
    ASSERT_EQ(triangle.normal(), Vector3(0, 1, 0));
    struct Case {
        Vector3 p0;
        Vector3 p1;
        int test;        // the one of the seven the case is about
        float time;      // 1 for no contact
        Vector3 normal;  // the contact normal when there is one
        const char* why;
    };
    const Case cases[] = {
        {{-2, 0.5f, 2}, {2, 0.5f, 2}, 4, 0.2835f, {-0.8660f, 0.5f, 0}, "along the plane into edge A-B"},
        {{-2, 0.2f, 2}, {2, 1.0f, 2}, 4, 0.2729f, {-0.9083f, 0.4183f, 0}, "rising into edge A-B"},
        {{-2, -0.5f, 2}, {2, 0.5f, 2}, 4, 1.0f, {}, "behind the plane at contact: passes through"},
        {{-0.5f, 0.5f, 2}, {-3, 2.0f, 2}, 4, 1.0f, {}, "rising away from the edge it lies within"},
        {{-2, 0.2f, -2}, {1, 0.2f, 1}, 1, 0.4357f, {-0.6928f, 0.2f, -0.6928f}, "rising into corner A"},
        {{-2, 2.0f, 2}, {2, -2.0f, 2}, 4, 0.3232f, {0, 1, 0}, "against the normal: the face's normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const TriangleSweep sweep = sweepTriangle({c.p0, c.p1, 1.0f}, triangle, epsilon);
        EXPECT_NEAR(sweep.times[c.test], c.time, 1e-3f);
        if (c.time < 1.0f) {
            expectNear(sweep.normalOf(c.test), c.normal, 2e-3f);
        }
        // The plain tests agree.
        const PlainTimes plain = plainTimes(c.p0, c.p1, 1.0f, triangle);
        EXPECT_TRUE(sameBits(plain.times[c.test], sweep.times[c.test]));
    }
}

TEST(SweepTriangleTest, AFarCornerStopsACentreJustOutsideIt) {
    // Far from the origin |p0 - k|^2 expanded term by term loses the last
    // bits of a small distance. A centre a hair outside a corner, which the
    // push-out (measuring the plain difference) sees outside and leaves where
    // it is, must be stopped by the corner at once, not let through to where
    // it would leave the corner on its far side.
    TestLevel level;
    const Vector3 k(123.71f, 10.0f, 124.13f);
    const Triangle& triangle = level.add(k, k + Vector3(0, 0, -4), k + Vector3(-4, 0, 0));
    ASSERT_TRUE(triangle.usable());
    ASSERT_EQ(triangle.normal(), Vector3(0, 1, 0));
    const float radius = 1.0f;
    Vector3 out(0.6f, 0.48f, 0.64f);
    out.normalize();
    int found = 0;
    for (int step = 0; step < 2000 && found < 5; ++step) {
        const Vector3 p0 = k + out * (radius + 1e-7f * static_cast<float>(step));
        const Vector3 from = p0 - k;
        const bool plainOutside = from.x * from.x + from.y * from.y + from.z * from.z >= radius * radius;
        if (!(plainOutside && expandedDistanceSquared(p0, k) < radius * radius)) {
            continue;
        }
        ++found;
        SCOPED_TRACE(step);
        const Vector3 p1 = p0 - out * 2.0f;
        const TriangleSweep sweep = sweepTriangle({p0, p1, radius}, triangle, epsilon);
        EXPECT_LT(sweep.times[1], 1e-3f) << "corner 0 lets the ball through";
        EXPECT_TRUE(sameBits(sweep.times[1], plainTimes(p0, p1, radius, triangle).times[1]));
    }
    ASSERT_GT(found, 0) << "no centre here is outside by the difference and inside by the expanded sum";
}

TEST(SweepTriangleTest, RepeatsThePlainTestsAtTheirBorders) {
    // The edges and corners run side by side in sweepTriangle, choosing by
    // masks where the plain tests branch. At each border the lanes must
    // choose as the plain tests do. The triangle A = (0, 0, 0),
    // B = (1, 0, 2), C = (4, 0, 0) faces up in the level's own frame, so the
    // values below are exact; radius 1.
    TestLevel level;
    const Triangle& triangle = level.add({0, 0, 0}, {1, 0, 2}, {4, 0, 0});
    ASSERT_TRUE(triangle.usable());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector3 p0;
        Vector3 p1;
        int test;  // the one of the seven that the case is about
        bool hit;  // whether that test finds a contact
        const char* why;
    };
    const Case cases[] = {
        {{2, 3, -0.5f}, {2, -1, -0.5f}, 2, true, "down onto edge A-C from outside the base"},
        {{0, 3, -0.5f}, {0, -1, -0.5f}, 2, true, "onto A-C exactly at its start, x = 0"},
        {{-1e-6f, 3, -0.5f}, {-1e-6f, -1, -0.5f}, 2, false, "a hair before the start of A-C"},
        {{-1e-6f, 3, -0.5f}, {-1e-6f, -1, -0.5f}, 1, true, "... where corner A takes it"},
        {{4, 3, -0.5f}, {4, -1, -0.5f}, 2, true, "onto A-C exactly at its end, x = L"},
        {{4.000001f, 3, -0.5f}, {4.000001f, -1, -0.5f}, 2, false, "a hair past the end of A-C"},
        {{2, 1, 0}, {2, -3, 0}, 2, true, "starts exactly at the radius of A-C: t = 0"},
        {{2, 1.0000001f, 0}, {2, -3, 0}, 2, true, "starts a hair outside the radius of A-C"},
        {{-1, 3, 0}, {-1, -1, 0}, 1, true, "grazes corner A: the discriminant is exactly 0"},
        {{-1.0001f, 3, 0}, {-1.0001f, -1, 0}, 1, false, "passes just beside corner A"},
        {{2, 3, 0.5f}, {2, 2, 0.5f}, 2, false, "stops short of everything"},
        {{2, 1e30f, 0.5f}, {2, -1e30f, 0.5f}, 1, false, "squares that overflow (the face still meets it)"},
        {{2, 3, 0.5f}, {nan, -1, 0.5f}, 0, false, "an end point that is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const float radius = 1.0f;
        const TriangleSweep sweep = sweepTriangle({c.p0, c.p1, radius}, triangle, epsilon);
        const PlainTimes plain = plainTimes(c.p0, c.p1, radius, triangle);
        EXPECT_EQ(plain.times[c.test] < 1.0f, c.hit) << "the case misses its border";
        for (int k = 0; k < TriangleSweep::tests; ++k) {
            EXPECT_TRUE(sameBits(sweep.times[k], plain.times[k]))
                << "test " << k << ": " << sweep.times[k] << " instead of " << plain.times[k];
        }
        EXPECT_EQ(sweep.hit(), plain.hit);
    }
}

TEST(EarliestContactTest, WithoutAWindowAnEqualTimeKeepsTheFirstNormal) {
    // Only an earlier time replaces the best: with no window for
    // simultaneous contacts, an equal one changes nothing.
    EarliestContact contact(0.0f);
    contact.keep(0.5f, Vector3(1, 0, 0));
    contact.keep(0.5f, Vector3(0, 1, 0));
    EXPECT_EQ(contact.time, 0.5f);
    EXPECT_EQ(contact.normalSum, Vector3(1, 0, 0));
}

TEST(SweepBallResultTest, TheNormalComesOnlyWithAContact) {
    // Contact at a distance of 6 - epsilon: the centre at x = 4.001.
    const SweepResult hit = sweepBall({{0, 0, 0}, {10, 0, 0}, 3.0f}, {10, 0, 0}, 3.0f, epsilon);
    EXPECT_NEAR(hit.time, 0.4001f, 1e-5f);
    EXPECT_EQ(hit.normal, Vector3(-1, 0, 0));
    const SweepResult away = sweepBall({{0, 0, 0}, {-10, 0, 0}, 3.0f}, {10, 0, 0}, 3.0f, epsilon);
    EXPECT_FALSE(away.hit());
    // Two balls that overlap and move apart: no contact.
    const SweepResult apart = sweepBall({{9, 0, 0}, {0, 0, 0}, 3.0f}, {10, 0, 0}, 3.0f, epsilon);
    EXPECT_FALSE(apart.hit());
}

TEST(SmallestRootTest, PicksTheSmallestRootInsideZeroToOne) {
    struct Case {
        float a, b, c;
        float expected;
        const char* why;
    };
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
        EXPECT_EQ(smallestRoot(c.a, c.b, c.c), c.expected);
    }
}

TEST(SweepPointTest, SegmentAgainstTheSphereAboutAPoint) {
    struct Case {
        Vector3 p0, p1, n;
        float expected;
        const char* why;
    };
    const Vector3 k(0.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {{0.5f, 0, 0}, {-2.0f, 0, 0}, {1, 0, 0}, 0.6f, "starts overlapping, moves against n: the later root"},
        {{0.5f, 0, 0}, {0.8f, 0, 0}, {1, 0, 0}, 1.0f, "starts overlapping, leaves after the end"},
        {{3.0f, 0, 0}, {-1.0f, 0, 0}, {1, 0, 0}, 0.5f, "comes from outside: the first touch"},
        {{3.0f, 0, 0}, {-1.0f, 0, 0}, {-1, 0, 0}, 1.0f, "moves along n: does not count"},
        {{3.0f, 2.0f, 0}, {-1.0f, 2.0f, 0}, {1, 0, 0}, 1.0f, "passes at 2, beyond the radius"},
        {{2.0f, 0, 0}, {1.0f, 0, 0}, {1, 0, 0}, 1.0f, "touches exactly at the end: no contact"},
        {{0.5f, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, 1.0f, "no motion"},
        {{1.0f - epsilon / 2, 0, 0}, {-2.0f, 0, 0}, {1, 0, 0}, 0.0f, "a hair inside, moves in: at once"},
        {{1.0f - epsilon / 2, 0, 0}, {2.0f, 0, 0}, {1, 0, 0}, 1.0f, "a hair inside, moves out"},
        {{1.0f - 3 * epsilon, 0, 0},
         {-2.0f, 0, 0},
         {1, 0, 0},
         (2.0f - 3 * epsilon) / (3.0f - 3 * epsilon),
         "deeper inside, moves in: the time it would leave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NEAR(sweepPoint(c.p0, c.p1, 1.0f, k, c.n, epsilon).time, c.expected, timeTolerance);
    }
}

TEST(SweepEdgeTest, BothEndsOfTheEdgeCountButNothingBeyond) {
    // The edge runs from the origin along +x to (1, 0, 0); the ball falls
    // straight down onto it from height 10 and touches at height 3, t = 0.7.
    const Vector3 end(1.0f, 0.0f, 0.0f);
    const Vector3 up(0.0f, 1.0f, 0.0f);
    struct Case {
        float x;
        float expected;
    };
    const Case cases[] = {{0.0f, 0.7f}, {1.0f, 0.7f}, {0.5f, 0.7f}, {-0.001f, 1.0f}, {1.001f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const float t =
            sweepEdge({c.x, 10.0f, 0.0f}, {c.x, 0.0f, 0.0f}, 3.0f, end, identityFrame, up, epsilon).time;
        EXPECT_NEAR(t, c.expected, timeTolerance);
    }
    // A centre a hair inside the cylinder that closes in on the edge meets it
    // at once; one deeper in gets the time it would leave, here past the end.
    EXPECT_EQ(
        sweepEdge({0.5f, 3.0f - epsilon / 2, 0.0f}, {0.5f, 0.0f, 0.0f}, 3.0f, end, identityFrame, up, epsilon)
            .time,
        0.0f);
    EXPECT_EQ(
        sweepEdge({0.5f, 3.0f - 3 * epsilon, 0.0f}, {0.5f, 0.0f, 0.0f}, 3.0f, end, identityFrame, up, epsilon)
            .time,
        1.0f);
    EXPECT_EQ(
        sweepEdge({1.5f, 3.0f - epsilon / 2, 0.0f}, {1.5f, 0.0f, 0.0f}, 3.0f, end, identityFrame, up, epsilon)
            .time,
        1.0f);
    // Moving up, along n, the edge does not stop the ball.
    EXPECT_EQ(sweepEdge({0.5f, -10.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, 3.0f, end, identityFrame, up, epsilon).time,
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
        level.add(a, b, c);
        level.add(b, c, a);
        level.add(c, a, b);
    }

    TestLevel level;
};

TEST_F(SweepFaceTest, FacesTheMotionOfTheCentre) {
    const float r = 3.0f;
    const float eps = epsilon;
    struct Case {
        Vector3 p0, p1;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {{0, 10, 0}, {0, 0, 0}, 0.7f, "falls straight down onto the inside"},
        {{1, 10, 1}, {-1, 0, -1}, 0.7f, "falls at a slant"},
        {{0, r - eps / 2, 0}, {0, 10, 0}, 1.0f, "starts within epsilon and moves away"},
        {{0, r - eps / 2, 0}, {0, 0, 0}, 0.0f, "starts within epsilon and moves in: met at once"},
        {{0, r - eps / 2, 0}, {0.2f, r - 0.2f, 0.1f}, 0.0f, "starts within epsilon and slants in"},
        {{20, r - eps / 2, 0}, {20, 0, 0}, 1.0f, "starts within epsilon beside the triangle"},
        {{0, r - 2 * eps, 0}, {0, 0, 0}, 1.0f, "starts more than epsilon inside the plane"},
        {{0, -10, 0}, {0, 10, 0}, 1.0f, "comes from behind"},
        {{0, 5, 0}, {9, 5.0005f, 0}, 1.0f, "parallel to the plane"},
        {{0, 10, 0}, {0, 5, 0}, 1.0f, "stops short of the contact"},
        {{20, 10, 0}, {20, 0, 0}, 1.0f, "lands outside the triangle"},
    };
    for (const Triangle* triangle : level.list) {
        ASSERT_TRUE(triangle->usable());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_NEAR(sweepFace(c.p0, c.p1, r, *triangle, triangle->normal(), epsilon).time, c.expected,
                        timeTolerance);
        }
    }
}

TEST(SweepFaceEdgeTest, AContactExactlyAboveEdgeABIsLeftToTheEdgeTest) {
    // Corners (0,0,0), (0,0,1), (1,0,0): frame 0 is the identity and the flat
    // edge A-B is the line x = 0. The centre lands on x = 0, z = 0.5.
    TestLevel level;
    const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const Vector3 p0(0.0f, 10.0f, 0.5f);
    const Vector3 p1(0.0f, 0.0f, 0.5f);
    const Vector3 n = triangle.normal();
    EXPECT_EQ(sweepFace(p0, p1, 3.0f, triangle, n, epsilon).time, 1.0f);
    // Edge 1 runs from corner 0 to corner 1, that is A-B.
    EXPECT_NEAR(sweepEdge(p0, p1, 3.0f, triangle.edgeEnd(1), triangle.edgeRows(1), n, epsilon).time, 0.7f,
                timeTolerance);
    // A hair inside, the face takes it.
    EXPECT_NEAR(sweepFace({0.01f, 10.0f, 0.5f}, {0.01f, 0.0f, 0.5f}, 3.0f, triangle, n, epsilon).time, 0.7f,
                timeTolerance);
}

TEST(EarliestContactTest, MergesResultsInTheOrderTheyCome) {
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
        EarliestContact contact(epsilon);
        for (const Feed& feed : c.feeds) {
            contact.keep(feed.t, feed.n);
        }
        EXPECT_EQ(contact.time, c.best);
        EXPECT_EQ(contact.normalSum, c.sum);
    }
}

}  // namespace
