/*
 * Checks the vector operations on sixteen bytes and on four integers against the same work done
 * element by element in plain loops. Inputs enter through the header's loading functions, and
 * bytesOf and intsOf copy results back into arrays that the expectations can index. The byte test
 * runs over pairs drawn from sampleBytes and the integer test over pairs from a small table, while
 * the float and digit tests compare with fixed answers. With SSE2 the digit checks run only after
 * the processor has been asked for a byte shuffle.
 */
#include "math/byte_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// Built twice, as lanes_test.cpp is: with the SSE2 lanes and, as
// lanes_fallback_tests, with the plain arrays; both must give the answers
// of the same operations done one byte or one integer at a time, which the
// level reader relies on for its line counts, its token ends and its digits.

namespace {

struct Bytes16 {
    std::uint8_t v[16];
};

// Copying the object's memory works for whatever type ByteLanes is in this build; element 0 is the
// byte at the lowest address.
Bytes16 bytesOf(ByteLanes a) {
    Bytes16 out;
    std::memcpy(out.v, &a, sizeof out.v);
    return out;
}

struct Ints4 {
    std::uint32_t v[4];
};

Ints4 intsOf(IntLanes a) {
    Ints4 out;
    std::memcpy(out.v, &a, sizeof out.v);
    return out;
}

// Text of every byte value, the borders of the signed and unsigned orders
// among them, and random bytes.
std::vector<Bytes16> sampleBytes() {
    // Samples 0 to 15 together hold each byte value once, 16 holds the borders, and 17 to 80 are
    // random.
    std::vector<Bytes16> samples;
    for (int start = 0; start < 256; start += 16) {
        Bytes16 b;
        for (int i = 0; i < 16; ++i) {
            b.v[i] = static_cast<std::uint8_t>(start + i);
        }
        samples.push_back(b);
    }
    const std::uint8_t borders[16] = {0,    1,   0x7f, 0x80, 0x81, 0xff, '\t', '\n',
                                      '\r', ' ', '!',  '.',  '0',  '9',  'e',  0xfe};
    Bytes16 b;
    std::memcpy(b.v, borders, sizeof b.v);
    samples.push_back(b);
    // The fixed seed gives the same bytes on each run, so the sample numbers in a failure trace
    // can be reproduced.
    std::mt19937 random(7);
    for (int k = 0; k < 64; ++k) {
        for (std::uint8_t& byte : b.v) {
            byte = static_cast<std::uint8_t>(random());
        }
        samples.push_back(b);
    }
    return samples;
}

ByteLanes load(const Bytes16& b) { return loadBytes(reinterpret_cast<const char*>(b.v)); }

TEST(ByteLanesTest, EachOperationAnswersAsTheByteOperation) {
    const std::vector<Bytes16> samples = sampleBytes();
    for (std::size_t s = 0; s < samples.size(); ++s) {
        // The step of 7 keeps the pairs few: 12 right operands (0, 7, up to 77) for each of the 81
        // left ones.
        for (std::size_t t = 0; t < samples.size(); t += 7) {
            const Bytes16& x = samples[s];
            const Bytes16& y = samples[t];
            const Bytes16 sum = bytesOf(load(x) + load(y));
            const Bytes16 difference = bytesOf(load(x) - load(y));
            const Bytes16 both = bytesOf(load(x) & load(y));
            const Bytes16 either = bytesOf(load(x) | load(y));
            const Bytes16 equal = bytesOf(equalBytes(load(x), load(y)));
            const Bytes16 atMost = bytesOf(atMostBytes(load(x), load(y)));
            unsigned highBits = 0;
            unsigned total = 0;
            for (int i = 0; i < 16; ++i) {
                SCOPED_TRACE(testing::Message() << "samples " << s << ", " << t << ", byte " << i);
                // The operands are promoted to int, so the cast brings back the wrap modulo 256:
                // 0xff + 0x02 is 0x101 and becomes 0x01.
                EXPECT_EQ(sum.v[i], static_cast<std::uint8_t>(x.v[i] + y.v[i]));
                EXPECT_EQ(difference.v[i], static_cast<std::uint8_t>(x.v[i] - y.v[i]));
                EXPECT_EQ(both.v[i], x.v[i] & y.v[i]);
                EXPECT_EQ(either.v[i], x.v[i] | y.v[i]);
                EXPECT_EQ(equal.v[i], x.v[i] == y.v[i] ? 0xff : 0);
                // The order is unsigned: 0x80 is not at most 0x7f, though a signed comparison
                // would say it is.
                EXPECT_EQ(atMost.v[i], x.v[i] <= y.v[i] ? 0xff : 0);
                // Bit i of the mask is the top bit of byte i.
                highBits |= static_cast<unsigned>(x.v[i] >> 7) << i;
                // The total can reach 16 * 255 = 4080, so byteBits and sumOfBytes are checked in
                // full integers, not bytes.
                total += x.v[i];
            }
            EXPECT_EQ(byteBits(load(x)), highBits);
            EXPECT_EQ(sumOfBytes(load(x)), total);
        }
    }
    const Bytes16 splat = bytesOf(splatByte('\r'));
    // The first word fills bytes 0 to 7, its lowest byte first, so this pair must come out as 0,
    // 1, 2 up to 15.
    const Bytes16 words = bytesOf(bytesOfWords(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(splat.v[i], '\r');
        EXPECT_EQ(words.v[i], i);
        EXPECT_EQ(bytesOf(zeroBytes()).v[i], 0);
    }
}

TEST(ByteLanesTest, IntegerLanesAnswerAsTheIntegerOperations) {
    const std::uint32_t values[][4] = {
        {0, 1, 0x7fffffffu, 0x80000000u},
        {0xffffffffu, 0x7f800000u, 0x00800000u, 12345678u},
        {0x80000001u, 2, 0xfffffffeu, 0x3f800000u},
    };
    for (const auto& a : values) {
        for (const auto& b : values) {
            // One operand is loaded from memory and the other built from four arguments, so a
            // differing lane order between the two would show.
            const IntLanes x = loadInts(a);
            const IntLanes y = intLanes(b[0], b[1], b[2], b[3]);
            const Ints4 sum = intsOf(x + y);
            const Ints4 both = intsOf(x & y);
            const Ints4 either = intsOf(x | y);
            const Ints4 greater = intsOf(greaterInts(x, y));
            unsigned signs = 0;
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(sum.v[i], a[i] + b[i]);
                EXPECT_EQ(both.v[i], a[i] & b[i]);
                EXPECT_EQ(either.v[i], a[i] | b[i]);
                // This comparison is signed, unlike the byte one: 0x80000000 counts as less than
                // 1.
                const bool more = static_cast<std::int32_t>(a[i]) > static_cast<std::int32_t>(b[i]);
                EXPECT_EQ(greater.v[i], more ? 0xffffffffu : 0u);
                signs |= (a[i] >> 31) << i;
            }
            EXPECT_EQ(signBits(x), signs);
        }
    }
    EXPECT_EQ(intsOf(splatInt(9)).v[3], 9u);
    EXPECT_EQ(intsOf(zeroInts()).v[2], 0u);
}

TEST(ByteLanesTest, IntegersTurnIntoFloatsAndTheirBitsJoinFloats) {
    // 16777215 is 2^24 - 1, which a float holds exactly, so equality is fair; the last lane must
    // be read as signed to give -5.
    const IntLanes mantissas = intLanes(0, 1, 16777215u, static_cast<std::uint32_t>(-5));
    float floats[4];
    storeLanes(toFloats(mantissas), floats);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[1], 1.0f);
    EXPECT_EQ(floats[2], 16777215.0f);
    EXPECT_EQ(floats[3], -5.0f);
    // The sign bit or-ed in, as the reader gives numbers their sign.
    storeLanes(orBits(lanes(1.5f, 2.0f, -3.0f, 0.0f), intLanes(0x80000000u, 0, 0x80000000u, 0x80000000u)),
               floats);
    EXPECT_EQ(floats[0], -1.5f);
    EXPECT_EQ(floats[1], 2.0f);
    // The bits are or-ed, not flipped, so a number already negative stays negative.
    EXPECT_EQ(floats[2], -3.0f);
    // Negative zero compares equal to zero, so only signbit can tell that the sign arrived.
    EXPECT_TRUE(std::signbit(floats[3]) && floats[3] == 0.0f);
}

BYTE_SHUFFLE_TARGET void expectShuffleAndDigitSums() {
    // The digits of "12345678" and "90123456" moved behind zeros and summed
    // in fours, then joined in eights.
    const ByteLanes text = loadBytes("1234567890123456");
    const ByteLanes digits = text - splatByte('0');
    // Each control byte names the source byte for its place: the lowest is 0x0f, so result byte 0
    // is the last digit, 6.
    const Bytes16 reversed =
        bytesOf(shuffleBytes(digits, bytesOfWords(0x08090a0b0c0d0e0full, 0x0001020304050607ull)));
    // A control byte of 0x80 yields zero, so eight zeros come before the digits 1 to 8.
    const Bytes16 dropped =
        bytesOf(shuffleBytes(digits, bytesOfWords(0x8080808080808080ull, 0x0706050403020100ull)));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(reversed.v[i], "1234567890123456"[15 - i] - '0');
        EXPECT_EQ(dropped.v[i], i < 8 ? 0 : "1234567890123456"[i - 8] - '0');
    }
    const Ints4 quads = intsOf(decimalQuads(digits));
    EXPECT_EQ(quads.v[0], 1234u);
    EXPECT_EQ(quads.v[1], 5678u);
    EXPECT_EQ(quads.v[2], 9012u);
    EXPECT_EQ(quads.v[3], 3456u);
    // Neighbours join as first * 10000 + second: 1234 and 5678 give 12345678. The second argument
    // fills the upper two results, where 0 and 7 give 7.
    const Ints4 eights = intsOf(joinDecimalQuads(decimalQuads(digits), intLanes(0, 7, 9999, 9999)));
    EXPECT_EQ(eights.v[0], 12345678u);
    EXPECT_EQ(eights.v[1], 90123456u);
    EXPECT_EQ(eights.v[2], 7u);
    EXPECT_EQ(eights.v[3], 99999999u);
}

TEST(ByteLanesTest, ShuffleAndDigitSumsGiveTheBytesAndNumbersAsked) {
#if defined(__SSE2__)
    if (!byteShuffleRuns()) {
        // The skip returns from the test body, so the shuffle is never executed on a processor
        // without it.
        GTEST_SKIP() << "this processor has no byte shuffle";
    }
#endif
    expectShuffleAndDigitSums();
}

}  // namespace
