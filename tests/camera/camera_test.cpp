/*
 * Checks how the camera turns, changes speed and flies. The turn and speed methods limit a single
 * step before they apply it, and lookAlong reaches its target angles under the same limit, so a
 * far target can take two calls. In these tests viewMatrix comes before each advance, which then
 * moves the position by speed along the view and leaves that movement in forward. Apart from the
 * test of the shared instance, each test builds cameras of its own, so no state passes between
 * them.
 */
#include "camera/camera.h"

#include <cmath>
#include <limits>

#include "test_support.h"

namespace {

// The eye's movement goes through sin/cos of half angles in single
// precision: a few units in the last place of 1.
constexpr float kRounding = 1e-5f;

// Writes the angles directly, past the limits, the clamp and the wrap of the turn methods, so a
// test can start from any state.
Camera cameraAt(float yaw, float pitch) {
    Camera camera;
    camera.yaw = yaw;
    camera.pitch = pitch;
    return camera;
}

}  // namespace

TEST(Camera, StartsAtOriginLookingAlongMinusZAtRest) {
    Camera camera;
    EXPECT_EQ(camera.position(), Vector3(0, 0, 0));
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.speed, 0.0f);
    float view[16];
    camera.viewMatrix(view);
    // In a 4 by 4 matrix stored as 16 values the diagonal is at 0, 5, 10 and 15, the multiples of
    // 5, so this expects the identity.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(view[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    camera.advance();
    EXPECT_EQ(camera.position(), Vector3(0, 0, 0));
}

// The position set here stays in the shared camera for the rest of the process, so a later test
// that uses instance() can't count on the origin.
TEST(Camera, InstanceIsOneObject) {
    Camera& a = Camera::instance();
    Camera& b = Camera::instance();
    EXPECT_EQ(&a, &b);
    a.setPosition(Vector3(0, 20, 0));
    EXPECT_EQ(b.position(), Vector3(0, 20, 0));
}

TEST(Camera, StepsAreLimited) {
    struct Case {
        const char* name;
        float limit;
        float delta;
        float expected;
    };
    // speed has no clamp of its own, so changeSpeed shows the bare step
    const Case cases[] = {
        {"below the limit", 5.0f, 3.0f, 3.0f},
        {"above the limit", 5.0f, 7.0f, 5.0f},
        {"below minus limit", 5.0f, -7.0f, -5.0f},
        {"exactly the limit", 5.0f, 5.0f, 5.0f},
        {"exactly minus limit", 5.0f, -5.0f, -5.0f},
        {"zero", 5.0f, 0.0f, 0.0f},
        // a negative limit still bounds by its size
        {"negative limit", -5.0f, 7.0f, -5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        // With a limit of -5 a step of 7 is too large by size and is replaced by the limit as it
        // stands, so the speed drops to -5 instead of rising.
        camera.maxSpeedStep = c.limit;
        camera.changeSpeed(c.delta);
        EXPECT_EQ(camera.speed, c.expected);
    }
}

// Pitch stops at 180 and -180 where yaw would turn on: 170 + 20 gives 180, not -170. Between the
// ends it passes through 0 freely, as 90 - 100 = -10 shows.
TEST(Camera, PitchIsLimitedThenClamped) {
    struct Case {
        float start;
        float delta;
        float expected;
    };
    const Case cases[] = {
        {0, 200, 180},    // clamped
        {0, -400, -180},  // limited to -360, then clamped
        {0, 45, 45},     {170, 20, 180}, {-170, -20, -180}, {180, 0, 180}, {90, -100, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.delta);
        Camera camera = cameraAt(0, c.start);
        camera.turnPitch(c.delta);
        EXPECT_EQ(camera.pitch, c.expected);
    }
}

// Beyond 90 degrees of pitch, either way, the sign of the turn is reversed. The sum is then moved
// by one full turn if it lies beyond 360 or -360: 355 + 10 = 365 becomes 5. A step of 1000 is
// first cut to 360, so 300 becomes 660 and one wrap brings it back to 300.
TEST(Camera, YawTurnsBackwardsUpsideDownAndWrapsOnce) {
    struct Case {
        const char* name;
        float pitch;
        float start;
        float delta;
        float expected;
    };
    const Case cases[] = {
        {"upright", 0, 0, 10, 10},
        {"upside down", 100, 0, 10, -10},
        {"upside down, pitch negative", -100, 0, 10, -10},
        {"exactly 90 is upright", 90, 0, 10, 10},
        {"exactly -90 is upright", -90, 0, 10, 10},
        {"exactly 180 is upside down", 180, 0, 10, -10},
        {"wraps above 360", 0, 355, 10, 5},
        {"wraps below -360", 0, -355, -10, -5},
        {"360 is not wrapped", 0, 355, 5, 360},
        {"-360 is not wrapped", 0, -355, -5, -360},
        {"upside down wraps too", 100, -355, 10, -5},
        // the step is limited to 360 and the wrap is done once only
        {"large step, one wrap", 0, 300, 1000, 300},
        {"step of exactly the limit", 0, 0, 360, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // cameraAt takes yaw first, while the table lists pitch first.
        Camera camera = cameraAt(c.start, c.pitch);
        camera.turnYaw(c.delta);
        EXPECT_EQ(camera.yaw, c.expected);
    }
}

// A new camera allows 5 per step, so 7 counts as 5. From -5, ten steps of 5 then give 45, well
// past that limit.
TEST(Camera, SpeedChangesAndStop) {
    Camera camera;
    camera.changeSpeed(7);
    EXPECT_EQ(camera.speed, 5.0f);
    camera.stop();
    EXPECT_EQ(camera.speed, 0.0f);
    camera.changeSpeed(-7);
    EXPECT_EQ(camera.speed, -5.0f);
    // no bound on the speed itself
    for (int i = 0; i < 10; ++i) {
        camera.changeSpeed(5);
    }
    EXPECT_EQ(camera.speed, 45.0f);
    // stop leaves angles and position alone
    camera.yaw = 30;
    camera.setPosition(Vector3(1, 2, 3));
    camera.stop();
    EXPECT_EQ(camera.yaw, 30.0f);
    EXPECT_EQ(camera.position(), Vector3(1, 2, 3));
}

TEST(Camera, FliesAlongTheView) {
    struct Case {
        const char* name;
        float yaw;
        float pitch;
        Vector3 step;
    };
    // The sine and cosine of 45 degrees. In the diagonal case the pitch takes s downwards and
    // leaves s for the level part, which the yaw splits into s * s = 0.5 along x and along -z.
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"straight ahead", 0, 0, Vector3(0, 0, -1)},    {"turned right", 90, 0, Vector3(1, 0, 0)},
        {"turned round", 180, 0, Vector3(0, 0, 1)},     {"turned left", -90, 0, Vector3(-1, 0, 0)},
        {"pitched down", 0, 90, Vector3(0, -1, 0)},     {"pitched up", 0, -90, Vector3(0, 1, 0)},
        {"diagonal", 45, 45, Vector3(0.5f, -s, -0.5f)}, {"upside down", 0, 180, Vector3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = cameraAt(c.yaw, c.pitch);
        camera.setPosition(Vector3(0, 20, 0));
        for (int i = 0; i < 10; ++i) {
            camera.changeSpeed(0.1f);
        }
        float view[16];
        camera.viewMatrix(view);
        camera.advance();
        // ten steps of 0.1 in single precision sum to 1 within a few ulps
        expectNear(camera.position(), Vector3(0, 20, 0) + c.step, kRounding);
        camera.viewMatrix(view);
        // A second step at the same speed adds the same movement again; the rounding of two steps
        // may add up, hence the doubled tolerance.
        camera.advance();
        expectNear(camera.position(), Vector3(0, 20, 0) + c.step * 2.0f, 2 * kRounding);

        // The view sends the direction of flight to -z: the flight is where it looks.
        const Vector3 flight = c.step;
        // The eye is about 20 away from the origin by now, so a result of (0, 0, -1) also shows
        // that its position does not enter into this transform.
        expectNear(flight.transform(view), Vector3(0, 0, -1), kRounding);
    }
}

TEST(Camera, ForwardHoldsTheLastMovement) {
    Camera camera = cameraAt(90, 0);
    camera.changeSpeed(2);
    float view[16];
    camera.viewMatrix(view);
    camera.advance();
    // the movement is stored with +z meaning a step towards -z
    expectNear(camera.forward, Vector3(2, 0, 0), kRounding);
    // With the speed at 0 the next advance adds nothing, so the position keeps the single step of
    // 2.
    camera.stop();
    camera.viewMatrix(view);
    camera.advance();
    expectNear(camera.position(), Vector3(2, 0, 0), kRounding);
}

// Pins down which of several equal yaws is chosen: straight left is 270, not -90, yet ahead and
// left is -45. Pitch is positive downwards, so (0, -5, 5) gives 45. Straight up and straight down
// have no heading, and the expected yaw of 0 is also where a new camera starts.
TEST(Camera, LookAlongReachesTheTargets) {
    struct Case {
        const char* name;
        Vector3 direction;
        float yaw;
        float pitch;
    };
    const Case cases[] = {
        {"along +x", Vector3(1, 0, 0), 90, 0},          {"along -x", Vector3(-1, 0, 0), 270, 0},
        {"along -z", Vector3(0, 0, -1), 0, 0},          {"along +z", Vector3(0, 0, 1), 180, 0},
        {"straight down", Vector3(0, -1, 0), 0, 90},    {"straight up", Vector3(0, 1, 0), 0, -90},
        {"ahead and left", Vector3(-1, 0, -1), -45, 0}, {"behind and left", Vector3(-1, 0, 1), 225, 0},
        {"behind and right", Vector3(1, 0, 1), 135, 0}, {"not normalised", Vector3(0, -5, 5), 180, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.lookAlong(c.direction);
        // atan and asin of exact directions, converted to degrees in double
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-4f);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-4f);
        Vector3 unit = c.direction;
        unit.normalize();
        // After lookAlong, forward is the unit direction in world axes; after advance it holds the
        // last movement with z turned round. Code that reads forward has to know which of the two
        // ran last.
        EXPECT_EQ(camera.forward, unit);
    }
}

TEST(Camera, LookAlongThenFlyGoesTowardsTheTarget) {
    // Whatever the start, after lookAlong the flight follows the direction.
    const Vector3 directions[] = {Vector3(3, -1, 2), Vector3(-2, 1, -5), Vector3(0.1f, -4, 0.3f),
                                  Vector3(-1, -1, 1)};
    const float startYaws[] = {0, 350, -350, 123};
    for (const Vector3& direction : directions) {
        for (float startYaw : startYaws) {
            SCOPED_TRACE(testing::Message() << direction.x << "," << direction.y << "," << direction.z
                                            << " from yaw " << startYaw);
            // A pitch of 150 starts the camera upside down, where turnYaw runs backwards, so
            // lookAlong has to cope with that as well. From yaw -350 the target 225 is 575 degrees
            // away, more than the 360 of one step.
            Camera camera = cameraAt(startYaw, 150);
            camera.lookAlong(direction);
            camera.lookAlong(direction);  // a second call finishes a turn beyond the step limit
            EXPECT_FALSE(camera.upsideDown());
            camera.changeSpeed(1);
            float view[16];
            camera.viewMatrix(view);
            camera.advance();
            Vector3 unit = direction;
            unit.normalize();
            // The camera started at the origin with speed 1, so its position after one step is the
            // direction of flight itself.
            expectNear(camera.position(), unit, kRounding);
        }
    }
}

// The first call turns by one whole circle, from -200 to 160, and so still looks the same way as
// before; the remaining 20 degrees come with the second call.
TEST(Camera, LookAlongFromFarYawNeedsTwoCalls) {
    Camera camera = cameraAt(-200, 0);
    camera.lookAlong(Vector3(0, 0, 1));
    // 180 - (-200) = 380 is limited to 360
    EXPECT_EQ(camera.yaw, 160.0f);
    camera.lookAlong(Vector3(0, 0, 1));
    EXPECT_EQ(camera.yaw, 180.0f);
}

// None of these has a finite length above 0 in single precision: the square of the largest float
// overflows to infinity, and that of 1e-30 underflows to 0. Dividing by such a length would put
// NaN or infinity into the angles, so angles and forward have to stay as they were.
TEST(Camera, LookAlongWithoutADirectionKeepsTheView) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    const Vector3 directions[] = {Vector3(0, 0, 0), Vector3(nan, 0, 1), Vector3(inf, 0, 0),
                                  Vector3(huge, huge, 0), Vector3(1e-30f, 0, 0)};
    for (const Vector3& direction : directions) {
        SCOPED_TRACE(testing::Message() << direction.x << "," << direction.y << "," << direction.z);
        Camera camera = cameraAt(30, 20);
        camera.forward = Vector3(1, 2, 3);
        camera.lookAlong(direction);
        EXPECT_EQ(camera.yaw, 30.0f);
        EXPECT_EQ(camera.pitch, 20.0f);
        EXPECT_EQ(camera.forward, Vector3(1, 2, 3));
    }
}
