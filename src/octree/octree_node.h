#pragma once

#include <vector>

#include "octree/bounding_box.h"

class Triangle;

class OctreeNode {
public:
    OctreeNode();
    OctreeNode(const OctreeNode&) = delete;
    OctreeNode& operator=(const OctreeNode&) = delete;

    // Builds this node's subtree over the references (never copied) and the
    // box; true on success.
    bool build(const std::vector<Triangle*>& triangles, const BoundingBox& box);

    // Appends the triangles of every leaf whose box meets the cube about the
    // sphere, depth first in child order, repeats included. Never clears out.
    void collectTriangles(std::vector<Triangle*>& out, Vector3 centre, float radius) const;

    // The boxes of all leaves; needs a GL context (render library).
    void drawBoxes() const;

    int splitThreshold = 45;
};
