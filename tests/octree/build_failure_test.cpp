#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>

#include "failing_allocations.h"
#include "octree/octree_node.h"
#include "test_level.h"

namespace {

TEST(OctreeBuildFailureTest, RunningOutOfMemoryReportsFailure) {
    TestLevel level;
    addFloor(level, 12, 5.0f, 0.0f);
    level.add({0, 0, 0}, {60, 30, 0}, {60, 30, 60});  // not flat, to make every octant
    OctreeNode complete;
    ASSERT_TRUE(complete.build(level.triangles, level.bounds()));

    // Fail the first allocation, then later and later ones, until a build
    // gets through.
    bool succeeded = false;
    for (long allowed = 0; allowed < 100000 && !succeeded; allowed += 1 + allowed / 8) {
        SCOPED_TRACE(allowed);
        OctreeNode root;
        allocationsLeft = allowed;
        succeeded = root.build(level.triangles, level.bounds());
        allocationsLeft = -1;
        // Whatever was attached before the failure stays usable.
        std::vector<Triangle*> found;
        found.reserve(level.triangles.size() * 64);
        root.collectTriangles(found, root.box.center(), 1000.0f);
        if (succeeded) {
            std::vector<Triangle*> all;
            complete.collectTriangles(all, complete.box.center(), 1000.0f);
            EXPECT_EQ(found, all);
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
