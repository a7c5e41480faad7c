#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "math/vector3.h"

class Ball;
class PhysicsSettings;
class Triangle;

// One pass of one ball as it ran: its straight motion and the level
// triangles that the swept sphere can reach, found from their bounds.
struct RecordedPass {
    Vector3 p0;
    Vector3 p1;
    float radius;
    std::uint32_t firstReachable;  // into QueryCounts::reachable
    std::uint32_t reachableCount;
    std::uint32_t firstNearBall;  // into QueryCounts::nearBalls
    std::uint32_t nearBallCount;
};

// Another ball within reach of a pass, where it stood then.
struct NearBall {
    Vector3 centre;
    float radius;
};

// What the octree queries of the simulation returned while the probe listened.
struct QueryCounts {
    std::uint64_t queries = 0;
    std::uint64_t candidates = 0;  // repeats included
    // Those handed on to the pass: by the culled query, the ones it found
    // within reach; by the plain one, the usable ones.
    std::uint64_t testedCandidates = 0;
    std::uint64_t reachCandidates = 0;  // those whose bounds meet the swept sphere's box
    std::uint64_t ballTests = 0;        // other balls, one sweep each
    std::uint64_t reachBallTests = 0;   // of those, balls whose box meets the swept box
    std::vector<RecordedPass> recorded;
    std::vector<const Triangle*> reachable;
    std::vector<NearBall> nearBalls;
    // Passes whose reachable triangles gave another earliest contact than all
    // their candidates: a floor that left out a triangle it needed. Should be 0.
    std::uint64_t reachMisses = 0;
};

// Listens to every octree query that PhysicsSettings::simulate makes (the
// link wraps OctreeNode::collectTriangles and OctreeNode::collectReachable)
// while it is started, and counts and records them. A query gives the pass's start point and reach; the ball
// is the one standing at the start point, and the end point follows from its
// velocity and the time that the reach implies.
class QueryProbe {
public:
    // The settings give the exact tests for the check of the reachable sets.
    QueryProbe(const std::vector<Triangle*>& triangles, const PhysicsSettings& settings);
    ~QueryProbe();
    QueryProbe(const QueryProbe&) = delete;
    QueryProbe& operator=(const QueryProbe&) = delete;

    // Listens to the frame about to be simulated with these balls and step.
    void startFrame(const std::vector<Ball*>& balls, double dt, Vector3 gravity);
    void stop();

    // False when no query ever reached the probe: the link did not wrap the query.
    bool heard() const { return heard_; }
    const QueryCounts& counts() const { return counts_; }

    // The candidates are out from before on; handedOn, for the culled query,
    // how many of them it handed on.
    void onQuery(const std::vector<Triangle*>& out, std::size_t before, Vector3 centre, float reach,
                 const std::size_t* handedOn);

private:
    Vector3 endPoint(const Ball& ball, std::size_t index, Vector3 p0, float reach);

    // The earliest contact of the seven tests over the triangles, as the pass makes it.
    float earliestContact(const Triangle* const* triangles, std::size_t count, Vector3 p0, Vector3 p1,
                          float radius) const;

    const PhysicsSettings& settings_;
    std::unordered_map<const Triangle*, std::uint32_t> index_;
    std::vector<Vector3> low_;
    std::vector<Vector3> high_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
    const std::vector<Ball*>* balls_ = nullptr;
    double dt_ = 0.0;
    Vector3 gravity_;
    std::uint32_t frame_ = 0;
    std::vector<std::uint32_t> lastFrameOf_;
    bool heard_ = false;
    bool lastWasCulled_ = false;
    Vector3 lastCentre_;
    float lastReach_ = 0.0f;
    QueryCounts counts_;
};

// The seven exact tests of every recorded pass on its reachable triangles
// only, with the nearest contact kept, and with withBalls also the sweep
// against every ball within reach (as sweepBall makes it: the normal from the
// other centre, then the point test at the sum of the radii less epsilon).
// Returns the sum of the best times so that nothing is optimised away.
double replayExactTests(const PhysicsSettings& settings, const QueryCounts& counts, bool withBalls);
