#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/stepper.h"
#include "physics/test_level.h"
#include "test_support.h"

namespace {

// The places and velocities of a run with every shortcut against those of a
// run with every exact test: finite, and the same bit for bit.
void expectSameBits(const std::vector<float>& fast, const std::vector<float>& plain) {
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_TRUE(std::isfinite(fast[i])) << i;
        ASSERT_EQ(fast[i], plain[i]) << "value " << i;
    }
}

// The balls of one scenario, owned here, handed to simulate as pointers.
class Balls {
public:
    Ball& add(int kind, Vector3 position, Vector3 velocity) {
        owned_.push_back(std::make_unique<Ball>(3.0f, kind));
        Ball& ball = *owned_.back();
        ball.setPosition(position);
        ball.setVelocity(velocity);
        list.push_back(&ball);
        return ball;
    }

    // count balls of alternating kinds, one a unit above the other from 20
    // up, at whole places within the spreads about the origin, moving across
    // at whole speeds within the given one: four draws a ball, in order.
    void scatter(int count, int spreadX, int spreadZ, int speed) {
        for (int i = 0; i < count; ++i) {
            const float x = static_cast<float>(std::rand() % spreadX - spreadX / 2);
            const float z = static_cast<float>(std::rand() % spreadZ - spreadZ / 2);
            const float vx = static_cast<float>(std::rand() % speed - speed / 2);
            const float vz = static_cast<float>(std::rand() % speed - speed / 2);
            add(1 + i % 2, {x, 20.0f + static_cast<float>(i), z}, {vx, 0.0f, vz});
        }
    }

    // Every ball's position and velocity, appended to values.
    void appendState(std::vector<float>& values) const {
        for (const Ball* ball : list) {
            for (const Vector3& v : {ball->position(), ball->velocity()}) {
                values.insert(values.end(), {v.x, v.y, v.z});
            }
        }
    }

    std::vector<Ball*> list;

private:
    std::vector<std::unique_ptr<Ball>> owned_;
};

// Where a put-back after srand(seed) puts a ball, and at what velocity: the
// four draws it makes, in order.
struct PutBack {
    Vector3 position;
    Vector3 velocity;
};
PutBack putBackAfterSeed(unsigned seed) {
    std::srand(seed);
    float draws[4];
    for (float& draw : draws) {
        draw = static_cast<float>(std::rand() % 31 - 15);
    }
    std::srand(seed);
    return {{draws[1], PhysicsSettings::putBackHeight, draws[0]}, {draws[3], 0.0f, draws[2]}};
}

TEST(SimulateTest, FreeFallWithoutContacts) {
    // With no level at all and with an empty one: 0.05 s from rest falls
    // g t^2 / 2 = 0.1225 and ends at g t = 4.9.
    TestLevel empty;
    ASSERT_TRUE(empty.build());
    const OctreeNode* roots[] = {nullptr, &empty.root};
    for (const OctreeNode* root : roots) {
        SCOPED_TRACE(root == nullptr ? "no level" : "empty level");
        PhysicsSettings physics;
        Balls balls;
        Ball& ball = balls.add(1, {1.0f, 50.0f, 2.0f}, zeroVector);
        physics.simulate(balls.list, root, 0.05);
        // A float near 50 is good to 4e-6.
        expectNear(ball.position(), {1.0f, 50.0f - 0.1225f, 2.0f}, 1e-5f);
        expectNear(ball.velocity(), {0.0f, -4.9f, 0.0f}, 1e-5f);
        EXPECT_EQ(physics.stepper().counters().passes, 1);
    }
}

TEST(SimulateTest, PausedOrWithoutTimeNothingChanges) {
    TestLevel level;
    level.addFloor(50.0f);
    ASSERT_TRUE(level.build());
    Balls balls;
    balls.add(1, {0.0f, 3.001f, 0.0f}, zeroVector).restCount = 4;
    balls.add(2, {5.0f, 20.0f, 5.0f}, {1.0f, -30.0f, 2.0f});
    balls.add(1, {8.0f, 3.5f, 5.0f}, {0.0f, -1.0f, 0.0f});

    struct Run {
        bool paused;
        double dt;
        const char* why;
    };
    const Run runs[] = {
        {true, 0.05, "paused"}, {false, 0.0, "a step of 0"}, {false, -0.01, "a negative step"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.why);
        PhysicsSettings physics;
        physics.paused = run.paused;
        for (int frame = 0; frame < 100; ++frame) {
            physics.simulate(balls.list, &level.root, run.dt);
        }
        EXPECT_EQ(balls.list[0]->position(), Vector3(0.0f, 3.001f, 0.0f));
        EXPECT_EQ(balls.list[0]->restCount, 4);
        EXPECT_EQ(balls.list[1]->position(), Vector3(5.0f, 20.0f, 5.0f));
        EXPECT_EQ(balls.list[1]->velocity(), Vector3(1.0f, -30.0f, 2.0f));
        EXPECT_EQ(balls.list[2]->velocity(), Vector3(0.0f, -1.0f, 0.0f));
    }
}

// A floor of 100 by 100 at y = 0, without gravity unless a test sets it, so
// that the average velocity of a pass is its velocity.
class FloorTest : public ::testing::Test {
protected:
    void SetUp() override {
        level.addFloor(50.0f);
        ASSERT_TRUE(level.build());
        physics.gravity = zeroVector;
    }

    TestLevel level;
    PhysicsSettings physics;
    Balls balls;
};

// The x velocity whose direction with vy = -100 has a cosine with the up
// normal of exactly -0.5 as the simulation computes it (normalize, dot).
float xForCosineOfOneHalf() {
    float x = 100.0f * std::sqrt(3.0f);
    for (int i = 0; i < 1000; ++i) {
        Vector3 direction(x, -100.0f, 0.0f);
        direction.normalize();
        const float cosine = direction.dot(unitY);
        if (cosine == -0.5f) {
            return x;
        }
        x = std::nextafter(x, cosine < -0.5f ? 1e9f : 0.0f);
    }
    return x;
}

TEST_F(FloorTest, SteepImpactsKeepSixTenthsAndGlancingOnesNineTenths) {
    // From height 8 a downward speed of 100 over 0.1 s meets the floor (centre
    // at height 3) half-way; the second half flies freely upwards.
    const float x70 = 100.0f * std::tan(70.0f * 3.14159265f / 180.0f);
    const float xHalf = xForCosineOfOneHalf();
    struct Case {
        float vx;
        float factor;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.6f, "head on"},
        {20.0f, 0.6f, "a little slanted"},
        {x70, 0.9f, "grazing at 70 degrees from the normal"},
        {xHalf, 0.9f, "an absolute cosine of exactly 0.5 is glancing"},
    };
    {
        Vector3 direction(xHalf, -100.0f, 0.0f);
        direction.normalize();
        ASSERT_EQ(direction.dot(unitY), -0.5f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Balls balls;
        Ball& ball = balls.add(1, {-25.0f, 8.0f, 5.0f}, {c.vx, -100.0f, 0.0f});
        physics.simulate(balls.list, &level.root, 0.1);
        // Speeds of about 100 in floats: a few roundings are 1e-4 of that.
        const float tolerance = 1e-4f * 300.0f;
        expectNear(ball.velocity(), Vector3(c.vx, 100.0f, 0.0f) * c.factor, tolerance);
        expectNear(ball.position(),
                   Vector3(-25.0f + c.vx * 0.05f, 3.0f + physics.epsilon, 5.0f) + ball.velocity() * 0.05f,
                   1e-3f);
    }
}

TEST_F(FloorTest, TheBounceMirrorsTheAverageVelocityOfThePass) {
    // With gravity, the pass's average velocity is v + g t / 2 over the whole
    // pass, not the velocity at the contact: from height 8 at -100 over 0.1 s
    // the motion is -10.49, the contact at 5 / 10.49 of it.
    physics.gravity = Vector3(0.0f, -98.0f, 0.0f);
    Ball& ball = balls.add(1, {-25.0f, 8.0f, 5.0f}, {0.0f, -100.0f, 0.0f});
    physics.simulate(balls.list, &level.root, 0.1);
    const double contact = 5.0 / 10.49;
    const double bounced = (100.0 + 4.9) * 0.6;
    const double left = 0.1 * (1.0 - contact);
    EXPECT_NEAR(ball.velocity().y, bounced - 98.0 * left, 1e-3);
    EXPECT_NEAR(ball.position().y, 3.001 + bounced * left - 49.0 * left * left, 1e-3);
}

TEST_F(FloorTest, AContactAtTwoTenThousandthsAdvancesByEpsilon) {
    // The contact lies at 0.0002 of a motion of 10; the pass moves on to 0.001
    // of it, 0.008 into the contact distance. The next pass starts inside and
    // is put back at 3.001 first; it then has 0.999 of the step left.
    Ball& ball = balls.add(1, {-25.0f, 3.002f, 5.0f}, {0.0f, -100.0f, 0.0f});
    physics.simulate(balls.list, &level.root, 0.1);
    EXPECT_NEAR(ball.position().y, 3.001 + 60.0 * 0.1 * 0.999, 2e-4);
    EXPECT_EQ(physics.stepper().counters().pushOuts, 1);
    EXPECT_EQ(physics.stepper().counters().passes, 2);
}

TEST(SimulateTest, BallsExchangeSpeedsAlongTheLineOfCentres) {
    // The first ball runs into the second, which stands at (8, 1, 0) and moves
    // sideways at 5 (the test counts it as standing still). Line of centres:
    // from the striker's start to the struck ball.
    PhysicsSettings physics;
    physics.gravity = zeroVector;
    Balls balls;
    Ball& striker = balls.add(1, {0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f});
    Ball& struck = balls.add(2, {8.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 5.0f});
    physics.simulate(balls.list, nullptr, 0.1);

    Vector3 line(8.0f, 1.0f, 0.0f);
    line.normalize();
    // The struck ball leaves with 0.6 of the striker's speed.
    expectNear(struck.velocity(), line * 60.0f, 1e-3f);
    // The striker goes back along the line with 0.6 of the struck ball's
    // former speed, times the steep bounce factor 0.6.
    expectNear(striker.velocity(), line * (-5.0f * 0.6f * 0.6f), 1e-4f);
    // It stopped at the contact, 6 - epsilon from the struck ball's centre,
    // and was pushed off by epsilon away from the struck ball (the reversed
    // normal would have put it inside), then flew back for the rest of the
    // step without starting a pass inside the struck ball.
    const float contactX = 8.0f - std::sqrt((6.0f - 0.001f) * (6.0f - 0.001f) - 1.0f);
    const Vector3 contact(contactX, 0.0f, 0.0f);
    const Vector3 struckAt(8.0f, 1.0f, 0.0f);
    Vector3 away = contact - struckAt;
    away.normalize();
    expectNear(striker.position(),
               contact + away * 0.001f + striker.velocity() * (0.1f * (1.0f - contactX / 10.0f)), 1e-4f);
    EXPECT_EQ(physics.stepper().counters().ballPushOuts, 0);
}

TEST(SimulateTest, ARestingBallIsKicked) {
    // The first ball is slow for the fifth time in a row this step. One made
    // inside another leaves it to epsilon / 2 short of the sum of the radii.
    const float pushedOut = 6.0f - 0.001f / 2.0f;
    struct Other {
        int kind;
        Vector3 position;
    };
    struct Case {
        int kind;
        std::vector<Other> others;
        bool targeted;
        Vector3 direction;
        const char* why;
        Vector3 start = zeroVector;
    };
    const Case cases[] = {
        {1, {{2, {10, 5, 0}}}, true, {10, 5, 0}, "kind 1 towards the ball of kind 2"},
        {2, {{1, {10, 5, 0}}}, true, {-10, -5, 0}, "kind 2 away from the ball of kind 1"},
        {1, {{1, {10, 5, 0}}}, false, {}, "only its own kind: horizontal"},
        {1, {}, false, {}, "alone: horizontal"},
        {1, {{2, {-10, 0, 0}}, {2, {10, 0, 0}}}, true, {-1, 0, 0}, "equally near: the earlier"},
        {1, {{2, {20, 0, 0}}, {2, {0, 0, -10}}}, true, {0, 0, -1}, "a later and nearer one"},
        // A ball at the very place of another first leaves it straight up.
        {1, {{2, {0, 0, 0}}}, true, {0, -1, 0}, "on top of the one it stood inside", {0, pushedOut, 0}},
        {1,
         {{2, {0, 0, 0}}, {2, {0, 5, 30}}},
         true,
         {0, -1, 0},
         "the one it stood inside is nearest",
         {0, pushedOut, 0}},
    };
    for (const unsigned seed : {3u, 11u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            PhysicsSettings physics;
            physics.gravity = zeroVector;
            Balls balls;
            Ball& ball = balls.add(c.kind, zeroVector, zeroVector);
            ball.restCount = 4;
            for (const Other& other : c.others) {
                balls.add(other.kind, other.position, zeroVector);
            }

            std::srand(seed);
            const float speed = static_cast<float>(std::rand() % 200);
            const float z = static_cast<float>(std::rand() % 121 - 60);
            const float x = static_cast<float>(std::rand() % 121 - 60);
            ASSERT_GT(speed, 0.0f);
            std::srand(seed);
            physics.simulate(balls.list, nullptr, 1.0 / 60.0);

            EXPECT_EQ(physics.stepper().counters().kicks, 1);
            EXPECT_EQ(ball.position(), c.start) << "a kick does not move the ball";
            if (c.targeted) {
                Vector3 direction = c.direction;
                direction.normalize();
                expectNear(ball.velocity(), direction * speed, 1e-4f);
            } else {
                EXPECT_EQ(ball.velocity(), Vector3(x, 0.0f, z));
            }
        }
    }
}

TEST(SimulateTest, TheFifthSlowPassFiresTheRestTestAcrossFrames) {
    PhysicsSettings physics;
    physics.gravity = zeroVector;
    Balls balls;
    Ball& ball = balls.add(1, {0.0f, 10.0f, 0.0f}, {0.0f, 1.5f, 0.0f});
    std::srand(5);
    std::rand();  // the kick's speed, unused without a target
    const int z = std::rand() % 121 - 60;
    const int x = std::rand() % 121 - 60;
    std::srand(5);
    for (int frame = 1; frame <= 4; ++frame) {
        physics.simulate(balls.list, nullptr, 1.0 / 60.0);
        EXPECT_EQ(ball.velocity(), Vector3(0.0f, 1.5f, 0.0f)) << "frame " << frame;
        EXPECT_EQ(ball.restCount, frame);
    }
    physics.simulate(balls.list, nullptr, 1.0 / 60.0);
    EXPECT_EQ(ball.velocity(), Vector3(static_cast<float>(x), 0.0f, static_cast<float>(z)));
    EXPECT_EQ(physics.stepper().counters().kicks, 1);
}

TEST(SimulateTest, ABallBelowTheLevelIsPutBackAbove) {
    struct Case {
        float y;
        bool putBack;
    };
    const Case cases[] = {{-30.5f, true}, {-1000.0f, true}, {-30.0f, false}, {-29.9f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        PhysicsSettings physics;
        Balls balls;
        Ball& ball = balls.add(2, {7.0f, c.y, -4.0f}, {5.0f, -1.0f, 0.0f});
        const PutBack expected = putBackAfterSeed(9);
        physics.simulate(balls.list, nullptr, 0.05);
        if (c.putBack) {
            EXPECT_EQ(ball.position(), expected.position);
            EXPECT_EQ(ball.velocity(), expected.velocity);
            EXPECT_EQ(physics.stepper().counters().fallPutBacks, 1);
        } else {
            EXPECT_NEAR(ball.position().x, 7.25f, 1e-5f);
            EXPECT_LT(ball.position().y, c.y);
            EXPECT_EQ(physics.stepper().counters().fallPutBacks, 0);
        }
    }
}

TEST(SimulateTest, ABallThatStartsInsideTheLevelComesOut) {
    // One triangle facing up, corners (0,0,0), (0,0,10), (10,0,0); each ball
    // starts within its radius of the face, an edge or a corner and moves
    // against the normal. Left alone the face ignores a ball more than epsilon
    // inside it, and an edge or corner gives the time to leave the overlap,
    // which carries the ball further in.
    struct Case {
        Vector3 position;
        Vector3 velocity;
        const char* why;
    };
    const Case cases[] = {
        {{2.0f, 2.5f, 2.0f}, {0.0f, -30.0f, 0.0f}, "the face"},
        {{5.0f, 1.0f, -1.5f}, {0.0f, -30.0f, 20.0f}, "edge A-C"},
        {{-1.0f, 1.0f, -1.0f}, {20.0f, -30.0f, 20.0f}, "corner A"},
        {{-0.5f, 0.5f, -0.2f}, {10.0f, -30.0f, 10.0f}, "deep in a corner, moving in"},
    };
    for (const double dt : {0.05, 1.0 / 60.0, 1.0 / 300.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            TestLevel level;
            const Triangle& triangle = level.add({0, 0, 0}, {0, 0, 10}, {10, 0, 0});
            ASSERT_TRUE(level.build());
            PhysicsSettings physics;
            Balls balls;
            Ball& ball = balls.add(1, c.position, c.velocity);
            // 0.15 s: the ball stays over the triangle meanwhile.
            const int frames = static_cast<int>(std::lround(0.15 / dt));
            for (int frame = 0; frame < frames; ++frame) {
                physics.simulate(balls.list, &level.root, dt);
                const Vector3 p = ball.position();
                ASSERT_GT(p.y, 0.0f) << "crossed the plane in frame " << frame;
                // Over the inside the face holds the ball at its radius. Near an
                // edge or corner a ball that moves along the normal is not
                // stopped and may end a frame a little inside; the next pass
                // starts by moving it out.
                if (p.x > 0.0f && p.z > 0.0f && p.x + p.z < 10.0f) {
                    ASSERT_GE(p.y, 3.0f - 2.0f * physics.epsilon) << "frame " << frame;
                }
                ASSERT_GE(distanceToTriangle(triangle, p), 2.9f) << "frame " << frame;
            }
            EXPECT_GE(physics.stepper().counters().pushOuts, 1);
        }
    }
}

TEST(SimulateTest, ASlowCreepTowardsAFaceDoesNotSinkIn) {
    // Towards the floor by less than epsilon per pass: the face test counts
    // such motion as parallel. Over 600 frames, 0.1 units in all.
    TestLevel level;
    level.addFloor(100.0f);
    ASSERT_TRUE(level.build());
    PhysicsSettings physics;
    physics.gravity = zeroVector;
    Balls balls;
    Ball& ball = balls.add(1, {-90.0f, 3.001f, 5.0f}, {30.0f, -0.05f, 0.0f});
    for (int frame = 0; frame < 600; ++frame) {
        physics.simulate(balls.list, &level.root, 1.0 / 300.0);
        ASSERT_GE(ball.position().y, 3.0f - 2.0f * physics.epsilon) << "frame " << frame;
    }
    EXPECT_GT(physics.stepper().counters().pushOuts, 0);
}

TEST(SimulateTest, ABallThatNeverStartsInsideIsNeverMoved) {
    // Straight bounces on a floor from above: every pass starts outside, so
    // the push-out never acts and the bounces are those of the plain step.
    TestLevel level;
    level.addFloor(50.0f);
    ASSERT_TRUE(level.build());
    PhysicsSettings physics;
    Balls balls;
    balls.add(1, {3.0f, 30.0f, 7.0f}, {0.0f, 0.0f, 0.0f});
    for (int frame = 0; frame < 100; ++frame) {
        physics.simulate(balls.list, &level.root, 0.01);
    }
    EXPECT_EQ(physics.stepper().counters().pushOuts, 0);
    EXPECT_GT(physics.stepper().counters().passes, 20) << "the ball never bounced";
}

TEST(SimulateTest, PassesOfOneBallInOneStepAreBounded) {
    // Bounces that lose nothing, between two walls 6.01 apart for a ball of
    // radius 3: at 1000 units a second each pass goes about 0.01 before the
    // next contact, about 5000 passes in a step of 0.05 s.
    TestLevel level;
    level.addQuad({-3.005f, -50, -50}, {-3.005f, 50, -50}, {-3.005f, 50, 50},
                  {-3.005f, -50, 50});                                                          // faces +x
    level.addQuad({3.005f, -50, -50}, {3.005f, -50, 50}, {3.005f, 50, 50}, {3.005f, 50, -50});  // faces -x
    ASSERT_TRUE(level.build());
    PhysicsSettings physics;
    physics.gravity = zeroVector;
    physics.steepRestitution = 1.0f;
    physics.glancingRestitution = 1.0f;
    Balls balls;
    Ball& ball = balls.add(1, {0.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f});
    physics.simulate(balls.list, &level.root, 0.05);
    EXPECT_EQ(physics.stepper().counters().largestPasses, PhysicsSettings::maxPasses);
    EXPECT_EQ(physics.stepper().counters().passLimitHits, 1);
    const Vector3 p = ball.position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Between the walls; the last pass may have carried it up to epsilon of
    // its motion past a contact, which the next pass's push-out undoes.
    EXPECT_LT(std::fabs(p.x), 0.1f) << "the ball left the gap";
    // The next step goes on as usual.
    physics.simulate(balls.list, &level.root, 0.05);
    EXPECT_EQ(physics.stepper().counters().passLimitHits, 2);
}

// Many balls in a room with a ramp, the same seed each time: bit-identical.
// One run reuses one warm candidate list throughout; one makes fresh settings
// every frame, so that its list starts empty each time; one runs every exact
// test, also for what a pass cannot reach.
TEST(SimulateTest, SameSeedSameResultsWarmOrFreshCulledOrNot) {
    TestLevel level;
    level.addRoom({-40.0f, 0.0f, -40.0f}, {40.0f, 150.0f, 40.0f});
    level.addQuad({-40.0f, 0.0f, -40.0f}, {-40.0f, 0.0f, 40.0f}, {0.0f, 30.0f, 40.0f}, {0.0f, 30.0f, -40.0f});
    ASSERT_TRUE(level.build());

    auto run = [&](bool fresh, bool cull) {
        std::srand(21);
        Balls balls;
        for (int i = 0; i < 40; ++i) {
            balls.add(1 + i % 2, zeroVector, zeroVector);
            Ball& ball = *balls.list.back();
            const float x = static_cast<float>(std::rand() % 60 - 30);
            const float z = static_cast<float>(std::rand() % 60 - 30);
            ball.setPosition({x, 40.0f + static_cast<float>(i) * 2.0f, z});
            ball.setVelocity({static_cast<float>(std::rand() % 30 - 15), 0.0f, 0.0f});
        }
        auto kept = std::make_unique<PhysicsSettings>();
        std::vector<float> values;
        for (int frame = 0; frame < 300; ++frame) {
            std::unique_ptr<PhysicsSettings> own;
            PhysicsSettings* physics = kept.get();
            if (fresh) {
                own = std::make_unique<PhysicsSettings>();
                physics = own.get();
            }
            physics->cullUnreachable = cull;
            std::srand(1000u + static_cast<unsigned>(frame));
            physics->simulate(balls.list, &level.root, 1.0 / 60.0);
        }
        balls.appendState(values);
        return values;
    };
    const std::vector<float> warm = run(false, true);
    const std::vector<float> fresh = run(true, true);
    const std::vector<float> everything = run(false, false);
    ASSERT_EQ(warm.size(), fresh.size());
    ASSERT_EQ(warm.size(), everything.size());
    for (std::size_t i = 0; i < warm.size(); ++i) {
        ASSERT_TRUE(std::isfinite(warm[i])) << i;
        // Bit for bit: no value is NaN, so == compares the bits (but for the
        // sign of zero).
        EXPECT_EQ(warm[i], fresh[i]) << "value " << i;
        EXPECT_EQ(warm[i], everything[i]) << "value " << i;
    }
}

// Hundreds of balls piled in a narrow closed room, where many stand within
// reach of each other and move between the grid's cubes every frame: the
// fast step and the one that runs every exact test agree bit for bit, at a
// small step and at the largest, with few enough balls to be looked at one
// after the other and with enough to be filed in the grid.
TEST(SimulateTest, APileOfBallsGivesTheSameBitsCulledOrNot) {
    TestLevel level;
    level.addRoom({-24.0f, 0.0f, -24.0f}, {24.0f, 200.0f, 24.0f});
    level.addQuad({-24.0f, 0.0f, -24.0f}, {-24.0f, 0.0f, 24.0f}, {0.0f, 20.0f, 24.0f}, {0.0f, 20.0f, -24.0f});
    ASSERT_TRUE(level.build());

    // The culled step runs on the triangles within reach unless a ball
    // starts a pass inside one; the pile must show both ways.
    long long culledPushOuts = 0;
    auto run = [&](bool cull, double dt, int count) {
        std::srand(33);
        Balls balls;
        for (int i = 0; i < count; ++i) {
            balls.add(1 + i % 2, zeroVector, zeroVector);
            Ball& ball = *balls.list.back();
            const float x = static_cast<float>(std::rand() % 40 - 20);
            const float z = static_cast<float>(std::rand() % 40 - 20);
            ball.setPosition({x, 30.0f + static_cast<float>(i) * (150.0f / static_cast<float>(count)), z});
            ball.setVelocity(
                {static_cast<float>(std::rand() % 60 - 30), 0.0f, static_cast<float>(std::rand() % 60 - 30)});
        }
        PhysicsSettings physics;
        physics.cullUnreachable = cull;
        std::srand(77);
        std::vector<float> values;
        for (int frame = 0; frame < 180; ++frame) {
            physics.simulate(balls.list, &level.root, dt);
        }
        if (cull) {
            culledPushOuts += physics.stepper().counters().pushOuts;
        }
        balls.appendState(values);
        return values;
    };
    const struct {
        double dt;
        int count;
    } cases[] = {{1.0 / 60.0, 200}, {0.05, 200}, {1.0 / 60.0, 300}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.count << " balls, step " << test.dt);
        const std::vector<float> fast = run(true, test.dt, test.count);
        const std::vector<float> plain = run(false, test.dt, test.count);
        ASSERT_NO_FATAL_FAILURE(expectSameBits(fast, plain));
    }
    EXPECT_GT(culledPushOuts, 0);
}

// A trough along z: one side a single large quad, the other fine cells, so
// that the tree splits and the large triangles lie in many leaves and come
// back from one query many times, each a contact that adds its normal
// again, while a cell comes back a few times. A ball in the trough presses
// on both sides at once, so the normal it bounces along tells how often
// each side was counted: culled or not, the same.
TEST(SimulateTest, RepeatedCandidatesCountAgainCulledOrNot) {
    TestLevel level;
    level.addQuad({-30.0f, 30.0f, -30.0f}, {-30.0f, 30.0f, 30.0f}, {0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, -30.0f});
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 20; ++j) {
            const float x = 3.0f * static_cast<float>(i);
            const float z = -30.0f + 3.0f * static_cast<float>(j);
            level.addQuad({x, x, z}, {x, x, z + 3.0f}, {x + 3.0f, x + 3.0f, z + 3.0f},
                          {x + 3.0f, x + 3.0f, z});
        }
    }
    // The ends of the trough.
    level.addQuad({-30.0f, 0.0f, -30.0f}, {-30.0f, 60.0f, -30.0f}, {30.0f, 60.0f, -30.0f},
                  {30.0f, 0.0f, -30.0f});
    level.addQuad({-30.0f, 0.0f, 30.0f}, {30.0f, 0.0f, 30.0f}, {30.0f, 60.0f, 30.0f}, {-30.0f, 60.0f, 30.0f});
    ASSERT_TRUE(level.build());

    auto run = [&](bool cull) {
        std::srand(5);
        Balls balls;
        balls.scatter(24, 20, 50, 20);
        PhysicsSettings physics;
        physics.cullUnreachable = cull;
        std::srand(9);
        std::vector<float> values;
        for (int frame = 0; frame < 240; ++frame) {
            physics.simulate(balls.list, &level.root, 1.0 / 60.0);
        }
        balls.appendState(values);
        return values;
    };
    const std::vector<float> fast = run(true);
    const std::vector<float> plain = run(false);
    ASSERT_NO_FATAL_FAILURE(expectSameBits(fast, plain));
}

// Balls resting on a floor, rolling slowly, bouncing on a ramp and falling
// fast, so that what each ball's queries keep is read for many passes and
// frames, filled again as it moves on, and dropped: when balls come and go,
// and when the tree is built again without the ramp, which the balls on it
// must then fall through. The fast step and the one that runs every exact
// test agree bit for bit throughout.
TEST(SimulateTest, KeptQueriesGiveTheSameBitsAsBallsAndTheTreeChange) {
    TestLevel level;
    level.addRoom({-30.0f, 0.0f, -30.0f}, {30.0f, 120.0f, 30.0f});
    const std::size_t withoutRamp = level.list.size();
    level.addQuad({-30.0f, 20.0f, -30.0f}, {-30.0f, 20.0f, 30.0f}, {0.0f, 2.0f, 30.0f}, {0.0f, 2.0f, -30.0f});
    const std::vector<Triangle*> roomOnly(level.list.begin(), level.list.begin() + withoutRamp);

    auto run = [&](bool cull) {
        EXPECT_TRUE(level.build());
        std::srand(12);
        Balls balls;
        auto addRandom = [&](int i) {
            const float x = static_cast<float>(std::rand() % 50 - 25);
            const float z = static_cast<float>(std::rand() % 50 - 25);
            switch (i % 4) {
                case 0:  // at rest on the floor
                    balls.add(1, {x, 3.0f + 0.0005f, z}, zeroVector);
                    break;
                case 1:  // rolling slowly
                    balls.add(2, {x, 3.01f, z}, {0.3f, 0.0f, -0.2f});
                    break;
                case 2:  // dropped onto the ramp
                    balls.add(1, {-static_cast<float>(std::abs(static_cast<int>(x))) - 4.0f, 40.0f, z},
                              {2.0f, 0.0f, 0.0f});
                    break;
                default:  // thrown down fast
                    balls.add(2, {x, 100.0f, z}, {0.0f, -150.0f, 0.0f});
            }
        };
        for (int i = 0; i < 24; ++i) {
            addRandom(i);
        }
        PhysicsSettings physics;
        physics.cullUnreachable = cull;
        std::srand(31);
        std::vector<float> values;
        for (int frame = 0; frame < 300; ++frame) {
            if (frame == 80) {
                for (int i = 0; i < 6; ++i) {
                    addRandom(i);
                }
            }
            if (frame == 140) {
                balls.list.erase(balls.list.begin() + 3, balls.list.begin() + 7);
            }
            if (frame == 200) {
                EXPECT_TRUE(level.root.build(roomOnly, BoundingBox::enclosing(roomOnly)));
            }
            physics.simulate(balls.list, &level.root, 1.0 / 60.0);
            balls.appendState(values);
        }
        if (!cull) {
            // The ramp was gone for the last frames: nothing rests on it (a
            // ball may fly over it, slow only upwards at the top of its arc).
            for (const Ball* ball : balls.list) {
                const Vector3 p = ball->position();
                EXPECT_FALSE(p.x < 0.0f && p.y > 6.0f && p.y < 24.0f && ball->velocity().length() < 1.0f)
                    << p.x << " " << p.y << " " << p.z;
            }
        }
        return values;
    };
    const std::vector<float> fast = run(true);
    const std::vector<float> plain = run(false);
    ASSERT_NO_FATAL_FAILURE(expectSameBits(fast, plain));
}

}  // namespace

namespace {

// The smallest distance between two of the balls, less the sum of their radii.
float closestGap(const std::vector<Ball*>& balls) {
    float gap = INFINITY;
    for (std::size_t i = 0; i < balls.size(); ++i) {
        for (std::size_t k = i + 1; k < balls.size(); ++k) {
            const float distance = (balls[i]->position() - balls[k]->position()).length();
            gap = std::min(gap, distance - balls[i]->radius - balls[k]->radius);
        }
    }
    return gap;
}

}  // namespace

TEST(SimulateTest, ABallThatStartsInsideAnotherComesOut) {
    // Without gravity and at rest, so that only leaving the overlap moves the
    // balls. Where the first ball ends is the same with either finder: to
    // epsilon / 2 short of the sum of the radii from the other.
    const float pushedOut = 6.0f - 0.001f / 2.0f;
    struct Case {
        const char* why;
        std::vector<Vector3> places;
        // A wall x = 0 facing +x, or a ceiling y = 10 facing down.
        bool wall;
        bool ceiling;
        Vector3 firstEnd;
    };
    const Case cases[] = {
        {"half-way in, along the line of centres",
         {{0, 0, 0}, {4, 3, 0}},
         false,
         false,
         {4.0f - 0.8f * pushedOut, 3.0f - 0.6f * pushedOut, 0}},
        {"at the very place of the other: straight up",
         {{1, 2, 3}, {1, 2, 3}},
         false,
         false,
         {1, 2 + pushedOut, 3}},
        {"out of two at once", {{0, 0, 0}, {2, 0, 0}, {-2, 0, 0}}, false, false, {}},
        {"between a wall and a ball", {{3.5f, 0.5f, 0}, {5.0f, 0, 0}}, true, false, {}},
        {"under a ceiling, the way up shut", {{0, 6, 0}, {0, 6, 0}}, false, true, {}},
    };
    for (const Case& c : cases) {
        for (const bool cull : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.why << (cull ? ", culled" : ", exact"));
            TestLevel level;
            if (c.wall) {
                level.addQuad({0, -50, -50}, {0, 50, -50}, {0, 50, 50}, {0, -50, 50});
            }
            if (c.ceiling) {
                level.addQuad({-50, 10, -50}, {50, 10, -50}, {50, 10, 50}, {-50, 10, 50});
            }
            ASSERT_TRUE(level.build());
            PhysicsSettings physics;
            physics.gravity = zeroVector;
            physics.cullUnreachable = cull;
            Balls balls;
            for (const Vector3& place : c.places) {
                balls.add(1, place, zeroVector);
            }
            physics.simulate(balls.list, &level.root, 1.0 / 60.0);

            EXPECT_GE(physics.stepper().counters().ballPushOuts, 1);
            EXPECT_GE(closestGap(balls.list), -physics.epsilon);
            if (c.firstEnd != zeroVector) {
                expectNear(balls.list[0]->position(), c.firstEnd, 1e-5f);
            }
            for (const Ball* ball : balls.list) {
                const Vector3 p = ball->position();
                if (c.wall) {
                    EXPECT_GE(p.x, 3.0f) << "inside the wall or through it";
                }
                if (c.ceiling) {
                    EXPECT_LE(p.y, 7.0f) << "inside the ceiling or through it";
                }
            }
        }
    }
}

TEST(SimulateTest, ABallHeldUnderAnotherIsNotLiftedOverIt) {
    // A ball resting on the floor with another sunk into it from above:
    // the held ball has no way out but up through the other. It stays on
    // the floor and the free ball above makes room, by no more than the
    // overlap; in a row of three side by side against a wall the same.
    struct Case {
        const char* why;
        std::vector<Vector3> places;  // the held ball first
    };
    const float rest = 3.0f + 0.001f;
    const Case cases[] = {
        {"one above", {{0, rest, 0}, {0, rest + 5.5f, 0}}},
        {"two above, side by side", {{0, rest, 0}, {3.2f, rest + 4.8f, 0}, {-3.2f, rest + 4.8f, 0}}},
        {"a row against a wall", {{-6.999f, rest, 0}, {-1.5f, rest, 0}, {4.0f, rest, 0}}},
    };
    for (const Case& c : cases) {
        for (const bool cull : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.why << (cull ? ", culled" : ", exact"));
            TestLevel level;
            level.addFloor(50.0f);
            level.addQuad({-10, 0, -50}, {-10, 50, -50}, {-10, 50, 50}, {-10, 0, 50});  // the wall x = -10
            ASSERT_TRUE(level.build());
            PhysicsSettings physics;
            physics.cullUnreachable = cull;
            Balls balls;
            for (const Vector3& place : c.places) {
                balls.add(1, place, zeroVector).placed = true;
            }
            std::vector<Vector3> starts;
            for (const Ball* ball : balls.list) {
                starts.push_back(ball->position());
            }
            physics.simulate(balls.list, &level.root, 1.0 / 60.0);

            EXPECT_NEAR(balls.list[0]->position().y, rest, 0.1f) << "the held ball left the floor";
            EXPECT_GE(closestGap(balls.list), -0.01f);
            const float dt = 1.0f / 60.0f;
            for (std::size_t i = 0; i < balls.list.size(); ++i) {
                // No leap: no farther than its speed and the fall of a frame
                // take it, and one unit, which is more than any overlap here.
                const float reach = balls.list[i]->velocity().length() * dt + 49.0f * dt * dt + 1.0f;
                EXPECT_LT((balls.list[i]->position() - starts[i]).length(), reach) << "ball " << i;
                EXPECT_LT(balls.list[i]->position().y, starts[i].y + 1.0f)
                    << "ball " << i << " over the others";
            }
        }
    }
}

TEST(SimulateTest, ABallSqueezedInAFullRowLeavesTheOverlapToBothSides) {
    // Without gravity or kicks, a row of four between two walls 24 apart,
    // as a layer of a pile in the pit leaves it: the first ball 0.0045 off
    // its wall, the second 0.0045 inside the third, which the fourth holds
    // against the other wall. Out of the third the second goes into the
    // first and back, round after round; ending inside the third, only that
    // one would make room, into the fourth, and the squeeze would stay. The
    // first ball has the room, and takes it.
    struct Case {
        const char* why;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {"the row from the first wall", {-8.9945f, -2.995f, 2.9995f, 8.999f}},
        {"the row from the other wall", {8.9945f, 2.995f, -2.9995f, -8.999f}},
    };
    for (const Case& c : cases) {
        for (const bool cull : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.why << (cull ? ", culled" : ", exact"));
            TestLevel level;
            level.addRoom({-12, -12, -12}, {12, 12, 12});
            ASSERT_TRUE(level.build());
            PhysicsSettings physics;
            physics.gravity = zeroVector;
            physics.kickResting = false;
            physics.cullUnreachable = cull;
            Balls balls;
            for (const float x : c.xs) {
                balls.add(1, {x, 0, 0}, zeroVector).placed = true;
            }
            for (int frame = 0; frame < 30; ++frame) {
                physics.simulate(balls.list, &level.root, 1.0 / 60.0);
            }
            EXPECT_GE(closestGap(balls.list), -2.0f * physics.epsilon);
            for (const Ball* ball : balls.list) {
                EXPECT_LE(std::fabs(ball->position().x), 12.0f - 3.0f) << "inside a wall or through it";
            }
        }
    }
}

TEST(SimulateTest, BallsMadeAtOnePlaceAllLeaveOneAnother) {
    // Many balls made at the very same places, as the program makes them: the
    // first frame places each out of those it was made in, and none is left
    // inside another, however many stand on one place (a column of forty
    // takes more rounds of lifting than a ball had before). Over a floor,
    // and in the open without gravity.
    struct Case {
        const char* why;
        int count;
        int spots;  // the balls stand on spots x spots whole places
        bool floor;
    };
    const Case cases[] = {
        {"forty at one place", 40, 1, false},
        {"three hundred on nine places over a floor", 300, 3, true},
    };
    for (const Case& c : cases) {
        for (const bool cull : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.why << (cull ? ", culled" : ", exact"));
            TestLevel level;
            if (c.floor) {
                level.addFloor(50.0f);
            }
            ASSERT_TRUE(!c.floor || level.build());
            PhysicsSettings physics;
            physics.cullUnreachable = cull;
            if (!c.floor) {
                physics.gravity = zeroVector;
            }
            Balls balls;
            for (int i = 0; i < c.count; ++i) {
                const float x = static_cast<float>(i % c.spots);
                const float z = static_cast<float>(i / c.spots % c.spots);
                balls.add(1 + i % 2, {x, 20.0f, z}, zeroVector);
            }
            physics.simulate(balls.list, c.floor ? &level.root : nullptr, 1.0 / 60.0);
            EXPECT_GE(closestGap(balls.list), -0.01f);
        }
    }
}

TEST(SimulateTest, ABallPutBackInsideAnotherLeavesIt) {
    // The ball below the level is put back at the very place of the one
    // that stands there, and leaves it straight up, to epsilon / 2 short of
    // the sum of the radii.
    const Vector3 landing = putBackAfterSeed(9).position;
    PhysicsSettings physics;
    physics.gravity = zeroVector;
    Balls balls;
    Ball& fallen = balls.add(1, {0.0f, -40.0f, 0.0f}, zeroVector);
    balls.add(2, landing, zeroVector);
    putBackAfterSeed(9);
    physics.simulate(balls.list, nullptr, 0.05);
    EXPECT_EQ(physics.stepper().counters().fallPutBacks, 1);
    EXPECT_EQ(fallen.position(), landing + Vector3(0.0f, 6.0f - physics.epsilon / 2.0f, 0.0f));
    EXPECT_EQ(physics.stepper().counters().ballPushOuts, 1);
}

TEST(SimulateTest, ABallThatIsNoLongerFiniteIsPutBack) {
    struct Case {
        Vector3 position;
        Vector3 velocity;
        const char* why;
    };
    const Case cases[] = {
        {{NAN, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, "a position that is not a number"},
        {{0.0f, INFINITY, 0.0f}, {1.0f, 0.0f, 0.0f}, "a position at infinity"},
        {{0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, NAN}, "a velocity that is not a number"},
        {{0.0f, 10.0f, 0.0f}, {-INFINITY, 0.0f, 0.0f}, "a velocity at infinity"},
    };
    TestLevel level;
    level.addFloor(50.0f);
    ASSERT_TRUE(level.build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PhysicsSettings physics;
        Balls balls;
        Ball& ball = balls.add(1, c.position, c.velocity);
        const PutBack expected = putBackAfterSeed(4);
        physics.simulate(balls.list, &level.root, 0.05);
        EXPECT_EQ(ball.position(), expected.position);
        EXPECT_EQ(ball.velocity(), expected.velocity);
        EXPECT_EQ(physics.stepper().counters().nonFinitePutBacks, 1);
        EXPECT_EQ(physics.stepper().counters().fallPutBacks, 0);
        // From there it falls as any ball does.
        physics.simulate(balls.list, &level.root, 0.05);
        EXPECT_LT(ball.position().y, PhysicsSettings::putBackHeight);
        EXPECT_EQ(physics.stepper().counters().nonFinitePutBacks, 1);
    }
}

// A fan of thin triangles round one corner, which the tree keeps in one
// leaf with cells of its own, and copies of a ramp across it: balls land on
// both, roll and are kicked, and the fast step gives the bits of the one
// that runs every exact test.
TEST(SimulateTest, AFanTheTreeCannotSplitGivesTheSameBitsCulledOrNot) {
    TestLevel level;
    const int count = 3000;
    const float radius = 60.0f;
    const float step = 6.2831853f / count;
    const Vector3 centre(20.0f, 0.0f, 20.0f);
    for (int i = 0; i < count; ++i) {
        level.add(
            centre,
            centre + Vector3(radius * std::cos((i + 1) * step), 0.0f, radius * std::sin((i + 1) * step)),
            centre + Vector3(radius * std::cos(i * step), 0.0f, radius * std::sin(i * step)));
    }
    for (int i = 0; i < 100; ++i) {
        level.add({-10.0f, 0.0f, -10.0f}, {-10.0f, 0.0f, 10.0f}, {10.0f, 6.0f, 10.0f});
    }
    ASSERT_TRUE(level.build());
    const std::function<bool(const OctreeNode&)> indexed = [&](const OctreeNode& node) {
        return node.leafIndex() != nullptr ||
               std::any_of(std::begin(node.children), std::end(node.children),
                           [&](const OctreeNode* child) { return child != nullptr && indexed(*child); });
    };
    ASSERT_TRUE(indexed(level.root));

    auto run = [&](bool cull) {
        std::srand(45);
        Balls balls;
        balls.scatter(30, 40, 40, 30);
        PhysicsSettings physics;
        physics.cullUnreachable = cull;
        std::srand(46);
        for (int frame = 0; frame < 150; ++frame) {
            physics.simulate(balls.list, &level.root, 0.05);
        }
        std::vector<float> values;
        balls.appendState(values);
        return values;
    };
    const std::vector<float> fast = run(true);
    const std::vector<float> plain = run(false);
    ASSERT_NO_FATAL_FAILURE(expectSameBits(fast, plain));
}
