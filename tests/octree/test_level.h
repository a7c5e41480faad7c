#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "level/triangle.h"
#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "octree/octree_node.h"
#include "test_support.h"

// The root box as the scene makes it: the exact bounds of every corner.
inline BoundingBox levelBounds(const std::vector<Triangle*>& triangles) {
    return BoundingBox::enclosing(triangles);
}

// The list `all`, less what `kept` left out, is `kept`: the same order and
// the same repeats. Every usable triangle left out lies beyond reach of
// every point of the straight motion from `from` to `to`.
inline void expectKeptInOrder(const std::vector<Triangle*>& all, const std::vector<Triangle*>& kept,
                              Vector3 from, Vector3 to, float reach) {
    const std::set<Triangle*> keptSet(kept.begin(), kept.end());
    std::vector<Triangle*> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [&](Triangle* triangle) { return keptSet.count(triangle) == 1; });
    ASSERT_EQ(kept, expected);
    for (Triangle* triangle : all) {
        if (keptSet.count(triangle) == 1 || !triangle->usable()) {
            continue;
        }
        for (int k = 0; k <= 32; ++k) {
            const Vector3 p = from + (to - from) * (k / 32.0f);
            // Good to the rounding of coordinates below 100.
            ASSERT_GT(distanceToTriangle(*triangle, p), reach - 1e-4f) << "point " << k;
        }
    }
}

// Triangles that own their corners, as the level reader's do, and the bounds
// that the scene gives the root.
class TestLevel {
public:
    // The octree's build reads only the corners; the reach query also reads
    // the edge frames, which a triangle made for collision has.
    void add(Vector3 a, Vector3 b, Vector3 c, bool forCollision = false) {
        Vector3* first = &corners_.emplace_back(a);
        Vector3* second = &corners_.emplace_back(b);
        Vector3* third = &corners_.emplace_back(c);
        owned_.push_back(std::make_unique<Triangle>(first, second, third, !forCollision));
        triangles.push_back(owned_.back().get());
    }

    // Triangles of random shapes, each with a corner somewhere in the cube
    // from 0 to side and the others within largest of it on every axis.
    void addRandom(std::mt19937& random, int count, float side, float largest, bool forCollision) {
        std::uniform_real_distribution<float> where(0.0f, side);
        std::uniform_real_distribution<float> offset(-largest, largest);
        for (int i = 0; i < count; ++i) {
            const Vector3 a(where(random), where(random), where(random));
            add(a, a + Vector3(offset(random), offset(random), offset(random)),
                a + Vector3(offset(random), offset(random), offset(random)), forCollision);
        }
    }

    BoundingBox bounds() const { return levelBounds(triangles); }

    std::vector<Triangle*> triangles;

private:
    std::deque<Vector3> corners_;
    std::vector<std::unique_ptr<Triangle>> owned_;
};

// A square floor at height y of cells x cells, two triangles per cell.
inline void addFloor(TestLevel& level, int cells, float cellSize, float y, bool forCollision = false) {
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float x0 = i * cellSize, x1 = (i + 1) * cellSize;
            const float z0 = j * cellSize, z1 = (j + 1) * cellSize;
            level.add({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, forCollision);
            level.add({x0, y, z0}, {x1, y, z1}, {x0, y, z1}, forCollision);
        }
    }
}

// count triangles in the plane y = 0 round the vertex at the origin.
inline void addFlatFan(TestLevel& level, int count, float radius) {
    const float step = 6.2831853f / count;
    for (int i = 0; i < count; ++i) {
        level.add({0.0f, 0.0f, 0.0f}, {radius * std::cos(i * step), 0.0f, radius * std::sin(i * step)},
                  {radius * std::cos((i + 1) * step), 0.0f, radius * std::sin((i + 1) * step)});
    }
}

// count slivers, one unit wide and up to length long, from a shared vertex in
// seeded random directions; the vertex ends up off the root's centre planes.
inline void addThinFan(TestLevel& level, int count, float length, Vector3 apex, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> reach(0.3f * length, length);
    for (int i = 0; i < count; ++i) {
        Vector3 direction(normal(random), normal(random), normal(random));
        direction.normalize();
        Vector3 side = direction.cross(std::fabs(direction.y) < 0.9f ? unitY : unitX);
        side.normalize();
        const Vector3 tip = apex + direction * reach(random);
        level.add(apex, tip, tip + side);
    }
}

// Every node through every child entry, depth first in child order; a shared
// child is met once for each entry that points to it.
inline void forEachNode(const OctreeNode& node, const std::function<void(const OctreeNode&, int)>& visit,
                        int depth = 0) {
    visit(node, depth);
    for (const OctreeNode* child : node.children) {
        if (child != nullptr) {
            forEachNode(*child, visit, depth + 1);
        }
    }
}

// The leaves depth first in child order, a shared one at its first entry only.
inline std::vector<const OctreeNode*> leavesInOrder(const OctreeNode& root) {
    std::vector<const OctreeNode*> leaves;
    std::set<const OctreeNode*> met;
    forEachNode(root, [&](const OctreeNode& node, int) {
        if (!node.triangles.empty() && met.insert(&node).second) {
            leaves.push_back(&node);
        }
    });
    return leaves;
}
