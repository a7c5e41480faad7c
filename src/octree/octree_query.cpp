// The plain query of OctreeNode; the tree is built in octree_node.cpp.
#include "octree/octree_node.h"

void OctreeNode::collectTriangles(std::vector<Triangle*>& out, Vector3 centre, float radius) const {
    // The same cube for every node, formed once.
    const BoundingBox cube = BoundingBox::aboutSphere(centre, radius);
    const auto takeLeaf = [&out](const OctreeNode& leaf) {
        out.insert(out.end(), leaf.triangles.begin(), leaf.triangles.end());
    };
    forEachLeafInCube(cube, takeLeaf);
}
