#include "soak_probe.h"

#include <cmath>

#include "level/triangle.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// True when p, a point of the triangle's plane, lies inside the triangle or
// on its border.
bool insideTriangle(const Triangle& triangle, const Vector3& p) {
    const Vector3 n = triangle.normal();
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = *triangle.vertex(i);
        const Vector3& b = *triangle.vertex((i + 1) % 3);
        if ((b - a).cross(p - a).dot(n) < 0.0f) {
            return false;
        }
    }
    return true;
}

// A put-back lands exactly at this height, and the jump there is no motion
// through the level. Its vertical speed is 0, but a ball that comes later in
// the list may strike it in the same step.
bool wasPutBack(const Ball& ball) { return ball.position().y == PhysicsSettings::putBackHeight; }

}  // namespace

SoakProbe::SoakProbe(const OctreeNode* root) : root_(root) {}

void SoakProbe::before(const std::vector<Ball*>& balls) {
    starts_.resize(balls.size());
    for (std::size_t i = 0; i < balls.size(); ++i) {
        starts_[i] = balls[i]->position();
    }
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
        if (i < starts_.size() && finite(starts_[i]) && !wasPutBack(ball)) {
            checkCrossing(i, starts_[i], end, frame);
        }
        checkPenetration(end, ball.radius, frame);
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
        if (insideTriangle(*triangle, through)) {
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
        if (!insideTriangle(*triangle, centre - n * distance)) {
            continue;
        }
        const float depth = radius - distance;
        if (depth > deepestPenetration) {
            deepestPenetration = depth;
            deepestFrame = frame;
        }
    }
}
