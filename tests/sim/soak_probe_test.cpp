// The probe's figures of balls in one another: pairs found in any cube and
// across cube borders, stacks made at one spot, coordinates far out, and
// sinking told from leaving.
#include "soak_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/ball.h"

namespace {

class SoakProbeTest : public ::testing::Test {
protected:
    std::vector<Ball*>& make(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<Ball>(3.0f, 1));
            balls.push_back(owned.back().get());
        }
        return balls;
    }
    void place(std::size_t ball, float x, float y, float z) { balls[ball]->setPosition(Vector3(x, y, z)); }

    std::vector<std::unique_ptr<Ball>> owned;
    std::vector<Ball*> balls;
    SoakProbe probe{nullptr, 0.01f};
};

TEST_F(SoakProbeTest, CountsEveryBallThatStartsInsideAnother) {
    const float far = 1.0e7f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, z;
    };
    // Three at one spot; a pair across a cube border 5.5 apart; a pair far
    // out 3 apart; one 5.995 from its neighbour (inside by less than
    // epsilon); a ball alone; one not finite.
    const std::vector<Case> cases = {{0, 50, 0},       {0, 50, 0},    {0, 50, 0},        {-0.5f, 10, 40},
                                     {5, 10, 40},      {far, 0, far}, {far + 3, 0, far}, {100, 0, 0},
                                     {105.995f, 0, 0}, {-200, 0, 0},  {nan, 0, 0}};
    make(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        place(i, cases[i].x, cases[i].y, cases[i].z);
    }
    probe.before(balls);
    EXPECT_EQ(probe.ballFramesStartedOverlapped, 7);
    probe.after(balls, 1, 1 / 60.0, 98.0f);
    EXPECT_NEAR(probe.deepestBallOverlap, 6.0, 1e-9);
    EXPECT_EQ(probe.deepestBallOverlapFrame, 1);
}

TEST_F(SoakProbeTest, SinkingCountsOnlyPairsThatEndDeeperThanTheyBegan) {
    make(4);
    // Balls 0 and 1 leave one another (0.5 inside, then 0.3); balls 2 and 3
    // start apart and end 0.2 inside.
    place(0, 0, 0, 0);
    place(1, 5.5f, 0, 0);
    place(2, 50, 0, 0);
    place(3, 56.5f, 0, 0);
    probe.before(balls);
    place(1, 5.7f, 0, 0);
    place(3, 55.8f, 0, 0);
    probe.after(balls, 2, 1 / 60.0, 98.0f);
    EXPECT_NEAR(probe.deepestBallOverlap, 0.3, 1e-6);
    EXPECT_NEAR(probe.deepestSinking, 0.2, 1e-6);
    EXPECT_EQ(probe.deepestSinkingFrame, 2);
}

}  // namespace
