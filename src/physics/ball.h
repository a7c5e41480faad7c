#pragma once

#include <memory>

#include "base/renderable.h"
#include "math/vector3.h"

class BallGraphics;

// A golf ball. Construction draws five start values from rand() and needs no
// GL context; the texture and quadric are attached by the render library.
class Ball : public Renderable {
public:
    Ball(float radius, int kind);
    ~Ball() override;
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;

    // Draws the ball in its fixed attitude; both arguments are ignored.
    void draw(Vector3 lightPosition, int frameNumber) override;

    // Reads "ball1.tga" (kind 1) or "ball2.tga" (any other kind), uploads it
    // as the ball's own texture and makes its quadric. Needs a current GL
    // context; defined in the render library. An unreadable image leaves a
    // white ball without texture.
    void attachGraphics();

    // The texture name made by attachGraphics(); 0 when there is none.
    unsigned texture() const;

    // Counts consecutive slow tests (speed <= threshold); true from the
    // restLimit-th slow test on. A fast test resets the count.
    bool isAtRest(float threshold);

    Vector3 position() const;
    Vector3 velocity() const;
    void setPosition(const Vector3& position);
    void setVelocity(const Vector3& velocity);

    float radius;
    int restCount;
    int restLimit;
    int kind;

private:
    Vector3 position_;
    Vector3 velocity_;
    std::unique_ptr<BallGraphics> graphics_;
};
