#pragma once

#include "base/renderable.h"
#include "math/vector3.h"

// A golf ball. Construction draws five start values from rand(); the GL side
// (its texture and its picture) is the installed painter's.
class Ball : public Renderable {
public:
    // What makes a ball's texture, draws the ball and releases the texture:
    // the render library's glBallPainter() (physics/ball_draw.h),
    // installed by the scene, or a test's.
    // A ball keeps the painter that was installed when it was made; with
    // none, as in the tools and the tests, it has no texture and draws
    // nothing, and needs no GL context.
    class Painter {
    public:
        virtual ~Painter() = default;
        // The own texture of a new ball of this kind; 0 for none.
        virtual unsigned makeTexture(int kind) = 0;
        // Called once for every texture that makeTexture gave, but never for 0.
        virtual void releaseTexture(unsigned texture) = 0;
        virtual void draw(const Ball& ball) = 0;
        // Called by the scene around one frame's balls, with the view and
        // projection of that frame in place: between the two, the draws may
        // share what every ball sets alike and leave out the balls that
        // cannot be seen, as long as the picture and the GL state after
        // endFrame are those of drawing every ball on its own. A draw
        // outside such a pair is complete in itself.
        virtual void beginFrame() {}
        virtual void endFrame() {}
    };
    // For the balls made from now on; null for none. Not owned: it must
    // outlive those balls.
    static void installPainter(Painter* painter);

    Ball(float radius, int kind);
    // Gives the ball's texture back to its painter.
    ~Ball() override;
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;

    // Draws the ball in its fixed attitude through its painter; both
    // arguments are ignored.
    void draw(Vector3 lightPosition, int frameNumber) override;

    // The ball's own texture name; 0 when there is none.
    unsigned texture() const;

    // The motion state, inline: every pass of the step asks for it, and as
    // calls each Vector3 they return (it has a virtual destructor) goes
    // through memory.
    // Counts consecutive slow tests (speed <= threshold); true from the
    // restLimit-th slow test on. A fast test resets the count.
    bool isAtRest(float threshold) {
        if (velocity_.length() > threshold) {
            restCount = 0;
            return false;
        }
        ++restCount;
        return restCount >= restLimit;
    }

    Vector3 position() const { return position_; }
    Vector3 velocity() const { return velocity_; }
    void setPosition(const Vector3& position) { position_ = position; }
    void setVelocity(const Vector3& velocity) { velocity_ = velocity; }

    float radius;
    int restCount;
    int restLimit;
    int kind;
    // Whether a step has moved it out of the balls it was made in, once,
    // before its first pass.
    bool placed = false;

private:
    Vector3 position_;
    Vector3 velocity_;
    Painter* painter_;
    unsigned texture_ = 0;

    static Painter* installedPainter_;
};
