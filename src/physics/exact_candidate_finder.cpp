/*
 * Answers the step's queries without culling. beginStep has to come first, because nearBalls reads
 * the balls through the pointer it keeps and writes into the buffer it sizes.
 */
#include "physics/exact_candidate_finder.h"

#include "level/triangle.h"
#include "physics/ball.h"
#include "physics/sweep.h"

void ExactCandidateFinder::beginStep(const std::vector<Ball*>& balls) {
    // Only the address is kept, so the vector must outlive the step's queries.
    balls_ = &balls;
    nearBalls_.resize(balls.size());
}

void ExactCandidateFinder::findTriangles(const OctreeNode& root, std::size_t, const SphereMotion& motion) {
    findAllTriangles(root, motion.start, (motion.end - motion.start).length() + motion.radius);
}

void ExactCandidateFinder::earliestTriangleContact(const SphereMotion& motion, EarliestContact& contact) {
    for (const Triangle* triangle : triangles_) {
        if (triangle->usable()) {
            contact.keep(sweepTriangle(motion, *triangle, contact.epsilon));
        }
    }
}

NearBalls ExactCandidateFinder::nearBalls(std::size_t i, const SphereMotion&) {
    NearBall* next = nearBalls_.data();
    const std::vector<Ball*>& balls = *balls_;
    for (std::size_t k = 0; k < balls.size(); ++k) {
        if (k != i) {
            // Read at call time, so a ball moved earlier in the step counts where it stands now.
            const Vector3 centre = balls[k]->position();
            *next++ = {static_cast<std::uint32_t>(k), centre.x, centre.y, centre.z, balls[k]->radius};
        }
    }
    // Points into the shared buffer, which the next call overwrites.
    return {nearBalls_.data(), next};
}
