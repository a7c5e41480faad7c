#include "physics/physics_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/ball.h"
#include "test_support.h"

namespace {

// Contact times are float fractions of a motion of about ten units; 1e-5 is
// a few roundings of that.
constexpr float timeTolerance = 1e-5f;

// The settings' ball test writes the normal on every call, with a contact or
// without; the free sweepBall gives one only with a contact.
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

}  // namespace
