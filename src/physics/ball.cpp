#include "physics/ball.h"

#include <cstdlib>

#include "physics/ball_graphics.h"

namespace {

// Start values are whole numbers from -15 to 14.
float randomStartValue() { return static_cast<float>(std::rand() % 30 - 15); }

constexpr float startHeight = 120.0f;
constexpr int defaultRestLimit = 5;

}  // namespace

Ball::Ball(float radius, int kind) : radius(radius), restCount(0), restLimit(defaultRestLimit), kind(kind) {
    // One statement per draw: the order of the five draws is fixed, and the
    // order in which arguments of one call are evaluated is not.
    const float positionZ = randomStartValue();
    const float positionX = randomStartValue();
    const float velocityZ = randomStartValue();
    const float velocityY = randomStartValue();
    const float velocityX = randomStartValue();
    position_ = Vector3(positionX, startHeight, positionZ);
    velocity_ = Vector3(velocityX, velocityY, velocityZ);
}

Ball::~Ball() = default;

void Ball::draw(Vector3 /*lightPosition*/, int /*frameNumber*/) {
    if (graphics_) {
        graphics_->draw(*this);
    }
}

unsigned Ball::texture() const { return graphics_ ? graphics_->texture() : 0u; }

bool Ball::isAtRest(float threshold) {
    if (velocity_.length() > threshold) {
        restCount = 0;
        return false;
    }
    ++restCount;
    return restCount >= restLimit;
}

Vector3 Ball::position() const { return position_; }

Vector3 Ball::velocity() const { return velocity_; }

void Ball::setPosition(const Vector3& position) { position_ = position; }

void Ball::setVelocity(const Vector3& velocity) { velocity_ = velocity; }
