#pragma once

#include <cstddef>

class OctreeNode;

// Figures of a built tree. A child shared by two equal octants is one node,
// counted once, as the query and the drawing meet it.
struct OctreeStats {
    int depth = 0;                // of the deepest leaf; the root is 0
    std::size_t nodes = 0;        // nodes made, the root included
    std::size_t leaves = 0;       // nodes made that hold triangles
    std::size_t references = 0;   // triangle references held by those leaves
    std::size_t largestLeaf = 0;  // references in the fullest leaf
    // Leaves with an inner structure of their own, its cells without
    // children and the places those hold, all of them together.
    std::size_t indexedLeaves = 0;
    std::size_t indexCells = 0;
    std::size_t indexPositions = 0;

    static OctreeStats of(const OctreeNode& root);
};
