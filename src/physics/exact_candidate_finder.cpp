/*
 * Tests a pass against all that the plain octree query returns and all other balls, whose places
 * are read live through the list given to beginStep, so ballDone has nothing to refresh.
 */
#include "physics/exact_candidate_finder.h"

#include "level/triangle.h"
#include "physics/ball.h"
#include "physics/sweep.h"

void ExactCandidateFinder::beginStep(const std::vector<Ball*>& balls) {
    // Only the address is kept: the list must outlive the step's last nearBalls and not grow
    // meanwhile.
    balls_ = &balls;
    nearBalls_.resize(balls.size());
}

void ExactCandidateFinder::findTriangles(const OctreeNode& root, const PassMotion& motion) {
    findAllTriangles(root, motion.p0, (motion.p1 - motion.p0).length() + motion.radius);
}

void ExactCandidateFinder::earliestTriangleContact(const PassMotion& motion, EarliestContact& contact) {
    for (const Triangle* triangle : triangles_) {
        // The plain query also lists unusable triangles; they are dropped here.
        if (triangle->usable()) {
            contact.keep(sweepTriangle(motion.p0, motion.p1, motion.radius, *triangle, contact.epsilon));
        }
    }
}

NearBalls ExactCandidateFinder::nearBalls(const PassMotion& motion) {
    // Writes are unchecked and rely on the room made by beginStep.
    NearBall* next = nearBalls_.data();
    const std::vector<Ball*>& balls = *balls_;
    for (std::size_t k = 0; k < balls.size(); ++k) {
        if (k != motion.ball) {
            const Vector3 centre = balls[k]->position();
            *next++ = {static_cast<std::uint32_t>(k), centre.x, centre.y, centre.z, balls[k]->radius};
        }
    }
    return {nearBalls_.data(), next};
}
