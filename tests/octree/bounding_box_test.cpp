/*
 * Checks the axis-aligned boxes the octree is built from: how one splits into octants, when two
 * meet, and how one is formed around a triangle, a sphere, a motion or a list of triangles. Bounds
 * are closed, so boxes that merely touch do meet. Triangles and spheres take part only through
 * their boxes, so a case can meet although the shape itself stays clear. The triangle and sphere
 * tables ask the question from both sides, as the answer must not depend on which box is asked.
 */
#include "octree/bounding_box.h"

#include <gtest/gtest.h>

#include "test_level.h"
#include "test_support.h"

namespace {

TEST(BoundingBoxTest, SplitWritesTheOctantsInChildOrder) {
    // Distinct coordinates on every axis, centre (1, 20, -2), all exact.
    const BoundingBox box(Vector3(-4.0f, 10.0f, -8.0f), Vector3(6.0f, 30.0f, 4.0f));
    BoundingBox out[8];
    box.split(out);
    // The bits of the index choose the halves: bit 0 set is upper x, bit 1 set is lower y, and bit
    // 2 set is upper z. Index 6 is thus lower x, lower y, upper z. Note that y runs against the
    // other two; code that picks children by index depends on this.
    const struct {
        Vector3 min, max;
    } expected[8] = {
        {{-4, 20, -8}, {1, 30, -2}}, {{1, 20, -8}, {6, 30, -2}}, {{-4, 10, -8}, {1, 20, -2}},
        {{1, 10, -8}, {6, 20, -2}},  {{-4, 20, -2}, {1, 30, 4}}, {{1, 20, -2}, {6, 30, 4}},
        {{-4, 10, -2}, {1, 20, 4}},  {{1, 10, -2}, {6, 20, 4}},
    };
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k].min(), expected[k].min);
        EXPECT_EQ(out[k].max(), expected[k].max);
    }
    expectNear(box.center(), Vector3(1.0f, 20.0f, -2.0f), 0.0f);
    // A default box is the single point at the origin, not an inverted box that meets nothing.
    EXPECT_EQ(BoundingBox().min(), zeroVector);
    EXPECT_EQ(BoundingBox().max(), zeroVector);
}

TEST(BoundingBoxTest, TriangleTestComparesClosedBounds) {
    const BoundingBox box(Vector3(0, 0, 0), Vector3(10, 10, 10));
    // The expected answer is for the bounds of the triangle. In the diagonal case they span x from
    // -6 to 5 and y from 5 to 16, which overlaps the box, while the triangle itself is already at
    // y = 11 where x = 0.
    const struct {
        const char* name;
        Vector3 a, b, c;
        bool meets;
    } cases[] = {
        {"inside", {1, 1, 1}, {2, 1, 1}, {1, 2, 1}, true},
        {"touches the face x = 10", {10, 5, 5}, {12, 5, 5}, {12, 6, 5}, true},
        {"touches the edge x = 0, y = 0", {-2, -2, 5}, {0, -1, 5}, {-1, 0, 5}, true},
        {"touches the corner (10, 10, 10)", {10, 10, 10}, {11, 11, 11}, {12, 10, 11}, true},
        {"just past x = 10", {10.001f, 5, 5}, {12, 5, 5}, {12, 6, 5}, false},
        {"below y = 0", {5, -1, 5}, {6, -0.5f, 5}, {5, -2, 6}, false},
        {"beyond z = 10", {5, 5, 11}, {6, 5, 12}, {5, 6, 11}, false},
        // The bounding box meets the corner region although the triangle passes by it.
        {"diagonal past the corner", {-6, 5, 5}, {5, 16, 5}, {5, 16, 6}, true},
        {"spans the whole box", {-50, -50, -50}, {50, 50, -50}, {0, 0, 50}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every corner order gives the same bounds.
        TestLevel level;
        level.add(test.a, test.b, test.c);
        level.add(test.b, test.c, test.a);
        level.add(test.c, test.a, test.b);
        // The three above are rotations of one winding; this one reverses it.
        level.add(test.c, test.b, test.a);
        for (const Triangle* triangle : level.triangles) {
            const BoundingBox bounds = BoundingBox::around(*triangle);
            EXPECT_EQ(box.meets(bounds), test.meets);
            EXPECT_EQ(bounds.meets(box), test.meets);
        }
    }
}

TEST(BoundingBoxTest, SphereTestUsesTheClosedCube) {
    const BoundingBox box(Vector3(0, 0, 0), Vector3(10, 10, 10));
    // The cube spans centre ± radius on each axis: centre 13 with radius 3 starts at 10, just
    // touching. Each of the three misses fails on one axis while the other two overlap, so no axis
    // can be left out of the test.
    const struct {
        const char* name;
        Vector3 centre;
        float radius;
        bool meets;
    } cases[] = {
        {"centre inside", {5, 5, 5}, 1, true},
        {"radius 0 inside", {5, 5, 5}, 0, true},
        {"radius 0 on a face", {10, 5, 5}, 0, true},
        {"radius 0 on a corner", {0, 0, 0}, 0, true},
        {"radius 0 just outside", {10.001f, 5, 5}, 0, false},
        {"cube touches the face x = 0", {-3, 5, 5}, 3, true},
        {"cube touches the edge y = 10, z = 10", {5, 13, 13}, 3, true},
        {"cube touches the corner (10, 10, 10)", {13, 13, 13}, 3, true},
        // The sphere stays 2.9 units short of the corner, but its cube reaches it.
        {"cube corner only", {14, 14, 14}, 4, true},
        {"misses on x", {-3.01f, 5, 5}, 3, false},
        {"misses on y", {5, 13.01f, 5}, 3, false},
        {"misses on z", {5, 5, -3.01f}, 3, false},
        {"box inside a large cube", {5, 5, 5}, 100, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const BoundingBox cube = BoundingBox::aboutSphere(test.centre, test.radius);
        EXPECT_EQ(box.meets(cube), test.meets);
        // Swapping the boxes also swaps which bound is compared with which, so a miss below on one
        // side is a miss above on the other.
        EXPECT_EQ(cube.meets(box), test.meets);
    }
}

TEST(BoundingBoxTest, SweptBoxSpansBothEndsAndTheReach) {
    // On each axis the box runs from the lesser end minus the reach to the greater end plus it.
    // Moving from y = 4 to y = -2 with reach 1 gives -3 to 5, and the reversed motion must give
    // the same.
    const struct {
        const char* name;
        Vector3 from, to;
        float reach;
        Vector3 min, max;
    } cases[] = {
        {"no motion", {1, 2, 3}, {1, 2, 3}, 0.5f, {0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}},
        {"towards +x, -y", {0, 4, 0}, {6, -2, 0}, 1, {-1, -3, -1}, {7, 5, 1}},
        {"back again", {6, -2, 0}, {0, 4, 0}, 1, {-1, -3, -1}, {7, 5, 1}},
        {"no reach", {-3, 0, 8}, {2, 0, -8}, 0, {-3, 0, -8}, {2, 0, 8}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const BoundingBox box = BoundingBox::swept(test.from, test.to, test.reach);
        EXPECT_EQ(box.min(), test.min);
        EXPECT_EQ(box.max(), test.max);
    }
    // A motion with no reach still meets what its ends touch.
    const BoundingBox wall(Vector3(2, -5, -5), Vector3(3, 5, 5));
    EXPECT_TRUE(BoundingBox::swept(Vector3(0, 0, 0), Vector3(2, 0, 0), 0).meets(wall));
    EXPECT_FALSE(BoundingBox::swept(Vector3(0, 0, 0), Vector3(1.99f, 0, 0), 0).meets(wall));
    // The wall begins at x = 2, and 1.5 + 0.5 lands exactly on it.
    EXPECT_TRUE(BoundingBox::swept(Vector3(0, 0, 0), Vector3(1.5f, 0, 0), 0.5f).meets(wall));
}

TEST(BoundingBoxTest, FlatBoxMeetsWhatTouchesItsPlane) {
    // Zero height is a valid box: a sphere at y = 5 with radius 3 reaches down to 2 and touches
    // it, while one at 5.01 stops short.
    const BoundingBox flat(Vector3(0, 2, 0), Vector3(10, 2, 10));
    EXPECT_TRUE(flat.meets(BoundingBox::aboutSphere(Vector3(5, 5, 5), 3)));
    EXPECT_FALSE(flat.meets(BoundingBox::aboutSphere(Vector3(5, 5.01f, 5), 3)));
    EXPECT_TRUE(flat.meets(BoundingBox::aboutSphere(Vector3(5, 2, 5), 0)));
    BoundingBox out[8];
    flat.split(out);
    // Octants k and k + 2 differ only in their y half, and here both halves run from 2 to 2, so
    // they are equal. The step of 4 covers both z halves. The x halves stay distinct, as the last
    // check shows.
    for (int k = 0; k < 8; k += 4) {
        EXPECT_TRUE(out[k] == out[k + 2]);
        EXPECT_TRUE(out[k + 1] == out[k + 3]);
        EXPECT_FALSE(out[k] == out[k + 1]);
    }
}

}  // namespace

TEST(BoundingBoxTest, EnclosingIsTheExactBoundsOfEveryCorner) {
    // The extremes sit on different corners of different triangles, so every
    // corner of every triangle has to be looked at, the first one included.
    TestLevel level;
    level.add({-50, 0, 0}, {0, 3, 8}, {1, 1, 1});
    level.add({2, 2, 2}, {70, 12, 0}, {0, 5, -8});
    // The lowest x comes from the first corner of the first triangle, the highest z from its
    // second corner, and the lowest z from the last corner of the second triangle.
    const BoundingBox box = BoundingBox::enclosing(level.triangles);
    EXPECT_EQ(box.min(), Vector3(-50, 0, -8));
    EXPECT_EQ(box.max(), Vector3(70, 12, 8));

    // An empty list gives the same point box as the default constructor, so callers get finite
    // bounds.
    const BoundingBox empty = BoundingBox::enclosing({});
    EXPECT_EQ(empty.min(), zeroVector);
    EXPECT_EQ(empty.max(), zeroVector);
}
