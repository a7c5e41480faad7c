#include "corner_weld.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(CornerWeldTest, CornersWithinTheToleranceShareTheFirstPoint) {
    struct Case {
        const char* name;
        float tolerance;
        LevelMesh::Point first, second;
        bool shared;
    };
    const float huge = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"equal", 0.0f, {1, 2, 3}, {1, 2, 3}, true},
        {"+0 and -0", 0.0f, {0, 0, 0}, {-0.0f, 0, -0.0f}, true},
        {"apart with no tolerance", 0.0f, {1, 2, 3}, {1, 2, 3.0000002f}, false},
        {"within in every coordinate", 0.01f, {1, 2, 3}, {1.009f, 1.991f, 3.009f}, true},
        {"beyond in one coordinate", 0.01f, {1, 2, 3}, {1, 2, 3.02f}, false},
        {"within across a cell border", 0.01f, {0.0099f, 0, 0}, {0.0101f, 0, 0}, true},
        // Cell numbers beyond 64 bits would overflow.
        {"at the end of the float range", 1e-6f, {huge, -huge, huge}, {huge, -huge, huge}, true},
        {"near the end of the float range", 1e-6f, {huge, 0, 0}, {huge * 0.99f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CornerWeld weld(c.tolerance);
        EXPECT_EQ(weld.pointAt(c.first), 0u);
        EXPECT_EQ(weld.pointAt(c.second) == 0u, c.shared);
        EXPECT_EQ(weld.points()[0], c.first);
    }
}

TEST(CornerWeldTest, AChainOfNearCornersIsNotOnePoint) {
    // Each within the tolerance of the one before, the last not of the first:
    // the middle one joins the first, the last stands alone.
    CornerWeld weld(1.0f);
    EXPECT_EQ(weld.pointAt({0, 0, 0}), 0u);
    EXPECT_EQ(weld.pointAt({0.9f, 0, 0}), 0u);
    EXPECT_EQ(weld.pointAt({1.8f, 0, 0}), 1u);
}

}  // namespace
