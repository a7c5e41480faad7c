#pragma once

#include "math/quaternion.h"
#include "math/vector3.h"

// The single free-flying eye, steered by yaw and pitch in degrees. With both
// at 0 it looks along -z with +y up. Its speed is a distance per frame, not per
// second. It computes without a GL context; applying it to the GL matrix is
// the render library's (camera/camera_draw.h).
class Camera {
public:
    // The single camera of the program, made on the first call.
    static Camera& instance();

    // A camera with the initial values: at the origin, looking along -z, at rest.
    Camera() = default;

    // Changes pitch by at most maxPitchStep, then clamps it to -180..180.
    void turnPitch(float delta);
    // Changes yaw by at most maxYawStep, the other way round while upside
    // down, then wraps it once into -360..360 (exactly +-360 stays).
    void turnYaw(float delta);
    // Changes speed by at most maxSpeedStep; the speed itself has no bound.
    void changeSpeed(float delta);
    void stop() { speed = 0.0f; }

    Vector3 position() const { return eye; }
    void setPosition(Vector3 position) { eye = position; }

    // Turns the camera to look along direction. A direction that cannot be
    // normalised (zero length, non-finite) leaves the camera as it is.
    void lookAlong(Vector3 direction);

    // Rebuilds the two rotations from the angles and writes the view
    // rotation, column-major, to out (16 floats).
    void viewMatrix(float* out);
    // Moves the eye by one frame's movement along the view, using the
    // rotations of the last viewMatrix call; the movement is kept in forward.
    void advance();

    // True while 90 < |pitch| < 270: yaw then turns the other way.
    bool upsideDown() const;

    float maxPitchStep = 360.0f;
    float maxYawStep = 360.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float maxSpeedStep = 5.0f;
    float speed = 0.0f;
    Quaternion yawRotation;
    Quaternion pitchRotation;
    // The last movement vector: the view direction times the speed.
    Vector3 forward;

private:
    // A change of delta limited to -limit..limit; exactly the limit is limited too.
    static float limitedStep(float delta, float limit);

    Vector3 eye;
};
