#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "failing_allocations.h"
#include "level/level_reader.h"

namespace {

// Three surfaces of distinct triangles, enough to take several chunks of
// the reader's storage and more than one block of the file.
std::string threeSurfaces() {
    std::string text;
    int k = 0;
    for (int s = 0; s < 3; ++s) {
        text += "start piece" + std::to_string(s) + " 0.5 0.25 1 1\n";
        for (int t = 0; t < 3000; ++t, ++k) {
            const std::string x = std::to_string(k % 97), z = std::to_string(k / 97);
            text += x + " 0 " + z + " " + x + " 0 " + z + ".5 " + x + ".5 0 " + z + "\n";
        }
    }
    return text + "end\n";
}

struct Corners {
    float values[9];
    bool operator==(const Corners& other) const {
        for (int i = 0; i < 9; ++i) {
            if (values[i] != other.values[i]) {
                return false;
            }
        }
        return true;
    }
};

std::vector<Corners> cornersOf(const std::vector<Triangle*>& triangles) {
    std::vector<Corners> all;
    for (const Triangle* triangle : triangles) {
        Corners c;
        for (int i = 0; i < 3; ++i) {
            c.values[3 * i] = triangle->vertex(i)->x;
            c.values[3 * i + 1] = triangle->vertex(i)->y;
            c.values[3 * i + 2] = triangle->vertex(i)->z;
        }
        all.push_back(c);
    }
    return all;
}

TEST(LevelReaderMemoryTest, RunningOutOfMemoryIsARefusalThatNamesMemory) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("level_reader_memory_test_" + std::to_string(std::random_device()()) + ".txt");
    std::ofstream(file, std::ios::binary) << threeSurfaces();

    const std::string name = file.string();
    LevelReader reference;
    std::vector<Triangle*> expectedTriangles;
    std::vector<Surface> expectedSurfaces;
    ASSERT_TRUE(reference.load(name, expectedTriangles, expectedSurfaces));
    const std::vector<Corners> expected = cornersOf(expectedTriangles);

    // Fail the first allocation, then later and later ones, until a read
    // gets through; one reader throughout, so that nothing of a failed read
    // may spoil the next.
    LevelReader reader;
    bool succeeded = false;
    int failures = 0;
    for (long allowed = 0; allowed < 100000 && !succeeded; ++allowed) {
        SCOPED_TRACE(allowed);
        std::vector<Triangle*> triangles;
        std::vector<Surface> surfaces;
        std::string argument = name;  // copied before memory runs out
        failJustOne = true;
        allocationsLeft = allowed;
        succeeded = reader.load(std::move(argument), triangles, surfaces);
        const bool failedOne = allocationsLeft == -1;
        allocationsLeft = -1;
        if (succeeded) {
            EXPECT_FALSE(failedOne);
            EXPECT_EQ(cornersOf(triangles), expected);
            EXPECT_EQ(surfaces.size(), expectedSurfaces.size());
            break;
        }
        ++failures;
        EXPECT_TRUE(reader.problem().unreadable);
        EXPECT_EQ(reader.lastError(), name + ": cannot read the file: too large to hold in memory");
        // What stays is whole: the listed triangles are the level's first
        // ones, in order.
        const std::vector<Corners> kept = cornersOf(triangles);
        ASSERT_LE(kept.size(), expected.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), expected.begin()));

        // The same reader reads the level whole once memory is there again.
        std::vector<Triangle*> again;
        std::vector<Surface> againSurfaces;
        ASSERT_TRUE(reader.load(name, again, againSurfaces)) << reader.lastError();
        EXPECT_EQ(cornersOf(again), expected);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failures, 5);
    std::filesystem::remove(file);
}

}  // namespace
