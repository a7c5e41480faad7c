#include "physics/sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "level/triangle.h"
#include "physics/test_level.h"

namespace {

constexpr float epsilon = 0.001f;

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
        results[1 + 2 * e] = sweepPoint(p0, p1, radius, *triangle.vertex(e), n);
        results[2 + 2 * e] = sweepEdge(p0, p1, radius, triangle.edgeEnd(e), triangle.edgeRows(e), n);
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
            const TriangleSweep sweep = sweepTriangle(p0, p1, radius, triangle, epsilon);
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
        const TriangleSweep sweep = sweepTriangle(c.p0, c.p1, 1.0f, triangle, epsilon);
        EXPECT_NEAR(sweep.times[c.test], c.time, 1e-3f);
        if (c.time < 1.0f) {
            expectNear(sweep.normalOf(c.test), c.normal, 2e-3f);
        }
        // The plain tests agree.
        const PlainTimes plain = plainTimes(c.p0, c.p1, 1.0f, triangle);
        EXPECT_TRUE(sameBits(plain.times[c.test], sweep.times[c.test]));
    }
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
        const TriangleSweep sweep = sweepTriangle(c.p0, c.p1, radius, triangle, epsilon);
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
    const SweepResult hit = sweepBall({0, 0, 0}, {10, 0, 0}, 3.0f, {10, 0, 0}, 3.0f, epsilon);
    EXPECT_NEAR(hit.time, 0.4001f, 1e-5f);
    EXPECT_EQ(hit.normal, Vector3(-1, 0, 0));
    const SweepResult away = sweepBall({0, 0, 0}, {-10, 0, 0}, 3.0f, {10, 0, 0}, 3.0f, epsilon);
    EXPECT_FALSE(away.hit());
    // Two balls that overlap and move apart: no contact.
    const SweepResult apart = sweepBall({9, 0, 0}, {0, 0, 0}, 3.0f, {10, 0, 0}, 3.0f, epsilon);
    EXPECT_FALSE(apart.hit());
}

}  // namespace
