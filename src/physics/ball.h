#pragma once

#include "app/renderable.h"
#include "math/vector3.h"

// A golf ball. Construction draws five start values from rand() and needs no
// GL context; the texture and quadric are attached by the render library.
class Ball : public Renderable {
public:
    Ball(float radius, int kind);
    ~Ball() override;
    void draw(Vector3 lightPosition, int frameNumber) override;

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
};
