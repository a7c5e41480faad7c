#pragma once

#include <cstddef>
#include <vector>

#include "octree/sphere_motion.h"

class Triangle;

// What one pass hands to its exact tests, once its start overlap is left:
// the motion of ball `ball` of the step's list, and the triangles of the
// candidate finder (only those within reach when onlyReachable; otherwise
// the candidates of the octree's plain query, usable or not, or of them at
// least every usable one near the start and within reach). queries
// counts the octree queries of the pass: 1, and one more for every round of
// push-out.
struct PassView {
    std::size_t ball;
    const SphereMotion& motion;
    const std::vector<Triangle*>& triangles;
    bool onlyReachable;
    int queries;
};

// Watches the step from outside, for measurements: Stepper::step
// calls it once per pass when one is set. It must not change the balls.
class StepObserver {
public:
    virtual ~StepObserver() = default;
    virtual void onPass(const PassView& pass) = 0;
};
