#include "level/level_reader.h"

#include <string.h>  // memrchr
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__)
#include <tmmintrin.h>
#endif
#endif

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Up to 15 decimal digits stay below 2^53, exact as a double.
constexpr std::ptrdiff_t maxExactDigits = 15;
// 10^22 is the largest power of ten that a double holds exactly.
constexpr int maxExactPowerOfTen = 22;
constexpr double exactPowersOfTen[maxExactPowerOfTen + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// A double whose 29 fraction bits below a float's 23 are exactly 1000...0
// lies halfway between two floats (within the float range that the fast
// route reaches: 1e-22 to 9e37).
constexpr std::uint64_t floatHalfwayMask = (1ull << 29) - 1;
constexpr std::uint64_t floatHalfwayBits = 1ull << 28;
// Exponents are read up to this; beyond it every float is 0 or out of range.
constexpr int exponentCap = 100000;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight bytes of text, the first in the lowest byte.
std::uint64_t loadEightBytes(const char* p) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

// How many of the eight bytes, from the first, are decimal digits. A byte
// below '0' sets its high bit in the difference, one above '9' in the sum
// (or, from 0xba up, in the difference); digits carry and borrow nothing, so
// the first byte that is not one is told right, whatever follows it.
int leadingDigits(std::uint64_t bytes) {
    const std::uint64_t notDigit =
        ((bytes + 0x4646464646464646ull) | (bytes - 0x3030303030303030ull)) & 0x8080808080808080ull;
    return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
}

// The value of the first count (1 to 8) digits of the eight bytes: shifted up
// to stand behind leading zeros, then pairs, fours and the eight combined.
std::uint64_t digitsValue(std::uint64_t bytes, int count) {
    std::uint64_t v = (bytes - 0x3030303030303030ull) << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    return (((v & 0x000000ff000000ffull) * (100 + (1000000ull << 32))) +
            (((v >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))) >>
           32;
}

// Every power of ten up to 10^10 is exact as a float.
constexpr float floatPowersOfTen[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
// Integers below 2^24 are exact as floats.
constexpr std::uint64_t exactFloatIntegers = std::uint64_t(1) << 24;
// The high bit of the first byte below 0x21 (white space and the control
// bytes) is set; a borrow can only mark bytes after it.
std::uint64_t firstBelowBang(std::uint64_t bytes) {
    return (bytes - 0x2121212121212121ull) & ~bytes & 0x8080808080808080ull;
}

// The same for the first '.'.
std::uint64_t firstPoint(std::uint64_t bytes) {
    const std::uint64_t points = bytes ^ 0x2e2e2e2e2e2e2e2eull;
    return (points - 0x0101010101010101ull) & ~points & 0x8080808080808080ull;
}

// The digits of the usual number of a level: a sign, then at most eight
// bytes of digits with at most one point among them, and no exponent,
// `length` bytes in all with the sign. The point is taken out by moving the
// bytes after it down, and the digits are read at once, as an integer and the
// number of them after the point. False when the number has another shape.
// Reads p[0] and the eight bytes after the sign.
inline __attribute__((always_inline)) bool shortDecimalDigits(const char* p, int length,
                                                              std::uint32_t& mantissa, int& fraction) {
    const bool signed_ = *p == '-' || *p == '+';
    const char* const q = p + signed_;
    const int size = length - signed_;  // after the sign
    if (size > 8) {
        return false;
    }
    const std::uint64_t bytes = loadEightBytes(q);
    const std::uint64_t pointBits = firstPoint(bytes);
    const int point = pointBits != 0 ? __builtin_ctzll(pointBits) / 8 : 8;
    std::uint64_t digitBytes = bytes;
    int digits = size;
    fraction = 0;
    if (point < size) {
        const std::uint64_t before = (std::uint64_t(1) << (8 * point)) - 1;
        digitBytes = (bytes & before) | ((bytes >> 8) & ~before);
        digits = size - 1;
        fraction = digits - point;
    }
    if (digits <= 0 || leadingDigits(digitBytes) < digits) {
        return false;
    }
    // At most eight digits: below 10^8.
    mantissa = static_cast<std::uint32_t>(digitsValue(digitBytes, digits));
    return true;
}

// The float of a short decimal's digits, as strtof rounds it, without its
// sign; false in the rare case that needs the full reading.
inline __attribute__((always_inline)) bool shortDecimalMagnitude(std::uint32_t mantissa, int fraction,
                                                                 float& magnitude) {
    if (mantissa < exactFloatIntegers) {
        // Both operands are exact, so the one rounding of the division is
        // the correct rounding of the decimal.
        magnitude = static_cast<float>(mantissa) / floatPowersOfTen[fraction];
        return true;
    }
    // Eight digits are exact as a double, and the division rounds to the
    // nearest double; rounding that to float is exact too, unless it lies
    // halfway between two floats.
    const double exact = static_cast<double>(mantissa) / exactPowersOfTen[fraction];
    std::uint64_t bits;
    std::memcpy(&bits, &exact, sizeof bits);
    if ((bits & floatHalfwayMask) == floatHalfwayBits) {
        return false;
    }
    magnitude = static_cast<float>(exact);
    return true;
}

// The sign bit of a number that starts at p: signs follow no pattern in a
// level, so it is set without a branch.
std::uint32_t signBit(const char* p) { return static_cast<std::uint32_t>(*p == '-') << 31; }

float withSign(float magnitude, std::uint32_t sign) {
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= sign;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A short decimal (see shortDecimalDigits) of `length` bytes: the value
// strtof gives, or false when the number has another shape.
inline __attribute__((always_inline)) bool decodeShortDecimal(const char* p, int length, float& value) {
    std::uint32_t mantissa;
    int fraction;
    float magnitude;
    if (!shortDecimalDigits(p, length, mantissa, fraction) ||
        !shortDecimalMagnitude(mantissa, fraction, magnitude)) {
        return false;
    }
    value = withSign(magnitude, signBit(p));
    return true;
}

// The length of the token at p, up to the first byte below 0x21, when it is
// shorter than 16 bytes; otherwise 16 or more. Reads 16 bytes.
int shortTokenLength(const char* p) {
    const std::uint64_t lowStops = firstBelowBang(loadEightBytes(p));
    const std::uint64_t highStops = firstBelowBang(loadEightBytes(p + 8)) | (1ull << 63);
    return lowStops != 0 ? __builtin_ctzll(lowStops) / 8 : 8 + __builtin_ctzll(highStops) / 8;
}

// Bytes from the start of a number that the quick route reads.
constexpr std::ptrdiff_t shortDecimalReach = 16;

// A short decimal followed by white space or a control byte: where it ends,
// or null when the number has another shape.
const char* scanShortDecimal(const char* p, float& value) {
    const int length = shortTokenLength(p);
    return decodeShortDecimal(p, length, value) ? p + length : nullptr;
}

// Bit i for byte p[i] of the 64 from p: below 0x21, white space or a control
// byte, either of which ends a token. Control bytes, which end a token but do
// not separate it from the next, are rare: only whether there is one is told.
inline __attribute__((always_inline)) std::uint64_t tokenStops(const char* p, bool& control) {
    std::uint64_t stops = 0;
#if defined(__SSE2__)
    // Unsigned: a byte is at most c when the smaller of it and c is the byte itself.
    const auto atMost = [](__m128i bytes, char c) {
        return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(c)), bytes);
    };
    __m128i controls = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        stops |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(atMost(bytes, ' ')))) << (16 * i);
        // Below '\t', or from just after '\r' up to just before ' '.
        const __m128i afterReturn = _mm_sub_epi8(bytes, _mm_set1_epi8('\r' + 1));
        controls = _mm_or_si128(controls,
                                _mm_or_si128(atMost(bytes, '\t' - 1), atMost(afterReturn, ' ' - '\r' - 2)));
    }
    control |= _mm_movemask_epi8(controls) != 0;
#else
    for (int i = 0; i < 64; ++i) {
        const bool stop = static_cast<unsigned char>(p[i]) < 0x21;
        stops |= std::uint64_t(stop) << i;
        control |= stop && !isSpace(p[i]);
    }
#endif
    return stops;
}

// Four magnitudes at once, mantissas[k] / divisors[k] with the sign bits
// or-ed in: each lane rounds as the lone float division would. The lanes are
// put together from registers: a wide load of values just stored one by one
// would wait for the stores to drain.
void divideFour(const std::uint32_t* mantissas, const float* divisors, const std::uint32_t* signs,
                float* out) {
#if defined(__SSE2__)
    // Mantissas below 2^24 convert exactly, as signed or unsigned.
    const __m128 numerators =
        _mm_cvtepi32_ps(_mm_setr_epi32(static_cast<int>(mantissas[0]), static_cast<int>(mantissas[1]),
                                       static_cast<int>(mantissas[2]), static_cast<int>(mantissas[3])));
    const __m128 quotients =
        _mm_div_ps(numerators, _mm_setr_ps(divisors[0], divisors[1], divisors[2], divisors[3]));
    const __m128i signBits = _mm_setr_epi32(static_cast<int>(signs[0]), static_cast<int>(signs[1]),
                                            static_cast<int>(signs[2]), static_cast<int>(signs[3]));
    _mm_storeu_ps(out, _mm_or_ps(quotients, _mm_castsi128_ps(signBits)));
#else
    for (int k = 0; k < 4; ++k) {
        out[k] = withSign(static_cast<float>(mantissas[k]) / divisors[k], signs[k]);
    }
#endif
}

#define BRINEHOLLOW_EIGHT_DIGITS_AT_ONCE 1

#if defined(__SSE2__) && defined(__GNUC__)
#define BRINEHOLLOW_SHUFFLED_DIGITS 1

// How a short decimal of `size` bytes after its sign, with its first point
// at byte `point` of the eight (8: none there), turns into eight digits: the
// byte shuffle that drops the point and moves the digits to the end, behind
// zeros; the power of ten it is divided by; and whether it is a number at all.
struct DigitShape {
    std::uint64_t shuffle;
    float divisor;
    std::uint32_t valid;  // all ones, or zero
};

constexpr int shapeSizes = 10;  // 0 to 9 bytes after the sign
constexpr int shapePoints = 9;  // 0 to 8

// A shuffle that gives eight zero bytes, in either half of a register.
constexpr std::uint64_t noBytes = 0x8080808080808080ull;

constexpr DigitShape digitShape(int size, int point) {
    int kept[8] = {};
    int count = 0;
    const bool hasPoint = point < size;
    for (int i = 0; i < size && i < 8; ++i) {
        if (i != point) {
            kept[count++] = i;
        }
    }
    DigitShape shape{0, 1.0f, 0};
    if (size > 8 || count == 0) {
        shape.shuffle = noBytes;
        return shape;
    }
    for (int j = 0; j < 8; ++j) {
        // 0x80 gives a zero byte.
        const std::uint64_t from = j < 8 - count ? 0x80 : static_cast<std::uint64_t>(kept[j - (8 - count)]);
        shape.shuffle |= from << (8 * j);
    }
    const int fraction = hasPoint ? count - point : 0;
    float divisor = 1.0f;
    for (int k = 0; k < fraction; ++k) {
        divisor *= 10.0f;
    }
    shape.divisor = divisor;
    shape.valid = ~std::uint32_t(0);
    return shape;
}

struct DigitShapes {
    DigitShape shapes[shapeSizes * shapePoints];
};

constexpr DigitShapes makeDigitShapes() {
    DigitShapes table{};
    for (int size = 0; size < shapeSizes; ++size) {
        for (int point = 0; point < shapePoints; ++point) {
            table.shapes[size * shapePoints + point] = digitShape(size, point);
        }
    }
    return table;
}

constexpr DigitShapes digitShapes = makeDigitShapes();

// The processor's byte shuffle is not in every x86-64 processor: it is asked
// for once, and the plain route below serves the others.
const bool haveByteShuffle = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();

// The values of a record's short numbers, at most nine, whose token ends are
// known: two numbers to a register, their points taken out and their digits
// moved behind zeros by one shuffle each, then pairs, fours and eights of
// digits added up at once for four numbers, and divided four at a time as
// floats. 1 with the values in out (room for twelve); 0 when a token is no
// short decimal; 2 when a mantissa is too large for an exact float, which the
// plain route then takes. Reads the eight bytes after each token's sign.
template <int count>
__attribute__((target("ssse3"))) int decodeShuffled(const char* p, const int* starts, const int* lengths,
                                                    float* out) {
    constexpr int groups = (count + 3) / 4;
    constexpr int numbers = 4 * groups;
    // Lanes past the count read "0".
    std::uint64_t bytes[numbers];
    float divisors[numbers];
    std::uint32_t signs[numbers];
    int sizes[numbers];
#pragma GCC unroll 12
    for (int k = count; k < numbers; ++k) {
        bytes[k] = 0x3030303030303030ull;
        signs[k] = 0;
        sizes[k] = 1;
    }
#pragma GCC unroll 9
    for (int k = 0; k < count; ++k) {
        const char* const token = p + starts[k];
        const char first = *token;
        // '+' and '-' are two apart, with ',' between them.
        const bool signed_ = ((first - '+') & ~2) == 0;
        signs[k] = static_cast<std::uint32_t>(first == '-') << 31;
        // The token ends were checked: at most 9 bytes, so the size is in the table.
        sizes[k] = lengths[k] - signed_;
        std::memcpy(&bytes[k], token + signed_, sizeof bytes[k]);
    }
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i point = _mm_set1_epi8('.');
    const __m128i highHalf = _mm_set_epi64x(0x0808080808080808ll, 0);
    const __m128i tens = _mm_set1_epi16(0x010a);  // bytes 10, 1
    const __m128i hundreds = _mm_set1_epi32(0x00010064);
    const __m128i tenThousands = _mm_set1_epi32(0x00012710);
    const __m128i largest = _mm_set1_epi32(static_cast<int>(exactFloatIntegers - 1));
    std::uint32_t valid = ~std::uint32_t(0);
    unsigned digitMask = 0xffff;
    int large = 0;
#pragma GCC unroll 3
    for (int g = 0; g < groups; ++g) {
        __m128i quads[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const int a = 4 * g + 2 * h;
            const __m128i text =
                _mm_set_epi64x(static_cast<long long>(bytes[a + 1]), static_cast<long long>(bytes[a]));
            const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, point)));
            const int point0 = __builtin_ctz(points | 0x100);
            const int point1 = __builtin_ctz((points >> 8) | 0x100);
            const DigitShape& shape0 = digitShapes.shapes[sizes[a] * shapePoints + point0];
            const DigitShape& shape1 = digitShapes.shapes[sizes[a + 1] * shapePoints + point1];
            valid &= shape0.valid & shape1.valid;
            divisors[a] = shape0.divisor;
            divisors[a + 1] = shape1.divisor;
            const __m128i shuffle = _mm_add_epi8(_mm_set_epi64x(static_cast<long long>(shape1.shuffle),
                                                                static_cast<long long>(shape0.shuffle)),
                                                 highHalf);
            const __m128i digits = _mm_shuffle_epi8(_mm_sub_epi8(text, zero), shuffle);
            digitMask &=
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digits, nine), digits)));
            quads[h] = _mm_madd_epi16(_mm_maddubs_epi16(digits, tens), hundreds);
        }
        // Fours below 10^4 fit in 16 bits.
        const __m128i mantissas = _mm_madd_epi16(_mm_packs_epi32(quads[0], quads[1]), tenThousands);
        large |= _mm_movemask_epi8(_mm_cmpgt_epi32(mantissas, largest));
        const int b = 4 * g;
        const __m128 quotients =
            _mm_div_ps(_mm_cvtepi32_ps(mantissas),
                       _mm_setr_ps(divisors[b], divisors[b + 1], divisors[b + 2], divisors[b + 3]));
        const __m128i signBits =
            _mm_setr_epi32(static_cast<int>(signs[b]), static_cast<int>(signs[b + 1]),
                           static_cast<int>(signs[b + 2]), static_cast<int>(signs[b + 3]));
        _mm_storeu_ps(out + b, _mm_or_ps(quotients, _mm_castsi128_ps(signBits)));
    }
    if (valid == 0 || digitMask != 0xffff) {
        return 0;
    }
    return large != 0 ? 2 : 1;
}
#endif
#endif

// Longest token shown in a problem; the rest is cut with "...".
constexpr std::size_t shownTokenLength = 40;

// The token in double quotes, with bytes that a terminal would act on
// written as \xNN, so that a problem never prints raw control codes.
std::string quote(std::string_view token) {
    std::string out = "\"";
    const std::size_t shown = token.size() > shownTokenLength ? shownTokenLength : token.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < token.size()) {
        out += "...";
    }
    return out + "\"";
}

const char* const endOfFileText = "the end of the file";

// Newlines among the bytes [first, last).
std::size_t countNewlines(const char* first, const char* last) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (last - first >= 16 * 255) {
        // Each byte lane counts down once per newline; 255 rounds cannot wrap it.
        __m128i lanes = _mm_setzero_si128();
        for (int i = 0; i < 255; ++i, first += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, newline));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; first != last; ++first) {
        count += *first == '\n';
    }
    return count;
}

}  // namespace

std::string LevelReader::Problem::message() const {
    if (unreadable) {
        return "cannot read the file: " + reason;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": expected " + expected +
           ", found " + found;
}

LevelReader* LevelReader::instance() {
    static LevelReader* reader = new LevelReader();
    return reader;
}

bool LevelReader::load(std::string fileName, std::vector<Triangle*>& triangles,
                       std::vector<Surface>& surfaces) {
    problem_ = Problem();
    degenerate_.clear();
    std::FILE* const file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) {
        problem_.unreadable = true;
        problem_.reason = std::strerror(errno);
        return false;
    }
    readFailure_.clear();
    try {
        buffer_.reset(new char[readBlockBytes]);
        bufferSize_ = readBlockBytes;
    } catch (const std::bad_alloc&) {
        readFailure_ = "too large to hold in memory";
    }
    // The file's size, where it can be told, lets the storage be fitted to
    // the level as its end comes near.
    fileSize_ = 0;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        fileSize_ = static_cast<std::size_t>(status.st_size);
    }
    bool result = false;
    if (readFailure_.empty()) {
        source_ = file;
        startReading(std::string_view(buffer_.get(), 0), false);
        refill();
        // A file that fails at its first read is not read at all.
        if (readFailure_.empty() || base_ + text_.size() > 0) {
            result = readAll(triangles, surfaces);
        }
    }
    std::fclose(file);
    source_ = nullptr;
    fileSize_ = 0;
    triangleStore_.expect(StableArena<Triangle>::unknown);
    cornerStore_.expect(StableArena<Vector3>::unknown);
    buffer_.reset();
    bufferSize_ = 0;
    if (!readFailure_.empty()) {
        // What was read before the failure stays, but the level is not whole.
        problem_ = Problem();
        problem_.unreadable = true;
        problem_.reason = readFailure_;
        return false;
    }
    return result;
}

bool LevelReader::parse(std::string_view text, std::vector<Triangle*>& triangles,
                        std::vector<Surface>& surfaces) {
    startReading(text, true);
    return readAll(triangles, surfaces);
}

void LevelReader::startReading(std::string_view window, bool whole) {
    text_ = window;
    base_ = 0;
    final_ = whole;
    position_ = 0;
    endOfFile_ = false;
    cursorOffset_ = 0;
    cursorLine_ = 1;
    cursorLineStart_ = 0;
    cornersAsked_ = 0;
    cornersMade_ = 0;
}

bool LevelReader::readAll(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces) {
    const std::size_t firstSurface = surfaces.size();
    recentCorners_.reset(new CornerSlot[std::size_t(1) << cornerSlotBits]());
    surfaceTriangles_.clear();
    const bool result = readSurfaces(surfaces, triangles.size());
    // A read that stopped inside a surface keeps what that surface had.
    if (!surfaceTriangles_.empty()) {
        closeSurface(surfaces.back());
    }
    surfaceTriangles_ = std::vector<Triangle*>();
    recentCorners_.reset();
    // The triangle list is the surfaces' lists one after the other; it is
    // filled at the end, in one allocation.
    std::size_t added = 0;
    for (std::size_t s = firstSurface; s < surfaces.size(); ++s) {
        added += surfaces[s].triangles.size();
    }
    triangles.reserve(triangles.size() + added);
    // The list is written once, front to back, right after it is made.
    adviseHugePages(triangles.data() + triangles.size(), added * sizeof(Triangle*));
    for (std::size_t s = firstSurface; s < surfaces.size(); ++s) {
        const std::vector<Triangle*>& list = surfaces[s].triangles;
        triangles.insert(triangles.end(), list.begin(), list.end());
    }
    // The text is the caller's and may go away now.
    text_ = std::string_view();
    base_ = 0;
    position_ = 0;
    final_ = true;
    return result;
}

bool LevelReader::refill() {
    if (final_) {
        return false;
    }
    // Lines are counted before their bytes are dropped.
    advanceCursor(position_);
    const std::size_t kept = base_ + text_.size() - position_;
    const char* const keptBytes = text_.data() + (position_ - base_);
    if (kept == bufferSize_) {
        // One token fills the whole buffer: a larger one holds it and more.
        try {
            std::unique_ptr<char[]> larger(new char[2 * bufferSize_]);
            std::memcpy(larger.get(), keptBytes, kept);
            buffer_ = std::move(larger);
            bufferSize_ *= 2;
        } catch (const std::bad_alloc&) {
            readFailure_ = "too large to hold in memory";
            final_ = true;
            return false;
        }
    } else {
        std::memmove(buffer_.get(), keptBytes, kept);
    }
    base_ = position_;
    const std::size_t wanted = bufferSize_ - kept;
    const std::size_t got = std::fread(buffer_.get() + kept, 1, wanted, source_);
    if (got < wanted) {
        if (std::ferror(source_)) {
            readFailure_ = std::strerror(errno);
        }
        final_ = true;
    }
    text_ = std::string_view(buffer_.get(), kept + got);
    expectTheRest();
    return got > 0;
}

void LevelReader::expectTheRest() {
    const std::size_t triangles = cornersAsked_ / 3;
    if (fileSize_ <= position_ || position_ == 0 || triangles == 0) {
        return;
    }
    // The rest of the file is taken to be like what has been read of it.
    const double perByte = static_cast<double>(triangles) / static_cast<double>(position_);
    const double trianglesLeft = perByte * static_cast<double>(fileSize_ - position_);
    const double cornersPerTriangle = static_cast<double>(cornersMade_) / static_cast<double>(triangles);
    triangleStore_.expect(static_cast<std::size_t>(trianglesLeft));
    cornerStore_.expect(static_cast<std::size_t>(trianglesLeft * cornersPerTriangle));
}

bool LevelReader::readSurfaces(std::vector<Surface>& surfaces, std::size_t firstTriangle) {
    problem_ = Problem();
    degenerate_.clear();

    std::size_t made = 0;  // triangles, over every surface of this read
    Token marker{0, {}};
    for (;;) {
        // The marker that ended the last surface was also the last token of
        // the file: a file must end in white space after its closing "end"
        // unless that "end" is its only token.
        if (endOfFile_) {
            return refuse(marker.offset + marker.text.size(), "white space after " + quote(marker.text),
                          endOfFileText);
        }
        marker = peek();
        if (marker.text == endMarker) {
            return true;
        }
        if (marker.text != startMarker) {
            return refuseToken(marker, "\"" + startMarker + "\" or \"" + endMarker + "\"");
        }
        next();
        // The label may be any token at all, even a number or a marker.
        const Token label = next();
        surfaces.emplace_back();
        Surface& surface = surfaces.back();
        if (label.text.empty()) {
            return refuseToken(label, "a label after \"" + startMarker + "\"");
        }
        float colour[4];
        if (!readNumbers(colour, 4)) {
            return false;
        }
        surface.setColour(colour[0], colour[1], colour[2], colour[3]);

        for (;;) {
            // A token that begins like a number is no marker, so the usual
            // record is read at once; anything else is looked at whole.
            const std::size_t recordOffset = skipSpace();
            if (!beginsLikeNumber(recordOffset)) {
                marker = peek();
                if (marker.text == startMarker || marker.text == endMarker) {
                    break;
                }
            }
            float n[9];
            // Where a record may begin, a marker would also have done.
            if (!readNumbers(n, 9, true)) {
                return false;
            }
            Triangle* triangle = makeTriangle(n);
            if (!triangle->usable()) {
                degenerate_.push_back({firstTriangle + made, lineFromCursor(recordOffset)});
            }
            ++made;
            // A triangle made just now cannot be in the surface yet, so the
            // search for a repeat in addTriangle, linear in the surface, is
            // skipped: it would make reading a large surface quadratic.
            surfaceTriangles_.push_back(triangle);
        }
        closeSurface(surface);
    }
}

void LevelReader::closeSurface(Surface& surface) {
    // Exactly as long as it needs to be: the list is complete.
    surface.triangles.assign(surfaceTriangles_.begin(), surfaceTriangles_.end());
    surfaceTriangles_.clear();
}

Triangle* LevelReader::makeTriangle(const float n[9]) {
    // Both rooms are had before anything is made, so that a failed
    // allocation leaves no corners without their triangle.
    triangleStore_.ensureRoom(1);
    cornerStore_.ensureRoom(3);
    Vector3* const corners[3] = {
        cornerAt(n[0], static_cast<float>(n[1] + liftY), n[2]),
        cornerAt(n[3], static_cast<float>(n[4] + liftY), n[5]),
        cornerAt(n[6], static_cast<float>(n[7] + liftY), n[8]),
    };
    return triangleStore_.make(corners[0], corners[1], corners[2], false);
}

Vector3* LevelReader::cornerAt(float x, float y, float z) {
    ++cornersAsked_;
    std::uint32_t bits[3];
    std::memcpy(&bits[0], &x, sizeof x);
    std::memcpy(&bits[1], &y, sizeof y);
    std::memcpy(&bits[2], &z, sizeof z);
    // Multiplicative hashing: the top bits of the product depend on every bit of the key.
    const std::uint64_t key = ((std::uint64_t(bits[0]) << 32) | bits[1]) * 0x9e3779b97f4a7c15ull ^
                              std::uint64_t(bits[2]) * 0xc2b2ae3d27d4eb4full;
    CornerSlot& slot = recentCorners_[key >> (64 - cornerSlotBits)];
    if (slot.corner != nullptr && slot.bits[0] == bits[0] && slot.bits[1] == bits[1] &&
        slot.bits[2] == bits[2]) {
        return slot.corner;
    }
    ++cornersMade_;
    Vector3* const corner = cornerStore_.make(x, y, z);
    slot = {{bits[0], bits[1], bits[2]}, corner};
    return corner;
}

std::string LevelReader::peekToken() { return std::string(peek().text); }

void LevelReader::skipToken() { next(); }

LevelReader::Token LevelReader::peek() {
    skipSpace();
    for (;;) {
        const char* const start = at(position_);
        const char* const end = text_.data() + text_.size();
        const char* p = start;
        while (p != end && !isSpace(*p)) {
            ++p;
        }
        // The token may go on in the part of the file not read yet.
        if (p == end && !final_) {
            refill();
            continue;
        }
        // Like a stream's end-of-file flag, this stays set once a read has run
        // into the end, even when that read still produced a token.
        if (p == end) {
            endOfFile_ = true;
        }
        return {position_, std::string_view(start, static_cast<std::size_t>(p - start))};
    }
}

std::size_t LevelReader::skipSpace() {
    for (;;) {
        const char* p = at(position_);
        const char* const end = text_.data() + text_.size();
        while (p != end && isSpace(*p)) {
            ++p;
        }
        position_ = offsetOf(p);
        if (p != end || final_) {
            return position_;
        }
        refill();
    }
}

bool LevelReader::beginsLikeNumber(std::size_t offset) const {
    if (offset >= base_ + text_.size()) {
        return false;
    }
    const char c = *at(offset);
    return isDigit(c) || c == '-' || c == '+' || c == '.';
}

LevelReader::Token LevelReader::next() {
    const Token token = peek();
    position_ = token.offset + token.text.size();
    return token;
}

bool LevelReader::readNumbers(float* out, int count, bool recordStart) {
    if ((count == 9 && readShortNumbers<9>(out)) || (count == 4 && readShortNumbers<4>(out))) {
        return true;
    }
    // Where the next number is looked for, from the start of the file. Until
    // the numbers are all read, position_ stays where they began, so that a
    // refill keeps them all.
    std::size_t offset = position_;
    for (int k = 0; k < count; ++k) {
        const char* p;
        const char* end;
        const char* stop;
        for (;;) {
            p = at(offset);
            end = text_.data() + text_.size();
            while (p != end && isSpace(*p)) {
                ++p;
            }
            offset = offsetOf(p);
            if (!final_ && end - p < numberLookahead) {
                refill();
                continue;
            }
            stop = scanNumber(p, end, out[k]);
            // A number that runs to the end of what has been read, or fails
            // there, is decided again with more of the file.
            if (!final_ && (stop == nullptr || stop == end) && tokenRunsToEnd(p)) {
                refill();
                continue;
            }
            break;
        }
        // The number is read straight from the text; only when it is not a
        // whole token is the token's end looked for, to name it.
        if (stop == nullptr || (stop != end && !isSpace(*stop))) {
            position_ = offset;
            const Token token = next();
            if (k == 0 && recordStart) {
                return refuseToken(token, "a number, \"" + startMarker + "\" or \"" + endMarker + "\"");
            }
            return refuseToken(token, "a number");
        }
        if (stop == end) {
            endOfFile_ = true;
        }
        offset = offsetOf(stop);
    }
    position_ = offset;
    return true;
}

template <int count>
bool LevelReader::readShortNumbers(float* out) {
    constexpr int mostAtOnce = 9;
    static_assert(count <= mostAtOnce, "a record has nine numbers");
    // Bytes from the first token that the route looks at: the token ends of
    // two words of 64 bytes, room for nine tokens of at most nine bytes, each
    // with its separator, and the eight bytes read for the last one's digits.
    constexpr std::ptrdiff_t reach = 128;
    constexpr int longest = 9;
    const char* p = at(position_);
    const char* const end = text_.data() + text_.size();
    while (p != end && isSpace(*p)) {
        ++p;
    }
    if (end - p < reach) {
        return false;
    }
    // First the ends of the tokens: each token is taken to end at the next
    // byte below 0x21 and to be followed by one byte of white space, so the
    // ends are the set bits of the stop masks in order, one after the other,
    // without a load between them. Whether that holds is checked after. The
    // top bit of the second word stands for a missing end: a token reaching
    // it is too long for this route.
    bool control = false;
    std::uint64_t low = tokenStops(p, control);
    std::uint64_t high = tokenStops(p + 64, control);
    // A control byte anywhere near is left to the full reading.
    if (control) {
        return false;
    }
    int starts[mostAtOnce];
    int lengths[mostAtOnce];
    int start = 0;
    bool separated = true;
#pragma GCC unroll 9
    for (int k = 0; k < count; ++k) {
        const bool inLow = low != 0;
        const int stop = inLow ? __builtin_ctzll(low) : 64 + __builtin_ctzll(high | (std::uint64_t(1) << 63));
        low = inLow ? low & (low - 1) : low;
        high = inLow ? high : high & (high - 1);
        starts[k] = start;
        lengths[k] = stop - start;
        // From 1 to the longest: two stops in a row make an empty token.
        separated &= static_cast<unsigned>(lengths[k] - 1) < unsigned(longest);
        start = stop + 1;
    }
    if (!separated) {
        return false;
    }
#if defined(BRINEHOLLOW_SHUFFLED_DIGITS)
    if (haveByteShuffle) {
        float shuffled[12];
        const int decoded = decodeShuffled<count>(p, starts, lengths, shuffled);
        if (decoded == 0) {
            return false;
        }
        if (decoded == 1) {
            std::memcpy(out, shuffled, sizeof(float) * static_cast<std::size_t>(count));
            position_ = offsetOf(p + starts[count - 1] + lengths[count - 1]);
            return true;
        }
    }
#endif
    // Then the values, which do not depend on each other: the digits token
    // by token, the divisions four at a time. Lanes past the count divide 0 by 1.
    constexpr int lanes = 12;
    std::uint32_t mantissas[lanes] = {};
    int fractions[lanes] = {};
    float divisors[lanes] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::uint32_t signs[lanes] = {};
    bool decoded = true;
    std::uint32_t ored = 0;
#pragma GCC unroll 9
    for (int k = 0; k < count; ++k) {
        const char* const token = p + starts[k];
        decoded &= shortDecimalDigits(token, lengths[k], mantissas[k], fractions[k]);
        divisors[k] = floatPowersOfTen[fractions[k]];
        signs[k] = signBit(token);
        ored |= mantissas[k];
    }
    if (!decoded) {
        return false;
    }
    if (ored < exactFloatIntegers) {
        float values[lanes];
#pragma GCC unroll 3
        for (int k = 0; k < count; k += 4) {
            divideFour(&mantissas[k], &divisors[k], &signs[k], &values[k]);
        }
        std::memcpy(out, values, sizeof(float) * static_cast<std::size_t>(count));
    } else {
        // Numbers of eight digits are rare: each goes the scalar way.
        for (int k = 0; k < count; ++k) {
            float magnitude;
            if (!shortDecimalMagnitude(mantissas[k], fractions[k], magnitude)) {
                return false;
            }
            out[k] = withSign(magnitude, signs[k]);
        }
    }
    position_ = offsetOf(p + starts[count - 1] + lengths[count - 1]);
    return true;
}

bool LevelReader::tokenRunsToEnd(const char* p) const {
    const char* const end = text_.data() + text_.size();
    while (p != end && !isSpace(*p)) {
        ++p;
    }
    return p == end;
}

bool LevelReader::parseNumber(std::string_view token, float& value) {
    const char* const end = token.data() + token.size();
    float parsed = 0.0f;
    if (scanNumber(token.data(), end, parsed) != end) {
        return false;
    }
    value = parsed;
    return true;
}

const char* LevelReader::scanNumber(const char* p, const char* const end, float& value) {
#if defined(BRINEHOLLOW_EIGHT_DIGITS_AT_ONCE)
    if (end - p >= shortDecimalReach) {
        if (const char* const stop = scanShortDecimal(p, value)) {
            return stop;
        }
    }
#endif
    // One pass checks the shape, which from_chars alone would not (it takes
    // "inf", "nan" and the "1" of "1e", and refuses the "+" that formatted
    // input allows), and gathers the decimal digits and the exponent.
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) {
        ++p;
    }
    const char* const first = p;  // after the sign: from_chars takes no "+"
    // Wraps around harmlessly past 19 digits; only used up to 15.
    std::uint64_t mantissa = 0;
    while (p != end && isDigit(*p)) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    }
    const char* const wholeEnd = p;
    const char* fractionStart = p;
    if (p != end && *p == '.') {
        fractionStart = ++p;
        while (p != end && isDigit(*p)) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        }
    }
    const char* const fractionEnd = p;
    const std::ptrdiff_t digits = (wholeEnd - first) + (fractionEnd - fractionStart);
    if (digits == 0) {
        return nullptr;
    }
    int exponent = -static_cast<int>(fractionEnd - fractionStart);
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-')) {
            ++p;
        }
        int written = 0;
        const char* const exponentDigits = p;
        for (; p != end && isDigit(*p); ++p) {
            if (written < exponentCap) {
                written = written * 10 + (*p - '0');
            }
        }
        if (p == exponentDigits) {
            return nullptr;
        }
        exponent += negativeExponent ? -written : written;
    }
    const char* const stop = p;

    // The common case: at most 15 digits and a small power of ten, both exact
    // as doubles, so one multiplication or division rounds the exact value to
    // the nearest double. Rounding that double to float is then exact as well,
    // unless it lies exactly halfway between two floats.
    if (digits <= maxExactDigits && exponent >= -maxExactPowerOfTen && exponent <= maxExactPowerOfTen) {
        double exact = static_cast<double>(mantissa);
        exact = exponent < 0 ? exact / exactPowersOfTen[-exponent] : exact * exactPowersOfTen[exponent];
        std::uint64_t bits;
        std::memcpy(&bits, &exact, sizeof bits);
        if ((bits & floatHalfwayMask) != floatHalfwayBits) {
            const float rounded = static_cast<float>(exact);
            value = negative ? -rounded : rounded;
            return stop;
        }
    }

    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(negative ? first - 1 : first, stop, parsed);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large is refused; too small rounds towards zero, as strtof
        // (and so formatted input) rounds it.
        const std::string copy(negative ? first - 1 : first, stop);
        parsed = std::strtof(copy.c_str(), nullptr);
    } else if (result.ec != std::errc() || result.ptr != stop) {
        return nullptr;
    }
    if (!std::isfinite(parsed)) {
        return nullptr;
    }
    value = parsed;
    return stop;
}

bool LevelReader::refuse(std::size_t offset, std::string expected, std::string found) {
    problem_.unreadable = false;
    lineAndColumn(offset, problem_.line, problem_.column);
    problem_.expected = std::move(expected);
    problem_.found = std::move(found);
    return false;
}

bool LevelReader::refuseToken(const Token& token, std::string expected) {
    return refuse(token.offset, std::move(expected), token.text.empty() ? endOfFileText : quote(token.text));
}

void LevelReader::lineAndColumn(std::size_t offset, int& line, int& column) const {
    // Every line before the cursor has been counted; the problem is at or after it.
    line = cursorLine_;
    std::size_t lineStart = cursorLineStart_;
    const std::size_t last = std::min(offset, base_ + text_.size());
    for (std::size_t i = cursorOffset_; i < last; ++i) {
        if (*at(i) == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    column = static_cast<int>(offset - lineStart) + 1;
}

int LevelReader::lineFromCursor(std::size_t offset) {
    advanceCursor(offset);
    return cursorLine_;
}

void LevelReader::advanceCursor(std::size_t offset) {
    const char* const first = at(cursorOffset_);
    const char* const last = at(std::min(offset, base_ + text_.size()));
    if (last <= first) {
        return;
    }
    const std::size_t newlines = countNewlines(first, last);
    if (newlines > 0) {
        cursorLine_ += static_cast<int>(newlines);
        const void* lastNewline = memrchr(first, '\n', static_cast<std::size_t>(last - first));
        cursorLineStart_ = offsetOf(static_cast<const char*>(lastNewline)) + 1;
    }
    cursorOffset_ = offsetOf(last);
}
