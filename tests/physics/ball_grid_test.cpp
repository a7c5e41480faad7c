#include "physics/ball_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

bool marked(const std::vector<std::uint64_t>& bits, std::size_t ball) {
    return (bits[ball / 64] >> (ball % 64)) & 1u;
}

float uniform(float low, float high) {
    return low + (high - low) * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
}

// Balls around cube borders and a few far out or not finite, then moved
// about; every query must mark every ball whose centre lies in its box.
TEST(BallGridTest, MarksEveryBallInTheBoxAfterRebuildAndMoves) {
    std::srand(5);
    const std::size_t count = 300;
    std::vector<float> places(4 * count);
    const auto place = [&](std::size_t i) {
        float* p = &places[4 * i];
        for (int axis = 0; axis < 3; ++axis) {
            // Whole multiples of the cube edge, a little either side, and
            // plain values, negative and positive.
            const float cube = BallGrid::cellSize * static_cast<float>(std::rand() % 11 - 5);
            const int pick = std::rand() % 4;
            p[axis] = pick == 0 ? cube : pick == 1 ? std::nextafter(cube, -infinity) : uniform(-30.0f, 30.0f);
        }
        p[3] = 3.0f;
    };
    for (std::size_t i = 0; i < count; ++i) {
        place(i);
    }
    // Far out of the cubes, or nowhere at all: looked at by every query.
    const float strange[][3] = {
        {nan, 0.0f, 0.0f}, {0.0f, infinity, 0.0f}, {-1e30f, 0.0f, 0.0f}, {0.0f, 0.0f, 1e8f}};
    for (std::size_t s = 0; s < 4; ++s) {
        for (int axis = 0; axis < 3; ++axis) {
            places[4 * (10 * s + 7) + static_cast<std::size_t>(axis)] = strange[s][axis];
        }
    }

    BallGrid grid;
    grid.rebuild(places);
    std::vector<std::uint64_t> bits((count + 63) / 64, 0);
    for (int query = 0; query < 400; ++query) {
        SCOPED_TRACE(query);
        if (query % 2 == 1) {
            const std::size_t moved = static_cast<std::size_t>(std::rand()) % count;
            place(moved);
            grid.update(moved, &places[4 * moved]);
        }
        const float centre[3] = {uniform(-35.0f, 35.0f), uniform(-35.0f, 35.0f), uniform(-35.0f, 35.0f)};
        const float reach = uniform(0.5f, 9.0f);
        ASSERT_TRUE(grid.mark(centre, reach, bits, [](std::size_t) { return true; }));
        for (std::size_t k = 0; k < count; ++k) {
            const float* p = &places[4 * k];
            bool inBox = true;
            for (int axis = 0; axis < 3; ++axis) {
                inBox = inBox && std::fabs(p[axis] - centre[axis]) <= reach;
            }
            const bool nowhere =
                !(std::fabs(p[0]) < 1e6f && std::fabs(p[1]) < 1e6f && std::fabs(p[2]) < 1e6f);
            if (inBox || nowhere) {
                EXPECT_TRUE(marked(bits, k)) << "ball " << k;
            }
        }
        std::fill(bits.begin(), bits.end(), 0);
    }
}

TEST(BallGridTest, MarksOnlyWhereTheTestHolds) {
    const std::vector<float> places = {0.0f, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f,
                                       0.0f, 3.0f, 2.0f, 0.0f, 0.0f, 3.0f};
    BallGrid grid;
    grid.rebuild(places);
    std::vector<std::uint64_t> bits(1, 0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(grid.mark(centre, 5.0f, bits, [](std::size_t k) { return k != 1; }));
    EXPECT_EQ(bits[0], 0b101u);
}

// A box that is not finite or spans too many cubes is refused, nothing
// marked, so that the caller looks at every ball instead.
TEST(BallGridTest, RefusesBoxesItCannotAnswerCheaply) {
    const std::vector<float> places = {0.0f, 0.0f, 0.0f, 3.0f};
    BallGrid grid;
    grid.rebuild(places);
    struct Case {
        const char* name;
        float centre[3];
        float reach;
    };
    const Case cases[] = {
        {"centre not a number", {nan, 0.0f, 0.0f}, 1.0f},
        {"reach not a number", {0.0f, 0.0f, 0.0f}, nan},
        {"infinite reach", {0.0f, 0.0f, 0.0f}, infinity},
        {"far out", {0.0f, 2e7f, 0.0f}, 1.0f},
        {"too many cubes", {0.0f, 0.0f, 0.0f}, 3.0f * BallGrid::cellSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> bits(1, 0);
        EXPECT_FALSE(grid.mark(c.centre, c.reach, bits, [](std::size_t) { return true; }));
        EXPECT_EQ(bits[0], 0u);
    }
}

}  // namespace
