#include "octree/octree_node_draw.h"

#include "octree/bounding_box_draw.h"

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
        drawEdges(node.box);
    }
}

}  // namespace

OctreeNode::Painter& glOctreePainter() {
    static GlOctreePainter painter;
    return painter;
}
