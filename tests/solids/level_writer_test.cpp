/*
 * Checks that what the level writer puts out comes back through LevelReader unchanged. Single
 * numbers go from numberText to parseNumber and are compared bit for bit, for chosen and for
 * random floats. A small mesh goes through writeLevel, parse and LevelMesh::fromLevel and is
 * compared corner by corner, in the order in which the faces come back.
 */
#include "level_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"

namespace {

// Tells -0 from 0, which == would call equal; the "-0" case depends on it.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LevelWriterTest, NumbersAreTheShortestThatReadBackTheSame) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {12.0f, "12"},
        {0.1f, "0.1"},
        {-0.0f, "-0"},
        {130.40625f, "130.40625"},
        {1e-7f, "1e-07"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), c.text);
        float back = 0.0f;
        ASSERT_TRUE(LevelReader::parseNumber(numberText(c.value), back));
        EXPECT_TRUE(sameBits(back, c.value));
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 100000; ++i) {
        // Drawing the bits instead of a value reaches tiny subnormals and huge numbers alike;
        // patterns that are infinite or NaN are skipped below.
        const std::uint32_t b = bits(random);
        float value;
        std::memcpy(&value, &b, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        float back = 0.0f;
        ASSERT_TRUE(LevelReader::parseNumber(numberText(value), back)) << numberText(value);
        ASSERT_TRUE(sameBits(back, value)) << numberText(value);
    }
}

TEST(LevelWriterTest, TheReaderGetsTheSurfacesAndTrianglesBack) {
    // Faces of two materials, interleaved; a third material without faces.
    LevelMesh mesh;
    mesh.materials = {{"deck", {0.66f, 0.48f, 0.3f, 1}}, {"empty", {1, 1, 1, 1}}, {"sail", {1, 1, 1, 0.5f}}};
    mesh.faces = {
        {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 0},
        {{{5, 1, 5}, {5, 1, 6}, {6, 2, 5}}, 2},
        {{{0, -10, 0}, {0, -10, 1}, {1, -10, 0.1f}}, 0},
    };
    std::ostringstream text;
    writeLevel(text, mesh);
    EXPECT_EQ(text.str().substr(0, 27), "start deck 0.66 0.48 0.3 1\n");

    LevelReader reader;
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(reader.parse(text.str(), triangles, surfaces)) << reader.problem().message();
    // The material without faces leaves no surface, so sail moves from index 2 to 1.
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[1].colour[3], 0.5f);
    const LevelMesh back = LevelMesh::fromLevel(surfaces, {"deck", "sail"});
    // Faces come back grouped by material: 0 and 2 of deck, then 1 of sail.
    const std::size_t order[] = {0, 2, 1};
    ASSERT_EQ(back.faces.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(back.faces[k].corners[i], mesh.faces[order[k]].corners[i]);
        }
    }
    EXPECT_EQ(back.materials[1].label, "sail");
}

}  // namespace
