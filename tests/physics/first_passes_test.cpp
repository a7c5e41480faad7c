#include "physics/first_passes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/stepper.h"
#include "physics/test_level.h"

namespace {

bool sameBits(const Vector3& a, const Vector3& b) {
    const float left[3] = {a.x, a.y, a.z};
    const float right[3] = {b.x, b.y, b.z};
    return std::memcmp(left, right, sizeof left) == 0;
}

// A closed room with a ramp, crowded enough that balls strike each other, so
// that later balls of a step find their motion changed and work it out again.
struct Crowd {
    explicit Crowd(int count) {
        level.addRoom({-40.0f, 0.0f, -40.0f}, {40.0f, 150.0f, 40.0f});
        level.addQuad({-40.0f, 0.0f, -40.0f}, {-40.0f, 0.0f, 40.0f}, {0.0f, 30.0f, 40.0f},
                      {0.0f, 30.0f, -40.0f});
        std::srand(9);
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<Ball>(3.0f, 1 + i % 2));
            balls.push_back(owned.back().get());
        }
    }

    TestLevel level;
    std::vector<std::unique_ptr<Ball>> owned;
    std::vector<Ball*> balls;
};

struct Frames {
    std::vector<Vector3> places;
    long long taken = 0;
    long long redone = 0;
};

// Every ball after every frame, with the step's first passes worked out on
// this many threads.
Frames simulate(int count, double dt, int frames, unsigned threads) {
    Crowd crowd(count);
    EXPECT_TRUE(crowd.level.build());
    PhysicsSettings physics;
    physics.threads = threads;
    std::srand(5);
    Frames run;
    for (int frame = 0; frame < frames; ++frame) {
        physics.simulate(crowd.balls, &crowd.level.root, dt);
        for (const Ball* ball : crowd.balls) {
            run.places.push_back(ball->position());
            run.places.push_back(ball->velocity());
        }
    }
    const FirstPasses::Counters& counters = physics.stepper().firstPasses().counters();
    run.taken = counters.taken;
    run.redone = counters.redone;
    return run;
}

TEST(FirstPassesTest, AnyThreadCountGivesTheBitsOfOne) {
    struct Case {
        const char* why;
        int balls;
        double dt;
    };
    const Case cases[] = {
        {"few balls, each looked at in turn", 60, 1.0 / 60.0},
        {"balls in cubes", 400, 1.0 / 60.0},
        {"long steps, many balls moving far", 400, 0.05},
    };
    const int frames = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Frames one = simulate(c.balls, c.dt, frames, 1);
        EXPECT_EQ(one.taken + one.redone, 0) << "one thread works nothing out ahead";
        for (unsigned threads : {2u, 3u, 8u}) {
            SCOPED_TRACE(threads);
            const Frames many = simulate(c.balls, c.dt, frames, threads);
            ASSERT_EQ(many.places.size(), one.places.size());
            std::size_t firstDifference = one.places.size();
            for (std::size_t k = 0; k < one.places.size() && firstDifference == one.places.size(); ++k) {
                if (!sameBits(one.places[k], many.places[k])) {
                    firstDifference = k;
                }
            }
            EXPECT_EQ(firstDifference, one.places.size()) << "frame " << firstDifference / (2 * c.balls);
            // Both ways were taken: answers used, and answers of balls that
            // an earlier ball changed worked out again.
            EXPECT_GT(many.taken, many.redone);
            EXPECT_GT(many.redone, 0);
        }
    }
}

}  // namespace
