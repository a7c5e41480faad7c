#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// White space of a level: blank, tab, line feed, vertical tab, form feed and
// carriage return. Everything else, control bytes too, belongs to a token.
inline bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the numbers of a level as formatted float input in the classic
// locale reads a whole token: optional sign, digits with an optional "."
// fraction, optional exponent; the value strtof gives, bit for bit. Anything
// else is no number, including "inf", "nan", hexadecimal and values beyond
// the range of a float; values too small for one round towards zero as
// formatted input does.
//
// Every route gives the same values and the same refusals; they differ only
// in speed. The fastest one this processor runs is the default; the others
// can be chosen, so that each is tested on any machine that runs it.
class NumberScanner {
public:
    enum class Route {
        // One number at a time, digit after digit.
        plain,
        // Short numbers eight bytes at a time, and a record's short numbers
        // found and decoded side by side.
        words,
        // As words, with a record's digits put in place by the processor's
        // byte shuffle (SSSE3), two numbers to a register.
        shuffled,
    };

    // The fastest route this processor runs.
    static Route fastest();
    // Whether this processor runs the route (the shuffle needs SSSE3).
    static bool runs(Route route);
    // Every route this processor runs, plain first.
    static std::vector<Route> routes();
    static const char* name(Route route);

    explicit NumberScanner(Route route = fastest());
    Route route() const { return route_; }

    // The number that starts at `first`: where it ends, or null when none
    // starts there. Whether white space follows is the caller's.
    const char* scan(const char* first, const char* end, float& value) const;
    // The same through the plain route.
    static const char* scanPlain(const char* first, const char* end, float& value);
    // A whole token, through the plain route: false unless it is one number.
    static bool parse(std::string_view token, float& value);

    // The usual numbers of a record or of a colour, `count` of them (4 or
    // 9) from `first`, which starts a token: each at most nine bytes and
    // followed by one byte of white space, with no control byte near. Where
    // the last one ends, with the values in out; null, with nothing
    // written, for anything else, which scan() then takes number by number.
    // Reads recordReach bytes from first, which must all be there.
    template <int count>
    const char* scanShortRecord(const char* first, float* out) const;
    static constexpr std::ptrdiff_t recordReach = 128;

    // Bytes from the start of a number that scan() reads when they are
    // there, so that short numbers take the quick way.
    static constexpr std::ptrdiff_t shortReach = 16;

private:
    Route route_;
};
