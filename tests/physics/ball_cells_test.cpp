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

// Every ball of the box for which the caller's test holds is gathered, once,
// none for which it fails, and each one gathered has its bit set; a ball
// whose bit is already set is left out.
TEST_F(BallCellsTest, GathersTheBallsOfTheBoxThatPassTheTestOnce) {
    std::vector<std::uint64_t> seen((count + 63) / 64, 0);
    std::vector<std::uint32_t> out(count);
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
        // Every seventh ball already seen.
        std::fill(seen.begin(), seen.end(), 0);
        for (std::size_t k = 0; k < count; k += 7) {
            seen[k / 64] |= std::uint64_t(1) << (k % 64);
        }
        const std::uint32_t* end = cells.gather(low, high, seen.data(), out.data(), near);
        ASSERT_NE(end, nullptr);
        std::vector<int> times(count, 0);
        for (const std::uint32_t* k = out.data(); k != end; ++k) {
            ASSERT_LT(*k, count);
            ++times[*k];
        }
        for (std::size_t k = 0; k < count; ++k) {
            const bool passes = !(places[4 * k] > 10.0f);
            const bool seenBefore = k % 7 == 0;
            EXPECT_LE(times[k], seenBefore ? 0 : 1) << "ball " << k;
            if (inBox(&places[4 * k], low, high) && passes && !seenBefore) {
                EXPECT_EQ(times[k], 1) << "ball " << k;
            }
            if (!passes) {
                EXPECT_EQ(times[k], 0) << "ball " << k;
            }
            if (times[k] > 0) {
                EXPECT_TRUE((seen[k / 64] >> (k % 64)) & 1u) << "ball " << k;
            }
        }
    }
}

// A row of cubes longer than there are buckets (few balls have few) runs
// over the last bucket into the first and reads every bucket, but gives
// each ball once.
TEST(BallCellsRowTest, ARowLongerThanTheBucketsGathersEachBallOnce) {
    std::vector<float> places;
    for (int k = 0; k < 8; ++k) {
        places.insert(places.end(), {static_cast<float>(k % 2) * 10.0f, 1.0f,
                                     static_cast<float>(k) * 25.0f - 100.0f, 3.0f});
    }
    BallCells cells;
    cells.rebuild(places);
    std::uint64_t seen = 0;
    std::uint32_t out[8];
    const float low[3] = {0.0f, 0.0f, -110.0f};
    const float high[3] = {1.0f, 2.0f, 130.0f};
    const std::uint32_t* end =
        cells.gather(low, high, &seen, out, [](Lanes, Lanes, Lanes) { return allLaneBits; });
    ASSERT_NE(end, nullptr);
    std::vector<std::uint32_t> gathered(static_cast<const std::uint32_t*>(out), end);
    std::sort(gathered.begin(), gathered.end());
    EXPECT_EQ(std::adjacent_find(gathered.begin(), gathered.end()), gathered.end());
    // The balls at x 0 lie in the box; the others may share its buckets.
    for (std::uint32_t k = 0; k < 8; k += 2) {
        EXPECT_TRUE(std::binary_search(gathered.begin(), gathered.end(), k)) << "ball " << k;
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
                    EXPECT_GT(distance, BallCells::ringReach(centre, ring)) << "ball " << k;
                    // and the rings' reach is no less than their width, less rounding
                    EXPECT_GE(BallCells::ringReach(centre, ring),
                              static_cast<float>(ring) * BallCells::cellSize - 0.01f);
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
        std::uint32_t out = 7;
        EXPECT_EQ(cells.gather(c.low, c.high, &bits, &out, [](Lanes, Lanes, Lanes) { return allLaneBits; }),
                  nullptr);
        EXPECT_EQ(bits, 0u);
        EXPECT_EQ(out, 7u);
    }
    const float nowhere[3] = {0.0f, nan, 0.0f};
    bool visited = false;
    EXPECT_FALSE(cells.visitRing(nowhere, 0, [&](std::uint32_t) { visited = true; }));
    EXPECT_FALSE(visited);
}

}  // namespace
