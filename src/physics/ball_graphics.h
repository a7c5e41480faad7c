#pragma once

class Ball;

// The GL side of one ball: its texture and its quadric. The render library
// makes it in Ball::attachGraphics(); the ball owns it and destroying it
// releases both. A ball without one draws nothing and releases nothing.
class BallGraphics {
public:
    virtual ~BallGraphics() = default;
    virtual void draw(const Ball& ball) = 0;
    // The ball's own texture name; 0 when its image could not be read.
    virtual unsigned texture() const = 0;
};
