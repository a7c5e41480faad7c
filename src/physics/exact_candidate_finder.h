#pragma once

#include "physics/candidate_finder.h"

// Every candidate the octree returns and every other ball: the plain form of
// the step, against which the culled finder is compared bit for bit.
class ExactCandidateFinder : public CandidateFinder {
public:
    void beginStep(const std::vector<Ball*>& balls) override;
    void ballDone(std::size_t, const Ball&) override {}
    // The plain query about the start with the pass's reach,
    // |end - start| + radius.
    void findTriangles(const OctreeNode& root, std::size_t i, const SphereMotion& motion) override;
    // Every usable triangle of the list.
    void earliestTriangleContact(const SphereMotion& motion, EarliestContact& contact) override;
    NearBalls nearBalls(std::size_t i, const SphereMotion& motion) override;

private:
    const std::vector<Ball*>* balls_ = nullptr;
};
