#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "octree/sphere_motion.h"
#include "physics/step_observer.h"

class Ball;
class OctreeNode;
class Triangle;

// One pass of one ball as it ran: its straight motion and the level
// triangles and balls that the swept sphere can reach, found from their
// bounds.
struct RecordedPass {
    SphereMotion motion;
    std::uint32_t firstReachable;  // into PassCounts::reachable
    std::uint32_t reachableCount;
    std::uint32_t firstNearBall;  // into PassCounts::nearBalls
    std::uint32_t nearBallCount;
};

// Another ball within reach of a pass, where it stood then.
struct RecordedBall {
    Vector3 centre;
    float radius;
};

// What the passes of the step looked at while the probe listened.
struct PassCounts {
    std::uint64_t passes = 0;
    std::uint64_t queries = 0;
    // What the octree's plain query about the pass's motion returns, repeats
    // included.
    std::uint64_t candidates = 0;
    // Those handed on to the exact tests: by the culled finder, the ones it
    // found within reach; by the exact one, the usable ones.
    std::uint64_t testedCandidates = 0;
    std::uint64_t reachCandidates = 0;  // those whose bounds meet the swept sphere's box
    std::uint64_t ballTests = 0;        // other balls, one sweep each without the cull
    std::uint64_t reachBallTests = 0;   // of those, balls whose box meets the swept box
    std::vector<RecordedPass> recorded;
    std::vector<const Triangle*> reachable;
    std::vector<RecordedBall> nearBalls;
    // Passes whose reachable triangles gave another earliest contact than all
    // their candidates: a floor that left out a triangle it needed. Should be 0.
    std::uint64_t reachMisses = 0;
};

// Watches every pass of the step (PhysicsSettings::observer) and records
// what the floors replay. The tree is the one the step runs on, the balls
// the step's list.
class PassProbe : public StepObserver {
public:
    PassProbe(const std::vector<Triangle*>& triangles, const OctreeNode& tree,
              const std::vector<Ball*>& balls, float epsilon);

    void onPass(const PassView& pass) override;
    const PassCounts& counts() const { return counts_; }

private:
    const OctreeNode& tree_;
    const std::vector<Ball*>& balls_;
    float epsilon_;
    // Every level triangle's place in bounds_ and seenIn_.
    std::unordered_map<const Triangle*, std::uint32_t> index_;
    std::vector<BoundingBox> bounds_;
    // The pass in which a triangle was last found reachable, so that each
    // is recorded once per pass.
    std::vector<std::uint64_t> seenIn_;
    std::vector<Triangle*> all_;
    std::vector<const Triangle*> usable_;
    PassCounts counts_;
};

// The exact tests of every recorded pass, as the step calls them, on its
// reachable triangles only, with the earliest contact kept; with withBalls
// also the ball sweep against every ball within reach. Returns the sum of the
// earliest times so that nothing is optimised away.
double replayExactTests(const PassCounts& counts, float epsilon, bool withBalls);
