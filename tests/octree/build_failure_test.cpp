#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>

#include "octree/octree_node.h"
#include "test_level.h"

// While armed, the allocation after the given number of successful ones fails,
// so that a build can be made to run out of memory at any point.
namespace {
long allocationsLeft = -1;
}

// Not inlined, so that the compiler does not pair malloc and free with the
// new and delete expressions of the callers.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (allocationsLeft == 0) {
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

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
