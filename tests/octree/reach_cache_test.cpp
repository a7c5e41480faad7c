#include "octree/reach_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>

#include "octree/octree_node.h"
#include "test_level.h"

namespace {

// The plain reach query's list, less what the kept one left out: the same
// order and the same repeats. Every triangle left out lies beyond reach of
// every point of the motion.
void expectSameReach(const OctreeNode& root, const std::vector<Triangle*>& kept, Vector3 from, Vector3 to,
                     float radius, float reach) {
    std::vector<Triangle*> plain;
    root.collectReachable(plain, from, radius, {from, to, reach});
    expectKeptInOrder(plain, kept, from, to, reach);
}

// A sphere that wanders among random triangles, mostly by small steps that
// the cache answers, now and then by a jump that fills it again or a long
// motion that walks the tree: every answer is the plain query's.
TEST(ReachCacheTest, AWanderingSphereGetsThePlainAnswerEveryTime) {
    for (const unsigned seed : {51u, 52u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TestLevel level;
        level.addRandom(random, 600, 60.0f, 8.0f, true);
        OctreeNode root;
        ASSERT_TRUE(root.build(level.triangles, level.bounds()));

        std::uniform_real_distribution<float> where(0.0f, 60.0f);
        std::uniform_real_distribution<float> small(-0.1f, 0.1f);
        std::uniform_real_distribution<float> large(-5.0f, 5.0f);
        ReachCache cache;
        Vector3 from(30.0f, 30.0f, 30.0f);
        int answeredFromCache = 0;
        int filled = 0;
        for (int i = 0; i < 600; ++i) {
            if (i % 50 == 49) {
                from = Vector3(where(random), where(random), where(random));  // a jump
            } else {
                from += Vector3(small(random), small(random), small(random));
            }
            const Vector3 motion = i % 7 == 3 ? Vector3(large(random), large(random), large(random))
                                              : Vector3(small(random), small(random), small(random));
            const Vector3 to = from + motion;
            const float radius = (to - from).length() + 3.0f;
            SCOPED_TRACE(testing::Message() << "query " << i);
            const bool wasEmpty = cache.empty();
            const Vector3 cachedCentre = cache.centre();

            std::vector<Triangle*> all;
            root.collectTriangles(all, from, radius);
            std::vector<Triangle*> kept;
            ASSERT_EQ(root.collectReachable(kept, from, radius, {from, to, 3.1f}, cache), all.size());
            expectSameReach(root, kept, from, to, radius, 3.1f);

            if (!cache.empty()) {
                const Vector3 centre = cache.centre();
                const bool same = !wasEmpty && centre.x == cachedCentre.x && centre.y == cachedCentre.y &&
                                  centre.z == cachedCentre.z;
                ++(same ? answeredFromCache : filled);
            }
        }
        // Both ways were taken, the cache far more often.
        EXPECT_GT(filled, 5);
        EXPECT_GT(answeredFromCache, 5 * filled);
    }
}

// A cache filled over one tree is not read for another built in the same
// node: the new triangles come back, the old ones do not.
TEST(ReachCacheTest, ATreeBuiltAgainIsWalkedAgain) {
    TestLevel first;
    addFloor(first, 10, 4.0f, 0.0f);
    TestLevel second;
    addFloor(second, 10, 4.0f, 1.0f);
    for (TestLevel* level : {&first, &second}) {
        for (Triangle* triangle : level->triangles) {
            *triangle = Triangle(triangle->vertex(0), triangle->vertex(1), triangle->vertex(2), false);
        }
    }
    OctreeNode root;
    ASSERT_TRUE(root.build(first.triangles, first.bounds()));
    ReachCache cache;
    const Vector3 from(20.0f, 3.05f, 20.0f);
    const Vector3 to(20.0f, 3.0f, 20.0f);
    const float radius = 3.05f;
    std::vector<Triangle*> kept;
    root.collectReachable(kept, from, radius, {from, to, 3.1f}, cache);
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(cache.empty());

    ASSERT_TRUE(root.build(second.triangles, second.bounds()));
    kept.clear();
    root.collectReachable(kept, from, radius, {from, to, 3.1f}, cache);
    ASSERT_FALSE(kept.empty());
    const std::set<Triangle*> now(second.triangles.begin(), second.triangles.end());
    for (Triangle* triangle : kept) {
        EXPECT_EQ(now.count(triangle), 1u);
    }
    expectSameReach(root, kept, from, to, radius, 3.1f);
}

// More triangles within the cache's sphere than it holds: it stays empty
// and the query walks the tree.
TEST(ReachCacheTest, WhatDoesNotFitIsLeftToTheTree) {
    TestLevel level;
    addFlatFan(level, static_cast<int>(ReachCache::maxReferences) + 50, 2.0f);
    for (Triangle* triangle : level.triangles) {
        *triangle = Triangle(triangle->vertex(0), triangle->vertex(1), triangle->vertex(2), false);
    }
    OctreeNode root;
    ASSERT_TRUE(root.build(level.triangles, level.bounds()));
    ReachCache cache;
    const Vector3 from(0.5f, 3.05f, 0.5f);
    const Vector3 to(0.5f, 3.0f, 0.5f);
    std::vector<Triangle*> kept;
    root.collectReachable(kept, from, 3.05f, {from, to, 3.1f}, cache);
    EXPECT_TRUE(cache.empty());
    EXPECT_GT(kept.size(), ReachCache::maxReferences);
    expectSameReach(root, kept, from, to, 3.05f, 3.1f);

    // The fill is not tried again about a sphere inside the one that did not
    // fit, but is about one far enough off, and once the cache is cleared;
    // the answers stay the plain query's.
    const float fillRadius = 3.05f + OctreeNode::cacheRoom;
    EXPECT_FALSE(cache.mayFill(&root, root.buildNumber(), from + Vector3(0.2f, 0.0f, 0.0f), fillRadius));
    EXPECT_TRUE(cache.mayFill(&root, root.buildNumber(), from + Vector3(2.0f, 0.0f, 0.0f), fillRadius));
    EXPECT_TRUE(cache.mayFill(&root, root.buildNumber() + 1, from, fillRadius));
    const Vector3 near = from + Vector3(0.2f, 0.0f, 0.0f);
    std::vector<Triangle*> again;
    root.collectReachable(again, near, 3.05f, {near, near, 3.1f}, cache);
    expectSameReach(root, again, near, near, 3.05f, 3.1f);
    cache.clear();
    EXPECT_TRUE(cache.mayFill(&root, root.buildNumber(), from, fillRadius));
}

}  // namespace
