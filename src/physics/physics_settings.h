#pragma once

#include <memory>
#include <vector>

#include "math/vector3.h"
#include "physics/sweep.h"

class Ball;
class OctreeNode;
class Stepper;
class StepObserver;
class Triangle;

// The constants of the ball simulation, the pause flag and the switches of
// its step; simulate hands the step on to the Stepper these settings own.
class PhysicsSettings {
public:
    // Seeds rand() once with the clock.
    PhysicsSettings();
    ~PhysicsSettings();
    PhysicsSettings(const PhysicsSettings&) = delete;
    PhysicsSettings& operator=(const PhysicsSettings&) = delete;

    // Moves, bounces, rests and puts back every ball by dt seconds, one ball
    // after the other in list order; nothing while paused. Adds or removes no
    // ball. A null root means a level without triangles.
    void simulate(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt);

    // Contact times in [0, 1] of the straight motion of a sphere's centre from
    // p0 to p1; 1 is no contact, so a contact exactly at p1 counts as none.
    // The tests themselves are the free functions of physics/sweep.h; these
    // give their times with this epsilon.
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

    // A ball whose centre is below this height at the start of a pass is put
    // back at putBackHeight; so is one whose position or velocity is not
    // finite. A ball put back is moved out of any ball or face it lands in.
    static constexpr float fallHeight = -30.0f;
    static constexpr float putBackHeight = 120.0f;
    // The kick's speed is a whole number from 0 to kickSpeeds - 1; a kick
    // without a target and the put-back draw whole numbers from -60 to 60
    // and from -15 to 15 (values, less the offset).
    static constexpr int kickSpeeds = 200;
    static constexpr int horizontalKickValues = 121;
    static constexpr int horizontalKickOffset = 60;
    static constexpr int putBackValues = 31;
    static constexpr int putBackOffset = 15;
    // Two balls are in contact at the sum of their radii less epsilon, the
    // distance of the ball sweep. A pass that starts closer than that to
    // another ball is first moved out to the sum of the radii along the line
    // from the other centre to its own (straight up, +y, when the centres
    // coincide), never through a face. Out of balls and out of faces are
    // done in turn, round after round, until neither moves the ball or
    // maxPushRounds have been done; a round ends with the faces. In a crowd
    // no line of centres may lead out (balls side by side at one height push
    // each other only sideways): after lineRounds rounds out of balls, the
    // ball is moved straight up onto the balls it still lies in instead, or
    // straight down under them once a face has stopped it on the way up
    // (and up again when one stops it on the way down).
    // Faces have maxPushRounds rounds of their own, and after
    // maxBallPushRounds rounds out of balls only the faces go on, so that
    // the ball ends outside every face as it would without other balls; a
    // ball still inside another then is left for that one to leave. Once the
    // balls have moved it, the faces move out a centre closer than their
    // radius and epsilon / 2 (to radius + epsilon), clear of the rounding by
    // which the face test could see it inside.
    static constexpr int maxPushRounds = 64;
    static constexpr int lineRounds = 8;
    static constexpr int maxBallPushRounds = 32;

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
    // The factor of the latest bounce (glancingRestitution or
    // steepRestitution), for whoever watches the step; written after each
    // bounce, never read by the step. 0 before the first.
    float restitution;

    // Looks only at the triangles and balls that a pass can reach
    // (CulledCandidateFinder) instead of every candidate of the octree and
    // every ball (ExactCandidateFinder). The results are the same bit for bit
    // either way; off only to show that.
    bool cullUnreachable = true;

    // Called once per pass when set; see StepObserver.
    StepObserver* observer = nullptr;

    // The step, its finders and what it counted.
    const Stepper& stepper() const { return *stepper_; }

private:
    std::unique_ptr<Stepper> stepper_;
};
