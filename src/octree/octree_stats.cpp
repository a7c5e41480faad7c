#include "octree/octree_stats.h"

#include <algorithm>

#include "octree/octree_node.h"

namespace {

struct Reach {
    double leaves = 0;
    double references = 0;
};

// Walks every node once; a shared child's reach is added again for each
// further entry that points to it. Reached counts grow by powers of two on a
// flat level, so they are doubles.
Reach walk(const OctreeNode& node, int depth, OctreeStats& stats) {
    ++stats.nodes;
    Reach reach;
    if (!node.triangles.empty()) {
        ++stats.leaves;
        stats.references += node.triangles.size();
        stats.largestLeaf = std::max(stats.largestLeaf, node.triangles.size());
        stats.depth = std::max(stats.depth, depth);
        reach.leaves = 1;
        reach.references = static_cast<double>(node.triangles.size());
    }
    Reach childReach[8];
    for (int k = 0; k < 8; ++k) {
        const OctreeNode* child = node.children[k];
        if (child == nullptr) {
            continue;
        }
        // The first entry that points to this child; k itself unless shared.
        int first = 0;
        while (node.children[first] != child) {
            ++first;
        }
        childReach[k] = first < k ? childReach[first] : walk(*child, depth + 1, stats);
        reach.leaves += childReach[k].leaves;
        reach.references += childReach[k].references;
    }
    return reach;
}

}  // namespace

OctreeStats OctreeStats::of(const OctreeNode& root) {
    OctreeStats stats;
    const Reach reach = walk(root, 0, stats);
    stats.reachedLeaves = reach.leaves;
    stats.reachedReferences = reach.references;
    return stats;
}
