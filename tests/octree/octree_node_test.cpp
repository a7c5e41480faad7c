#include "octree/octree_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "level/level_reader.h"
#include "level/surface.h"
#include "octree/reach_cache.h"
#include "test_level.h"

namespace {

constexpr int splitThreshold = 45;

// count triangles in a row along x, 2 units apart, over a level 100 units wide.
TestLevel rowOfTriangles(int count) {
    TestLevel level;
    for (int i = 0; i < count; ++i) {
        const float x = i * 100.0f / count;
        level.add({x, 0, 0}, {x + 1, 0, 0}, {x, float(i % 7), 1});
    }
    return level;
}

// Seeded random triangles in a cube of the given side.
TestLevel randomLevel(unsigned seed, int count, float side, float largest) {
    std::mt19937 random(seed);
    TestLevel level;
    level.addRandom(random, count, side, largest, false);
    return level;
}

std::set<const OctreeNode*> distinctNodes(const OctreeNode& root) {
    std::set<const OctreeNode*> nodes;
    forEachNode(root, [&](const OctreeNode& node, int) { nodes.insert(&node); });
    return nodes;
}

std::vector<Triangle*> meeting(const std::vector<Triangle*>& triangles, const BoundingBox& box) {
    std::vector<Triangle*> result;
    std::copy_if(triangles.begin(), triangles.end(), std::back_inserter(result),
                 [&](const Triangle* triangle) { return box.meets(BoundingBox::around(*triangle)); });
    return result;
}

// The shape of a tree, for comparing two builds of one level.
void expectSameTree(const OctreeNode& a, const OctreeNode& b, const std::string& path = "root") {
    SCOPED_TRACE(path);
    ASSERT_TRUE(a.box == b.box);
    ASSERT_EQ(a.triangles, b.triangles);
    for (int k = 0; k < 8; ++k) {
        ASSERT_EQ(a.children[k] == nullptr, b.children[k] == nullptr) << "child " << k;
        if (a.children[k] != nullptr) {
            expectSameTree(*a.children[k], *b.children[k], path + "/" + std::to_string(k));
        }
    }
}

// Every node of a built tree against what its box says it must hold: a node
// given the scene's triangles that meet its box (the root: all of them) is a
// leaf holding exactly those, in the scene's order, or an inner node with a
// child exactly where one of them meets that octant, the child's box being
// that octant. Nested boxes let each child's list come from its parent's.
void expectWellFormedNode(const OctreeNode& node, const std::vector<Triangle*>& given, bool allLeavesSmall,
                          std::set<const OctreeNode*>& checked) {
    if (!checked.insert(&node).second) {
        return;  // a shared child, already checked
    }
    const bool inner = std::any_of(std::begin(node.children), std::end(node.children),
                                   [](const OctreeNode* child) { return child != nullptr; });
    BoundingBox octants[8];
    node.box.split(octants);
    if (!inner) {
        ASSERT_EQ(node.triangles, given);
        if (allLeavesSmall) {
            EXPECT_LT(node.triangles.size(), splitThreshold);
        } else if (node.triangles.size() >= splitThreshold) {
            // Only a guard keeps so many together: a box no side of which is
            // longer than a ball is wide, or two or more octants that would
            // each receive every triangle.
            const Vector3 size = node.box.max() - node.box.min();
            const bool small = size.x <= 6.0f && size.y <= 6.0f && size.z <= 6.0f;
            int reached = 0;  // different octant boxes that receive triangles
            bool eachReceivesAll = true;
            for (int k = 0; k < 8; ++k) {
                if (std::find(octants, octants + k, octants[k]) != octants + k) {
                    continue;  // the same box as an earlier octant
                }
                const size_t received = meeting(given, octants[k]).size();
                if (received > 0) {
                    ++reached;
                    eachReceivesAll = eachReceivesAll && received == given.size();
                }
            }
            const bool inseparable = reached >= 2 && eachReceivesAll;
            EXPECT_TRUE(small || inseparable) << node.triangles.size() << " triangles in a leaf of size "
                                              << size.x << " " << size.y << " " << size.z;
        }
        return;
    }
    ASSERT_TRUE(node.triangles.empty());
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const std::vector<Triangle*> received = meeting(given, octants[k]);
        ASSERT_EQ(node.children[k] != nullptr, !received.empty());
        if (!received.empty()) {
            ASSERT_TRUE(node.children[k]->box == octants[k]);
            expectWellFormedNode(*node.children[k], received, allLeavesSmall, checked);
        }
    }
}

void expectWellFormed(const OctreeNode& root, const std::vector<Triangle*>& scene, bool allLeavesSmall) {
    std::set<const OctreeNode*> checked;
    expectWellFormedNode(root, scene, allLeavesSmall, checked);
}

TEST(OctreeBuildTest, SplitsAtTheThreshold) {
    for (int count : {0, 1, 44, 45, 46, 200}) {
        SCOPED_TRACE(count);
        TestLevel level = rowOfTriangles(count);
        OctreeNode root;
        const BoundingBox bounds = level.bounds();
        ASSERT_TRUE(root.build(level.triangles, bounds));
        EXPECT_TRUE(root.box == bounds);
        EXPECT_EQ(root.splitThreshold, splitThreshold);
        const bool split = count >= splitThreshold;
        EXPECT_EQ(root.triangles.empty(), split || count == 0);
        if (!split) {
            EXPECT_EQ(root.triangles, level.triangles);
            EXPECT_EQ(distinctNodes(root).size(), 1u);
        }
        expectWellFormed(root, level.triangles, true);
    }
}

TEST(OctreeBuildTest, TriangleInACentrePlaneGoesToBothSides) {
    TestLevel level = randomLevel(7, 60, 100.0f, 2.0f);
    level.add({-10, -10, -10}, {-10, -10, -10}, {110, 110, 110});  // centre (50, 50, 50)
    // Upright in the plane x = 50, in the lower y and lower z halves.
    level.add({50, 10, 10}, {50, 20, 10}, {50, 10, 20});
    Triangle* inPlane = level.triangles.back();
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    ASSERT_TRUE(root.triangles.empty());
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        bool held = false;
        if (root.children[k] != nullptr) {
            forEachNode(*root.children[k], [&](const OctreeNode& node, int) {
                held = held || std::count(node.triangles.begin(), node.triangles.end(), inPlane) > 0;
            });
        }
        // Octants 2 and 3: lower y, lower z, on either side of x = 50.
        EXPECT_EQ(held, k == 2 || k == 3);
    }
    expectWellFormed(root, level.triangles, true);
}

TEST(OctreeBuildTest, FlatLevelSharesEachPairOfEqualOctants) {
    TestLevel level;
    addFloor(level, 10, 10.0f, 3.0f);
    OctreeNode shared;
    ASSERT_TRUE(shared.build(level.triangles, level.bounds()));
    EXPECT_EQ(shared.box.min().y, shared.box.max().y);
    for (int k : {0, 1, 4, 5}) {
        SCOPED_TRACE(k);
        ASSERT_NE(shared.children[k], nullptr);
        EXPECT_EQ(shared.children[k], shared.children[k + 2]);
    }
    expectWellFormed(shared, level.triangles, true);

    // Built apart, the two members of a pair hold the same triangles.
    OctreeNode apart;
    OctreeNode::Limits unshared;
    unshared.shareEqualOctants = false;
    ASSERT_TRUE(apart.build(level.triangles, level.bounds(), unshared));
    for (int k : {0, 1, 4, 5}) {
        SCOPED_TRACE(k);
        ASSERT_NE(apart.children[k], apart.children[k + 2]);
        expectSameTree(*apart.children[k], *apart.children[k + 2]);
    }
    expectSameTree(shared, apart);

    // A point on the floor inside one cell lies in one leaf: its triangle
    // comes once, though the walk of the tree built apart meets it through
    // both members of every pair above the leaf.
    std::vector<Triangle*> found;
    shared.collectTriangles(found, Vector3(41, 3, 57), 0.0f);
    std::vector<Triangle*> foundApart;
    apart.collectTriangles(foundApart, Vector3(41, 3, 57), 0.0f);
    const Triangle* cell = level.triangles[2 * (4 * 10 + 5)];
    EXPECT_EQ(std::count(found.begin(), found.end(), cell), 1);
    EXPECT_GE(std::count(foundApart.begin(), foundApart.end(), cell), 4);
    EXPECT_EQ(std::set<Triangle*>(found.begin(), found.end()),
              std::set<Triangle*>(foundApart.begin(), foundApart.end()));
}

TEST(OctreeBuildTest, RandomLevelsAreWellFormed) {
    const struct {
        unsigned seed;
        int count;
        float side, largest;
    } cases[] = {
        {1, 50, 100, 5}, {2, 300, 200, 10}, {3, 1000, 300, 4}, {4, 500, 50, 1}, {5, 400, 400, 60},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.seed);
        TestLevel level = randomLevel(test.seed, test.count, test.side, test.largest);
        OctreeNode root;
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));
        expectWellFormed(root, level.triangles, false);
    }
}

// The detail sits in one octant of a large level, so whole subtrees inherit
// every triangle of their parent on the way down; they must split on.
TEST(OctreeBuildTest, DetailInOneOctantIsStillSubdivided) {
    TestLevel level;
    level.add({0, 0, 0}, {400, 0, 0}, {400, 0, 400});
    level.add({0, 0, 0}, {400, 0, 400}, {0, 100, 400});
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            // A wall of 2-unit cells at z = 330, in one octant of one octant.
            const float x = 310 + 2.0f * i, y = 60 + 2.0f * j;
            level.add({x, y, 330}, {x + 2, y, 330}, {x + 2, y + 2, 330});
            level.add({x, y, 330}, {x + 2, y + 2, 330}, {x, y + 2, 330});
        }
    }
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    expectWellFormed(root, level.triangles, true);
    OctreeNode plain;
    ASSERT_TRUE(plain.build(level.triangles, level.bounds(), OctreeNode::Limits::depthBoundOnly(64)));
    expectSameTree(root, plain);
}

// A cluster far from the rest of the level lies inside one octant of its node
// for several levels: each split sends everything to a single child, in a box
// half as wide, until the splits reach the cluster's scale and separate it.
TEST(OctreeBuildTest, ClusterInsideOneOctantIsFollowedDown) {
    TestLevel level;
    level.add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const float x = 301.7f + 2.0f * i, y = 297.2f + 2.0f * j, z = 305.3f;
            level.add({x, y, z}, {x + 2, y, z}, {x + 2, y + 2, z});
            level.add({x, y, z}, {x + 2, y + 2, z}, {x, y + 2, z});
        }
    }
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    expectWellFormed(root, level.triangles, true);
    OctreeNode plain;
    ASSERT_TRUE(plain.build(level.triangles, level.bounds(), OctreeNode::Limits::depthBoundOnly(64)));
    expectSameTree(root, plain);
}

TEST(OctreeBuildTest, ShippedLevelIsWellFormed) {
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(LevelReader::instance()->load("../../assets/ship.txt", triangles, surfaces));
    OctreeNode root;
    ASSERT_TRUE(root.build(triangles, levelBounds(triangles)));
    expectWellFormed(root, triangles, false);
}

TEST(OctreeBuildTest, BuildingAgainReplacesTheTree) {
    TestLevel first = randomLevel(8, 400, 200.0f, 10.0f);
    TestLevel second = randomLevel(9, 300, 100.0f, 5.0f);
    OctreeNode rebuilt;
    ASSERT_TRUE(rebuilt.build(first.triangles, first.bounds()));
    ASSERT_TRUE(rebuilt.build(second.triangles, second.bounds()));
    OctreeNode fresh;
    ASSERT_TRUE(fresh.build(second.triangles, second.bounds()));
    expectSameTree(rebuilt, fresh);
    expectWellFormed(rebuilt, second.triangles, false);
}

TEST(OctreeBuildTest, EmptyListLeavesAnEmptyLeaf) {
    OctreeNode root;
    const BoundingBox box(Vector3(-1, -2, -3), Vector3(1, 2, 3));
    ASSERT_TRUE(root.build({}, box));
    EXPECT_TRUE(root.box == box);
    EXPECT_TRUE(root.triangles.empty());
    for (const OctreeNode* child : root.children) {
        EXPECT_EQ(child, nullptr);
    }
    std::vector<Triangle*> found;
    root.collectTriangles(found, Vector3(0, 0, 0), 10.0f);
    EXPECT_TRUE(found.empty());
}

// Levels that run away under a plain build: the fan's boxes all share the
// origin, the slivers overlap 45 deep near their apex, and the flat floor
// doubles its references with every level.
TEST(OctreeBuildTest, HardLevelsBuildSmallTreesQuickly) {
    struct Case {
        const char* name;
        std::function<void(TestLevel&)> make;
        size_t maxNodes, maxReferences;
    };
    const Case cases[] = {
        {"flat fan of 200", [](TestLevel& l) { addFlatFan(l, 200, 50.0f); }, 1, 200},
        {"thin fan of 200",
         [](TestLevel& l) { addThinFan(l, 200, 100.0f, Vector3(13.7f, -7.3f, 21.1f), 11); }, 2000, 50000},
        {"flat floor of 20000", [](TestLevel& l) { addFloor(l, 100, 2.0f, 0.0f); }, 3000, 60000},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestLevel level;
        test.make(level);
        OctreeNode root;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // A guard against a runaway build, far above the milliseconds it takes.
        EXPECT_LT(took.count(), 1.0);

        const std::set<const OctreeNode*> nodes = distinctNodes(root);
        size_t references = 0;
        for (const OctreeNode* node : nodes) {
            references += node->triangles.size();
        }
        EXPECT_LE(nodes.size(), test.maxNodes);
        EXPECT_LE(references, test.maxReferences);
        expectWellFormed(root, level.triangles, false);
    }
}

// The reference query: a walk over the leaves in child order, each leaf whose
// box meets the cube contributing its whole list. A cube that is not a
// number lies beyond no side, so it meets every box.
std::vector<Triangle*> leafWalk(const OctreeNode& root, Vector3 centre, float radius) {
    std::vector<Triangle*> found;
    for (const OctreeNode* leaf : leavesInOrder(root)) {
        const Vector3 lo = leaf->box.min(), hi = leaf->box.max();
        bool meets = true;
        for (int axis = 0; axis < 3; ++axis) {
            meets = meets && !(centre[axis] + radius < lo[axis]) && !(centre[axis] - radius > hi[axis]);
        }
        if (meets) {
            found.insert(found.end(), leaf->triangles.begin(), leaf->triangles.end());
        }
    }
    return found;
}

// Spheres all over and around the level, some of them points on the centre
// planes or at the corners of the root, where several leaves meet.
std::vector<std::pair<Vector3, float>> probeSpheres(const BoundingBox& box, unsigned seed, int count) {
    std::mt19937 random(seed);
    const Vector3 lo = box.min(), hi = box.max(), size = hi - lo;
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    std::uniform_real_distribution<float> radius(0.0f, 20.0f);
    std::vector<std::pair<Vector3, float>> spheres = {
        {box.center(), 0.0f}, {lo, 0.0f}, {hi, 0.0f}, {box.center(), 3.0f}, {lo - size, 1.0f}};
    for (int i = 0; i < count; ++i) {
        const Vector3 centre(lo.x + unit(random) * size.x, lo.y + unit(random) * size.y,
                             lo.z + unit(random) * size.z);
        spheres.emplace_back(centre, i % 5 == 0 ? 0.0f : radius(random));
    }
    return spheres;
}

// Points on and just beside the centre planes of the inner nodes, where a
// query's cube meets the boxes on both sides of a plane or only one.
std::vector<std::pair<Vector3, float>> centrePlanePoints(const OctreeNode& root) {
    std::vector<std::pair<Vector3, float>> points;
    std::vector<const OctreeNode*> inner = {&root};
    for (std::size_t i = 0; i < inner.size() && i < 60; ++i) {
        for (int k = 0; k < 8; ++k) {
            if (inner[i]->walks(k) && inner[i]->children[k]->triangles.empty()) {
                inner.push_back(inner[i]->children[k]);
            }
        }
        // On one plane, or a float beside it, and well inside one octant
        // on the other two axes.
        const Vector3 centre = inner[i]->box.center();
        const Vector3 quarter = (inner[i]->box.max() - inner[i]->box.min()) * 0.25f;
        for (int axis = 0; axis < 3; ++axis) {
            Vector3 point =
                centre + Vector3(i % 2 ? quarter.x : -quarter.x, i % 4 < 2 ? quarter.y : -quarter.y,
                                 i % 8 < 4 ? quarter.z : -quarter.z);
            for (const float towards : {-INFINITY, 0.0f, INFINITY}) {
                point[axis] = towards == 0.0f ? centre[axis] : std::nextafter(centre[axis], towards);
                points.emplace_back(point, 0.0f);
            }
        }
    }
    return points;
}

TEST(OctreeQueryTest, MatchesTheLeafWalkOnRandomLevels) {
    const struct {
        unsigned seed;
        int count;
        float side, largest;
    } cases[] = {
        {21, 30, 100, 5}, {22, 300, 200, 10}, {23, 2000, 300, 4}, {24, 600, 100, 30}, {25, 800, 150, 0.5f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.seed);
        TestLevel level = randomLevel(test.seed, test.count, test.side, test.largest);
        OctreeNode root;
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));
        std::vector<std::pair<Vector3, float>> spheres = probeSpheres(root.box, test.seed, 200);
        const std::vector<std::pair<Vector3, float>> onPlanes = centrePlanePoints(root);
        spheres.insert(spheres.end(), onPlanes.begin(), onPlanes.end());
        spheres.emplace_back(Vector3(NAN, 0.0f, 0.0f), 1.0f);
        spheres.emplace_back(root.box.center(), NAN);
        for (const auto& [centre, radius] : spheres) {
            SCOPED_TRACE(testing::Message()
                         << centre.x << " " << centre.y << " " << centre.z << " r " << radius);
            Triangle* sentinel = level.triangles[0];
            std::vector<Triangle*> found = {sentinel};
            root.collectTriangles(found, centre, radius);
            ASSERT_EQ(found.front(), sentinel);  // appended, not cleared
            found.erase(found.begin());
            ASSERT_EQ(found, leafWalk(root, centre, radius));

            // Nothing near the ball is missed.
            const BoundingBox cube(centre - Vector3(radius, radius, radius),
                                   centre + Vector3(radius, radius, radius));
            const std::set<Triangle*> returned(found.begin(), found.end());
            for (Triangle* triangle : level.triangles) {
                if (cube.meets(BoundingBox::around(*triangle))) {
                    ASSERT_EQ(returned.count(triangle), 1u);
                }
            }
        }
    }
}

// Random collision triangles, random straight motions over and around them:
// the reach query hands on the candidates of the plain query that it keeps,
// each time it meets them, in their order, and drops only unusable
// triangles and those that no point of the motion comes within reach of.
TEST(OctreeReachQueryTest, KeepsTheCandidatesWithinReachInOrder) {
    for (const unsigned seed : {41u, 42u, 43u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TestLevel level;
        level.addRandom(random, 400, 60.0f, 8.0f, true);
        level.add({5, 5, 5}, {6, 6, 6}, {7, 7, 7}, true);  // corners on a line: never usable
        OctreeNode root;
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));

        std::uniform_real_distribution<float> where(0.0f, 60.0f);
        std::uniform_real_distribution<float> step(-6.0f, 6.0f);
        for (int i = 0; i < 300; ++i) {
            const Vector3 from(where(random), where(random), where(random));
            const Vector3 to = i % 4 == 0 ? from : from + Vector3(step(random), step(random), step(random));
            const float reach = 3.1f;
            const float radius = (to - from).length() + 3.0f;
            SCOPED_TRACE(testing::Message() << from.x << " " << from.y << " " << from.z << " to " << to.x
                                            << " " << to.y << " " << to.z);
            std::vector<Triangle*> all;
            root.collectTriangles(all, from, radius);
            Triangle* sentinel = level.triangles[0];
            std::vector<Triangle*> kept = {sentinel};
            ASSERT_EQ(root.collectReachable(kept, from, radius, {from, to, reach}), all.size());
            ASSERT_EQ(kept.front(), sentinel);  // appended, not cleared
            kept.erase(kept.begin());

            ASSERT_NO_FATAL_FAILURE(expectKeptInOrder(all, kept, from, to, reach));
            for (const Triangle* triangle : kept) {
                ASSERT_TRUE(triangle->usable());
            }
        }
    }
}

// One triangle on the floor, x and z from 0 to 10 (its edges run along x = 0,
// along z = 0 and along x + z = 10), seen by motions near each of its sides.
TEST(OctreeReachQueryTest, EachSideOfTheTriangleKeepsAwayWhatLiesBeyondItsReach) {
    TestLevel level;
    level.add({0, 0, 0}, {0, 0, 10}, {10, 0, 0}, true);
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    ASSERT_TRUE(level.triangles[0]->usable());
    ASSERT_GT(level.triangles[0]->normal().y, 0.0f);
    const struct {
        Vector3 from, to;
        bool kept;
        const char* why;
    } cases[] = {
        {{2, 3.2f, 2}, {3, 3.3f, 2}, false, "above the plane, beyond reach"},
        {{2, 3.2f, 2}, {3, 2.9f, 2}, true, "coming within reach above"},
        {{2, -3.2f, 2}, {3, -4, 2}, false, "below the plane, beyond reach"},
        {{2, 8, 2}, {2, -8, 2}, true, "through the plane"},
        {{-3.2f, 0, 2}, {-3.5f, 1, 8}, false, "beyond the edge along x = 0"},
        {{-3.2f, 0, 2}, {-2.9f, 0, 2}, true, "within reach of the edge along x = 0"},
        {{2, 0, -3.2f}, {8, 1, -3.3f}, false, "beyond the edge along z = 0"},
        {{7.5f, 0, 7.5f}, {9, 0, 9}, false, "beyond the slanted edge"},
        {{6.5f, 0, 6.5f}, {9, 0, 9}, true, "from within reach of the slanted edge"},
        {{-5, 0.5f, 2}, {-0.5f, 8, 2}, false, "near the plane, then near the edge along x = 0, never both"},
        {{-2.3f, 2.9f, 2}, {-1.5f, 3.7f, 8}, false, "the same moving along the edge, 3.7 away"},
        {{-2.3f, 2.9f, 2}, {-2.3f, 2.9f, 8}, false, "off the plane and outside an edge, 3.7 away"},
        {{-2, 2, 2}, {-2, 2, 8}, true, "off the plane and outside an edge, 2.83 away"},
        {{-1, 3, 2}, {-1, 3, 2}, false, "at rest off the plane and outside an edge, 3.16 away"},
        {{-0.7f, 3, 2}, {-0.7f, 3, 2}, true, "at rest off the plane and outside an edge, 3.08 away"},
        {{-1, 3, 2}, {-0.9f, 2.9f, 2}, true, "a short motion from 3.16 away to 3.04"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        std::vector<Triangle*> kept;
        const float radius = (test.to - test.from).length() + 3.0f;
        EXPECT_EQ(root.collectReachable(kept, test.from, radius, {test.from, test.to, 3.1f}), 1u);
        EXPECT_EQ(kept.size(), test.kept ? 1u : 0u);
    }
}

// A leaf tests its usable triangles four at a time; the lanes after the
// last one hold no triangle. A motion that is not a number, or a reach
// without bound, keeps every triangle (no test can rule one out), and still
// none of the empty lanes, nor the unusable triangle, comes back.
TEST(OctreeReachQueryTest, EmptyLanesNeverComeBack) {
    TestLevel level;
    for (int i = 0; i < 6; ++i) {
        const float x = 3.0f * static_cast<float>(i);
        if (i == 2) {
            level.add({x, 0, 0}, {x + 1, 0, 0}, {x + 2, 0, 0}, true);  // on a line: never usable
        } else {
            level.add({x, 0, 0}, {x, 0, 2}, {x + 2, 0, 0}, true);
        }
    }
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    std::vector<Triangle*> usable;
    std::copy_if(level.triangles.begin(), level.triangles.end(), std::back_inserter(usable),
                 [](const Triangle* triangle) { return triangle->usable(); });
    ASSERT_EQ(usable.size(), 5u);
    const Vector3 at(5.0f, 1.0f, 1.0f);
    const Vector3 nowhere(NAN, NAN, NAN);
    const struct {
        SphereMotion sweep;
        const char* why;
    } cases[] = {
        {{nowhere, nowhere, 3.1f}, "a motion that is not a number"},
        {{at, at, INFINITY}, "an infinite reach"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        std::vector<Triangle*> kept;
        EXPECT_EQ(root.collectReachable(kept, at, 1e6f, test.sweep), level.triangles.size());
        EXPECT_EQ(kept, usable);
    }
}

TEST(OctreeQueryTest, SingleLeafRootReturnsAllOrNothing) {
    TestLevel level = rowOfTriangles(20);
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    const struct {
        Vector3 centre;
        float radius;
        bool all;
    } cases[] = {
        {{50, 3, 0.5f}, 0, true},  {{-3, 3, 0.5f}, 3, true},      {{-3.01f, 3, 0.5f}, 3, false},
        {{1e6f, 0, 0}, 10, false}, {{50, -1e6f, 0}, 1e3f, false}, {{50, 3, 0.5f}, 1e6f, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.centre.x << " " << test.centre.y << " r " << test.radius);
        std::vector<Triangle*> found;
        root.collectTriangles(found, test.centre, test.radius);
        EXPECT_EQ(found, test.all ? level.triangles : std::vector<Triangle*>());
    }
}

// On a flat floor every node below the root is shared by two equal octants.
// The queries return each triangle once for each leaf that holds it and
// meets the cube, as the leaf walk does, not once for every path down to the
// leaf (2^depth of them); the tree built apart gives the same triangles.
TEST(OctreeQueryTest, FlatFloorWalksEachSharedNodeOnce) {
    TestLevel level;
    addFloor(level, 100, 2.0f, 0.0f, true);
    OctreeNode shared;
    ASSERT_TRUE(shared.build(level.triangles, level.bounds()));
    OctreeNode apart;
    OctreeNode::Limits unshared;
    unshared.shareEqualOctants = false;
    ASSERT_TRUE(apart.build(level.triangles, level.bounds(), unshared));
    EXPECT_LT(distinctNodes(shared).size() * 4, distinctNodes(apart).size());
    ReachCache cache;
    for (const auto& [centre, radius] : probeSpheres(shared.box, 31, 100)) {
        // Balls resting on and falling towards the floor, and points on it.
        for (const float y : {0.0f, 3.0f, centre.y}) {
            SCOPED_TRACE(testing::Message() << centre.x << " " << y << " " << centre.z << " r " << radius);
            const Vector3 at(centre.x, y, centre.z);
            std::vector<Triangle*> found;
            shared.collectTriangles(found, at, radius);
            ASSERT_EQ(found, leafWalk(shared, at, radius));
            std::vector<Triangle*> foundApart;
            apart.collectTriangles(foundApart, at, radius);
            ASSERT_EQ(std::set<Triangle*>(found.begin(), found.end()),
                      std::set<Triangle*>(foundApart.begin(), foundApart.end()));

            // The reach queries keep to that list, the cached one too.
            const Vector3 to = at + Vector3(0.05f, -0.1f, 0.0f);
            const SphereMotion sweep{at, to, 3.1f};
            std::vector<Triangle*> kept;
            ASSERT_EQ(shared.collectReachable(kept, at, radius, sweep), found.size());
            ASSERT_NO_FATAL_FAILURE(expectKeptInOrder(found, kept, at, to, 3.1f));
            std::vector<Triangle*> keptCached;
            ASSERT_EQ(shared.collectReachable(keptCached, at, radius, sweep, cache), found.size());
            ASSERT_NO_FATAL_FAILURE(expectKeptInOrder(kept, keptCached, at, to, 3.1f));
        }
    }
}

// A floor two million units wide with a thousand triangles: its tree is some
// twenty levels deep, and a walk that met both members of every pair would
// hand a resting ball millions of copies of its few triangles.
TEST(OctreeQueryTest, HugeFlatFloorGivesARestingBallItsFewTriangles) {
    TestLevel level;
    addFloor(level, 22, 2e6f / 22, -1e6f, true);
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    const Vector3 resting(123456.0f, -1e6f + 3.0f, 654321.0f);
    std::vector<Triangle*> found;
    root.collectTriangles(found, resting, 3.1f);
    ASSERT_EQ(found, leafWalk(root, resting, 3.1f));
    EXPECT_GE(found.size(), 1u);
    EXPECT_LE(found.size(), static_cast<std::size_t>(splitThreshold));  // about a leaf's worth
    std::vector<Triangle*> kept;
    ReachCache cache;
    EXPECT_EQ(root.collectReachable(kept, resting, 3.1f, {resting, resting, 3.1f}, cache), found.size());
}

// The thin fan of the hard levels at a thousand times the size: near its apex the
// slivers' boxes overlap 45 deep over a region far wider than a ball, and
// only the reference budget stops the subdivision there. The query still
// finds every triangle near a ball.
TEST(OctreeBuildTest, ReferenceBudgetBoundsAHugeFan) {
    TestLevel level;
    addThinFan(level, 200, 100000.0f, Vector3(13700.0f, -7300.0f, 21100.0f), 11);
    OctreeNode root;
    OctreeNode::Limits limits;
    limits.spareReferences = 20000;
    ASSERT_TRUE(root.build(level.triangles, level.bounds(), limits));
    const size_t budget = 20000 + 16 * level.triangles.size();
    // Past the budget, the octants still waiting on the path become leaves.
    const size_t waiting = 7 * limits.maxDepth * level.triangles.size();
    size_t references = 0;
    for (const OctreeNode* node : distinctNodes(root)) {
        references += node->triangles.size();
    }
    EXPECT_LE(references, budget + waiting);
    EXPECT_GE(references, budget);

    for (const auto& [centre, radius] : probeSpheres(root.box, 41, 100)) {
        std::vector<Triangle*> found;
        root.collectTriangles(found, centre, radius * 1000.0f);
        const std::set<Triangle*> returned(found.begin(), found.end());
        const float r = radius * 1000.0f;
        const BoundingBox cube(centre - Vector3(r, r, r), centre + Vector3(r, r, r));
        for (Triangle* triangle : level.triangles) {
            if (cube.meets(BoundingBox::around(*triangle))) {
                ASSERT_EQ(returned.count(triangle), 1u);
            }
        }
    }
}

}  // namespace
