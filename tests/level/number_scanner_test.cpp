#include "level/number_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Each test runs over every route this processor runs: they must agree
// with strtof, and so with each other, bit for bit.
class NumberScannerTest : public testing::TestWithParam<NumberScanner::Route> {
protected:
    NumberScanner scanner_{GetParam()};

    // A whole token: false unless it is one number.
    bool parse(const std::string& token, float& value) const {
        const char* const end = token.data() + token.size();
        float parsed = 0.0f;
        if (scanner_.scan(token.data(), end, parsed) != end) {
            return false;
        }
        value = parsed;
        return true;
    }
};

INSTANTIATE_TEST_SUITE_P(EveryRoute, NumberScannerTest, testing::ValuesIn(NumberScanner::routes()),
                         [](const testing::TestParamInfo<NumberScanner::Route>& info) {
                             return std::string(NumberScanner::name(info.param));
                         });

TEST(NumberScanner, EveryRouteOfAProcessorWithTheByteShuffleRuns) {
    EXPECT_TRUE(NumberScanner::runs(NumberScanner::Route::plain));
    EXPECT_TRUE(NumberScanner::runs(NumberScanner::Route::words));
    EXPECT_EQ(NumberScanner(NumberScanner::Route::words).route(), NumberScanner::Route::words);
    EXPECT_EQ(NumberScanner().route(), NumberScanner::fastest());
    if (!NumberScanner::runs(NumberScanner::Route::shuffled)) {
        GTEST_SKIP() << "this processor has no SSSE3: the shuffled route is not tested here";
    }
    EXPECT_EQ(NumberScanner::fastest(), NumberScanner::Route::shuffled);
    EXPECT_EQ(NumberScanner::routes().size(), 3u);
}

// Plain decimals of every length up to nine digits on each side of the point,
// as levels write them, followed by white space or by more text: the value is
// strtof's, bit for bit, and the number ends where its digits do.
TEST_P(NumberScannerTest, PlainDecimalsReadAsStrtofReadsThem) {
    std::mt19937 random(23);
    for (int i = 0; i < 200000; ++i) {
        std::string token = i % 3 == 0 ? "-" : (i % 7 == 0 ? "+" : "");
        const int whole = static_cast<int>(random() % 10);
        const int fraction = static_cast<int>(random() % 10);
        const bool point = random() % 4 != 0;
        for (int k = 0; k < whole; ++k) {
            token += static_cast<char>('0' + random() % 10);
        }
        if (point) {
            token += '.';
            for (int k = 0; k < fraction; ++k) {
                token += static_cast<char>('0' + random() % 10);
            }
        }
        if (whole + (point ? fraction : 0) == 0) {
            continue;
        }
        SCOPED_TRACE(token);
        const float expected = std::strtof(token.c_str(), nullptr);
        for (const std::string tail : {"", " ", "                    ", "x                  "}) {
            const std::string text = token + tail;
            float value = 0.0f;
            const char* stop = scanner_.scan(text.data(), text.data() + text.size(), value);
            ASSERT_EQ(stop, text.data() + token.size());
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
        }
    }
}

TEST_P(NumberScannerTest, NumbersAsFormattedInputReadsThem) {
    struct Case {
        const char* token;
        bool accepted;
    };
    const Case cases[] = {
        {"1", true},
        {"-1", true},
        {"+1", true},
        {"1.", true},
        {".5", true},
        {"-.5e-3", true},
        {"1E5", true},
        {"1e+05", true},
        {"007", true},
        {"-0", true},
        {"3.4028234e38", true},
        {"1e-50", true},
        {"1e-40", true},
        {"", false},
        {"+", false},
        {"-", false},
        {".", false},
        {"e5", false},
        {"1e", false},
        {"1e+", false},
        {"inf", false},
        {"-infinity", false},
        {"nan", false},
        {"0x10", false},
        {"1e39", false},
        {"-1e39", false},
        {"1.5abc", false},
        {"1,5", false},
        {"++1", false},
        {"+-1", false},
        {"1..2", false},
        {"1e5.5", false},
        {" 1", false},
        {"1-2", false},
        // Halfway between two floats, long, and scaled far: each rounds once.
        {"16777217", true},
        {"16777219", true},
        {"1.000000059604644775390625", true},
        {"1.00000005960464477539062500001", true},
        {"1000000000000000000000", true},
        {"123456789012345678901234567890", true},
        {"0.000000000000000000001", true},
        {"0.30000001192092896", true},
        {"1e-45", true},
        {"7e-46", true},
        {"1e-99999999", true},
        {"3.4028235e38", true},
        {"3.4028236e38", false},
        {"1e99999999", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.token);
        float value = 123.0f;
        EXPECT_EQ(parse(test.token, value), test.accepted);
        if (test.accepted) {
            const std::string token = test.token;
            // strtof is what formatted input rounds with.
            EXPECT_EQ(value, std::strtof(token.c_str(), nullptr));
            EXPECT_EQ(std::signbit(value), token[0] == '-');
        } else {
            EXPECT_EQ(value, 123.0f);
        }
    }
}

TEST_P(NumberScannerTest, NumbersRoundLikeStrtofBitForBit) {
    std::mt19937 random(1220);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 20);
    std::uniform_int_distribution<int> exponent(-45, 38);
    for (int n = 0; n < 20000; ++n) {
        std::string token = (n % 2) ? "-" : "";
        const int whole = length(random);
        for (int i = 0; i < whole; ++i) token += char('0' + digit(random));
        token += '.';
        for (int i = 0; i < length(random); ++i) token += char('0' + digit(random));
        token += "e" + std::to_string(exponent(random) - whole);
        SCOPED_TRACE(token);
        float value = 0.0f;
        ASSERT_TRUE(parse(token, value));
        const float expected = std::strtof(token.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " vs " << expected;
    }
}

// Where a number stops and what it is, read with room after it (the way
// numbers inside a file are read) and as the last bytes of the text: both
// must agree with strtof bit for bit, and end where its token does.
void expectReadLikeStrtof(const NumberScanner& scanner, const std::string& token, const std::string& after) {
    const float expected = std::strtof(token.c_str(), nullptr);
    for (const std::string& text : {token + after + std::string(16, ' '), token + after}) {
        float value = 0.0f;
        const char* const stop = scanner.scan(text.data(), text.data() + text.size(), value);
        ASSERT_EQ(stop, text.data() + token.size()) << "with " << text.size() << " bytes";
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " vs " << expected;
    }
}

TEST_P(NumberScannerTest, HardNumbersKeepStrtofsBits) {
    const char* const tokens[] = {
        "0", "-0", "+0", "-0.000", "+0.0", "0000000.", ".0000000", "-.0000000", "00000001", "0.0000001",
        "1.0000001", "1234567", "-1234567", "1234.567", "-1234.567", "+1234.567", "9999999.", ".9999999",
        "99999999", "-99999999", "9999.9999", "16777215", "16777216",
        // Eight digits past 2^24: halfway between two floats, and on either side.
        "16777217", "16777218", "16777219", "1677721.7", "167772.17", "33554433", "3355443.3", "0.33554433",
        "8388608.5", "8388609.5", "4194304.25", "4194304.75", "0.1", "0.2", "0.3", "3.4028235", "1.1754944",
        "1.4012984",
        // Other shapes go the long way: exponents, subnormals, long digits.
        "1e5", "1.5e-3", "-1E+2", "1e-45", "7e-46", "1.17549435e-38", "3.4028234e38", "123456789",
        "1.00000005960464477539062500001", "0.000000000000000000001"};
    const char* const afters[] = {" ", "\n", "\t", "\r\n", "\x01", "x", "-", "\xc3"};
    for (const char* token : tokens) {
        for (const char* after : afters) {
            SCOPED_TRACE(testing::Message() << '"' << token << "\" then \"" << after << '"');
            expectReadLikeStrtof(scanner_, token, after);
        }
    }
    // A token that only starts like a number is not one.
    for (const std::string token : {"-", "+", ".", "-.", "+.", "1.2.3", "12-3", "1..", "--1", "..5"}) {
        SCOPED_TRACE(token);
        float value = 0.0f;
        EXPECT_FALSE(parse(token, value));
        EXPECT_FALSE(parse(token + std::string(16, ' '), value));
    }
}

// Short decimals of every shape that a level writes, a few million, against
// strtof: a sign or none, up to nine digits with the point anywhere or
// nowhere, leading and trailing zeros, and each kind of separator after.
TEST_P(NumberScannerTest, ShortDecimalsMatchStrtofOverAMillionShapes) {
    std::mt19937 random(20261221);
    const char* const afters[] = {" ", "\n", "\t", "\r", "\x01"};
    std::string token;
    for (int n = 0; n < 3000000; ++n) {
        const unsigned draw = random();
        token.clear();
        if (draw % 3 == 1) {
            token += '-';
        } else if (draw % 23 == 2) {
            token += '+';
        }
        const int digits = 1 + static_cast<int>((draw >> 4) % 9);
        const int point = static_cast<int>((draw >> 8) % (digits + 2));  // digits + 1: no point
        const unsigned zeros = (draw >> 12) % 4;                         // 0: none; 1 leading; 2 trailing
        for (int k = 0; k < digits; ++k) {
            if (k == point) {
                token += '.';
            }
            const bool zero = (zeros == 1 && k < digits / 2) || (zeros == 2 && k >= digits / 2);
            token += zero ? '0' : static_cast<char>('0' + random() % 10);
        }
        if (point == digits) {
            token += '.';
        }
        const std::string text = token + afters[(draw >> 16) % 5] + "                ";
        float value = 0.0f;
        const char* const stop = scanner_.scan(text.data(), text.data() + text.size(), value);
        const float expected = std::strtof(token.c_str(), nullptr);
        if (stop != text.data() + token.size() || std::memcmp(&value, &expected, sizeof value) != 0) {
            FAIL() << '"' << token << "\" read as " << value << ", strtof gives " << expected;
        }
    }
}

}  // namespace
