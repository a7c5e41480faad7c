#include "physics/stepper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/culled_candidate_finder.h"
#include "physics/exact_candidate_finder.h"
#include "physics/physics_settings.h"
#include "physics/push_out.h"
#include "physics/step_observer.h"

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool sameBits(const Vector3& a, const Vector3& b) {
    const float av[3] = {a.x, a.y, a.z};
    const float bv[3] = {b.x, b.y, b.z};
    return std::memcmp(av, bv, sizeof av) == 0;
}

float drawWhole(int values, int offset) { return static_cast<float>(std::rand() % values - offset); }

}  // namespace

// The motion of the pass (its end point moves when the start is pushed out),
// the velocities at its start, on average and at its end, and the earliest
// contact found so far with the ball it was with, if any.
struct Stepper::Pass {
    // Member by member, the rest from their initializers: an aggregate that
    // names only its first members is cleared whole first, a string store
    // that took a pass longer than its own arithmetic.
    Pass(Ball& ball, std::size_t index, const SphereMotion& motion, double remaining, float t, float h,
         const Vector3& v, const Vector3& vEnd, const Vector3& vAvg, float epsilon)
        : ball(ball),
          index(index),
          motion(motion),
          remaining(remaining),
          t(t),
          h(h),
          v(v),
          vEnd(vEnd),
          vAvg(vAvg),
          contact(epsilon) {}

    Ball& ball;
    // Its place in the step's list.
    std::size_t index;
    SphereMotion motion;
    double remaining;
    // The time left as a float, and half its square.
    float t;
    float h;
    Vector3 v;
    Vector3 vEnd;
    Vector3 vAvg;
    EarliestContact contact;
    // The contact normal as the tests found it, pointing from what was met
    // to the centre; the exchange with a struck ball reverses the contact's
    // own normal, but the push-off still leaves the contact this way.
    Vector3 away;
    int hit = -1;
    // The other balls the motion may meet, from the candidate finder.
    NearBalls near{nullptr, nullptr};
    bool putBack = false;
    // Whether leaving the start overlap left the centre inside a ball, and
    // whether the motion was held off the balls it starts in or on.
    bool leftInBall = false;
    bool held = false;
    // Where the push out of the near balls takes the start, and whether it
    // moves it, while both stand as the push was worked out for.
    bool pushKnown = false;
    bool pushMoves = false;
    Vector3 pushedTo{};
    // A pass of no time that places a ball just made or put back.
    bool placing = false;
};

Stepper::Stepper(PhysicsSettings& settings)
    : settings_(settings),
      exactFinder_(std::make_unique<ExactCandidateFinder>()),
      culledFinder_(std::make_unique<CulledCandidateFinder>()) {
    roomMakers_.reserve(64);
}

Stepper::~Stepper() = default;

void Stepper::step(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt) {
    CandidateFinder& finder = settings_.cullUnreachable ? *culledFinder_ : *exactFinder_;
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
            if (passes == PhysicsSettings::maxPasses) {
                ++counters_.passLimitHits;
                break;
            }
            remaining = pass(balls, i, octreeRoot, finder, remaining);
            ++passes;
        }
        counters_.passes += passes;
        counters_.largestPasses = std::max(counters_.largestPasses, passes);
        finder.ballDone(i, *balls[i]);
    }
}

double Stepper::pass(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
                     CandidateFinder& finder, double remaining) {
    Ball& ball = *balls[i];
    // Not a number, or an infinity, never comes back by itself: no test finds
    // a contact for it and no height check catches it.
    if (!finite(ball.position()) || !finite(ball.velocity())) {
        putBack(ball);
        ++counters_.nonFinitePutBacks;
        settle(balls, i, octreeRoot, finder);
        return 0.0;
    }
    Pass pass = predict(ball, i, remaining);
    gatherCandidates(pass, octreeRoot, finder);
    const int queries = leaveStartOverlap(pass, octreeRoot, finder);
    // Leaving the start overlap, and making room, end on the candidates and
    // near balls of this motion (from its start as they left it); holding it
    // off changes them only where it moves the end.
    const Vector3 end = pass.motion.end;
    if (pass.leftInBall) {
        makeRoom(pass, balls, octreeRoot, finder);
    } else {
        holdOff(pass);
    }
    if (pass.held && !sameBits(pass.motion.end, end)) {
        // The motion held off is not the one the candidates were gathered
        // for: they are asked for again, so that every finder sees the same.
        gatherCandidates(pass, octreeRoot, finder);
        pass.near = finder.nearBalls(pass.index, pass.motion);
    }
    if (settings_.observer != nullptr) {
        settings_.observer->onPass({i, pass.motion, finder.triangles(), finder.onlyReachable(), queries});
    }
    earliestTriangleContact(pass, finder);
    earliestBallContact(pass);
    const double left = respond(pass, balls, finder);
    if (pass.putBack) {
        settle(balls, i, octreeRoot, finder);
    }
    return left;
}

Stepper::Pass Stepper::predict(Ball& ball, std::size_t i, double remaining) const {
    const float t = static_cast<float>(remaining);
    const float h = static_cast<float>(remaining * remaining * 0.5);
    const Vector3 p0 = ball.position();
    const Vector3 v = ball.velocity();
    const Vector3 vEnd = v + settings_.gravity * t;
    return Pass(ball, i, {p0, (p0 + v * t) + settings_.gravity * h, ball.radius}, remaining, t, h, v, vEnd,
                (v + vEnd) / 2.0f, settings_.epsilon);
}

void Stepper::gatherCandidates(const Pass& pass, const OctreeNode* octreeRoot,
                               CandidateFinder& finder) const {
    if (octreeRoot == nullptr) {
        finder.clear();
        return;
    }
    finder.findTriangles(*octreeRoot, pass.index, pass.motion);
}

int Stepper::leaveStartOverlap(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder) {
    // A sphere that starts inside its contact distance of a face, edge or
    // corner, or of another ball, gets no contact from the tests, or the time
    // at which it would leave the overlap, and so sinks in. Put it back
    // outside first and run the pass from there.
    int queries = octreeRoot != nullptr ? 1 : 0;
    if (startsOverlapped(pass, octreeRoot, finder)) {
        leaveInRounds(pass, octreeRoot, finder, queries);
        // The rounds may end on the plain list about the new start, which
        // holds every triangle near it; the sweep needs only those within
        // reach of the motion from there (the exact finder has no other).
        if (octreeRoot != nullptr && settings_.cullUnreachable && !finder.onlyReachable() &&
            !pass.leftInBall) {
            gatherCandidates(pass, octreeRoot, finder);
            ++queries;
        }
    }
    if (pass.near.hasStacks()) {
        // The rules after the rounds read the near balls one by one.
        pass.near = finder.nearBalls(pass.index, pass.motion);
    }
    return queries;
}

bool Stepper::startsOverlapped(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder) {
    Vector3& p0 = pass.motion.start;
    const float radius = pass.motion.radius;
    pass.near = finder.nearGroups(pass.index, pass.motion);
    pass.pushedTo = p0;
    pass.pushMoves = pushOutOfBalls(pass.near, pass.pushedTo, radius, settings_.epsilon);
    pass.pushKnown = true;
    const bool inBall = pass.pushMoves;
    if (octreeRoot != nullptr) {
        if (finder.onlyReachable()) {
            // Every triangle that the centre lies inside of is within reach.
            // When none of these holds it, no candidate would move it;
            // otherwise it is pushed out among all the candidates, one after
            // the other.
            const bool inFace = startsInsideAny(finder.triangles(), p0, radius, settings_.epsilon);
            if (!inBall && !inFace) {
                return false;
            }
            if (inFace) {
                finder.findPushable(*octreeRoot, pass.motion);
            }
        }
        return true;
    }
    return inBall;
}

void Stepper::leaveInRounds(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder, int& queries) {
    Vector3& p0 = pass.motion.start;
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
    while (faceRounds < PhysicsSettings::maxPushRounds) {
        if (pass.placing && ballRounds == PhysicsSettings::lineRounds && vertical == 0) {
            vertical = 1;
        }
        // A lift goes on until the ball is free: each round takes it past
        // at least one ball, and one left inside another would stay there.
        const bool ballsTried = ballRounds < PhysicsSettings::maxBallPushRounds || vertical != 0;
        // The last round may go half the way: a ball squeezed between two
        // goes from one into the other and back, and would end inside one
        // of them by the whole squeeze, which would then make all the room
        // while the other, perhaps free to move, makes none.
        const bool halfway = vertical == 0 && ballRounds == PhysicsSettings::maxBallPushRounds - 1;
        const bool ballMoved = ballsTried && leaveBalls(pass, octreeRoot, finder, vertical, halfway, queries);
        // Once the balls have moved it, a centre that ends within epsilon / 2
        // beyond the radius of a face is moved out to radius + epsilon as
        // well: the face test, which reads the height in the face's own
        // frame, may find a centre that the push-out sees just outside a
        // little inside, and then gives no contact.
        const bool afterBalls = ballMoved || ballRounds > 0;
        const float faceRadius = afterBalls ? radius + settings_.epsilon / 2.0f : radius;
        const float faceSlack = afterBalls ? settings_.epsilon / 2.0f : settings_.epsilon;
        bool faceMoved = false;
        if (octreeRoot != nullptr) {
            // As at the start of the pass: only when a triangle within reach
            // holds the centre are all the candidates looked at.
            if (finder.onlyReachable() && startsInsideAny(finder.triangles(), p0, faceRadius, faceSlack)) {
                finder.findPushable(*octreeRoot, pass.motion);
                ++queries;
            }
            int refused = 0;
            faceMoved =
                !finder.onlyReachable() && finder.pushOutOfTriangles(p0, faceRadius, faceSlack, &refused);
            counters_.refusedPushOuts += refused;
        }
        if (!ballMoved && !faceMoved) {
            // A push out of the balls that found none to leave from here
            // finds none again.
            if (ballsTried && vertical == 0) {
                pass.pushKnown = true;
                pass.pushMoves = false;
                pass.pushedTo = p0;
            }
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
            finder.findPushable(*octreeRoot, pass.motion);
            ++queries;
        }
        pass.near = finder.nearGroups(pass.index, pass.motion);
    }
    if (ballRounds > 0) {
        Vector3 moved = p0;
        pass.leftInBall =
            pass.pushKnown ? pass.pushMoves : pushOutOfBalls(pass.near, moved, radius, settings_.epsilon);
    }
    pass.pushKnown = false;
    const bool leftFace = faceRounds > 0;
    if (leftFace) {
        ++counters_.pushOuts;
    }
    if (ballRounds > 0) {
        ++counters_.ballPushOuts;
    }
}

bool Stepper::leaveBalls(Pass& pass, const OctreeNode* octreeRoot, CandidateFinder& finder, int vertical,
                         bool halfway, int& queries) {
    Vector3& p0 = pass.motion.start;
    const float radius = pass.motion.radius;
    Vector3 target = p0;
    bool moves;
    if (vertical != 0) {
        moves = liftOntoBalls(pass.near, target, radius, settings_.epsilon, vertical);
    } else if (pass.pushKnown) {
        target = pass.pushedTo;
        moves = pass.pushMoves;
    } else {
        moves = pushOutOfBalls(pass.near, target, radius, settings_.epsilon);
    }
    // What follows moves the start, or asks for the near balls again.
    pass.pushKnown = false;
    if (!moves) {
        return false;
    }
    if (halfway && (target - p0).length() < loadOverlap * settings_.epsilon) {
        // Half the way, leaving a share of the overlap in both, only for a
        // squeeze of the size that a pile's load makes (a deeper one, as
        // of balls placed inside one another, is mended whole, by the one
        // it ends inside), and only into the squeeze: a halfway place
        // inside none of the balls was none, and the whole move stands.
        const Vector3 half = p0 + (target - p0) * 0.5f;
        for (const NearBall& other : pass.near) {
            if (insideBall(other, half, radius, settings_.epsilon)) {
                target = half;
                break;
            }
        }
    }
    if (octreeRoot != nullptr) {
        // Out of a ball but not through a wall: the move stops in front of
        // the first face it would cross and goes on along it, never farther
        // than the overlap it mends, and the faces then push it out. A
        // move no longer than the radius can cross only the plane of a
        // triangle within the radius of the start, which the list of the
        // pass holds; a longer one asks for those it may cross.
        const float move = (target - p0).length();
        if (!(move <= radius)) {
            finder.findCrossable(*octreeRoot, p0, move + radius);
            ++queries;
        }
        slideBeforeFaces(finder.triangles(), p0, target, settings_.epsilon);
    }
    p0 = target;
    moveStart(pass);
    if (octreeRoot != nullptr) {
        gatherCandidates(pass, octreeRoot, finder);
        ++queries;
    }
    return true;
}

void Stepper::makeRoom(Pass& pass, const std::vector<Ball*>& balls, const OctreeNode* octreeRoot,
                       CandidateFinder& finder) {
    // The ball is held between a face and the balls it still lies in: those,
    // free on their far side, move away from it along the line of centres
    // by their overlap, no farther, unless a face of the pass's list stops
    // them too. Moving this ball up onto the others instead would take it
    // over the crowd in one frame.
    const Vector3 centre = pass.motion.start;
    const float radius = pass.motion.radius;
    // The near balls are asked for about each ball that moves, so those the
    // start lies in are kept first.
    roomMakers_.clear();
    for (const NearBall& other : pass.near) {
        if (insideBall(other, centre, radius, settings_.epsilon)) {
            roomMakers_.push_back(other);
        }
    }
    bool moved = false;
    bool asked = false;
    for (const NearBall& other : roomMakers_) {
        Ball& ball = *balls[other.index];
        const Vector3 from = ball.position();
        const Vector3 away = from - centre;
        const float distance = away.length();
        if (!(distance > 0.0f)) {
            continue;
        }
        // As far as a push out of a ball goes: epsilon / 2 short of the sum of
        // the radii.
        Vector3 to = centre + away * ((radius + other.radius - settings_.epsilon / 2.0f) / distance);
        if (octreeRoot != nullptr) {
            // The faces about the other ball, all that the plain query gives.
            finder.findAllTriangles(*octreeRoot, from, (to - from).length() + other.radius);
            if (stopBeforeFaces(finder.triangles(), from, to, settings_.epsilon)) {
                continue;
            }
            // Out of the faces it now comes within its radius of; it does the
            // rest on its own pass.
            pushOutOfAll(finder.triangles(), to, other.radius, settings_.epsilon);
        }
        // Nor deeper into a third ball than the overlap it mends: the room
        // made here would be taken from that one, and a ball pressed from
        // above would pass its load down a column ball by ball, each
        // sinking into the next, without end. It stays, and the pass is
        // held off it.
        const float overlap = radius + other.radius - distance;
        asked = true;
        if (deepensOthers(finder.nearBalls(other.index, {from, to, other.radius}), pass.index, from, to,
                          other.radius, overlap)) {
            continue;
        }
        ball.setPosition(to);
        finder.ballDone(other.index, ball);
        moved = true;
        ++counters_.roomMade;
    }
    if (octreeRoot != nullptr) {
        gatherCandidates(pass, octreeRoot, finder);
    }
    // The near balls of the pass also when those about another ball were
    // asked for, which the view of the pass's own no longer shows.
    if (moved || asked) {
        pass.near = finder.nearBalls(pass.index, pass.motion);
    }
    holdOff(pass);
}

bool Stepper::deepensOthers(const NearBalls& near, std::size_t mover, const Vector3& from, const Vector3& to,
                            float radius, float share) const {
    // Far above the rounding of a distance between centres.
    const float hair = settings_.epsilon / 20.0f;
    // Smaller creeps (the sideways part of a move that a wall takes back,
    // say) are let through where the third is not deep: a ball caged at the
    // contact distance by a few others, each a little inside a third, could
    // otherwise make no room at all, and its passes would run out, pass
    // after pass returning it to where it started.
    const float creep = settings_.epsilon / 4.0f;
    const float creepDepth = 5.0f * settings_.epsilon;
    for (const NearBall& other : near) {
        if (other.index == mover) {
            continue;
        }
        // Up to epsilon inside the contact distance it may go, as a crowd
        // leaves balls, or as deep as the overlap it mends, for the other
        // to mend on its own pass.
        const Vector3 otherCentre(other.x, other.y, other.z);
        const float sum = radius + other.radius;
        const float after = (to - otherCentre).length();
        const float closer = (from - otherCentre).length() - after;
        if (after < sum - std::max(2.0f * settings_.epsilon, share) && closer > creep) {
            return true;
        }
        if (after < sum - creepDepth && closer > hair) {
            return true;
        }
    }
    return false;
}

void Stepper::holdOff(Pass& pass) {
    // A ball still inside another (that one is held as well) gets no contact
    // from the ball sweep, which would let it sink farther in; one that a
    // crowd has left on the contact distance of another would meet it at
    // once, pass after pass, each moving on by epsilon of its motion until
    // the passes run out. Instead it moves on without closing in on the
    // other centre: the part of its motion and of its velocities towards
    // that centre is taken away. Taking away the part towards one may add
    // some towards another, so the balls are looked at again, a few times.
    if (pass.near.size() == 0) {
        return;
    }
    const Vector3 p0 = pass.motion.start;
    Vector3 motion = pass.motion.end - p0;
    bool held = false;
    for (int sweep = 0; sweep < maxHoldSweeps; ++sweep) {
        bool closing = false;
        for (const NearBall& other : pass.near) {
            if (!touchingBall(other, p0, pass.motion.radius, settings_.epsilon)) {
                continue;
            }
            Vector3 normal = p0 - Vector3(other.x, other.y, other.z);
            normal.normalize();
            if (!finite(normal)) {
                continue;
            }
            held = true;
            const float towards = motion.dot(normal);
            if (towards < 0.0f) {
                motion -= normal * towards;
                closing = true;
            }
            pass.vEnd -= normal * std::min(0.0f, pass.vEnd.dot(normal));
            pass.vAvg -= normal * std::min(0.0f, pass.vAvg.dot(normal));
        }
        if (!closing) {
            break;
        }
    }
    if (held) {
        pass.motion.end = p0 + motion;
        pass.held = true;
        ++counters_.heldPasses;
    }
}

void Stepper::moveStart(Pass& pass) const {
    const Vector3& p0 = pass.motion.start;
    pass.ball.setPosition(p0);
    pass.motion.end = (p0 + pass.v * pass.t) + settings_.gravity * pass.h;
}

void Stepper::earliestTriangleContact(Pass& pass, CandidateFinder& finder) const {
    finder.earliestTriangleContact(pass.motion, pass.contact);
}

void Stepper::earliestBallContact(Pass& pass) const {
    // A copy of its own, which the stores of the loop cannot reach, so that
    // what the ball test works out of the motion is worked out once.
    const SphereMotion motion = pass.motion;
    for (const NearBall& other : pass.near) {
        const SweepResult result =
            ::sweepBall(motion, other.x, other.y, other.z, other.radius, settings_.epsilon);
        pass.contact.keep(result);
        if (result.time == pass.contact.time) {
            pass.hit = static_cast<int>(other.index);
        }
    }
}

double Stepper::respond(Pass& pass, const std::vector<Ball*>& balls, CandidateFinder& finder) {
    EarliestContact& contact = pass.contact;
    if (contact.hit()) {
        contact.normalSum.normalize();
        pass.away = contact.normalSum;
        if (pass.hit >= 0) {
            exchange(pass, *balls[pass.hit]);
        }
    }
    if (settings_.kickResting && pass.ball.isAtRest(settings_.restSpeed)) {
        kick(balls, pass.index, finder);
        return 0.0;
    }
    if (pass.ball.position().y < PhysicsSettings::fallHeight) {
        putBack(pass.ball);
        ++counters_.fallPutBacks;
        pass.putBack = true;
        return 0.0;
    }
    // Every pass with a contact moves on by at least epsilon of its motion,
    // so that the time left shrinks and the passes come to an end.
    if (contact.time < settings_.epsilon) {
        contact.time = settings_.epsilon;
    }
    if (contact.hit()) {
        return bounce(pass);
    }
    pass.ball.setPosition(pass.motion.end);
    pass.ball.setVelocity(pass.vEnd);
    return 0.0;
}

void Stepper::exchange(Pass& pass, Ball& other) const {
    // The struck ball leaves along the line of centres with the striker's
    // speed; the striker takes the struck ball's former speed back along it.
    Vector3& normal = pass.contact.normalSum;
    normal = -normal;
    const float otherSpeed = other.velocity().length();
    other.setVelocity((normal * pass.vAvg.length()) * settings_.steepRestitution);
    pass.vAvg = (normal * otherSpeed) * settings_.steepRestitution;
}

double Stepper::bounce(Pass& pass) {
    const Vector3& normal = pass.contact.normalSum;
    const float best = pass.contact.time;
    const Vector3& p0 = pass.motion.start;
    const Vector3& p1 = pass.motion.end;
    // A zero velocity has no direction: its NaN cosine fails the glancing
    // test, so such an impact counts as steep.
    Vector3 direction = pass.v;
    direction.normalize();
    const float factor = std::fabs(direction.dot(normal)) <= settings_.steepCosine
                             ? settings_.glancingRestitution
                             : settings_.steepRestitution;
    // Push off by epsilon away from what was met, so that the next pass
    // does not start on the contact. Along the reversed normal of a struck
    // ball it would go into that ball instead, and the striker would start
    // its next pass inside it (2 epsilon deeper than the contact distance),
    // to be pushed out of it and to strike it again at once, pass after
    // pass, in a crowd.
    pass.ball.setPosition((p0 + (p1 - p0) * best) + pushOff(pass));
    pass.ball.setVelocity((pass.vAvg - normal * (2.0f * normal.dot(pass.vAvg))) * factor);
    settings_.restitution = factor;
    return (1.0 - static_cast<double>(best)) * pass.remaining;
}

Vector3 Stepper::pushOff(const Pass& pass) const {
    Vector3 push = pass.away * settings_.epsilon;
    if (!pass.held) {
        return push;
    }
    // Not deeper into a ball the pass starts inside: that overlap would grow
    // by up to epsilon at every contact with the others. (Towards a ball
    // the start only touches it may go: a ball pressed between a floor and
    // the ball on it must still leave the floor.)
    const Vector3& p0 = pass.motion.start;
    for (const NearBall& other : pass.near) {
        if (!insideBall(other, p0, pass.motion.radius, settings_.epsilon)) {
            continue;
        }
        Vector3 normal = p0 - Vector3(other.x, other.y, other.z);
        normal.normalize();
        if (finite(normal)) {
            push -= normal * std::min(0.0f, push.dot(normal));
        }
    }
    return push;
}

void Stepper::kick(const std::vector<Ball*>& balls, std::size_t i, CandidateFinder& finder) {
    Ball& ball = *balls[i];
    // The target is the nearest ball of another kind. One at the very same
    // place gives no direction: its normalisation would make the velocity,
    // and then the position, NaN for good, so the query leaves it out.
    const int nearest = finder.nearestBall(balls, i, ball.kind);
    const float speed = static_cast<float>(std::rand() % PhysicsSettings::kickSpeeds);
    if (nearest >= 0) {
        // Kind 1 is sent towards the nearest ball of another kind, kind 2 away.
        const Vector3 position = ball.position();
        const Vector3 other = balls[static_cast<std::size_t>(nearest)]->position();
        Vector3 target = ball.kind == 1 ? other - position : position - other;
        target.normalize();
        ball.setVelocity(target * speed);
    } else {
        const float z =
            drawWhole(PhysicsSettings::horizontalKickValues, PhysicsSettings::horizontalKickOffset);
        const float x =
            drawWhole(PhysicsSettings::horizontalKickValues, PhysicsSettings::horizontalKickOffset);
        ball.setVelocity(Vector3(x, 0.0f, z));
    }
    ++counters_.kicks;
}

void Stepper::putBack(Ball& ball) {
    const float positionZ = drawWhole(PhysicsSettings::putBackValues, PhysicsSettings::putBackOffset);
    const float positionX = drawWhole(PhysicsSettings::putBackValues, PhysicsSettings::putBackOffset);
    const float velocityZ = drawWhole(PhysicsSettings::putBackValues, PhysicsSettings::putBackOffset);
    const float velocityX = drawWhole(PhysicsSettings::putBackValues, PhysicsSettings::putBackOffset);
    ball.setPosition(Vector3(positionX, PhysicsSettings::putBackHeight, positionZ));
    ball.setVelocity(Vector3(velocityX, 0.0f, velocityZ));
}

void Stepper::settle(const std::vector<Ball*>& balls, std::size_t i, const OctreeNode* octreeRoot,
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
