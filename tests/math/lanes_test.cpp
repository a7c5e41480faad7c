/*
 * Sends border values of float arithmetic through the four-lane type and through the plain float
 * operators, then compares the results lane by lane. The first test asks for equal results in
 * arithmetic, square root and negation, and the second runs comparison masks through select and
 * any. Both pair every group of the value table with every group, itself included, and match lane
 * i only with lane i. The last test fixes the lane order that transpose, loading, storing and the
 * constructors must share.
 */
#include "math/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// Built twice: in the math tests with the SSE lanes, and as
// lanes_fallback_tests without __SSE2__, with the plain floats; either way
// every lane must give the bits of the lone float operation, which is what
// lets the sweeps run in lanes and keep every result.

namespace {

// Comparing with == would take +0 for -0 and would reject a NaN even where both sides hold the
// same one.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const float nan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
const float tiny = std::numeric_limits<float>::denorm_min();

// Values at the borders of the float arithmetic, four at a time.
const float values[][4] = {
    {1.0f, -2.5f, 3.0e-20f, 7.0f},
    {0.0f, -0.0f, tiny, -tiny},
    {nan, infinity, -infinity, 1.0e38f},
    {0.1f, 1.0f / 3.0f, -1.0e-38f, 16777217.0f},
};
constexpr int groups = sizeof values / sizeof values[0];

Lanes load(const float* v) { return loadLanes(v); }

TEST(LanesTest, EachOperationRoundsAsTheLoneFloatOperation) {
    for (int g = 0; g < groups; ++g) {
        for (int h = 0; h < groups; ++h) {
            const Lanes a = load(values[g]);
            const Lanes b = load(values[h]);
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(testing::Message() << "groups " << g << ", " << h << ", lane " << i);
                const float x = values[g][i];
                const float y = values[h][i];
                EXPECT_TRUE(sameBits(lane(a + b, i), x + y));
                EXPECT_TRUE(sameBits(lane(a - b, i), x - y));
                // Group 0 with itself squares 3.0e-20 to about 9e-40, which is subnormal, and
                // group 2 with itself squares 1.0e38 to infinity, so underflow and overflow are
                // both covered.
                EXPECT_TRUE(sameBits(lane(a * b, i), x * y));
                // Skips both zeros, since -0.0f also equals 0.0f; a NaN divisor passes the
                // condition and is tested.
                if (y != 0.0f) {
                    EXPECT_TRUE(sameBits(lane(a / b, i), x / y));
                }
                // True for -0, whose root is -0, and false for NaN. The other branch asks only for
                // some NaN, not for particular bits.
                if (x >= 0.0f) {
                    EXPECT_TRUE(sameBits(lane(squareRoot(a), i), std::sqrt(x)));
                } else {
                    EXPECT_TRUE(std::isnan(lane(squareRoot(a), i)));
                }
                // The sign must flip even on zero: 0 - x would turn +0 into +0, where -x gives -0.
                EXPECT_TRUE(sameBits(lane(negated(a), i), -x));
            }
        }
    }
}

TEST(LanesTest, ComparisonsAndSelectionAnswerAsTheFloatOperators) {
    // NaN compares false, +0 equals -0, and ~ turns each answer round.
    const Lanes ifTrue = splat(1.0f);
    const Lanes ifFalse = splat(2.0f);
    for (int g = 0; g < groups; ++g) {
        for (int h = 0; h < groups; ++h) {
            const Lanes a = load(values[g]);
            const Lanes b = load(values[h]);
            // Each row pairs a mask computed for four lanes at once with a scalar function asked
            // one lane at a time. The "~<" row is not ">=": with a NaN in the lane the first is
            // true and the second false.
            const struct {
                LaneMask mask;
                bool (*expected)(float, float);
                const char* name;
            } comparisons[] = {
                {a < b, [](float x, float y) { return x < y; }, "<"},
                {a <= b, [](float x, float y) { return x <= y; }, "<="},
                {a > b, [](float x, float y) { return x > y; }, ">"},
                {a >= b, [](float x, float y) { return x >= y; }, ">="},
                {a == b, [](float x, float y) { return x == y; }, "=="},
                {~(a < b), [](float x, float y) { return !(x < y); }, "~<"},
                {(a < b) | (a == b), [](float x, float y) { return x < y || x == y; }, "< | =="},
                {(a <= b) & (a >= b), [](float x, float y) { return x <= y && x >= y; }, "<= & >="},
            };
            for (const auto& comparison : comparisons) {
                bool anyExpected = false;
                for (int i = 0; i < 4; ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << comparison.name << ", groups " << g << ", " << h << ", lane " << i);
                    const bool expected = comparison.expected(values[g][i], values[h][i]);
                    anyExpected |= expected;
                    EXPECT_EQ(lane(select(comparison.mask, ifTrue, ifFalse), i), expected ? 1.0f : 2.0f);
                }
                // One true lane is enough: group 2 == itself fails in the NaN lane but holds in
                // the other three. Under < the same pair holds nowhere, so any must be false.
                EXPECT_EQ(any(comparison.mask), anyExpected) << comparison.name;
            }
        }
    }
}

TEST(LanesTest, TransposeTurnsRowsIntoColumns) {
    float rows[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            // Each cell gets its own value, 23 for row 2, column 3, so a misplaced lane can't go
            // unnoticed.
            rows[r][k] = static_cast<float>(10 * r + k);
        }
    }
    Lanes a = loadLanes(rows[0]);
    Lanes b = loadLanes(rows[1]);
    Lanes c = loadLanes(rows[2]);
    Lanes d = loadLanes(rows[3]);
    // Works in place: afterwards a to d hold the columns, a being 0, 10, 20, 30, while the rows
    // array keeps the original order to compare with.
    transpose(a, b, c, d);
    const Lanes columns[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
        float out[4];
        storeLanes(columns[k], out);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(out[r], rows[r][k]) << "column " << k << ", row " << r;
        }
    }
    EXPECT_EQ(lane(lanes(1.0f, 2.0f, 3.0f, 4.0f), 2), 3.0f);
    EXPECT_EQ(lane(splat(5.0f), 3), 5.0f);
}

}  // namespace
