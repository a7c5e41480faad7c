#include "octree/octree_node.h"

void OctreeNode::drawBoxes() const {
    // Children first; a shared child is drawn once for each entry, as two
    // copies would be.
    for (const OctreeNode* child : children) {
        if (child != nullptr) {
            child->drawBoxes();
        }
    }
    if (!triangles.empty()) {
        box.drawEdges();
    }
}
