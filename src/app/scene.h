#pragma once

#include "math/vector3.h"
#include "physics/world.h"

class Ball;
class FrameTimer;

// The single world object of the program: the headless World (the level's
// triangles and surfaces, the octree, the balls and the physics settings)
// with the frame timer, the followed ball and what is drawn. Constructing it
// loads the level and builds the octree; the first instance() call does that.
class Scene {
public:
    static Scene& instance();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Starts the frame timer; called once, right before the main loop.
    void startTimer();
    // One frame of simulation and drawing into the current GL context.
    void frame();

    // kind 1 or 2; the ball joins the simulation in the next frame.
    void addBall(int kind);
    // Deletes every ball and stops following: the followed ball is gone.
    void removeAllBalls();
    // Follows the next ball in creation order, wrapping; -1 without balls.
    void cycleFollow();
    void togglePause();
    void toggleOctree();
    void toggleSurfaces();

    World world;
    FrameTimer* timer = nullptr;
    int followIndex = -1;
    bool drawOctree = false;
    bool drawSurfaces = true;
    Vector3 lightPosition;
    int frameNumber = 0;

private:
    Scene();
    ~Scene() = default;

    // The ball that the camera follows, or null when there is none.
    Ball* followedBall() const;
};
