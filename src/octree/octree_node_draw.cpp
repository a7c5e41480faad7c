#include "octree/octree_node.h"

namespace {

class GlOctreePainter : public OctreeNode::Painter {
public:
    void drawBoxes(const OctreeNode& node) override;
};

void GlOctreePainter::drawBoxes(const OctreeNode& node) {
    // Children first; a shared child is drawn once for each entry, as two
    // copies would be.
    for (const OctreeNode* child : node.children) {
        if (child != nullptr) {
            drawBoxes(*child);
        }
    }
    if (!node.triangles.empty()) {
        node.box.drawEdges();
    }
}

}  // namespace

OctreeNode::Painter& OctreeNode::glPainter() {
    static GlOctreePainter painter;
    return painter;
}
