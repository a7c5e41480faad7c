/*
 * Measures after each frame of a ball simulation whether the balls moved, overlapped or gained
 * energy in ways they should not. before() keeps the start positions and speeds and clears the
 * paths, onPass() adds up the motions during the step, and after() compares the end of the frame
 * with what was kept. The balls are matched by index, so the list must keep its order between the
 * two calls. Pair checks share one sorted list of cubes, rebuilt by before() and again by after();
 * triangle checks ask the octree. The public figures are running counts and maxima over the whole
 * run.
 */
#include "soak_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/push_out.h"

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Both tests must hold: landing no more than 20 below putBackHeight, and a rise of more than 100.
// A ball that merely falls through that height has no rise and so stays subject to the motion
// checks.
bool SoakProbe::wasPutBack(const Vector3& from, const Vector3& to) {
    return to.y > PhysicsSettings::putBackHeight - 20.0f && to.y - from.y > 100.0f;
}

SoakProbe::SoakProbe(const OctreeNode* root, float epsilon) : root_(root), epsilon_(epsilon) {}

// Summed in double over the finite balls only, so one bad ball cannot turn the total into NaN. A
// ball that stops being finite takes its share out of the total from that frame on.
double SoakProbe::energy(const std::vector<Ball*>& balls, float gravity) {
    double total = 0.0;
    for (const Ball* ball : balls) {
        const Vector3 p = ball->position();
        const Vector3 v = ball->velocity();
        if (finite(p) && finite(v)) {
            const double speedSquared = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                        static_cast<double>(v.z) * v.z;
            total += 0.5 * speedSquared + static_cast<double>(gravity) * p.y;
        }
    }
    return total;
}

void SoakProbe::before(const std::vector<Ball*>& balls) {
    // These two need no clearing, as the loop overwrites each entry. paths_ and overlapped_ are
    // set to zero instead, because they are added to or only ever marked.
    starts_.resize(balls.size());
    startSpeeds_.resize(balls.size());
    paths_.assign(balls.size(), 0.0);
    for (std::size_t i = 0; i < balls.size(); ++i) {
        starts_[i] = balls[i]->position();
        startSpeeds_[i] = balls[i]->velocity().length();
    }
    // A ball needs one neighbour it lies in to count; balls made at one
    // spot find it in their own cube at once.
    overlapped_.assign(balls.size(), 0);
    // With radii 1 and 1 and an epsilon of 0.01, centres 1.995 apart are 0.005 deep and do not
    // count, while centres 1.98 apart do.
    const double epsilon = epsilon_;
    sortIntoCubes(balls);
    for (const auto& entry : byCube_) {
        const std::size_t i = entry.second;
        // Skipping a ball already marked loses nothing: a neighbour not yet marked makes its own
        // search when its turn comes.
        if (overlapped_[i] != 0) {
            continue;
        }
        forEachNeighbour(balls, i, [&](std::size_t k, double depth) {
            if (depth > epsilon) {
                overlapped_[i] = 1;
                overlapped_[k] = 1;
                return false;
            }
            return true;
        });
    }
    ballFramesStartedOverlapped += std::count(overlapped_.begin(), overlapped_.end(), 1);
}

void SoakProbe::after(const std::vector<Ball*>& balls, int frame, double dt, float gravity) {
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const Ball& ball = *balls[i];
        const Vector3 end = ball.position();
        // Such a ball is counted once a frame, however many of its numbers are bad, and kept from
        // the level checks, whose comparisons would mean nothing.
        if (!finite(end) || !finite(ball.velocity())) {
            ++nonFinite;
            continue;
        }
        // Without a level the leap, jump, crossing and penetration checks are all left out; the
        // overlaps and the energy below are still measured.
        if (root_ == nullptr) {
            continue;
        }
        // The index test covers a list that has grown since before(). A put-back skips the three
        // motion checks, but where it landed is still checked for penetration.
        if (i < starts_.size() && finite(starts_[i]) && !wasPutBack(starts_[i], end)) {
            // A ball struck during the frame may have moved at its new speed, a slowed one at its
            // old speed, so the larger of the two is allowed.
            const float speed = std::max(startSpeeds_[i], ball.velocity().length());
            checkLeap(i, starts_[i], end, speed, frame, dt, gravity);
            // Until a pass has been seen the paths are all zero, and any move over one unit would
            // pass for a jump.
            if (watchesPasses_) {
                checkJump(i, starts_[i], end, frame);
            }
            checkCrossing(i, starts_[i], end, frame);
        }
        checkPenetration(end, ball.radius, frame);
    }
    forEachOverlap(balls, [&](std::size_t i, std::size_t k, double depth) {
        if (depth > deepestBallOverlap) {
            deepestBallOverlap = depth;
            deepestBallOverlapFrame = frame;
        }
        // The negated test also takes in a start depth that is not a number. A pair going from 0.3
        // deep to 0.2 is on its way out and does not count; one going from 0.1 apart to 0.05 deep
        // does.
        const double start = startDepth(i, k, balls);
        const bool deeper = !(start > 0.0) || depth > start;
        if (deeper && depth > deepestSinking) {
            deepestSinking = depth;
            deepestSinkingFrame = frame;
        }
    });
    // Worked out here and not in before(), which is not given the gravity.
    if (!energyStarted_) {
        // The balls as they were before the first frame: the start positions
        // and speeds kept by before().
        double start = 0.0;
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            if (finite(starts_[i]) && std::isfinite(startSpeeds_[i])) {
                start += 0.5 * static_cast<double>(startSpeeds_[i]) * startSpeeds_[i] +
                         static_cast<double>(gravity) * starts_[i].y;
            }
        }
        // Taking the start as the first highest matters when the total is negative, since balls
        // below height 0 could otherwise never beat the initial 0.
        startEnergy = start;
        highestEnergy = start;
        lastEnergy_ = start;
        energyStarted_ = true;
    }
    const double now = energy(balls, gravity);
    highestEnergy = std::max(highestEnergy, now);
    if (now - lastEnergy_ > largestEnergyGain) {
        largestEnergyGain = now - lastEnergy_;
        largestEnergyGainFrame = frame;
    }
    // Frames must be numbered from 1 for this to work. The first frame only sets the level for the
    // later figures; its own rise stays out of laterLargestEnergyGain.
    if (frame == 1) {
        placedEnergy = now;
        laterHighestEnergy = now;
    } else {
        laterHighestEnergy = std::max(laterHighestEnergy, now);
        laterLargestEnergyGain = std::max(laterLargestEnergyGain, now - lastEnergy_);
    }
    // Has to come last, as both gains above are measured against the previous frame's total.
    lastEnergy_ = now;
}

void SoakProbe::checkLeap(std::size_t ball, const Vector3& from, const Vector3& to, float speed, int frame,
                          double dt, float gravity) {
    // For example, speed 30, a step of 0.05 and gravity 10 allow 1.5 + 0.0125 + 1 = 2.5125 units.
    const double reach = static_cast<double>(speed) * dt + 0.5 * gravity * dt * dt + 1.0;
    const float move = (to - from).length();
    if (!(move > reach)) {
        return;
    }
    ++leaps;
    laterLeaps += frame > 1 ? 1 : 0;
    // Strictly larger, so the earliest of equal leaps keeps its place and details.
    if (move > largestLeap) {
        largestLeap = move;
        largestLeapFrame = frame;
        largestLeapBall = ball;
        largestLeapFrom = from;
        largestLeapTo = to;
    }
}

// The first pass switches the jump check on for the rest of the run. Lengths are added, not
// vectors: 3 up and then 2 down make a path of 5, though the ball ends 1 away.
void SoakProbe::onPass(const PassView& pass) {
    watchesPasses_ = true;
    if (pass.ball < paths_.size()) {
        paths_[pass.ball] += static_cast<double>((pass.motion.end - pass.motion.start).length());
    }
}

void SoakProbe::checkJump(std::size_t ball, const Vector3& from, const Vector3& to, int frame) {
    const float move = (to - from).length();
    // Passes alone can never carry a ball further in a straight line than the sum of their
    // lengths. With a path of 5, only a move of more than 6 counts.
    if (!(move > paths_[ball] + 1.0)) {
        return;
    }
    ++jumps;
    laterJumps += frame > 1 ? 1 : 0;
    largestJump = std::max(largestJump, move);
}

void SoakProbe::printMotionFigures() const {
    std::fprintf(stderr, "deepest edge or corner penetration: %.6g\n",
                 static_cast<double>(deepestBorderPenetration));
    std::fprintf(stderr, "deepest edge or corner penetration frame: %d\n", deepestBorderFrame);
    std::fprintf(stderr, "deepest sinking ball overlap: %.6g\n", deepestSinking);
    std::fprintf(stderr, "deepest sinking ball overlap frame: %d\n", deepestSinkingFrame);
    std::fprintf(stderr, "leaps: %lld\n", leaps);
    std::fprintf(stderr, "largest leap: %.6g\n", static_cast<double>(largestLeap));
    // Without a leap the place still holds its initial values, frame -1 and ball 0, which would
    // read like a real one. Nine digits are enough to give back a float exactly.
    if (leaps > 0) {
        const Vector3& a = largestLeapFrom;
        const Vector3& b = largestLeapTo;
        std::fprintf(stderr, "largest leap at: frame %d, ball %zu, from %.9g %.9g %.9g to %.9g %.9g %.9g\n",
                     largestLeapFrame, largestLeapBall, a.x, a.y, a.z, b.x, b.y, b.z);
    }
    std::fprintf(stderr, "leaps after the first frame: %lld\n", laterLeaps);
    // Left out when no pass was seen, so that a zero is not taken for a measured result.
    if (watchesPasses_) {
        std::fprintf(stderr, "jumps: %lld\n", jumps);
        std::fprintf(stderr, "largest jump: %.6g\n", static_cast<double>(largestJump));
        std::fprintf(stderr, "jumps after the first frame: %lld\n", laterJumps);
    }
    std::fprintf(stderr, "start energy: %.9g\n", startEnergy);
    std::fprintf(stderr, "highest energy: %.9g\n", highestEnergy);
    std::fprintf(stderr, "largest energy gain in a frame: %.9g\n", largestEnergyGain);
    std::fprintf(stderr, "largest energy gain frame: %d\n", largestEnergyGainFrame);
    std::fprintf(stderr, "energy after the first frame: %.9g\n", placedEnergy);
    std::fprintf(stderr, "highest energy after the first frame: %.9g\n", laterHighestEnergy);
    std::fprintf(stderr, "largest energy gain in a later frame: %.9g\n", laterLargestEnergyGain);
}

namespace {

// Cube coordinates far out are clamped, which keeps neighbours neighbours.
constexpr std::int64_t cubeLimit = (std::int64_t{1} << 20) - 2;

// Floor, not truncation: with width 2, -0.5 belongs to cube -1, while truncation would put it in
// cube 0 and make that cube twice as wide. The clamp works on the double because converting a
// value too large for the integer is undefined.
std::int64_t cubeCoordinate(float value, double width) {
    const double cube = std::floor(static_cast<double>(value) / width);
    return static_cast<std::int64_t>(
        std::max(-static_cast<double>(cubeLimit), std::min(static_cast<double>(cubeLimit), cube)));
}

// Packs three fields of 21 bits. A neighbour may lie one beyond the clamp, so c runs from
// -cubeLimit - 1 to cubeLimit + 1 and the field from 1 to 2^21 - 1: it never goes negative or
// spills into the next one, and different cubes get different keys.
std::uint64_t cubeKey(std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto field = [](std::int64_t c) { return static_cast<std::uint64_t>(c + cubeLimit + 2); };
    return (field(x) << 42) | (field(y) << 21) | field(z);
}

// Differences are taken in double to lose nothing between large coordinates. Radii 1 and 1 with
// centres 1.5 apart give 0.5.
double depthBetween(const Vector3& p, float pRadius, const Vector3& q, float qRadius) {
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    const double dz = static_cast<double>(q.z) - p.z;
    return static_cast<double>(pRadius) + qRadius - std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void SoakProbe::sortIntoCubes(const std::vector<Ball*>& balls) {
    double largestRadius = 0.0;
    for (const Ball* ball : balls) {
        if (finite(ball->position()) && std::isfinite(ball->radius)) {
            largestRadius = std::max(largestRadius, static_cast<double>(ball->radius));
        }
    }
    // Overlapping centres are less than two largest radii apart, so their cubes differ by at most
    // one along each axis. The minimum keeps the width from being zero, by which cubeCoordinate
    // would divide, when there are no balls or no radii.
    cubeWidth_ = std::max(2.0 * largestRadius, 1e-3);
    byCube_.clear();
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const Vector3 p = balls[i]->position();
        if (finite(p) && std::isfinite(balls[i]->radius)) {
            const std::uint64_t key =
                cubeKey(cubeCoordinate(p.x, cubeWidth_), cubeCoordinate(p.y, cubeWidth_),
                        cubeCoordinate(p.z, cubeWidth_));
            byCube_.emplace_back(key, i);
        }
    }
    // The binary search in forEachNeighbour relies on this order, by key and then by index.
    std::sort(byCube_.begin(), byCube_.end());
}

template <typename Visit>
void SoakProbe::forEachNeighbour(const std::vector<Ball*>& balls, std::size_t i, Visit visit) const {
    const Ball& a = *balls[i];
    const Vector3 p = a.position();
    const std::int64_t x = cubeCoordinate(p.x, cubeWidth_);
    const std::int64_t y = cubeCoordinate(p.y, cubeWidth_);
    const std::int64_t z = cubeCoordinate(p.z, cubeWidth_);
    // Its own cube first: balls at one spot meet there.
    static constexpr int offsets[3] = {0, -1, 1};
    for (const int dx : offsets) {
        for (const int dy : offsets) {
            for (const int dz : offsets) {
                const std::uint64_t key = cubeKey(x + dx, y + dy, z + dz);
                // Index 0 makes the smallest pair with this key, so the search lands on the cube's
                // first ball, or past where it would be if the cube is empty.
                auto it =
                    std::lower_bound(byCube_.begin(), byCube_.end(), std::make_pair(key, std::size_t{0}));
                for (; it != byCube_.end() && it->first == key; ++it) {
                    const std::size_t k = it->second;
                    if (k == i) {
                        continue;
                    }
                    const Ball& b = *balls[k];
                    // A false from visit ends the search through all the cubes, not just this one.
                    if (!visit(k, depthBetween(p, a.radius, b.position(), b.radius))) {
                        return;
                    }
                }
            }
        }
    }
}

// Each overlapping pair turns up twice, once from either ball; k > i keeps one of them. Balls that
// just touch have depth 0 and are not reported.
template <typename Overlap>
void SoakProbe::forEachOverlap(const std::vector<Ball*>& balls, Overlap overlap) {
    sortIntoCubes(balls);
    for (const auto& entry : byCube_) {
        const std::size_t i = entry.second;
        forEachNeighbour(balls, i, [&](std::size_t k, double depth) {
            if (k > i && depth > 0.0) {
                overlap(i, k, depth);
            }
            return true;
        });
    }
}

// Uses the present radii, since before() keeps only positions and speeds.
double SoakProbe::startDepth(std::size_t i, std::size_t k, const std::vector<Ball*>& balls) const {
    if (i >= starts_.size() || k >= starts_.size()) {
        return std::nan("");
    }
    return depthBetween(starts_[i], balls[i]->radius, starts_[k], balls[k]->radius);
}

// Treats the frame's move as one straight line, whatever turns its passes took. Every point of
// that line lies within the move's length of the start, which sets the radius of the query.
void SoakProbe::checkCrossing(std::size_t ball, const Vector3& from, const Vector3& to, int frame) {
    candidates_.clear();
    root_->collectTriangles(candidates_, from, (to - from).length() + 1.0f);
    for (const Triangle* triangle : candidates_) {
        if (!triangle->usable()) {
            continue;
        }
        const Vector3 n = triangle->normal();
        const Vector3& a = *triangle->vertex(0);
        const float s0 = (from - a).dot(n);
        const float s1 = (to - a).dot(n);
        // Signed distances from the plane, positive in front. Moves from back to front do not
        // count, nor do those that start or end exactly on the plane.
        if (!(s0 > 0.0f && s1 < 0.0f)) {
            continue;
        }
        // The test above makes s0 - s1 positive, so the division is sound. With s0 = 3 and s1 = -1
        // the point is three quarters of the way along.
        const Vector3 through = from + (to - from) * (s0 / (s0 - s1));
        if (overTriangle(*triangle, through)) {
            // Only the first crossing of the run keeps its details; later ones just add to the
            // count.
            if (crossings == 0) {
                firstCrossingFrame = frame;
                firstCrossingBall = ball;
                firstCrossingFrom = from;
                firstCrossingTo = to;
                firstCrossingTriangle = triangle;
            }
            ++crossings;
            return;  // one per ball and frame
        }
    }
}

void SoakProbe::checkPenetration(const Vector3& centre, float radius, int frame) {
    candidates_.clear();
    root_->collectTriangles(candidates_, centre, radius);
    for (const Triangle* triangle : candidates_) {
        if (!triangle->usable()) {
            continue;
        }
        const Vector3 n = triangle->normal();
        const float distance = (centre - *triangle->vertex(0)).dot(n);
        // Leaves out centres behind or on the plane and those too far off to touch it.
        if (!(distance > 0.0f && distance < radius)) {
            continue;
        }
        // Moving the centre back along the normal gives its foot on the plane. If that lies over
        // the inside, the face is what the ball touches: radius 1 at distance 0.4 is 0.6 deep.
        if (!overTriangle(*triangle, centre - n * distance)) {
            // The nearest point is on an edge or a corner.
            const float depth = radius - (centre - closestPoint(*triangle, centre)).length();
            // The depth is negative when the ball is near the plane but clear of the triangle, as
            // with radius 1 and the nearest corner 1.5 away; it then never beats the initial 0.
            if (depth > deepestBorderPenetration) {
                deepestBorderPenetration = depth;
                deepestBorderFrame = frame;
            }
            continue;
        }
        const float depth = radius - distance;
        if (depth > deepestPenetration) {
            deepestPenetration = depth;
            deepestFrame = frame;
        }
    }
}
