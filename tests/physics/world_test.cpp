#include "physics/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "level/level_reader.h"
#include "physics/ball.h"
#include "physics/step_observer.h"
#include "physics/test_level.h"

namespace {

// A level file in the test framework's temporary folder, removed at the end.
class LevelFile {
public:
    LevelFile(const char* name, const std::string& text) : name_(::testing::TempDir() + name) {
        std::ofstream(name_) << text;
    }
    ~LevelFile() { std::remove(name_.c_str()); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// A floor of two triangles, 40 units square at y = 0 once the reader has
// lifted it by 10.
const char* const floorLevel =
    "start floor 1 1 1 1\n"
    "-20 -10 -20 -20 -10 20 20 -10 20\n"
    "-20 -10 -20 20 -10 20 20 -10 -20\n"
    "end\n";

TEST(WorldTest, StepsItsBallsAsTheSettingsDoOverTheSameLevel) {
    // The same ball over the same floor, once through a world read from a
    // file and once through the settings over a level made here, lands at
    // the same bits.
    const LevelFile file("world_test_floor.txt", floorLevel);
    World world;
    ASSERT_TRUE(world.load(file.name()));
    ASSERT_EQ(world.triangles().size(), 2u);
    ASSERT_EQ(world.surfaces().size(), 1u);
    ASSERT_TRUE(world.buildTree());

    TestLevel level;
    level.addQuad({-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20});
    ASSERT_TRUE(level.build());
    PhysicsSettings physics;
    std::vector<Ball*> alone;
    Ball ball(3.0f, 1);

    Ball& inWorld = world.addBall(3.0f, 1);
    for (Ball* b : {&ball, &inWorld}) {
        b->setPosition({1.0f, 20.0f, 2.0f});
        b->setVelocity({3.0f, 0.0f, -1.0f});
    }
    alone.push_back(&ball);
    for (int frame = 0; frame < 60; ++frame) {
        world.step(1.0 / 60.0);
        physics.simulate(alone, &level.root, 1.0 / 60.0);
    }
    EXPECT_EQ(inWorld.position(), ball.position());
    EXPECT_EQ(inWorld.velocity(), ball.velocity());
    EXPECT_LT(inWorld.position().y, 10.0f) << "the ball never reached the floor";
    EXPECT_EQ(world.counters().passes, physics.stepper().counters().passes);

    world.resetPhysics();
    EXPECT_EQ(world.counters().passes, 0);
    world.removeAllBalls();
    EXPECT_TRUE(world.balls().empty());
}

TEST(WorldTest, ASingleLeafHoldsEveryTriangleInTheLevelsOrder) {
    // A row of 60 small triangles, more than a node holds before it is split.
    std::string text = "start row 1 1 1 1\n";
    for (int k = 0; k < 60; ++k) {
        const std::string x = std::to_string(2 * k);
        const std::string x1 = std::to_string(2 * k + 1);
        text += x + " 0 0 " + x + " 0 1 " + x1 + " 0 0\n";
    }
    text += "end\n";
    const LevelFile file("world_test_row.txt", text);
    World world;
    ASSERT_TRUE(world.load(file.name()));
    ASSERT_EQ(world.triangles().size(), 60u);
    ASSERT_TRUE(world.buildTree());
    EXPECT_TRUE(world.tree().triangles.empty()) << "the octree's root was not split";
    ASSERT_TRUE(world.buildSingleLeaf());
    EXPECT_EQ(world.tree().triangles, world.triangles());
    for (const OctreeNode* child : world.tree().children) {
        EXPECT_EQ(child, nullptr);
    }
}

TEST(WorldTest, AFileItCannotReadIsRefusedWithTheReason) {
    World world;
    EXPECT_FALSE(world.load(::testing::TempDir() + "no_such_level.txt"));
    EXPECT_TRUE(world.reader().problem().unreadable);
    EXPECT_TRUE(world.triangles().empty());
}

// Records every pass it sees.
class Recorder : public StepObserver {
public:
    void onPass(const PassView& pass) override {
        passes.push_back(
            {pass.ball, pass.motion.start, pass.queries, pass.triangles.size(), pass.onlyReachable});
    }
    struct Seen {
        std::size_t ball;
        Vector3 p0;
        int queries;
        std::size_t triangles;
        bool onlyReachable;
    };
    std::vector<Seen> passes;
};

TEST(StepObserverTest, SeesEveryPassAfterItsStartOverlapIsLeft) {
    for (const bool cull : {true, false}) {
        SCOPED_TRACE(cull ? "culled" : "exact");
        TestLevel level;
        level.addFloor(20.0f);
        ASSERT_TRUE(level.build());
        PhysicsSettings physics;
        physics.cullUnreachable = cull;
        Recorder recorder;
        physics.observer = &recorder;
        // The first ball starts 2 units into the floor and is pushed out to
        // 3 + epsilon above it; the second falls freely far above.
        Ball sunk(3.0f, 1);
        sunk.setPosition({0.0f, 1.0f, 0.0f});
        sunk.setVelocity(zeroVector);
        Ball high(3.0f, 2);
        high.setPosition({10.0f, 60.0f, 10.0f});
        high.setVelocity(zeroVector);
        // Placed already, so that the pass itself leaves the overlap rather
        // than the placing of new balls before it.
        sunk.placed = true;
        high.placed = true;
        std::vector<Ball*> balls{&sunk, &high};
        physics.simulate(balls, &level.root, 0.01);

        ASSERT_EQ(static_cast<long long>(recorder.passes.size()), physics.stepper().counters().passes);
        const Recorder::Seen& first = recorder.passes.front();
        EXPECT_EQ(first.ball, 0u);
        // Pushed out among all the candidates; the culled pass then asks for
        // those within reach of its motion from the new start.
        EXPECT_EQ(first.queries, cull ? 3 : 2)
            << "the query and one more after the push-out, and when culled the reach query";
        EXPECT_NEAR(first.p0.y, 3.0f + physics.epsilon, 1e-5f);
        EXPECT_EQ(first.onlyReachable, cull);
        EXPECT_EQ(first.triangles, 2u);
        const Recorder::Seen& last = recorder.passes.back();
        EXPECT_EQ(last.ball, 1u);
        EXPECT_EQ(last.queries, 1);
        EXPECT_EQ(last.onlyReachable, cull);
        if (cull) {
            EXPECT_EQ(last.triangles, 0u) << "the floor lies far out of reach";
        }
    }
}

}  // namespace
