/*
 * Checks that a surface starts empty, stores its colour, collects triangles by address and passes
 * draw calls to a painter. Triangles and corners are locals that the surface only points to, so
 * they are declared before it. The painter is installed on the class rather than on one surface,
 * so the drawing test has to remove it again.
 */
#include "level/surface.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "level/triangle.h"

namespace {

TEST(Surface, StartsEmptyAndTakesItsColourInOrder) {
    Surface surface;
    EXPECT_EQ(surface.displayList, 0u);
    EXPECT_TRUE(surface.triangles.empty());
    // Four different values, so that two swapped channels would fail.
    surface.setColour(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(surface.colour[0], 0.1f);
    EXPECT_EQ(surface.colour[1], 0.2f);
    EXPECT_EQ(surface.colour[2], 0.3f);
    EXPECT_EQ(surface.colour[3], 0.4f);
}

TEST(Surface, KeepsEachTrianglePointerOnceInOrder) {
    Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1);
    Triangle first(&a, &b, &c, false);
    Triangle second(first);  // equal values, another record
    Surface surface;
    surface.addTriangle(&first);
    surface.addTriangle(&second);
    // The repeated address is dropped, leaving {&first, &second}.
    surface.addTriangle(&first);
    EXPECT_EQ(surface.triangles, (std::vector<Triangle*>{&first, &second}));
}

TEST(Surface, CopySharesListAndTriangles) {
    Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1);
    Triangle triangle(&a, &b, &c, false);
    Surface surface;
    surface.setColour(1.0f, 0.5f, 0.25f, 1.0f);
    surface.addTriangle(&triangle);
    surface.displayList = 7;  // as frame 0 leaves it

    std::vector<Surface> list;
    list.push_back(surface);
    list.emplace_back();  // growing the list copies or moves the first
    // Taken only after the list has grown, since growth may move the elements and leave an earlier
    // reference dangling.
    const Surface& copy = list.front();
    EXPECT_EQ(copy.displayList, 7u);
    EXPECT_EQ(copy.colour[2], 0.25f);
    EXPECT_EQ(copy.triangles, surface.triangles);
    // The pointers are equal but the arrays holding them are separate.
    EXPECT_NE(copy.triangles.data(), surface.triangles.data());
}

class RecordingPainter : public Surface::Painter {
public:
    void draw(Surface& surface, int frameNumber) override { draws.emplace_back(&surface, frameNumber); }
    std::vector<std::pair<const Surface*, int>> draws;
};

class SurfacePainterTest : public ::testing::Test {
protected:
    // Runs even when a check fails, so no later test draws through a painter whose test body has
    // ended.
    void TearDown() override { Surface::installPainter(nullptr); }
};

TEST_F(SurfacePainterTest, DrawsThroughTheInstalledPainterWithItsFrameNumberAndWithoutOneNothing) {
    Surface first, second;
    RecordingPainter painter;
    Surface::installPainter(&painter);
    for (int frame : {0, 1}) {
        for (Renderable* renderable : {static_cast<Renderable*>(&first), static_cast<Renderable*>(&second)}) {
            renderable->draw(Vector3(1, 1, 1), frame);
        }
    }
    Surface::installPainter(nullptr);
    // Frame 2 must be missing from the four recorded draws below.
    first.draw(Vector3(1, 1, 1), 2);

    using Draw = std::pair<const Surface*, int>;
    EXPECT_EQ(painter.draws, (std::vector<Draw>{{&first, 0}, {&second, 0}, {&first, 1}, {&second, 1}}));
    EXPECT_EQ(first.displayList, 0u);
}

}  // namespace
