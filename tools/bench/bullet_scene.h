#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "math/vector3.h"

class Ball;
class PhysicsSettings;
class Triangle;

// The benchmark's scene rebuilt in Bullet and set up to do the work that our
// step does: the level's triangles as one static btBvhTriangleMeshShape, the
// balls as spheres with the same start places and velocities, our gravity,
// no friction, our restitution chosen per contact, continuous collision
// detection for any motion of a radius or more per step, no sleeping, and our
// kick of a resting ball and put-back of a fallen one, drawn from rand() in
// the same order as ours.
class BulletScene {
public:
    // What the rules of our step did since the counters were last reset.
    struct Counters {
        long long kicks = 0;
        long long fallPutBacks = 0;  // spheres that fell below the level, through it or over its edge
        // Steps in which a sphere's centre went through a triangle of the
        // level: its tunnelling. Counted only while watching.
        long long crossings = 0;
    };

    // Reads the start state, kind and rest limit of every ball and our rules
    // (gravity, rest speed, restitution, fall and put-back heights) from
    // settings. Draws nothing from rand().
    BulletScene(const std::vector<Triangle*>& triangles, const std::vector<Ball*>& balls,
                const PhysicsSettings& settings);
    ~BulletScene();
    BulletScene(const BulletScene&) = delete;
    BulletScene& operator=(const BulletScene&) = delete;

    // One frame of dt seconds as one fixed substep, then our rules for every
    // sphere in list order: a resting one is kicked, else a fallen one is put
    // back.
    void step(double dt);

    // Whether step() casts a ray along every centre's motion to count the
    // crossings; this costs time, so timed runs leave it off.
    void watchCrossings(bool watch);

    // Where sphere i stands and how fast it moves.
    Vector3 position(std::size_t i) const;
    Vector3 velocity(std::size_t i) const;

    // The sum of every sphere's height, to check that the world moves.
    double heightSum() const;

    Counters counters;

    // A few lines that say how Bullet is set up for balls like this one.
    static void describe(std::ostream& out, const Ball& ball, const PhysicsSettings& settings);

private:
    void kick(std::size_t i);
    void putBack(std::size_t i);
    void countCrossings();

    struct World;
    std::unique_ptr<World> world_;
};
