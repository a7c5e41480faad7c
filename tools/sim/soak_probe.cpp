#include "soak_probe.h"

#include <algorithm>
#include <cmath>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/push_out.h"

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool SoakProbe::wasPutBack(const Vector3& from, const Vector3& to) {
    return to.y > PhysicsSettings::putBackHeight - 20.0f && to.y - from.y > 100.0f;
}

SoakProbe::SoakProbe(const OctreeNode* root, float epsilon) : root_(root), epsilon_(epsilon) {}

void SoakProbe::before(const std::vector<Ball*>& balls) {
    starts_.resize(balls.size());
    for (std::size_t i = 0; i < balls.size(); ++i) {
        starts_[i] = balls[i]->position();
    }
    overlapped_.assign(balls.size(), 0);
    const double epsilon = epsilon_;
    forEachOverlap(balls, [&](std::size_t i, std::size_t k, double depth) {
        if (depth > epsilon) {
            overlapped_[i] = 1;
            overlapped_[k] = 1;
        }
    });
    ballFramesStartedOverlapped += std::count(overlapped_.begin(), overlapped_.end(), 1);
}

void SoakProbe::after(const std::vector<Ball*>& balls, int frame) {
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
            checkCrossing(i, starts_[i], end, frame);
        }
        checkPenetration(end, ball.radius, frame);
    }
    forEachOverlap(balls, [&](std::size_t, std::size_t, double depth) {
        if (depth > deepestBallOverlap) {
            deepestBallOverlap = depth;
            deepestBallOverlapFrame = frame;
        }
    });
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
            continue;
        }
        const float depth = radius - distance;
        if (depth > deepestPenetration) {
            deepestPenetration = depth;
            deepestFrame = frame;
        }
    }
}
