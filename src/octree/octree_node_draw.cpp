#include "octree/octree_node.h"

void OctreeNode::drawBoxes() const {
    // Children first, in the order the query walks them; a node shared by
    // two equal octants is drawn once.
    for (int k = 0; k < 8; ++k) {
        if ((walked_ >> k) & 1u) {
            children[k]->drawBoxes();
        }
    }
    if (!triangles.empty()) {
        box.drawEdges();
    }
}
