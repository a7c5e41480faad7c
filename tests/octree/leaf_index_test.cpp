#include "octree/leaf_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "octree/octree_node.h"
#include "octree/reach_cache.h"
#include "test_level.h"

namespace {

// Levels the tree cannot split, each a leaf of many usable triangles.
struct DenseLevel {
    std::string name;
    void (*make)(TestLevel& level);
    // Whether every triangle has one corner in common, which gets the
    // leaf cells by direction about it.
    bool byDirection;
};

void flatFan(TestLevel& level) {
    // Round the origin, which is the centre of the bounds, as the tree
    // splits them: every triangle holds the corner of all eight octants.
    const int count = 2000;
    const float radius = 40.0f;
    const float step = 6.2831853f / count;
    for (int i = 0; i < count; ++i) {
        level.add({0.0f, 0.0f, 0.0f},
                  {radius * std::cos((i + 1) * step), 0.0f, radius * std::sin((i + 1) * step)},
                  {radius * std::cos(i * step), 0.0f, radius * std::sin(i * step)}, true);
    }
}

void thinFan(TestLevel& level) {
    // Slivers in all directions in space from one corner off the centre.
    std::mt19937 random(91);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> length(10.0f, 30.0f);
    const Vector3 apex(3.0f, -2.0f, 5.0f);
    for (int i = 0; i < 1500; ++i) {
        Vector3 direction(normal(random), normal(random), normal(random));
        direction.normalize();
        Vector3 side = direction.cross(std::fabs(direction.y) < 0.9f ? unitY : unitX);
        side.normalize();
        const Vector3 tip = apex + direction * length(random);
        level.add(apex, tip, tip + side * 0.5f, true);
    }
}

void distantTiltedFan(TestLevel& level) {
    // Far from the origin, where a float's step is coarse, on a tilted plane
    // whose slivers cross from one face of directions to the next.
    const int count = 1200;
    const Vector3 apex(4100.5f, -730.25f, -2950.75f);
    const Vector3 u(0.8f, 0.6f, 0.0f);
    const Vector3 v(0.0f, 0.28f, 0.96f);
    const float step = 6.2831853f / count;
    for (int i = 0; i < count; ++i) {
        const auto rim = [&](int k) {
            return apex + u * (30.0f * std::cos(k * step)) + v * (30.0f * std::sin(k * step));
        };
        level.add(apex, rim(i), rim(i + 1), true);
    }
}

void copies(TestLevel& level) {
    // Two triangles and many copies of each (triangles of their own at the
    // same places), with a fan beside them that keeps them in one leaf.
    for (int i = 0; i < 300; ++i) {
        level.add({-20.0f, 0.0f, -20.0f}, {-20.0f, 0.0f, 20.0f}, {20.0f, 0.0f, 20.0f}, true);
        level.add({-20.0f, 0.0f, -20.0f}, {20.0f, 10.0f, 20.0f}, {20.0f, 10.0f, -20.0f}, true);
    }
    flatFan(level);
}

const DenseLevel denseLevels[] = {{"flat fan", flatFan, true},
                                  {"thin fan", thinFan, true},
                                  {"distant tilted fan", distantTiltedFan, true},
                                  {"copies", copies, false}};

// The leaf's quads as the tree makes them: its usable triangles, four to a
// quad, in the order of its list.
std::vector<ReachQuad> quadsOf(const std::vector<Triangle*>& triangles) {
    std::vector<ReachQuad> quads((triangles.size() + ReachQuad::lanes - 1) / ReachQuad::lanes);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        quads[i / ReachQuad::lanes].set(static_cast<int>(i % ReachQuad::lanes), *triangles[i]);
    }
    return quads;
}

// Whether some point of the triangle, on a fine grid of its own, lies in
// the box: a triangle that this finds must be found by the index.
bool samplesInBox(const Triangle& triangle, const BoundingBox& box) {
    if (!box.meets(BoundingBox::around(triangle))) {
        return false;
    }
    const int steps = 48;
    const Vector3 a = *triangle.vertex(0);
    const Vector3 b = *triangle.vertex(1);
    const Vector3 c = *triangle.vertex(2);
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; i + j <= steps; ++j) {
            const float u = static_cast<float>(i) / steps;
            const float v = static_cast<float>(j) / steps;
            const Vector3 p = a + (b - a) * u + (c - a) * v;
            if (box.meets(BoundingBox(p, p))) {
                return true;
            }
        }
    }
    return false;
}

// Every triangle with a point in the box comes back, in the order of the
// list, each once; and a box at the edge of a fan reads a small share of it.
TEST(LeafIndexTest, FindsEveryTriangleWithAPointInTheBoxInListOrder) {
    for (const DenseLevel& dense : denseLevels) {
        SCOPED_TRACE(dense.name);
        TestLevel level;
        dense.make(level);
        const std::vector<ReachQuad> quads = quadsOf(level.triangles);
        const LeafIndex index(quads, level.bounds());
        EXPECT_GT(index.cells(), 16u);
        EXPECT_EQ(index.byDirection(), dense.byDirection);

        std::mt19937 random(7);
        const Vector3 low = level.bounds().min();
        const Vector3 high = level.bounds().max();
        std::uniform_real_distribution<float> share(-0.1f, 1.1f);
        std::uniform_real_distribution<float> half(0.0f, 4.0f);
        std::size_t read = 0;
        for (int query = 0; query < 150; ++query) {
            Vector3 centre;
            Vector3 size;
            for (int axis = 0; axis < 3; ++axis) {
                centre[axis] = low[axis] + (high[axis] - low[axis]) * share(random);
                size[axis] = query % 10 == 0 ? 0.0f : half(random);
            }
            const BoundingBox box(centre - size, centre + size);
            std::vector<Triangle*> found;
            const auto visit = [&](const ReachQuad& quad, unsigned lanes) {
                for (int lane = 0; lane < ReachQuad::lanes; ++lane) {
                    if ((lanes >> lane) & 1u) {
                        ASSERT_NE(quad.triangle(lane), nullptr);
                        found.push_back(quad.triangle(lane));
                    }
                }
            };
            index.forEachQuadMeeting(quads, box, visit);
            read += found.size();

            std::size_t next = 0;
            for (Triangle* triangle : level.triangles) {
                const bool isNext = next < found.size() && found[next] == triangle;
                next += isNext ? 1 : 0;
                if (!isNext && samplesInBox(*triangle, box)) {
                    ADD_FAILURE() << "query " << query << " left out a triangle in its box";
                    break;
                }
            }
            ASSERT_EQ(next, found.size()) << "query " << query << ": not in list order, or repeated";
        }
        EXPECT_LT(read, level.triangles.size() * 150 / 5);
    }
}

// Through the tree: the reach queries of a leaf with cells of its own, with
// and without the cache, give the plain query's triangles in its order less
// only those beyond reach, as for any other leaf.
TEST(LeafIndexTest, ReachQueriesOfADenseLeafKeepThePlainOrder) {
    for (const DenseLevel& dense : denseLevels) {
        SCOPED_TRACE(dense.name);
        TestLevel level;
        dense.make(level);
        OctreeNode root;
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));
        bool indexed = false;
        for (const OctreeNode* leaf : leavesInOrder(root)) {
            indexed = indexed || leaf->leafIndex() != nullptr;
        }
        ASSERT_TRUE(indexed);

        std::mt19937 random(17);
        const Vector3 low = level.bounds().min();
        const Vector3 high = level.bounds().max();
        std::uniform_real_distribution<float> share(0.0f, 1.0f);
        std::uniform_real_distribution<float> small(-0.1f, 0.1f);
        std::uniform_real_distribution<float> large(-4.0f, 4.0f);
        ReachCache cache;
        Vector3 from;
        for (int query = 0; query < 80; ++query) {
            SCOPED_TRACE(testing::Message() << "query " << query);
            if (query % 20 == 0) {
                for (int axis = 0; axis < 3; ++axis) {
                    from[axis] = low[axis] + (high[axis] - low[axis]) * share(random);
                }
            } else {
                from += Vector3(small(random), small(random), small(random));
            }
            const bool far = query % 5 == 2;
            const Vector3 to = from + (far ? Vector3(large(random), large(random), large(random))
                                           : Vector3(small(random), small(random), small(random)));
            const float radius = (to - from).length() + 3.0f;
            std::vector<Triangle*> all;
            root.collectTriangles(all, from, radius);
            std::vector<Triangle*> kept;
            ASSERT_EQ(root.collectReachable(kept, from, radius, {from, to, 3.1f}), all.size());
            ASSERT_NO_FATAL_FAILURE(expectKeptInOrder(all, kept, from, to, 3.1f));
            std::vector<Triangle*> cached;
            ASSERT_EQ(root.collectReachable(cached, from, radius, {from, to, 3.1f}, cache), all.size());
            ASSERT_NO_FATAL_FAILURE(expectKeptInOrder(all, cached, from, to, 3.1f));
        }
    }
}

// A leaf whose triangles lie in one plane is read only where the reach of
// a motion meets that plane: for balls resting on it, hanging under it,
// passing through it, sliding along it or far from it, every triangle
// within reach still comes back in the order of the list, and a resting
// ball's box shrinks to a small disk's.
TEST(LeafIndexTest, ALeafInOnePlaneIsReadWhereTheReachMeetsIt) {
    struct Plane {
        const char* name;
        void (*make)(TestLevel& level);
        Vector3 apex;
        Vector3 u;
        Vector3 v;
    };
    const Plane planes[] = {
        {"flat fan", flatFan, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {"distant tilted fan",
         distantTiltedFan,
         {4100.5f, -730.25f, -2950.75f},
         {0.8f, 0.6f, 0.0f},
         {0.0f, 0.28f, 0.96f}},
    };
    const float heights[] = {-3.5f, -3.0f, -0.5f, 0.0f, 1.0f, 2.9f, 3.0f, 3.09f, 3.2f, 6.0f};
    const float reach = 3.1f;
    for (const Plane& plane : planes) {
        SCOPED_TRACE(plane.name);
        TestLevel level;
        plane.make(level);
        OctreeNode root;
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));
        const LeafIndex* index = nullptr;
        for (const OctreeNode* leaf : leavesInOrder(root)) {
            index = leaf->leafIndex() != nullptr ? leaf->leafIndex() : index;
        }
        ASSERT_NE(index, nullptr);
        ASSERT_TRUE(index->planar());
        Vector3 normal = plane.u.cross(plane.v);
        normal.normalize();
        for (int k = 0; k < 60; ++k) {
            const float t = static_cast<float>(k);
            const float height = heights[k % 10];
            SCOPED_TRACE(testing::Message() << "motion " << k << " at height " << height);
            const float along = 12.0f + 0.3f * t;
            const Vector3 from = plane.apex + plane.u * (along * std::cos(0.7f * t)) +
                                 plane.v * (along * std::sin(0.7f * t)) + normal * height;
            // At rest, sliding along the plane, down through it, and up.
            const Vector3 moves[] = {Vector3(), plane.u * 0.4f - plane.v * 0.3f,
                                     normal * (-2.0f * height - 0.5f), normal * 0.2f + plane.v * 1.5f};
            const Vector3 to = from + moves[k % 4];
            const float radius = (to - from).length() + 3.0f;
            std::vector<Triangle*> all;
            root.collectTriangles(all, from, radius);
            std::vector<Triangle*> kept;
            ASSERT_EQ(root.collectReachable(kept, from, radius, {from, to, reach}), all.size());
            ASSERT_NO_FATAL_FAILURE(expectKeptInOrder(all, kept, from, to, reach));
        }
        // A ball resting on the plane meets it in a disk of radius
        // sqrt(3.1^2 - 3^2), under 0.8, where its cube is 6.2 wide.
        const Vector3 resting = plane.apex + plane.u * 20.0f + normal * 3.0f;
        const SphereMotion atRest{resting, resting, reach};
        BoundingBox box = atRest.box();
        ASSERT_TRUE(index->narrowToPlane(atRest, box));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LT(box.max()[axis] - box.min()[axis], 1.7f) << "axis " << axis;
            EXPECT_LE(box.min()[axis], resting[axis] - normal[axis] * 3.0f);
            EXPECT_GE(box.max()[axis], resting[axis] - normal[axis] * 3.0f);
        }
        const SphereMotion above{resting + normal * 0.2f, resting + normal * 0.5f, reach};
        BoundingBox far = above.box();
        EXPECT_FALSE(index->narrowToPlane(above, far));
    }
    // Slivers in all directions lie in no one plane.
    TestLevel level;
    thinFan(level);
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    for (const OctreeNode* leaf : leavesInOrder(root)) {
        if (leaf->leafIndex() != nullptr) {
            EXPECT_FALSE(leaf->leafIndex()->planar());
        }
    }
}

// A leaf below the size worth indexing keeps no cells; one above it does,
// and building the tree again over other triangles drops them.
TEST(LeafIndexTest, OnlyLargeLeavesGetCells) {
    TestLevel small;
    for (int i = 0; i < static_cast<int>(LeafIndex::smallestIndexed) - 1; ++i) {
        small.add({0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 1.0f}, {10.0f, 0.0f, -1.0f}, true);
    }
    TestLevel large;
    flatFan(large);
    OctreeNode root;
    ASSERT_TRUE(root.build(large.triangles, large.bounds()));
    ASSERT_NE(root.leafIndex(), nullptr);
    ASSERT_TRUE(root.build(small.triangles, small.bounds()));
    EXPECT_EQ(root.triangles.size(), small.triangles.size());
    EXPECT_EQ(root.leafIndex(), nullptr);
}

}  // namespace
