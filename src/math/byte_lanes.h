#pragma once

#include <cstdint>
#include <cstring>

#include "math/lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

// The integer side of lanes.h: sixteen bytes (ByteLanes) or four 32-bit
// integers (IntLanes) side by side in one register, for scanning text and
// testing float bits sixteen or four at a time. A comparison gives a mask
// lane: all ones where it holds, zero elsewhere. Without SSE2 the lanes are
// plain arrays with the same answers.
//
// The byte shuffle and the digit sums (shuffleBytes, decimalQuads) need
// SSSE3, which not every x86-64 processor has: a function that calls them is
// marked BYTE_SHUFFLE_TARGET and runs only where byteShuffleRuns().
#if defined(__SSE2__)
#define BYTE_SHUFFLE_TARGET __attribute__((target("ssse3")))

struct ByteLanes {
    __m128i v;
};
struct IntLanes {
    __m128i v;
};

inline bool byteShuffleRuns() {
    // Asked once: the answer cannot change while the program runs.
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return runs;
}

// The sixteen bytes from p on (any alignment).
inline ByteLanes loadBytes(const char* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline ByteLanes splatByte(char c) { return {_mm_set1_epi8(c)}; }
inline ByteLanes zeroBytes() { return {_mm_setzero_si128()}; }
// Bytes 0 to 7 from the lowest byte of low up, 8 to 15 from high.
inline ByteLanes bytesOfWords(std::uint64_t low, std::uint64_t high) {
    return {_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low))};
}
// Wrapping, byte by byte.
inline ByteLanes operator+(ByteLanes a, ByteLanes b) { return {_mm_add_epi8(a.v, b.v)}; }
inline ByteLanes operator-(ByteLanes a, ByteLanes b) { return {_mm_sub_epi8(a.v, b.v)}; }
inline ByteLanes operator|(ByteLanes a, ByteLanes b) { return {_mm_or_si128(a.v, b.v)}; }
inline ByteLanes operator&(ByteLanes a, ByteLanes b) { return {_mm_and_si128(a.v, b.v)}; }
inline ByteLanes equalBytes(ByteLanes a, ByteLanes b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
// Unsigned: a byte is at most the other when the smaller of the two is itself.
inline ByteLanes atMostBytes(ByteLanes a, ByteLanes b) {
    return {_mm_cmpeq_epi8(_mm_min_epu8(a.v, b.v), a.v)};
}
// Bit i set where the high bit of byte i is: one bit per lane of a mask.
inline unsigned byteBits(ByteLanes a) { return static_cast<unsigned>(_mm_movemask_epi8(a.v)); }
// The sixteen bytes added up, as unsigned numbers.
inline unsigned sumOfBytes(ByteLanes a) {
    const __m128i sums = _mm_sad_epu8(a.v, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
           static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
// Byte i of the result is byte indices[i] of a, or 0 where that index has
// its high bit set.
BYTE_SHUFFLE_TARGET inline ByteLanes shuffleBytes(ByteLanes a, ByteLanes indices) {
    return {_mm_shuffle_epi8(a.v, indices.v)};
}
// Each four bytes of decimal digits (0 to 9), the first the highest, as the
// number they write: lane k is 1000 d[4k] + 100 d[4k+1] + 10 d[4k+2] + d[4k+3]
// (of other bytes, nothing of use).
BYTE_SHUFFLE_TARGET inline IntLanes decimalQuads(ByteLanes digits) {
    const __m128i pairs = _mm_maddubs_epi16(digits.v, _mm_set1_epi16(0x010a));  // bytes 10, 1
    return {_mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064))};                 // 100, 1
}

inline IntLanes intLanes(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return {
        _mm_setr_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d))};
}
inline IntLanes splatInt(std::uint32_t a) { return {_mm_set1_epi32(static_cast<int>(a))}; }
inline IntLanes zeroInts() { return {_mm_setzero_si128()}; }
// The four integers from p on (any alignment), as the bytes lie in memory.
inline IntLanes loadInts(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
// Wrapping.
inline IntLanes operator+(IntLanes a, IntLanes b) { return {_mm_add_epi32(a.v, b.v)}; }
inline IntLanes operator|(IntLanes a, IntLanes b) { return {_mm_or_si128(a.v, b.v)}; }
inline IntLanes operator&(IntLanes a, IntLanes b) { return {_mm_and_si128(a.v, b.v)}; }
// Signed.
inline IntLanes greaterInts(IntLanes a, IntLanes b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
// Bit i set where the sign bit of lane i is.
inline unsigned signBits(IntLanes a) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(a.v))); }
// Four numbers below 10^4, two from each of a and b in order, joined in
// pairs: lane 0 is 10^4 a0 + a1, lane 1 10^4 a2 + a3, lanes 2 and 3 the same of b.
inline IntLanes joinDecimalQuads(IntLanes a, IntLanes b) {
    return {_mm_madd_epi16(_mm_packs_epi32(a.v, b.v), _mm_set1_epi32(0x00012710))};  // 10^4, 1
}
// Each integer as the nearest float (exact below 2^24).
inline Lanes toFloats(IntLanes a) { return {_mm_cvtepi32_ps(a.v)}; }
// The bits of each float or-ed with those of the integer in its lane.
inline Lanes orBits(Lanes a, IntLanes bits) { return {_mm_or_ps(a.v, _mm_castsi128_ps(bits.v))}; }
#else
#define BYTE_SHUFFLE_TARGET

struct ByteLanes {
    std::uint8_t v[16];
};
struct IntLanes {
    std::uint32_t v[4];
};

// Without SSE2 the shuffle is no faster than the plain routes.
inline bool byteShuffleRuns() { return false; }

template <typename Op>
ByteLanes eachByte(ByteLanes a, ByteLanes b, Op op) {
    ByteLanes out;
    for (int i = 0; i < 16; ++i) {
        out.v[i] = static_cast<std::uint8_t>(op(a.v[i], b.v[i]));
    }
    return out;
}
template <typename Op>
IntLanes eachInt(IntLanes a, IntLanes b, Op op) {
    IntLanes out;
    for (int i = 0; i < 4; ++i) {
        out.v[i] = static_cast<std::uint32_t>(op(a.v[i], b.v[i]));
    }
    return out;
}

inline ByteLanes loadBytes(const char* p) {
    ByteLanes out;
    std::memcpy(out.v, p, sizeof out.v);
    return out;
}
inline ByteLanes splatByte(char c) {
    ByteLanes out;
    std::memset(out.v, static_cast<unsigned char>(c), sizeof out.v);
    return out;
}
inline ByteLanes zeroBytes() { return splatByte(0); }
inline ByteLanes bytesOfWords(std::uint64_t low, std::uint64_t high) {
    ByteLanes out;
    for (int i = 0; i < 8; ++i) {
        out.v[i] = static_cast<std::uint8_t>(low >> (8 * i));
        out.v[8 + i] = static_cast<std::uint8_t>(high >> (8 * i));
    }
    return out;
}
inline ByteLanes operator+(ByteLanes a, ByteLanes b) {
    return eachByte(a, b, [](unsigned p, unsigned q) { return p + q; });
}
inline ByteLanes operator-(ByteLanes a, ByteLanes b) {
    return eachByte(a, b, [](unsigned p, unsigned q) { return p - q; });
}
inline ByteLanes operator|(ByteLanes a, ByteLanes b) {
    return eachByte(a, b, [](unsigned p, unsigned q) { return p | q; });
}
inline ByteLanes operator&(ByteLanes a, ByteLanes b) {
    return eachByte(a, b, [](unsigned p, unsigned q) { return p & q; });
}
inline ByteLanes equalBytes(ByteLanes a, ByteLanes b) {
    return eachByte(a, b, [](unsigned p, unsigned q) { return p == q ? 0xffu : 0u; });
}
inline ByteLanes atMostBytes(ByteLanes a, ByteLanes b) {
    return eachByte(a, b, [](unsigned p, unsigned q) { return p <= q ? 0xffu : 0u; });
}
inline unsigned byteBits(ByteLanes a) {
    unsigned bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits |= static_cast<unsigned>(a.v[i] >> 7) << i;
    }
    return bits;
}
inline unsigned sumOfBytes(ByteLanes a) {
    unsigned sum = 0;
    for (std::uint8_t byte : a.v) {
        sum += byte;
    }
    return sum;
}
inline ByteLanes shuffleBytes(ByteLanes a, ByteLanes indices) {
    ByteLanes out;
    for (int i = 0; i < 16; ++i) {
        out.v[i] = (indices.v[i] & 0x80) != 0 ? 0 : a.v[indices.v[i] & 0x0f];
    }
    return out;
}

inline IntLanes intLanes(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return {{a, b, c, d}};
}
inline IntLanes splatInt(std::uint32_t a) { return {{a, a, a, a}}; }
inline IntLanes zeroInts() { return splatInt(0); }
inline IntLanes loadInts(const void* p) {
    IntLanes out;
    std::memcpy(out.v, p, sizeof out.v);
    return out;
}
inline IntLanes operator+(IntLanes a, IntLanes b) {
    return eachInt(a, b, [](std::uint32_t p, std::uint32_t q) { return p + q; });
}
inline IntLanes operator|(IntLanes a, IntLanes b) {
    return eachInt(a, b, [](std::uint32_t p, std::uint32_t q) { return p | q; });
}
inline IntLanes operator&(IntLanes a, IntLanes b) {
    return eachInt(a, b, [](std::uint32_t p, std::uint32_t q) { return p & q; });
}
inline IntLanes greaterInts(IntLanes a, IntLanes b) {
    return eachInt(a, b, [](std::uint32_t p, std::uint32_t q) {
        return static_cast<std::int32_t>(p) > static_cast<std::int32_t>(q) ? 0xffffffffu : 0u;
    });
}
inline unsigned signBits(IntLanes a) {
    unsigned bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= (a.v[i] >> 31) << i;
    }
    return bits;
}
// For digits 0 to 9; of other bytes the processor's sums saturate where
// these do not, and neither is of use.
inline IntLanes decimalQuads(ByteLanes digits) {
    IntLanes out;
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* d = &digits.v[4 * k];
        out.v[k] = 1000u * d[0] + 100u * d[1] + 10u * d[2] + d[3];
    }
    return out;
}
inline IntLanes joinDecimalQuads(IntLanes a, IntLanes b) {
    return {{10000u * a.v[0] + a.v[1], 10000u * a.v[2] + a.v[3], 10000u * b.v[0] + b.v[1],
             10000u * b.v[2] + b.v[3]}};
}
inline Lanes toFloats(IntLanes a) {
    return lanes(static_cast<float>(static_cast<std::int32_t>(a.v[0])),
                 static_cast<float>(static_cast<std::int32_t>(a.v[1])),
                 static_cast<float>(static_cast<std::int32_t>(a.v[2])),
                 static_cast<float>(static_cast<std::int32_t>(a.v[3])));
}
inline Lanes orBits(Lanes a, IntLanes bits) {
    Lanes out;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word;
        std::memcpy(&word, &a.v[i], sizeof word);
        word |= bits.v[i];
        std::memcpy(&out.v[i], &word, sizeof word);
    }
    return out;
}
#endif
