#include "physics/ball_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

float uniform(float low, float high) {
    return low + (high - low) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
}

bool inBox(const float* p, const float* low, const float* high) {
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] < low[axis] || p[axis] > high[axis]) {
            return false;
        }
    }
    return true;  // a coordinate that is not a number counts as inside
}

// Balls around cube borders, a few far out or not finite, moved about
// between the queries (into other cubes, back, and out of any cube).
class BallCellsTest : public ::testing::Test {
protected:
    static constexpr std::size_t count = 300;

    void SetUp() override {
        std::srand(5);
        places.resize(4 * count);
        for (std::size_t i = 0; i < count; ++i) {
            place(i);
        }
        const float strange[][3] = {
            {nan, 0.0f, 0.0f}, {0.0f, infinity, 0.0f}, {-1e30f, 0.0f, 0.0f}, {0.0f, 0.0f, 1e8f}};
        for (std::size_t s = 0; s < 4; ++s) {
            std::copy(strange[s], strange[s] + 3, &places[4 * (10 * s + 7)]);
        }
        cells.rebuild(places);
    }

    void place(std::size_t i) {
        float* p = &places[4 * i];
        for (int axis = 0; axis < 3; ++axis) {
            // Whole multiples of the cube edge, a little below, and plain
            // values, negative and positive.
            const float cube = BallCells::cellSize * static_cast<float>(std::rand() % 11 - 5);
            const int pick = std::rand() % 4;
            p[axis] = pick == 0 ? cube : pick == 1 ? std::nextafter(cube, -infinity) : uniform(-30.0f, 30.0f);
        }
        p[3] = 3.0f;
    }

    void moveOne() {
        const std::size_t moved = static_cast<std::size_t>(std::rand()) % count;
        if (std::rand() % 10 == 0) {
            places[4 * moved] = nan;
        } else {
            place(moved);
        }
        cells.update(moved, &places[4 * moved]);
    }

    std::vector<float> places;
    BallCells cells;
};

// Every ball of the box for which the caller's test holds is marked, none
// for which it fails, and the words marked lie in the range given back.
TEST_F(BallCellsTest, MarksTheBallsOfTheBoxThatPassTheTest) {
    std::vector<std::uint64_t> bits((count + 63) / 64, 0);
    std::vector<std::uint64_t> words((bits.size() + 63) / 64, 0);
    // Four balls at a time, as the finder asks; NaN passes, as there.
    const auto near = [](Lanes x, Lanes, Lanes) { return ~laneBits(x > splat(10.0f)) & allLaneBits; };
    for (int query = 0; query < 400; ++query) {
        SCOPED_TRACE(query);
        moveOne();
        float low[3];
        float high[3];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = uniform(-35.0f, 35.0f);
            high[axis] = low[axis] + uniform(0.0f, 13.0f);
        }
        std::size_t firstWord = bits.size();
        std::size_t lastWord = 0;
        ASSERT_TRUE(cells.mark(low, high, bits.data(), words.data(), firstWord, lastWord, near));
        for (std::size_t k = 0; k < count; ++k) {
            const bool marked = (bits[k / 64] >> (k % 64)) & 1u;
            const bool passes = !(places[4 * k] > 10.0f);
            if (inBox(&places[4 * k], low, high) && passes) {
                EXPECT_TRUE(marked) << "ball " << k;
            }
            if (!passes) {
                EXPECT_FALSE(marked) << "ball " << k;
            }
        }
        for (std::size_t word = 0; word < bits.size(); ++word) {
            if (bits[word] != 0) {
                EXPECT_TRUE(word >= firstWord && word <= lastWord) << "word " << word;
                EXPECT_TRUE((words[word / 64] >> (word % 64)) & 1u) << "word " << word;
            }
        }
        std::fill(bits.begin(), bits.end(), 0);
        std::fill(words.begin(), words.end(), 0);
    }
}

TEST_F(BallCellsTest, RingsLeaveOutOnlyBallsFartherThanTheyReach) {
    for (int query = 0; query < 100; ++query) {
        SCOPED_TRACE(query);
        moveOne();
        const float centre[3] = {uniform(-35.0f, 35.0f), uniform(-35.0f, 35.0f), uniform(-35.0f, 35.0f)};
        std::vector<bool> visited(count, false);
        for (int ring = 0; ring <= 3; ++ring) {
            ASSERT_TRUE(cells.visitRing(centre, ring, [&](std::uint32_t k) { visited[k] = true; }));
            for (std::size_t k = 0; k < count; ++k) {
                const float* p = &places[4 * k];
                const float distance = std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) +
                                                 (p[1] - centre[1]) * (p[1] - centre[1]) +
                                                 (p[2] - centre[2]) * (p[2] - centre[2]));
                if (!visited[k]) {
                    EXPECT_GE(distance, static_cast<float>(ring) * BallCells::cellSize) << "ball " << k;
                }
            }
        }
        // The balls without a cube come with the first ring.
        for (std::size_t k = 0; k < count; ++k) {
            const float* p = &places[4 * k];
            if (!(std::fabs(p[0]) < 1e6f && std::fabs(p[1]) < 1e6f && std::fabs(p[2]) < 1e6f)) {
                EXPECT_TRUE(visited[k]) << "ball " << k;
            }
        }
    }
}

// A box that is not finite or spans too many cubes is refused, as is a
// ring about a centre without a cube, so that the caller looks at every
// ball instead.
TEST(BallCellsRefusalTest, RefusesWhatItCannotAnswerCheaply) {
    const std::vector<float> places = {0.0f, 0.0f, 0.0f, 3.0f};
    BallCells cells;
    cells.rebuild(places);
    struct Case {
        const char* name;
        float low[3];
        float high[3];
    };
    const float wide = 5.0f * BallCells::cellSize;
    const Case cases[] = {
        {"corner not a number", {nan, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {"infinite corner", {0.0f, 0.0f, 0.0f}, {1.0f, infinity, 1.0f}},
        {"far out", {0.0f, 2e7f, 0.0f}, {1.0f, 2e7f, 1.0f}},
        {"too many cubes", {0.0f, 0.0f, 0.0f}, {wide, wide, wide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t bits = 0;
        std::uint64_t words = 0;
        std::size_t firstWord = 1;
        std::size_t lastWord = 0;
        EXPECT_FALSE(cells.mark(c.low, c.high, &bits, &words, firstWord, lastWord,
                                [](Lanes, Lanes, Lanes) { return allLaneBits; }));
        EXPECT_EQ(bits, 0u);
        EXPECT_EQ(words, 0u);
        EXPECT_EQ(firstWord, 1u);
    }
    const float nowhere[3] = {0.0f, nan, 0.0f};
    bool visited = false;
    EXPECT_FALSE(cells.visitRing(nowhere, 0, [&](std::uint32_t) { visited = true; }));
    EXPECT_FALSE(visited);
}

}  // namespace
