/*
 * Gathers the figures in one depth-first recursion from the root, each call adding its own node to
 * the same OctreeStats before it descends.
 */
#include "octree/octree_stats.h"

#include <algorithm>

#include "octree/leaf_index.h"
#include "octree/octree_node.h"

namespace {

// Walks every node once: a shared child at the first entry that points to it.
void walk(const OctreeNode& node, int depth, OctreeStats& stats) {
    ++stats.nodes;
    // An empty node counts in nodes alone, so a tree without triangles keeps depth 0.
    if (!node.triangles.empty()) {
        ++stats.leaves;
        stats.references += node.triangles.size();
        stats.largestLeaf = std::max(stats.largestLeaf, node.triangles.size());
        stats.depth = std::max(stats.depth, depth);
        if (const LeafIndex* index = node.leafIndex()) {
            ++stats.indexedLeaves;
            stats.indexCells += index->cells();
            stats.indexPositions += index->positions();
        }
    }
    for (int k = 0; k < 8; ++k) {
        const OctreeNode* child = node.children[k];
        // The search covers only entries before k and returns children + k when none matches: if
        // entries 2 and 5 are equal, k = 5 is skipped.
        if (child != nullptr && std::find(node.children, node.children + k, child) == node.children + k) {
            walk(*child, depth + 1, stats);
        }
    }
}

}  // namespace

OctreeStats OctreeStats::of(const OctreeNode& root) {
    OctreeStats stats;
    walk(root, 0, stats);
    return stats;
}
