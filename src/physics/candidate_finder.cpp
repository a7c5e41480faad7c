#include "physics/candidate_finder.h"

#include "octree/octree_node.h"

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

void CandidateFinder::clear() {
    triangles_.clear();
    onlyReachable_ = false;
}
