#include "octree/octree_node.h"

namespace {

class GlOctreePainter : public OctreeNode::Painter {
public:
    void drawBoxes(const OctreeNode& node) override;
};

void GlOctreePainter::drawBoxes(const OctreeNode& node) {
    // Children first, in the order the query walks them; a node shared by
    // two equal octants is drawn once.
    for (int k = 0; k < 8; ++k) {
        if (node.walks(k)) {
            drawBoxes(*node.children[k]);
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
