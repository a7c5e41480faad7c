#include "physics/sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "level/triangle.h"
#include "physics/test_level.h"

namespace {

constexpr float epsilon = 0.001f;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
            float expected[TriangleSweep::tests];
            expected[0] = sweepFace(p0, p1, radius, triangle, n, epsilon).time;
            for (int e = 0; e < 3; ++e) {
                expected[1 + 2 * e] = sweepPoint(p0, p1, radius, *triangle.vertex(e), n).time;
                expected[2 + 2 * e] =
                    sweepEdge(p0, p1, radius, triangle.edgeEnd(e), triangle.edgeRows(e), n).time;
            }
            bool hit = false;
            for (int k = 0; k < TriangleSweep::tests; ++k) {
                EXPECT_TRUE(sameBits(sweep.times[k], expected[k])) << "test " << k << " of round " << round;
                hit |= expected[k] < 1.0f;
            }
            EXPECT_EQ(sweep.hit(), hit);
            EXPECT_EQ(sweep.normal, n);
            contacts += hit;
        }
    }
    EXPECT_GT(contacts, 100) << "too few contacts to show the merge";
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
