#include "physics/physics_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/culled_candidate_finder.h"
#include "physics/exact_candidate_finder.h"
#include "physics/push_out.h"
#include "physics/step_observer.h"

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float drawWhole(int values, int offset) { return static_cast<float>(std::rand() % values - offset); }

}  // namespace

// The motion of the pass (its end point moves when the start is pushed out),
// the velocities at its start, on average and at its end, and the earliest
// contact found so far with the ball it was with, if any.
struct PhysicsSettings::Pass {
    Ball& ball;
    PassMotion motion;
    double remaining;
    // The time left as a float, and half its square.
    float t;
    float h;
    Vector3 v;
    Vector3 vEnd;
    Vector3 vAvg;
    EarliestContact contact;
    int hit = -1;
    // The other balls the motion may meet, from the candidate finder.
    NearBalls near{nullptr, nullptr};
    bool putBack = false;
    // Whether leaving the start overlap left the centre inside a ball.
    bool leftInBall = false;
    // A pass of no time that places a ball just made or put back.
    bool placing = false;
};

PhysicsSettings::PhysicsSettings()
    : gravity(0.0f, -98.0f, 0.0f),
      restSpeed(2.0f),
      epsilon(0.001f),
      steepCosine(0.5f),
      steepRestitution(0.6f),
      glancingRestitution(0.9f),
      paused(false),
      restitution(0.0f),
      exactFinder_(std::make_unique<ExactCandidateFinder>()),
      culledFinder_(std::make_unique<CulledCandidateFinder>()) {
    std::srand(static_cast<unsigned>(std::clock()));
}

PhysicsSettings::~PhysicsSettings() = default;

void PhysicsSettings::simulate(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt) {
    if (paused) {
        return;
    }
    CandidateFinder& finder = cullUnreachable ? *culledFinder_ : *exactFinder_;
    finder.beginStep(balls);
    // Balls are made at a few places at one height: each leaves those it
    // was made in, as a ball put back does, before the first pass of any.
    for (std::size_t i = 0; i < balls.size(); ++i) {
        if (!balls[i]->placed) {
            settle(balls, i, octreeRoot, finder);
            balls[i]->placed = true;
            finder.ballDone(i, *balls[i]);
        }
    }
    for (std::size_t i = 0; i < balls.size(); ++i) {
        double remaining = dt;
        int passes = 0;
        while (remaining > 0.0) {
            if (passes == maxPasses) {
                ++counters.passLimitHits;
                break;
            }
            remaining = pass(balls, i, octreeRoot, finder, remaining);
            ++passes;
        }
        counters.passes += passes;
        counters.largestPasses = std::max(counters.largestPasses, passes);
        finder.ballDone(i, *balls[i]);
    }
}

double PhysicsSettings::pass(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                             CandidateFinder& finder, double remaining) {
    Ball& ball = *balls[i];
    // Not a number, or an infinity, never comes back by itself: no test finds
    // a contact for it and no height check catches it.
    if (!finite(ball.position()) || !finite(ball.velocity())) {
        putBack(ball);
        ++counters.nonFinitePutBacks;
        settle(balls, i, octreeRoot, finder);
        return 0.0;
    }
    Pass pass = predict(ball, i, remaining);
    gatherCandidates(pass, octreeRoot, finder);
    const int queries = leaveStartOverlap(pass, octreeRoot, finder);
    if (pass.leftInBall) {
        makeRoom(pass, balls, octreeRoot, finder);
    }
    if (observer != nullptr) {
        const PassMotion& m = pass.motion;
        observer->onPass({i, m.p0, m.p1, m.radius, finder.triangles(), finder.onlyReachable(), queries});
    }
    earliestTriangleContact(pass, finder);
    earliestBallContact(pass);
    const double left = respond(pass, balls, finder);
    if (pass.putBack) {
        settle(balls, i, octreeRoot, finder);
    }
    return left;
}

PhysicsSettings::Pass PhysicsSettings::predict(Ball& ball, std::size_t i, double remaining) const {
    const float t = static_cast<float>(remaining);
    const float h = static_cast<float>(remaining * remaining * 0.5);
    const Vector3 p0 = ball.position();
    const Vector3 v = ball.velocity();
    const Vector3 vEnd = v + gravity * t;
    return Pass{ball,
                {i, p0, (p0 + v * t) + gravity * h, ball.radius},
                remaining,
                t,
                h,
                v,
                vEnd,
                (v + vEnd) / 2.0f,
                EarliestContact(epsilon)};
}

void PhysicsSettings::gatherCandidates(const Pass& pass, const OctreeNode* octreeRoot,
                                       CandidateFinder& finder) const {
    if (octreeRoot == nullptr) {
        finder.clear();
        return;
    }
    finder.findTriangles(*octreeRoot, pass.motion);
}

int PhysicsSettings::leaveStartOverlap(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder) {
    // A sphere that starts inside its contact distance of a face, edge or
    // corner, or of another ball, gets no contact from the tests, or the time
    // at which it would leave the overlap, and so sinks in. Put it back
    // outside first and run the pass from there.
    int queries = octreeRoot != nullptr ? 1 : 0;
    if (startsOverlapped(pass, octreeRoot, finder)) {
        leaveInRounds(pass, octreeRoot, finder, queries);
    }
    return queries;
}

bool PhysicsSettings::startsOverlapped(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder) {
    Vector3& p0 = pass.motion.p0;
    const float radius = pass.motion.radius;
    pass.near = finder.nearBalls(pass.motion);
    Vector3 outOfBalls = p0;
    const bool inBall = pushOutOfBalls(pass.near, outOfBalls, radius, epsilon);
    if (octreeRoot != nullptr) {
        if (finder.onlyReachable()) {
            // Every triangle that the centre lies inside of is within reach.
            // When none of these holds it, no candidate would move it;
            // otherwise it is pushed out among all the candidates, one after
            // the other.
            const bool inFace = startsInsideAny(finder.triangles(), p0, radius, epsilon);
            if (!inBall && !inFace) {
                return false;
            }
            if (inFace) {
                finder.findAllTriangles(*octreeRoot, p0, (pass.motion.p1 - p0).length() + radius);
            }
        }
        return true;
    }
    return inBall;
}

void PhysicsSettings::leaveInRounds(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder,
                                    int& queries) {
    Vector3& p0 = pass.motion.p0;
    const float radius = pass.motion.radius;
    // Each move may reach other triangles and balls, so the candidates are
    // asked for again after every round: at the start of a round the list
    // is that of the motion from where the centre stands, either only what
    // it can reach or all that the plain query gives.
    // Moving out of one triangle can move the centre into another, so the
    // candidates are looked at again from the new place until none holds the
    // ball. In a wedge the rounds zig-zag out of it, each closer by the
    // cosine of the wedge's angle: about 35 rounds take a ball 2 units deep
    // in a wedge of 27 degrees to within epsilon.
    int faceRounds = 0;
    int ballRounds = 0;
    // Balls made or put back side by side at one height push each other
    // only sideways; after lineRounds rounds such a ball is lifted onto the
    // balls it lies in instead (or under them, once a face takes the lift
    // back). A ball of a pass never is: held by a face, it stays where the
    // faces let it, and the others make room.
    int vertical = 0;
    while (faceRounds < maxPushRounds) {
        if (pass.placing && ballRounds == lineRounds && vertical == 0) {
            vertical = 1;
        }
        const bool ballMoved =
            ballRounds < maxBallPushRounds && leaveBalls(pass, octreeRoot, finder, vertical, queries);
        // Once the balls have moved it, a centre that ends within epsilon / 2
        // beyond the radius of a face is moved out to radius + epsilon as
        // well: the face test, which reads the height in the face's own
        // frame, may find a centre that the push-out sees just outside a
        // little inside, and then gives no contact.
        const bool afterBalls = ballMoved || ballRounds > 0;
        const float faceRadius = afterBalls ? radius + epsilon / 2.0f : radius;
        const float faceSlack = afterBalls ? epsilon / 2.0f : epsilon;
        bool faceMoved = false;
        if (octreeRoot != nullptr) {
            // As at the start of the pass: only when a triangle within reach
            // holds the centre are all the candidates looked at.
            if (finder.onlyReachable() && startsInsideAny(finder.triangles(), p0, faceRadius, faceSlack)) {
                finder.findAllTriangles(*octreeRoot, p0, (pass.motion.p1 - p0).length() + radius);
                ++queries;
            }
            int refused = 0;
            faceMoved = !finder.onlyReachable() &&
                        pushOutOfAll(finder.triangles(), p0, faceRadius, faceSlack, &refused);
            counters.refusedPushOuts += refused;
        }
        if (!ballMoved && !faceMoved) {
            break;
        }
        ballRounds += ballMoved ? 1 : 0;
        // A face that takes back the lift out of the balls (or stops it)
        // shuts that way.
        if (ballMoved && faceMoved) {
            vertical = -vertical;
        }
        moveStart(pass);
        if (faceMoved) {
            ++faceRounds;
            finder.findAllTriangles(*octreeRoot, p0, (pass.motion.p1 - p0).length() + radius);
            ++queries;
        }
        pass.near = finder.nearBalls(pass.motion);
    }
    if (ballRounds > 0) {
        Vector3 moved = p0;
        pass.leftInBall = pushOutOfBalls(pass.near, moved, radius, epsilon);
    }
    const bool leftFace = faceRounds > 0;
    if (leftFace) {
        ++counters.pushOuts;
    }
    if (ballRounds > 0) {
        ++counters.ballPushOuts;
    }
}

bool PhysicsSettings::leaveBalls(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder,
                                 int vertical, int& queries) {
    Vector3& p0 = pass.motion.p0;
    const float radius = pass.motion.radius;
    Vector3 target = p0;
    if (!(vertical != 0 ? liftOntoBalls(pass.near, target, radius, epsilon, vertical)
                        : pushOutOfBalls(pass.near, target, radius, epsilon))) {
        return false;
    }
    if (octreeRoot != nullptr) {
        // Out of a ball but not through a wall: the move stops in front of
        // the first face it would cross and goes on along it, never farther
        // than the overlap it mends, and the faces then push it out. A
        // move no longer than the radius can cross only the plane of a
        // triangle within the radius of the start, which the list of the
        // pass holds; a longer one asks for all about it.
        const float move = (target - p0).length();
        if (!(move <= radius)) {
            finder.findAllTriangles(*octreeRoot, p0, move + radius);
            ++queries;
        }
        slideBeforeFaces(finder.triangles(), p0, target, epsilon);
    }
    p0 = target;
    moveStart(pass);
    if (octreeRoot != nullptr) {
        gatherCandidates(pass, octreeRoot, finder);
        ++queries;
    }
    return true;
}

void PhysicsSettings::makeRoom(Pass& pass, const std::vector<Ball*>& balls, const OctreeNode* octreeRoot,
                               CandidateFinder& finder) {
    // The ball is held between a face and the balls it still lies in: those,
    // free on their far side, move away from it along the line of centres
    // by their overlap, no farther, unless a face of the pass's list stops
    // them too. Moving this ball up onto the others instead would take it
    // over the crowd in one frame.
    const Vector3 centre = pass.motion.p0;
    const float radius = pass.motion.radius;
    bool moved = false;
    for (const NearBall& other : pass.near) {
        if (!insideBall(other, centre, radius, epsilon)) {
            continue;
        }
        Ball& ball = *balls[other.index];
        const Vector3 from = ball.position();
        const Vector3 away = from - centre;
        const float distance = away.length();
        if (!(distance > 0.0f)) {
            continue;
        }
        Vector3 to = centre + away * ((radius + other.radius) / distance);
        if (octreeRoot != nullptr) {
            // The faces about the other ball, all that the plain query gives.
            finder.findAllTriangles(*octreeRoot, from, (to - from).length() + other.radius);
            if (stopBeforeFaces(finder.triangles(), from, to, epsilon)) {
                continue;
            }
            // Out of the faces it now comes within its radius of; it does the
            // rest on its own pass.
            pushOutOfAll(finder.triangles(), to, other.radius, epsilon);
        }
        ball.setPosition(to);
        finder.ballDone(other.index, ball);
        moved = true;
        ++counters.roomMade;
    }
    if (octreeRoot != nullptr) {
        gatherCandidates(pass, octreeRoot, finder);
    }
    if (moved) {
        pass.near = finder.nearBalls(pass.motion);
    }
    holdOff(pass);
}

void PhysicsSettings::holdOff(Pass& pass) {
    // A ball still inside another (that one is held as well) gets no contact
    // from the ball sweep, which would let it sink farther in; instead it
    // moves on without closing in on the other centre: the part of its
    // motion and of its velocities towards that centre is taken away.
    const Vector3 p0 = pass.motion.p0;
    Vector3 motion = pass.motion.p1 - p0;
    bool held = false;
    for (const NearBall& other : pass.near) {
        if (!insideBall(other, p0, pass.motion.radius, epsilon)) {
            continue;
        }
        Vector3 normal = p0 - Vector3(other.x, other.y, other.z);
        normal.normalize();
        if (!finite(normal)) {
            continue;
        }
        motion -= normal * std::min(0.0f, motion.dot(normal));
        pass.vEnd -= normal * std::min(0.0f, pass.vEnd.dot(normal));
        pass.vAvg -= normal * std::min(0.0f, pass.vAvg.dot(normal));
        held = true;
    }
    if (held) {
        pass.motion.p1 = p0 + motion;
        ++counters.heldPasses;
    }
}

void PhysicsSettings::moveStart(Pass& pass) const {
    const Vector3& p0 = pass.motion.p0;
    pass.ball.setPosition(p0);
    pass.motion.p1 = (p0 + pass.v * pass.t) + gravity * pass.h;
}

void PhysicsSettings::earliestTriangleContact(Pass& pass, CandidateFinder& finder) const {
    finder.earliestTriangleContact(pass.motion, pass.contact);
}

void PhysicsSettings::earliestBallContact(Pass& pass) const {
    const BallMotion motion(pass.motion.p0, pass.motion.p1, pass.motion.radius);
    for (const NearBall& other : pass.near) {
        const SweepResult result = ::sweepBall(motion, other.x, other.y, other.z, other.radius, epsilon);
        pass.contact.keep(result);
        if (result.time == pass.contact.time) {
            pass.hit = static_cast<int>(other.index);
        }
    }
}

double PhysicsSettings::respond(Pass& pass, const std::vector<Ball*>& balls, CandidateFinder& finder) {
    EarliestContact& contact = pass.contact;
    if (contact.hit()) {
        contact.normalSum.normalize();
        if (pass.hit >= 0) {
            exchange(pass, *balls[pass.hit]);
        }
    }
    if (kickResting && pass.ball.isAtRest(restSpeed)) {
        kick(balls, pass.motion.ball, finder);
        return 0.0;
    }
    if (pass.ball.position().y < fallHeight) {
        putBack(pass.ball);
        ++counters.fallPutBacks;
        pass.putBack = true;
        return 0.0;
    }
    // Every pass with a contact moves on by at least epsilon of its motion,
    // so that the time left shrinks and the passes come to an end.
    if (contact.time < epsilon) {
        contact.time = epsilon;
    }
    if (contact.hit()) {
        return bounce(pass);
    }
    pass.ball.setPosition(pass.motion.p1);
    pass.ball.setVelocity(pass.vEnd);
    return 0.0;
}

void PhysicsSettings::exchange(Pass& pass, Ball& other) const {
    // The struck ball leaves along the line of centres with the striker's
    // speed; the striker takes the struck ball's former speed back along it.
    Vector3& normal = pass.contact.normalSum;
    normal = -normal;
    const float otherSpeed = other.velocity().length();
    other.setVelocity((normal * pass.vAvg.length()) * steepRestitution);
    pass.vAvg = (normal * otherSpeed) * steepRestitution;
}

double PhysicsSettings::bounce(Pass& pass) {
    const Vector3& normal = pass.contact.normalSum;
    const float best = pass.contact.time;
    const Vector3& p0 = pass.motion.p0;
    const Vector3& p1 = pass.motion.p1;
    // A zero velocity has no direction: its NaN cosine fails the glancing
    // test, so such an impact counts as steep.
    Vector3 direction = pass.v;
    direction.normalize();
    const float factor =
        std::fabs(direction.dot(normal)) <= steepCosine ? glancingRestitution : steepRestitution;
    // Push off by epsilon along the normal, so that the next pass does not
    // start on the contact.
    pass.ball.setPosition((p0 + (p1 - p0) * best) + normal * epsilon);
    pass.ball.setVelocity((pass.vAvg - normal * (2.0f * normal.dot(pass.vAvg))) * factor);
    restitution = factor;
    return (1.0 - static_cast<double>(best)) * pass.remaining;
}

bool PhysicsSettings::pushOut(const Triangle& triangle, Vector3& centre, float radius) const {
    return ::pushOut(triangle, centre, radius, epsilon);
}

float PhysicsSettings::sweepFace(Vector3 p0, Vector3 p1, float radius, const Triangle& triangle,
                                 Vector3 n) const {
    return ::sweepFace(p0, p1, radius, triangle, n, epsilon).time;
}

float PhysicsSettings::sweepEdge(Vector3 p0, Vector3 p1, float radius, const Vector3& edgeEnd,
                                 const float* edgeRows, Vector3 n) const {
    return ::sweepEdge(p0, p1, radius, edgeEnd, edgeRows, n).time;
}

float PhysicsSettings::sweepPoint(Vector3 p0, Vector3 p1, float radius, const Vector3& point,
                                  Vector3 n) const {
    return ::sweepPoint(p0, p1, radius, point, n).time;
}

float PhysicsSettings::sweepBall(Vector3 p0, Vector3 p1, float radius, const Ball& other,
                                 Vector3& normalOut) const {
    const Vector3 centre = other.position();
    const SweepResult result = ::sweepBall(p0, p1, radius, centre, other.radius, epsilon);
    normalOut = p0 - centre;
    normalOut.normalize();
    return result.time;
}

void PhysicsSettings::keepNearest(float t, float& best, const Vector3& candidate, Vector3& sum) const {
    EarliestContact contact(epsilon);
    contact.time = best;
    contact.normalSum = sum;
    contact.keep(t, candidate);
    best = contact.time;
    sum = contact.normalSum;
}

void PhysicsSettings::kick(const std::vector<Ball*>& balls, std::size_t i, CandidateFinder& finder) {
    Ball& ball = *balls[i];
    const int nearest = finder.kickTarget(balls, i);
    const float speed = static_cast<float>(std::rand() % kickSpeeds);
    if (nearest >= 0) {
        // Kind 1 is sent towards the nearest ball of another kind, kind 2 away.
        const Vector3 position = ball.position();
        const Vector3 other = balls[static_cast<std::size_t>(nearest)]->position();
        Vector3 target = ball.kind == 1 ? other - position : position - other;
        target.normalize();
        ball.setVelocity(target * speed);
    } else {
        const float z = drawWhole(horizontalKickValues, horizontalKickOffset);
        const float x = drawWhole(horizontalKickValues, horizontalKickOffset);
        ball.setVelocity(Vector3(x, 0.0f, z));
    }
    ++counters.kicks;
}

void PhysicsSettings::putBack(Ball& ball) {
    const float positionZ = drawWhole(putBackValues, putBackOffset);
    const float positionX = drawWhole(putBackValues, putBackOffset);
    const float velocityZ = drawWhole(putBackValues, putBackOffset);
    const float velocityX = drawWhole(putBackValues, putBackOffset);
    ball.setPosition(Vector3(positionX, putBackHeight, positionZ));
    ball.setVelocity(Vector3(velocityX, 0.0f, velocityZ));
}

void PhysicsSettings::settle(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                             CandidateFinder& finder) {
    // A pass of no time: its motion ends where it starts.
    Pass pass = predict(*balls[i], i, 0.0);
    pass.placing = true;
    gatherCandidates(pass, octreeRoot, finder);
    leaveStartOverlap(pass, octreeRoot, finder);
    if (pass.leftInBall) {
        makeRoom(pass, balls, octreeRoot, finder);
    }
}
