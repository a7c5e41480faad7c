#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vector3.h"
#include "octree/reach_cache.h"
#include "physics/ball_grid.h"

class Ball;
class OctreeNode;
class Triangle;

// Smallest root of a t^2 + b t + c in [0, 1] (both ends inclusive), else 1.
// The two roots are rounded to float before they are compared; no real root,
// or a = 0, gives 1.
float smallestRoot(float a, float b, float c);

class PhysicsSettings {
public:
    // What simulate() did since the counters were last reset; the simulation
    // only counts, it never reads them.
    struct Counters {
        long long passes = 0;
        // The most passes one ball needed in one step.
        int largestPasses = 0;
        // Balls moved out of a triangle they started a pass inside.
        long long pushOuts = 0;
        // Resting balls kicked.
        long long kicks = 0;
        // Balls put back above the level after falling below it.
        long long fallPutBacks = 0;
        // Steps in which a ball reached maxPasses and dropped the rest.
        long long passLimitHits = 0;
    };

    // Seeds rand() once with the clock.
    PhysicsSettings();

    // Moves, bounces, rests and puts back every ball by dt seconds, one ball
    // after the other in list order; nothing while paused. Adds or removes no
    // ball. A null root means a level without triangles.
    void simulate(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt);

    // Contact times in [0, 1] of the straight motion of a sphere's centre from
    // p0 to p1; 1 is no contact, so a contact exactly at p1 counts as none.
    //
    // The face: only a sphere that starts in front of the plane (by no more
    // than epsilon inside it) and moves towards it, touching it strictly inside
    // the triangle (the base A-C with epsilon of slack); border contacts are
    // left to the edge and corner tests.
    float sweepFace(Vector3 p0, Vector3 p1, float radius, const Triangle& triangle, Vector3 n) const;
    // The cylinder of the given radius about an edge, both ends included; only
    // motion against n counts. The edge frame comes as its rows
    // (Triangle::edgeRows).
    float sweepEdge(Vector3 p0, Vector3 p1, float radius, const Vector3& edgeEnd, const float* edgeRows,
                    Vector3 n) const;
    // The sphere of the given radius about a point; only motion against n
    // counts. A sphere that already overlaps the point gets the time at which
    // it would leave it.
    float sweepPoint(Vector3 p0, Vector3 p1, float radius, const Vector3& point, Vector3 n) const;
    // The other ball where it stands now, at the sum of the radii less
    // epsilon. normalOut is written on every call: the unit direction from the
    // other centre to p0 (not finite when the centres coincide, giving 1).
    float sweepBall(Vector3 p0, Vector3 p1, float radius, const Ball& other, Vector3& normalOut) const;
    // Merges one result into the pass's earliest contact. A result within
    // epsilon of a best time below 1 adds its normal to the sum without moving
    // best; an earlier one replaces both. A result of 1 or more (or NaN) is no
    // contact and changes nothing.
    void keepNearest(float t, float& best, const Vector3& candidate, Vector3& sum) const;

    // When the centre lies on the front side of the triangle and closer to it
    // than radius, moves the centre to radius + epsilon from the triangle's
    // closest point (on the face, an edge or a corner), along the line from
    // that point to the centre, and returns true. Otherwise leaves it alone.
    bool pushOut(const Triangle& triangle, Vector3& centre, float radius) const;

    // A ball whose centre is below this height at the start of a pass is put
    // back at putBackHeight.
    static constexpr float fallHeight = -30.0f;
    static constexpr float putBackHeight = 120.0f;
    // Passes of one ball in one step. Every contact pass uses at least epsilon
    // of the time left, so the passes end by themselves, but only after
    // thousands in the worst case; past this limit the rest of the step is
    // dropped, as after a kick.
    static constexpr int maxPasses = 1000;

    Vector3 gravity;
    float restSpeed;
    float epsilon;
    float steepCosine;
    float steepRestitution;
    float glancingRestitution;
    bool paused;
    float restitution;

    Counters counters;

    // Skips the exact tests of the triangles and balls that a pass cannot
    // reach: their bounds, or one side of a triangle (its plane or an edge),
    // lie farther than the radii (and a margin well above rounding) from the
    // pass's motion, or the motion leaves the triangle's plane behind. Those
    // tests would all give 1, which changes nothing. A repeat of a triangle
    // earlier in the pass has the times of the first time merged again
    // instead of tested again. So the results are the same bit for bit
    // either way; off only to show that.
    bool cullUnreachable = true;
    static constexpr float cullMargin = 0.1f;

private:
    // One pass of ball i; returns the time left of the step.
    double pass(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                double remaining);
    // Moves the centre out of every candidate it lies inside of, in list
    // order; true if it moved.
    bool pushOutOfCandidates(Vector3& centre, float radius) const;
    // True when pushOutOfCandidates would move the centre; moves nothing.
    bool startsInsideCandidate(const Vector3& centre, float radius) const;
    // The ball loop of a pass of ball i over the balls within reach, in list
    // order, with the results of sweepBall handed to keep(k, t).
    template <typename Keep>
    void sweepNearBalls(std::size_t count, std::size_t i, const Vector3& p0, const Vector3& p1, float radius,
                        Vector3& normalOut, Keep keep);
    // sweepBall against the ball at place (x, y, z, radius) for the motion d
    // with a = d . d, bit for bit; normalOut is written only for a contact.
    float sweepPlace(const Vector3& p0, const float* d, float a, float radius, const float* place,
                     Vector3& normalOut) const;
    void kick(const std::vector<Ball*>& balls, std::size_t i);
    void putBack(Ball& ball);
    void storePlace(std::size_t i, const Ball& ball);

    // Reused by every pass, so that warm passes allocate nothing.
    std::vector<Triangle*> candidates_;
    // What the reach queries of each ball keep for its next passes, and the
    // ball each was kept for; all forgotten when balls come or go.
    std::vector<ReachCache> reachCaches_;
    std::vector<const Ball*> cachedBalls_;
    // The distinct triangles tested so far in a pass, whether any of their
    // seven tests found a contact, and their seven times in merge order.
    struct Tested {
        const Triangle* triangle;
        bool met;
        float times[7];
    };
    std::vector<Tested> tested_;
    // x, y, z and radius of every ball, side by side for the reach test of
    // the ball loop; entry i is brought up to date when ball i is done, and
    // no other ball moves meanwhile.
    std::vector<float> ballPlaces_;
    // The same x, y and z as three columns of columnSize_ entries each, for
    // the ball loop that looks at every ball.
    std::vector<float> ballColumns_;
    std::size_t columnSize_ = 0;
    // The largest radius among the balls of this step.
    float largestRadius_ = 0.0f;
    // The balls filed by their places, kept up to date with ballPlaces_, and
    // one bit per ball for those near a pass.
    BallGrid grid_;
    std::vector<std::uint64_t> nearBits_;
    // Whether this step files the balls in the grid: only when culling, and
    // only for more balls than gridFrom.
    bool useGrid_ = false;
    static constexpr std::size_t gridFrom = 256;
};
