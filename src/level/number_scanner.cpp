#include "level/number_scanner.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "math/byte_lanes.h"

// The word routes read eight bytes of text as one integer, the first byte in
// its lowest bits.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the number scanner reads little-endian words");

namespace {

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

// A short decimal followed by white space or a control byte: where it ends,
// or null when the number has another shape. Reads 16 bytes
// (NumberScanner::shortReach).
const char* scanShortDecimal(const char* p, float& value) {
    const int length = shortTokenLength(p);
    return decodeShortDecimal(p, length, value) ? p + length : nullptr;
}

// Bit i for byte p[i] of the 64 from p: below 0x21, white space or a control
// byte, either of which ends a token. Control bytes, which end a token but do
// not separate it from the next, are rare: only whether there is one is told.
std::uint64_t tokenStops(const char* p, bool& control) {
    std::uint64_t stops = 0;
    for (int i = 0; i < 64; ++i) {
        const bool stop = static_cast<unsigned char>(p[i]) < 0x21;
        stops |= std::uint64_t(stop) << i;
        control |= stop && !isWhiteSpace(p[i]);
    }
    return stops;
}

// A record's numbers can be this long at the most for the record routes.
constexpr int longestShortNumber = 9;
constexpr int mostShortNumbers = 9;

// The tokens of a record from the masks of the bytes that end tokens in the
// 128 bytes from its start (low: the first 64): each token is taken to end
// at the next stop and to be followed by one byte of white space, so the
// ends are the set bits in order, one after the other, without a load
// between them. False when two stops stand together or a token is longer
// than the route takes; the top bit of the high word stands for a missing
// end, so that a token reaching it is too long.
template <int count>
inline __attribute__((always_inline)) bool tokenEnds(std::uint64_t low, std::uint64_t high, int* starts,
                                                     int* lengths) {
    static_assert(count <= mostShortNumbers, "a record has nine numbers");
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
        separated &= static_cast<unsigned>(lengths[k] - 1) < unsigned(longestShortNumber);
        start = stop + 1;
    }
    return separated;
}

// Four magnitudes at once, mantissas[k] / divisors[k] with the sign bits
// or-ed in: each lane rounds as the lone float division would.
void divideFour(const std::uint32_t* mantissas, const float* divisors, const std::uint32_t* signs,
                float* out) {
    for (int k = 0; k < 4; ++k) {
        out[k] = withSign(static_cast<float>(mantissas[k]) / divisors[k], signs[k]);
    }
}

// The values of a record's short numbers whose token ends are known, which
// do not depend on each other: the digits token by token, the divisions
// four at a time (lanes past the count divide 0 by 1). False when a token
// is no short decimal, or is one of the rare ones that need the full reading.
template <int count>
inline __attribute__((always_inline)) bool decodeLanes(const char* p, const int* starts, const int* lengths,
                                                       float* out) {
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
        return true;
    }
    // Numbers of eight digits are rare: each goes the scalar way.
    for (int k = 0; k < count; ++k) {
        float magnitude;
        if (!shortDecimalMagnitude(mantissas[k], fractions[k], magnitude)) {
            return false;
        }
        out[k] = withSign(magnitude, signs[k]);
    }
    return true;
}

template <int count>
inline __attribute__((always_inline)) const char* scanWords(const char* p, float* out) {
    bool control = false;
    const std::uint64_t low = tokenStops(p, control);
    const std::uint64_t high = tokenStops(p + 64, control);
    int starts[mostShortNumbers];
    int lengths[mostShortNumbers];
    // A control byte anywhere near is left to the full reading.
    if (control || !tokenEnds<count>(low, high, starts, lengths) ||
        !decodeLanes<count>(p, starts, lengths, out)) {
        return nullptr;
    }
    return p + starts[count - 1] + lengths[count - 1];
}

// tokenStops() for 64 bytes, sixteen at a time.
inline __attribute__((always_inline)) std::uint64_t tokenStopsInLanes(const char* p, bool& control) {
    std::uint64_t stops = 0;
    ByteLanes controls = zeroBytes();
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const ByteLanes bytes = loadBytes(p + 16 * i);
        stops |= std::uint64_t(byteBits(atMostBytes(bytes, splatByte(' ')))) << (16 * i);
        // Below '\t', or from just after '\r' up to just before ' '.
        const ByteLanes afterReturn = bytes - splatByte('\r' + 1);
        controls = controls | atMostBytes(bytes, splatByte('\t' - 1)) |
                   atMostBytes(afterReturn, splatByte(' ' - '\r' - 2));
    }
    control |= byteBits(controls) != 0;
    return stops;
}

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

// The values of a record's short numbers, at most nine, whose token ends are
// known: two numbers to a register, their points taken out and their digits
// moved behind zeros by one shuffle each, then pairs, fours and eights of
// digits added up at once for four numbers, and divided four at a time as
// floats. 1 with the values in out (room for twelve); 0 when a token is no
// short decimal; 2 when a mantissa is too large for an exact float, which the
// plain route then takes. Reads the eight bytes after each token's sign.
template <int count>
BYTE_SHUFFLE_TARGET int decodeShuffled(const char* p, const int* starts, const int* lengths, float* out) {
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
    const ByteLanes zero = splatByte('0');
    const ByteLanes nine = splatByte(9);
    const ByteLanes point = splatByte('.');
    // The second number's shuffle picks from the register's high half.
    const ByteLanes highHalf = bytesOfWords(0, 0x0808080808080808ull);
    const IntLanes largest = splatInt(static_cast<std::uint32_t>(exactFloatIntegers - 1));
    std::uint32_t valid = ~std::uint32_t(0);
    unsigned digitMask = 0xffff;
    unsigned large = 0;
#pragma GCC unroll 3
    for (int g = 0; g < groups; ++g) {
        IntLanes quads[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const int a = 4 * g + 2 * h;
            const ByteLanes text = bytesOfWords(bytes[a], bytes[a + 1]);
            const unsigned points = byteBits(equalBytes(text, point));
            const int point0 = __builtin_ctz(points | 0x100);
            const int point1 = __builtin_ctz((points >> 8) | 0x100);
            const DigitShape& shape0 = digitShapes.shapes[sizes[a] * shapePoints + point0];
            const DigitShape& shape1 = digitShapes.shapes[sizes[a + 1] * shapePoints + point1];
            valid &= shape0.valid & shape1.valid;
            divisors[a] = shape0.divisor;
            divisors[a + 1] = shape1.divisor;
            const ByteLanes shuffle = bytesOfWords(shape0.shuffle, shape1.shuffle) + highHalf;
            const ByteLanes digits = shuffleBytes(text - zero, shuffle);
            digitMask &= byteBits(atMostBytes(digits, nine));
            quads[h] = decimalQuads(digits);
        }
        // Fours below 10^4 fit in 16 bits.
        const IntLanes mantissas = joinDecimalQuads(quads[0], quads[1]);
        large |= signBits(greaterInts(mantissas, largest));
        const int b = 4 * g;
        const Lanes quotients =
            toFloats(mantissas) / lanes(divisors[b], divisors[b + 1], divisors[b + 2], divisors[b + 3]);
        storeLanes(orBits(quotients, intLanes(signs[b], signs[b + 1], signs[b + 2], signs[b + 3])), out + b);
    }
    if (valid == 0 || digitMask != 0xffff) {
        return 0;
    }
    return large != 0 ? 2 : 1;
}

template <int count>
inline __attribute__((always_inline)) const char* scanShuffled(const char* p, float* out) {
    bool control = false;
    const std::uint64_t low = tokenStopsInLanes(p, control);
    const std::uint64_t high = tokenStopsInLanes(p + 64, control);
    int starts[mostShortNumbers];
    int lengths[mostShortNumbers];
    if (control || !tokenEnds<count>(low, high, starts, lengths)) {
        return nullptr;
    }
    float shuffled[12];
    const int decoded = decodeShuffled<count>(p, starts, lengths, shuffled);
    if (decoded == 0) {
        return nullptr;
    }
    if (decoded == 1) {
        std::memcpy(out, shuffled, sizeof(float) * static_cast<std::size_t>(count));
    } else if (!decodeLanes<count>(p, starts, lengths, out)) {
        return nullptr;
    }
    return p + starts[count - 1] + lengths[count - 1];
}

}  // namespace

NumberScanner::Route NumberScanner::fastest() {
    return runs(Route::shuffled) ? Route::shuffled : Route::words;
}

// The byte shuffle is not in every processor.
bool NumberScanner::runs(Route route) { return route != Route::shuffled || byteShuffleRuns(); }

std::vector<NumberScanner::Route> NumberScanner::routes() {
    std::vector<Route> all;
    for (Route route : {Route::plain, Route::words, Route::shuffled}) {
        if (runs(route)) {
            all.push_back(route);
        }
    }
    return all;
}

const char* NumberScanner::name(Route route) {
    switch (route) {
        case Route::plain:
            return "plain";
        case Route::words:
            return "words";
        case Route::shuffled:
            return "shuffled";
    }
    return "?";
}

NumberScanner::NumberScanner(Route route) : route_(runs(route) ? route : fastest()) {}

template <int count>
const char* NumberScanner::scanShortRecord(const char* first, float* out) const {
    if (route_ == Route::shuffled) {
        return scanShuffled<count>(first, out);
    }
    return route_ == Route::words ? scanWords<count>(first, out) : nullptr;
}

template const char* NumberScanner::scanShortRecord<4>(const char* first, float* out) const;
template const char* NumberScanner::scanShortRecord<9>(const char* first, float* out) const;

bool NumberScanner::parse(std::string_view token, float& value) {
    const char* const end = token.data() + token.size();
    float parsed = 0.0f;
    if (scanPlain(token.data(), end, parsed) != end) {
        return false;
    }
    value = parsed;
    return true;
}

const char* NumberScanner::scan(const char* p, const char* const end, float& value) const {
    if (route_ != Route::plain && end - p >= shortReach) {
        if (const char* const stop = scanShortDecimal(p, value)) {
            return stop;
        }
    }
    return scanPlain(p, end, value);
}

namespace {

// What one pass over a number's text finds: its digits as an integer (exact
// up to 15 of them), how many, and the power of ten they are scaled by.
struct Decimal {
    const char* first;  // after the sign
    const char* stop;   // where the number ends
    bool negative;
    std::uint64_t mantissa;
    std::ptrdiff_t digits;
    int exponent;
};

// The shape of formatted input, which from_chars alone would not check (it
// takes "inf", "nan" and the "1" of "1e", and refuses the "+" that formatted
// input allows). False when no number starts at p.
bool scanDecimal(const char* p, const char* const end, Decimal& number) {
    number.negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) {
        ++p;
    }
    number.first = p;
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
    number.mantissa = mantissa;
    number.digits = (wholeEnd - number.first) + (fractionEnd - fractionStart);
    if (number.digits == 0) {
        return false;
    }
    number.exponent = -static_cast<int>(fractionEnd - fractionStart);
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
            return false;
        }
        number.exponent += negativeExponent ? -written : written;
    }
    number.stop = p;
    return true;
}

// The float of a scanned number as strtof rounds it; false beyond the range
// of a float.
bool decimalValue(const Decimal& number, float& value) {
    // The common case: at most 15 digits and a small power of ten, both exact
    // as doubles, so one multiplication or division rounds the exact value to
    // the nearest double. Rounding that double to float is then exact as well,
    // unless it lies exactly halfway between two floats.
    const int exponent = number.exponent;
    if (number.digits <= maxExactDigits && exponent >= -maxExactPowerOfTen &&
        exponent <= maxExactPowerOfTen) {
        double exact = static_cast<double>(number.mantissa);
        exact = exponent < 0 ? exact / exactPowersOfTen[-exponent] : exact * exactPowersOfTen[exponent];
        std::uint64_t bits;
        std::memcpy(&bits, &exact, sizeof bits);
        if ((bits & floatHalfwayMask) != floatHalfwayBits) {
            const float rounded = static_cast<float>(exact);
            value = number.negative ? -rounded : rounded;
            return true;
        }
    }

    // from_chars takes a "-" but no "+".
    const char* const text = number.negative ? number.first - 1 : number.first;
    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(text, number.stop, parsed);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large is refused; too small rounds towards zero, as strtof
        // (and so formatted input) rounds it.
        const std::string copy(text, number.stop);
        parsed = std::strtof(copy.c_str(), nullptr);
    } else if (result.ec != std::errc() || result.ptr != number.stop) {
        return false;
    }
    if (!std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

const char* NumberScanner::scanPlain(const char* p, const char* const end, float& value) {
    Decimal number;
    return scanDecimal(p, end, number) && decimalValue(number, value) ? number.stop : nullptr;
}
