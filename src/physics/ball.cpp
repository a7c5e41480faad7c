#include "physics/ball.h"

#include <cstdlib>

namespace {

// Start values are whole numbers from -15 to 14.
float randomStartValue() { return static_cast<float>(std::rand() % 30 - 15); }

constexpr float startHeight = 120.0f;
constexpr int defaultRestLimit = 5;

}  // namespace

Ball::Painter* Ball::installedPainter_ = nullptr;

void Ball::installPainter(Painter* painter) { installedPainter_ = painter; }

Ball::Ball(float radius, int kind)
    : radius(radius), restCount(0), restLimit(defaultRestLimit), kind(kind), painter_(installedPainter_) {
    // One statement per draw: the order of the five draws is fixed, and the
    // order in which arguments of one call are evaluated is not.
    const float positionZ = randomStartValue();
    const float positionX = randomStartValue();
    const float velocityZ = randomStartValue();
    const float velocityY = randomStartValue();
    const float velocityX = randomStartValue();
    position_ = Vector3(positionX, startHeight, positionZ);
    velocity_ = Vector3(velocityX, velocityY, velocityZ);
    if (painter_ != nullptr) {
        texture_ = painter_->makeTexture(kind);
    }
}

Ball::~Ball() {
    if (painter_ != nullptr && texture_ != 0) {
        painter_->releaseTexture(texture_);
    }
}

void Ball::draw(Vector3 /*lightPosition*/, int /*frameNumber*/) {
    if (painter_ != nullptr) {
        painter_->draw(*this);
    }
}

unsigned Ball::texture() const { return texture_; }
