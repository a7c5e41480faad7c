#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "level/triangle.h"
#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "octree/octree_node.h"
#include "test_support.h"

// A small level made in a test: corners and triangles in stable storage (the
// triangles point at their corners, the octree at the triangles) and an octree
// over them, bounded as the scene bounds its level: all corners, no margin.
// Corners are given counter-clockwise as seen from the front side.
class TestLevel {
public:
    Triangle& add(Vector3 a, Vector3 b, Vector3 c) {
        corners_.push_back(a);
        Vector3* pa = &corners_.back();
        corners_.push_back(b);
        Vector3* pb = &corners_.back();
        corners_.push_back(c);
        Vector3* pc = &corners_.back();
        triangles_.emplace_back(pa, pb, pc, false);
        list.push_back(&triangles_.back());
        return triangles_.back();
    }

    // The quad a, b, c, d as the triangles a, b, c and a, c, d.
    void addQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        add(a, b, c);
        add(a, c, d);
    }

    // A square floor at height y from -half to half on x and z, facing up.
    void addFloor(float half, float y = 0.0f) {
        addQuad({-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half});
    }

    // The inside of the box lo..hi: six walls facing inwards.
    void addRoom(Vector3 lo, Vector3 hi) {
        addQuad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z});  // floor
        addQuad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});  // ceiling
        addQuad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z});  // x = lo
        addQuad({hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});  // x = hi
        addQuad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z});  // z = lo
        addQuad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});  // z = hi
    }

    // Builds the octree; call once, after the last add.
    bool build() { return root.build(list, BoundingBox::enclosing(list)); }

    std::vector<Triangle*> list;
    OctreeNode root;

private:
    std::deque<Vector3> corners_;
    std::deque<Triangle> triangles_;
};
