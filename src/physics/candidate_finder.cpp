#include "physics/candidate_finder.h"

#include <cmath>

#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/push_out.h"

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
    takenFrom(&root, centre, radius, INFINITY);
    root.collectTriangles(triangles_, centre, radius);
}

void CandidateFinder::findPushable(const OctreeNode& root, const SphereMotion& motion) {
    findAllTriangles(root, motion.start, (motion.end - motion.start).length() + motion.radius);
}

bool CandidateFinder::pushOutOfTriangles(Vector3& centre, float radius, float epsilon, int* refused) {
    // What the list holds about its own centre, it holds about this one less
    // the distance between them.
    const float complete = listComplete_ - (centre - listCentre_).length();
    const NearPushOut done = pushOutOfNear(triangles_, centre, radius, epsilon, complete, refused);
    if (done != NearPushOut::beyondList) {
        return done == NearPushOut::moved;
    }
    findAllTriangles(*listRoot_, listCentre_, listRadius_);
    return pushOutOfAll(triangles_, centre, radius, epsilon, refused);
}

void CandidateFinder::findCrossable(const OctreeNode& root, const Vector3& centre, float radius) {
    findAllTriangles(root, centre, radius);
}

void CandidateFinder::clear() {
    triangles_.clear();
    onlyReachable_ = false;
    // Nothing to push out of.
    takenFrom(nullptr, Vector3(), 0.0f, INFINITY);
}

void CandidateFinder::takenFrom(const OctreeNode* root, const Vector3& centre, float radius, float complete) {
    listRoot_ = root;
    listCentre_ = centre;
    listRadius_ = radius;
    listComplete_ = complete;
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
