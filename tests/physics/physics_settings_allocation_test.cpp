#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/stepper.h"
#include "physics/test_level.h"

// Every allocation of this test program passes through here; the test below
// counts those made while the simulation runs.
namespace {
long long allocations = 0;
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(SimulateAllocationTest, WarmStepsAllocateNothing) {
    TestLevel level;
    level.addRoom({-40.0f, 0.0f, -40.0f}, {40.0f, 150.0f, 40.0f});
    level.addQuad({-40.0f, 0.0f, -40.0f}, {-40.0f, 0.0f, 40.0f}, {0.0f, 30.0f, 40.0f}, {0.0f, 30.0f, -40.0f});
    ASSERT_TRUE(level.build());
    PhysicsSettings physics;
    std::srand(4);
    std::vector<std::unique_ptr<Ball>> owned;
    std::vector<Ball*> balls;
    for (int i = 0; i < 60; ++i) {
        owned.push_back(std::make_unique<Ball>(3.0f, 1 + i % 2));
        balls.push_back(owned.back().get());
    }
    // The copies of the list that the caller hands over are made beforehand:
    // only the simulation's own allocations count.
    const int warmFrames = 600;
    const int countedFrames = 300;
    std::vector<std::vector<Ball*>> copies(warmFrames + countedFrames, balls);
    for (int frame = 0; frame < warmFrames; ++frame) {
        physics.simulate(std::move(copies[frame]), &level.root, 1.0 / 60.0);
    }
    const long long before = allocations;
    for (int frame = warmFrames; frame < warmFrames + countedFrames; ++frame) {
        physics.simulate(std::move(copies[frame]), &level.root, 1.0 / 60.0);
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_GT(physics.stepper().counters().passes, (warmFrames + countedFrames) * 60LL) << "nothing collided";
}

}  // namespace
