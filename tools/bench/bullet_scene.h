#pragma once

#include <memory>
#include <vector>

#include "bench_scene.h"

class Triangle;

// The benchmark's scene rebuilt in Bullet: the level's triangles as one
// static btBvhTriangleMeshShape, the balls as spheres of radius 3 with the
// same start positions and velocities, gravity 98 downwards, continuous
// collision detection on. Spheres never go to sleep (our balls are kicked
// again whenever they rest) and those below -30 are put back at 120, as ours
// are.
class BulletScene {
public:
    BulletScene(const std::vector<Triangle*>& triangles, const std::vector<BallStart>& balls);
    ~BulletScene();
    BulletScene(const BulletScene&) = delete;
    BulletScene& operator=(const BulletScene&) = delete;

    // One frame of dt seconds as one fixed substep.
    void step(double dt);

    // The sum of every sphere's height, to check that the world moves.
    double heightSum() const;

private:
    struct World;
    std::unique_ptr<World> world_;
};
