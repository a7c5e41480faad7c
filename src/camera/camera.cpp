#include "camera/camera.h"

#include <cmath>

namespace {
constexpr double kDegreesPerRadian = 57.29577950924861;
constexpr float kPitchLimit = 180.0f;
constexpr float kFullTurn = 360.0f;

bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

Camera& Camera::instance() {
    static Camera camera;
    return camera;
}

float Camera::limitedStep(float delta, float limit) {
    if (std::fabs(limit) > std::fabs(delta)) {
        return delta;
    }
    return delta < 0.0f ? -limit : limit;
}

void Camera::turnPitch(float delta) {
    pitch += limitedStep(delta, maxPitchStep);
    if (pitch > kPitchLimit) {
        pitch = kPitchLimit;
    } else if (pitch < -kPitchLimit) {
        pitch = -kPitchLimit;
    }
}

bool Camera::upsideDown() const {
    return (pitch > 90.0f && pitch < 270.0f) || (pitch > -270.0f && pitch < -90.0f);
}

void Camera::turnYaw(float delta) {
    const float step = limitedStep(delta, maxYawStep);
    // Upside down, the screen's right is the world's left.
    yaw = upsideDown() ? yaw - step : yaw + step;
    if (yaw > kFullTurn) {
        yaw -= kFullTurn;
    } else if (yaw < -kFullTurn) {
        yaw += kFullTurn;
    }
}

void Camera::changeSpeed(float delta) { speed += limitedStep(delta, maxSpeedStep); }

void Camera::lookAlong(Vector3 direction) {
    Vector3 d = direction;
    d.normalize();
    // A zero direction (the eye at the followed ball's centre) normalises to
    // NaN, a huge one to zero: neither says where to look, so keep the view.
    if (!isFinite(d) || d.dot(d) < 0.5f) {
        return;
    }

    const double targetPitch = -std::asin(static_cast<double>(d.y)) * kDegreesPerRadian;
    turnPitch(static_cast<float>(targetPitch - pitch));

    // The yaw at which (sin yaw, -cos yaw) points along (d.x, d.z).
    double targetYaw;
    if (d.z == 0.0f) {
        targetYaw = d.x > 0.0f ? 90.0 : (d.x < 0.0f ? 270.0 : 0.0);
    } else if (d.z < 0.0f) {
        targetYaw = -std::atan(static_cast<double>(d.x / d.z)) * kDegreesPerRadian;
    } else {
        targetYaw = 180.0 - std::atan(static_cast<double>(d.x / d.z)) * kDegreesPerRadian;
    }
    // The difference can exceed the step limit; the next call then finishes the turn.
    turnYaw(static_cast<float>(targetYaw - yaw));

    forward = d;
}

void Camera::viewMatrix(float* out) {
    pitchRotation.setAxisAngle(unitX, pitch);
    yawRotation.setAxisAngle(unitY, yaw);
    pitchRotation.multiply(yawRotation).toMatrix(out);
}

void Camera::advance() {
    // The view looks along (sin yaw cos pitch, -sin pitch, -cos yaw cos pitch):
    // -sin pitch is element 9 of the pitch rotation, and the yaw-then-pitch
    // rotation holds sin yaw cos pitch and cos yaw cos pitch in elements 8 and 10.
    float m[16];
    pitchRotation.toMatrix(m);
    forward.y = m[9];
    yawRotation.multiply(pitchRotation).toMatrix(m);
    forward.x = m[8];
    forward.z = m[10];
    forward *= speed;

    eye.x += forward.x;
    eye.y += forward.y;
    eye.z -= forward.z;
}
