#include "bullet_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "bench_scene.h"
#include "level/triangle.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/stepper.h"
#include "physics/world.h"
#include "test_support.h"

namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr unsigned kSeed = 7;

// One frame of our step and one of Bullet's from the same balls, each after
// srand(kSeed): the rules that the frame applies must draw the same values.
void expectSameRulesAsOurs(const std::vector<BallState>& states, PhysicsSettings& settings) {
    World world;
    restore(world, states);
    const std::vector<Ball*>& ours = world.balls();
    BulletScene scene({}, ours, settings);
    std::srand(kSeed);
    settings.simulate(ours, nullptr, kStep);
    std::srand(kSeed);
    scene.step(kStep);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        // The draws are whole numbers; a kick towards a ball is normalised
        // in another order, within a few float roundings of its speed.
        expectNear(scene.velocity(i), ours[i]->velocity(), 1e-4f * (1.0f + ours[i]->velocity().length()));
    }
    EXPECT_EQ(scene.counters.kicks, settings.stepper().counters().kicks);
    EXPECT_EQ(scene.counters.fallPutBacks, settings.stepper().counters().fallPutBacks);
    if (settings.stepper().counters().fallPutBacks > 0) {
        expectNear(scene.position(0), ours[0]->position(), 0.0f);
    }
}

TEST(BulletSceneTest, KicksAndPutsBackAsOurStepDoes) {
    const int restLimit = Ball(kBallRadius, 1).restLimit;
    const Vector3 still(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::vector<BallState> balls;
    };
    const Case cases[] = {
        {"a fallen ball is put back", {{Vector3(4.0f, -31.0f, 2.0f), Vector3(0.0f, -50.0f, 0.0f), 0, 1}}},
        {"a resting ball alone is kicked along the ground",
         {{Vector3(0.0f, 10.0f, 0.0f), still, restLimit - 1, 1}}},
        {"kind 1 is kicked towards kind 2, kind 2 away from kind 1",
         {{Vector3(0.0f, 10.0f, 0.0f), still, restLimit - 1, 1},
          {Vector3(30.0f, 10.0f, 40.0f), still, restLimit - 1, 2},
          {Vector3(-50.0f, 10.0f, 0.0f), still, restLimit - 1, 1}}},
        {"a slow ball short of its rest count is left alone", {{Vector3(0.0f, 10.0f, 0.0f), still, 0, 2}}},
        {"the rest check comes before the fall check",
         {{Vector3(0.0f, -40.0f, 0.0f), still, restLimit - 1, 1}, {Vector3(9.0f, 10.0f, 0.0f), still, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsSettings settings;
        settings.gravity = Vector3(0.0f, 0.0f, 0.0f);  // the balls stay where the rules find them
        expectSameRulesAsOurs(c.balls, settings);
    }
}

// A floor of two triangles at y = 0 reaching 200 each way.
struct Floor {
    Vector3 corners[4] = {Vector3(-200.0f, 0.0f, -200.0f), Vector3(-200.0f, 0.0f, 200.0f),
                          Vector3(200.0f, 0.0f, 200.0f), Vector3(200.0f, 0.0f, -200.0f)};
    Triangle first{&corners[0], &corners[1], &corners[2], false};
    Triangle second{&corners[0], &corners[2], &corners[3], false};
    std::vector<Triangle*> triangles{&first, &second};
};

TEST(BulletSceneTest, BouncesWithOurRestitutionForTheAngleOfApproach) {
    struct Case {
        const char* name;
        Vector3 velocity;
        float factor;  // of the speed along the normal
    };
    const Case cases[] = {
        {"straight down: steep", Vector3(0.0f, -100.0f, 0.0f), 0.6f},
        {"45 degrees: steep", Vector3(70.0f, -70.0f, 0.0f), 0.6f},
        {"73 degrees from the normal: glancing", Vector3(100.0f, -30.0f, 0.0f), 0.9f},
    };
    Floor floor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsSettings settings;
        settings.gravity = Vector3(0.0f, 0.0f, 0.0f);
        World world;
        restore(world, {{Vector3(0.0f, 4.0f, 0.0f), c.velocity, 0, 1}});
        BulletScene scene(floor.triangles, world.balls(), settings);
        for (int frame = 0; frame < 60 && scene.velocity(0).y < 0.0f; ++frame) {
            scene.step(kStep);
        }
        // Bullet's solver meets the target speed to within its iterations.
        EXPECT_NEAR(scene.velocity(0).y, -c.velocity.y * c.factor, 0.02f * -c.velocity.y);
        // No friction: the speed along the floor stays.
        EXPECT_NEAR(scene.velocity(0).x, c.velocity.x, 0.01f * (1.0f + c.velocity.x));
    }
}

TEST(BulletSceneTest, CountsNoCrossingForABounceOrAFallOverTheEdge) {
    // One ball dropped onto the floor, one beside it that falls past its
    // edge, is put back above the floor and lands there: neither goes
    // through, though the second is carried from below the floor to above it.
    Floor floor;
    PhysicsSettings settings;
    World world;
    restore(world, {{Vector3(0.0f, 120.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), 0, 1},
                    {Vector3(230.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), 0, 2}});
    for (Ball* ball : world.balls()) {
        ball->restLimit = 1000;  // no kick sends a ball off the floor
    }
    BulletScene scene(floor.triangles, world.balls(), settings);
    scene.watchCrossings(true);
    for (int frame = 0; frame < 300; ++frame) {
        scene.step(kStep);
    }
    EXPECT_EQ(scene.counters.fallPutBacks, 1);
    EXPECT_EQ(scene.counters.crossings, 0);
    EXPECT_GT(scene.position(1).y, 0.0f);
}

}  // namespace
