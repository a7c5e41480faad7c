#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "math/vector3.h"
#include "physics/candidate_finder.h"

class Ball;
class CandidateFinder;
class OctreeNode;
class PhysicsSettings;

// The simulation step, run with the constants of its settings. Each ball in
// turn runs one pass after another through the step's time; a pass predicts
// the motion under gravity, gathers the candidate triangles and balls about
// it, leaves a start overlap (out of faces and other balls), finds the
// earliest triangle contact and the earliest ball contact, and responds
// (exchange with a struck ball, kick, put-back, bounce); a ball put back is
// settled out of what it landed in. Which triangles and balls a pass looks at
// is up to a CandidateFinder, which the stepper owns with its scratch; the
// tests themselves are those of physics/sweep.h and physics/push_out.h.
class Stepper {
public:
    // What the steps did since the stepper was made; the step only counts,
    // it never reads them.
    struct Counters {
        long long passes = 0;
        // The most passes one ball needed in one step.
        int largestPasses = 0;
        // Balls moved out of a triangle they started a pass inside.
        long long pushOuts = 0;
        // Passes that started closer to another ball than their contact
        // distance and were moved out of it.
        long long ballPushOuts = 0;
        // Resting balls kicked.
        long long kicks = 0;
        // Balls put back above the level after falling below it.
        long long fallPutBacks = 0;
        // Balls put back as a fallen ball is because their position or
        // velocity was no longer finite.
        long long nonFinitePutBacks = 0;
        // Pushes out of a face that were not made because they would have
        // carried the centre through another face.
        long long refusedPushOuts = 0;
        // Balls moved out of one that the rounds could not free from them.
        long long roomMade = 0;
        // Passes that still started inside a ball after all that and moved
        // without closing in on it.
        long long heldPasses = 0;
        // Steps in which a ball reached maxPasses and dropped the rest.
        long long passLimitHits = 0;
    };

    // Steps with the values these settings hold at each step; they must
    // outlive the stepper.
    explicit Stepper(PhysicsSettings& settings);
    ~Stepper();
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;

    // Moves, bounces, rests and puts back every ball by dt seconds, one ball
    // after the other in list order, paused or not (the settings' simulate
    // asks). Adds or removes no ball. A null root means a level without
    // triangles. Writes the settings' restitution after every bounce.
    void step(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt);

    const Counters& counters() const { return counters_; }

private:
    // The state of one pass, from its prediction to its response.
    struct Pass;

    // One pass of ball i; returns the time left of the step.
    double pass(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                CandidateFinder& finder, double remaining);
    // The stages of a pass, in order.
    Pass predict(Ball& ball, std::size_t i, double remaining) const;
    void gatherCandidates(const Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder) const;
    int leaveStartOverlap(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder);
    // The parts of leaving a start overlap: whether the start lies inside a
    // face within reach or another ball (asking for all the candidates when
    // a face may hold it); the rounds out of faces and balls, counting the
    // octree queries they ask; out of the other balls (never through a
    // face), lifted onto them (vertical as liftOntoBalls takes it) or not,
    // the whole way or half of it;
    // and the pass's end point and ball after a move.
    bool startsOverlapped(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder);
    void leaveInRounds(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder, int& queries);
    bool leaveBalls(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder, int vertical,
                    bool halfway, int& queries);
    void moveStart(Pass& pass) const;
    // The balls that the start still lies in after the rounds moved away
    // from it by their overlap.
    void makeRoom(Pass& pass, const std::vector<Ball*>& balls, const OctreeNode* octreeRoot,
                  CandidateFinder& finder);
    // Whether a ball that makes room, moved from `from` to `to`, ends closer
    // to one of these near balls (other than the ball of the pass, `mover`)
    // than it was and inside it: by more than epsilon / 4 and deeper than
    // epsilon beyond the contact distance and than `share`, or by more
    // than rounding and deeper than 5 epsilon.
    bool deepensOthers(const NearBalls& near, std::size_t mover, const Vector3& from, const Vector3& to,
                       float radius, float share) const;
    // The motion of a pass that still starts inside balls, without its part
    // towards them.
    void holdOff(Pass& pass);
    void earliestTriangleContact(Pass& pass, CandidateFinder& finder) const;
    // Against the near balls that leaving the start overlap asked for last.
    void earliestBallContact(Pass& pass) const;
    double respond(Pass& pass, const std::vector<Ball*>& balls, CandidateFinder& finder);
    // The parts of the response.
    void exchange(Pass& pass, Ball& other) const;
    double bounce(Pass& pass);
    // The push off the contact, by epsilon.
    Vector3 pushOff(const Pass& pass) const;
    void kick(const std::vector<Ball*>& balls, std::size_t i, CandidateFinder& finder);
    void putBack(Ball& ball);
    // Ball i, just made or put back, moved out of any ball or face it
    // landed in.
    void settle(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                CandidateFinder& finder);

    // How often holdOff looks at the balls a pass is held off.
    static constexpr int maxHoldSweeps = 4;
    // Below this many epsilons a squeeze is of the size that the load of a
    // pile makes, which the last round of pushes out of balls shares.
    static constexpr float loadOverlap = 10.0f;

    PhysicsSettings& settings_;
    Counters counters_;
    // Every candidate and every ball, or only those within reach of a pass
    // (the settings' cullUnreachable chooses at each step).
    std::unique_ptr<CandidateFinder> exactFinder_;
    std::unique_ptr<CandidateFinder> culledFinder_;
    // The balls that a start lies in, which makeRoom moves.
    std::vector<NearBall> roomMakers_;
};
