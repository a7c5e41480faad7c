#include "physics/exact_candidate_finder.h"

#include "level/triangle.h"
#include "physics/sweep.h"

void ExactCandidateFinder::beginStep(const std::vector<Ball*>& balls) {
    ballCount_ = balls.size();
    nearBalls_.reserve(ballCount_);
}

void ExactCandidateFinder::findTriangles(const OctreeNode& root, const PassMotion& motion) {
    findAllTriangles(root, motion.p0, (motion.p1 - motion.p0).length() + motion.radius);
}

void ExactCandidateFinder::earliestTriangleContact(const PassMotion& motion, EarliestContact& contact) {
    for (const Triangle* triangle : triangles_) {
        if (triangle->usable()) {
            contact.keep(sweepTriangle(motion.p0, motion.p1, motion.radius, *triangle, contact.epsilon));
        }
    }
}

const std::vector<std::uint32_t>& ExactCandidateFinder::nearBalls(const PassMotion& motion) {
    nearBalls_.clear();
    for (std::size_t k = 0; k < ballCount_; ++k) {
        if (k != motion.ball) {
            nearBalls_.push_back(static_cast<std::uint32_t>(k));
        }
    }
    return nearBalls_;
}
