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

std::uint64_t pairKey(std::size_t i, std::size_t k) {
    return (static_cast<std::uint64_t>(std::min(i, k)) << 32) | static_cast<std::uint64_t>(std::max(i, k));
}

}  // namespace

bool SoakProbe::wasPutBack(const Vector3& from, const Vector3& to) {
    return to.y > PhysicsSettings::putBackHeight - 20.0f && to.y - from.y > 100.0f;
}

SoakProbe::SoakProbe(const OctreeNode* root, float epsilon) : root_(root), epsilon_(epsilon) {}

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
    starts_.resize(balls.size());
    startSpeeds_.resize(balls.size());
    paths_.assign(balls.size(), 0.0);
    for (std::size_t i = 0; i < balls.size(); ++i) {
        starts_[i] = balls[i]->position();
        startSpeeds_[i] = balls[i]->velocity().length();
    }
    overlapped_.assign(balls.size(), 0);
    startDepths_.clear();
    const double epsilon = epsilon_;
    forEachOverlap(balls, [&](std::size_t i, std::size_t k, double depth) {
        startDepths_[pairKey(i, k)] = depth;
        if (depth > epsilon) {
            overlapped_[i] = 1;
            overlapped_[k] = 1;
        }
    });
    ballFramesStartedOverlapped += std::count(overlapped_.begin(), overlapped_.end(), 1);
}

void SoakProbe::after(const std::vector<Ball*>& balls, int frame, double dt, float gravity) {
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const Ball& ball = *balls[i];
        const Vector3 end = ball.position();
        if (!finite(end) || !finite(ball.velocity())) {
            ++nonFinite;
            continue;
        }
        if (root_ == nullptr) {
            continue;
        }
        if (i < starts_.size() && finite(starts_[i]) && !wasPutBack(starts_[i], end)) {
            const float speed = std::max(startSpeeds_[i], ball.velocity().length());
            checkLeap(i, starts_[i], end, speed, frame, dt, gravity);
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
        const auto start = startDepths_.find(pairKey(i, k));
        const bool deeper = start == startDepths_.end() || depth > start->second;
        if (deeper && depth > deepestSinking) {
            deepestSinking = depth;
            deepestSinkingFrame = frame;
        }
    });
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
    if (frame == 1) {
        placedEnergy = now;
        laterHighestEnergy = now;
    } else {
        laterHighestEnergy = std::max(laterHighestEnergy, now);
        laterLargestEnergyGain = std::max(laterLargestEnergyGain, now - lastEnergy_);
    }
    lastEnergy_ = now;
}

void SoakProbe::checkLeap(std::size_t ball, const Vector3& from, const Vector3& to, float speed, int frame,
                          double dt, float gravity) {
    const double reach = static_cast<double>(speed) * dt + 0.5 * gravity * dt * dt + 1.0;
    const float move = (to - from).length();
    if (!(move > reach)) {
        return;
    }
    ++leaps;
    laterLeaps += frame > 1 ? 1 : 0;
    if (move > largestLeap) {
        largestLeap = move;
        largestLeapFrame = frame;
        largestLeapBall = ball;
        largestLeapFrom = from;
        largestLeapTo = to;
    }
}

void SoakProbe::onPass(const PassView& pass) {
    watchesPasses_ = true;
    if (pass.ball < paths_.size()) {
        paths_[pass.ball] += static_cast<double>((pass.motion.end - pass.motion.start).length());
    }
}

void SoakProbe::checkJump(std::size_t ball, const Vector3& from, const Vector3& to, int frame) {
    const float move = (to - from).length();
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
    if (leaps > 0) {
        const Vector3& a = largestLeapFrom;
        const Vector3& b = largestLeapTo;
        std::fprintf(stderr, "largest leap at: frame %d, ball %zu, from %.9g %.9g %.9g to %.9g %.9g %.9g\n",
                     largestLeapFrame, largestLeapBall, a.x, a.y, a.z, b.x, b.y, b.z);
    }
    std::fprintf(stderr, "leaps after the first frame: %lld\n", laterLeaps);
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

template <typename Overlap>
void SoakProbe::forEachOverlap(const std::vector<Ball*>& balls, Overlap overlap) {
    // Sorted by x, a ball meets only those that follow it within the two
    // largest radii along x.
    byX_.clear();
    double largestRadius = 0.0;
    for (std::size_t i = 0; i < balls.size(); ++i) {
        if (finite(balls[i]->position()) && std::isfinite(balls[i]->radius)) {
            byX_.push_back(i);
            largestRadius = std::max(largestRadius, static_cast<double>(balls[i]->radius));
        }
    }
    std::sort(byX_.begin(), byX_.end(), [&balls](std::size_t a, std::size_t b) {
        return balls[a]->position().x < balls[b]->position().x;
    });
    for (std::size_t first = 0; first < byX_.size(); ++first) {
        const Ball& a = *balls[byX_[first]];
        const Vector3 p = a.position();
        for (std::size_t second = first + 1; second < byX_.size(); ++second) {
            const Ball& b = *balls[byX_[second]];
            const Vector3 q = b.position();
            if (static_cast<double>(q.x) - p.x > 2.0 * largestRadius) {
                break;
            }
            const double dx = static_cast<double>(q.x) - p.x;
            const double dy = static_cast<double>(q.y) - p.y;
            const double dz = static_cast<double>(q.z) - p.z;
            const double depth =
                static_cast<double>(a.radius) + b.radius - std::sqrt(dx * dx + dy * dy + dz * dz);
            if (depth > 0.0) {
                overlap(byX_[first], byX_[second], depth);
            }
        }
    }
}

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
        if (!(s0 > 0.0f && s1 < 0.0f)) {
            continue;
        }
        const Vector3 through = from + (to - from) * (s0 / (s0 - s1));
        if (overTriangle(*triangle, through)) {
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
        if (!(distance > 0.0f && distance < radius)) {
            continue;
        }
        if (!overTriangle(*triangle, centre - n * distance)) {
            // The nearest point is on an edge or a corner.
            const float depth = radius - (centre - closestPoint(*triangle, centre)).length();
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
