#include "physics/candidate_finder.h"

#include "octree/octree_node.h"
#include "physics/ball.h"

namespace {

// Room for the candidates of a pass from the start (32 KiB): a fast ball's
// pass over the shipped level can meet more than a thousand, and a list
// that grows while the balls move allocates in the middle of a frame.
constexpr std::size_t firstCandidateRoom = 4096;

}  // namespace

CandidateFinder::CandidateFinder() { triangles_.reserve(firstCandidateRoom); }

void CandidateFinder::findAllTriangles(const OctreeNode& root, const Vector3& centre, float radius) {
    triangles_.clear();
    onlyReachable_ = false;
    root.collectTriangles(triangles_, centre, radius);
}

void CandidateFinder::findCrossable(const OctreeNode& root, const Vector3& centre, float radius) {
    findAllTriangles(root, centre, radius);
}

void CandidateFinder::clear() {
    triangles_.clear();
    onlyReachable_ = false;
}

int CandidateFinder::nearestBall(const std::vector<Ball*>& balls, std::size_t i, int skippedKind) {
    const Vector3 position = balls[i]->position();
    int target = -1;
    float targetLength = 0.0f;
    for (std::size_t k = 0; k < balls.size(); ++k) {
        if (k == i || balls[k]->kind == skippedKind) {
            continue;
        }
        const float length = (balls[k]->position() - position).length();
        if (length == 0.0f) {
            continue;
        }
        if (target < 0 || length < targetLength) {
            target = static_cast<int>(k);
            targetLength = length;
        }
    }
    return target;
}
