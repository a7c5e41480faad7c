#include "octree/octree_node.h"

#include <algorithm>
#include <limits>
#include <new>

OctreeNode::Limits OctreeNode::Limits::depthBoundOnly(int depth) {
    Limits limits;
    limits.keepInseparable = false;
    limits.smallestSplitSide = -1.0f;
    limits.shareEqualOctants = false;
    limits.maxDepth = depth;
    limits.referencesPerTriangle = 0;
    limits.spareReferences = std::numeric_limits<std::size_t>::max();
    return limits;
}

OctreeNode::OctreeNode() = default;

bool OctreeNode::build(const std::vector<Triangle*>& triangles, const BoundingBox& box) {
    // Saturating: the spare references alone may be the largest size_t.
    const std::size_t perTriangle = limits.referencesPerTriangle;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    std::size_t referencesLeft = limits.spareReferences;
    if (perTriangle != 0) {
        const std::size_t forTriangles =
            triangles.size() > most / perTriangle ? most : triangles.size() * perTriangle;
        referencesLeft = forTriangles > most - referencesLeft ? most : referencesLeft + forTriangles;
    }
    try {
        return buildSubtree(triangles, box, 0, referencesLeft);
    } catch (const std::bad_alloc&) {
        // The nodes attached so far stay in place; the caller reports failure.
        return false;
    }
}

bool OctreeNode::maySplit(int depth, std::size_t referencesLeft) const {
    if (depth >= limits.maxDepth || referencesLeft == 0) {
        return false;
    }
    if (limits.smallestSplitSide < 0.0f) {
        return true;
    }
    const Vector3 size = box.max() - box.min();
    // A NaN side compares false and so never asks for a split.
    return size.x > limits.smallestSplitSide || size.y > limits.smallestSplitSide ||
           size.z > limits.smallestSplitSide;
}

// True when the triangles reach two or more different octant boxes and each
// of those receives all of them, or reach none (they lie outside the box). A
// lone octant that receives everything is still worth the split: the
// triangles sit in a box half as wide, where the next split may separate them.
bool OctreeNode::separatesNothing(const std::vector<Triangle*> childLists[8], const int sameBox[8],
                                  size_t count) {
    int reached = 0;
    for (int k = 0; k < 8; ++k) {
        const std::vector<Triangle*>& childList = childLists[k];
        if (sameBox[k] != k || childList.empty()) {
            continue;
        }
        if (childList.size() < count) {
            return false;
        }
        ++reached;
    }
    return reached != 1;
}

void OctreeNode::becomeLeaf(const std::vector<Triangle*>& list, std::size_t& referencesLeft) {
    triangles.insert(triangles.end(), list.begin(), list.end());
    referencesLeft -= std::min(referencesLeft, list.size());
}

bool OctreeNode::buildSubtree(const std::vector<Triangle*>& list, const BoundingBox& nodeBox, int depth,
                              std::size_t& referencesLeft) {
    box = nodeBox;
    const size_t count = list.size();
    if (count < static_cast<size_t>(splitThreshold) || !maySplit(depth, referencesLeft)) {
        becomeLeaf(list, referencesLeft);
        return true;
    }

    BoundingBox childBoxes[8];
    box.split(childBoxes);

    // sameBox[k] is the first octant whose box equals octant k's (k itself for
    // a box of full height, width and depth). With sharing, only those first
    // octants get a list and a node of their own.
    int sameBox[8];
    int representative[8];
    for (int k = 0; k < 8; ++k) {
        sameBox[k] = k;
        for (int j = 0; j < k; ++j) {
            if (childBoxes[j] == childBoxes[k]) {
                sameBox[k] = j;
                break;
            }
        }
        representative[k] = limits.shareEqualOctants ? sameBox[k] : k;
    }

    // Every child list is complete before any child is built.
    std::vector<Triangle*> childLists[8];
    for (Triangle* triangle : list) {
        for (int k = 0; k < 8; ++k) {
            if (representative[k] == k && childBoxes[k].overlapsTriangle(*triangle)) {
                childLists[k].push_back(triangle);
            }
        }
    }

    if (limits.keepInseparable && separatesNothing(childLists, sameBox, count)) {
        becomeLeaf(list, referencesLeft);
        return true;
    }

    for (int k = 0; k < 8; ++k) {
        const int shared = representative[k];
        if (shared != k) {
            children[k] = children[shared];
            continue;
        }
        if (childLists[k].empty()) {
            continue;
        }
        owned_[k] = std::make_unique<OctreeNode>();
        owned_[k]->limits = limits;
        children[k] = owned_[k].get();
        if (!owned_[k]->buildSubtree(childLists[k], childBoxes[k], depth + 1, referencesLeft)) {
            return false;
        }
        // The subtree holds its own copy now; free the list before the next
        // octant so that the peak stays one path's worth of lists.
        std::vector<Triangle*>().swap(childLists[k]);
    }
    return true;
}

void OctreeNode::collectTriangles(std::vector<Triangle*>& out, Vector3 centre, float radius) const {
    // The same cube for every node, formed once.
    const BoundingBox cube(Vector3(centre.x - radius, centre.y - radius, centre.z - radius),
                           Vector3(centre.x + radius, centre.y + radius, centre.z + radius));
    collectInCube(out, cube);
}

void OctreeNode::collectInCube(std::vector<Triangle*>& out, const BoundingBox& cube) const {
    if (!box.overlapsBox(cube)) {
        return;
    }
    if (!triangles.empty()) {
        out.insert(out.end(), triangles.begin(), triangles.end());
        return;
    }
    for (const OctreeNode* child : children) {
        if (child != nullptr) {
            child->collectInCube(out, cube);
        }
    }
}
