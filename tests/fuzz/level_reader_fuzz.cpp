// Feeds arbitrary bytes to the level reader, through the same parsing that
// load() runs over the file it reads, once per route of the number scanner,
// and checks what it made and that the routes agree.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "level/level_reader.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkTriangle(const Triangle& triangle) {
    if (!triangle.usable()) {
        check(triangle.normal() == zeroVector);
        return;
    }
    const Vector3 n = triangle.normal();
    check(std::fabs(n.length() - 1.0f) < 1e-3f);
    for (int i = 0; i < 3; ++i) {
        const float* frame = triangle.edgeRows(i);
        for (int k = 0; k < 12; ++k) {
            check(std::isfinite(frame[k]));
        }
        check(triangle.edgeEnd(i).x > 0.0f && std::isfinite(triangle.edgeEnd(i).x));
        check(triangle.flatCorner(i).y == 0.0f);
    }
    check(triangle.flatCorner(1).z >= 0.0f);
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The tokens of the text, split at white space, one after the other.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    std::string_view next() {
        while (at_ < text_.size() && isSpace(text_[at_])) {
            ++at_;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A level that was read whole holds, for each number of the text, the value
// that the reading of one number alone gives it.
void checkValues(std::string_view text, const std::vector<Triangle*>& triangles,
                 const std::vector<Surface>& surfaces) {
    Tokens tokens(text);
    std::size_t triangle = 0;
    std::string_view token = tokens.next();
    for (const Surface& surface : surfaces) {
        check(token == "start");
        tokens.next();  // the label
        for (int k = 0; k < 4; ++k) {
            float value = 0.0f;
            check(LevelReader::parseNumber(tokens.next(), value) && sameBits(value, surface.colour[k]));
        }
        for (token = tokens.next(); token != "start" && token != "end"; token = tokens.next()) {
            check(triangle < triangles.size());
            for (int k = 0; k < 9; ++k) {
                if (k > 0) {
                    token = tokens.next();
                }
                float value = 0.0f;
                check(LevelReader::parseNumber(token, value));
                if (k % 3 == 1) {
                    value = static_cast<float>(value + LevelReader::liftY);
                }
                check(sameBits(value, (*triangles[triangle]->vertex(k / 3))[k % 3]));
            }
            ++triangle;
        }
    }
    check(triangle == triangles.size());
}

// One reading of the text by one route of the number scanner, checked on
// its own; what it read, for comparing routes.
struct Reading {
    bool loaded;
    std::string problem;
    std::vector<float> values;  // every corner, then every colour
};

Reading readWith(NumberScanner::Route route, std::string_view text, std::size_t size) {
    // A reader of its own per input, so that its triangles go with it.
    LevelReader reader;
    reader.setNumberRoute(route);
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    const bool loaded = reader.parse(text, triangles, surfaces);

    if (!loaded) {
        const LevelReader::Problem& problem = reader.problem();
        check(problem.line >= 1 && problem.column >= 1);
        check(!problem.expected.empty() && !problem.found.empty());
    }
    // A record takes nine tokens, each with a separator: no runaway making.
    check(triangles.size() * 18 <= size + 1);
    // The surfaces hold the triangle list, run by run, in order.
    std::size_t next = 0;
    for (const Surface& surface : surfaces) {
        for (const Triangle* triangle : surface.triangles) {
            check(next < triangles.size() && triangles[next] == triangle);
            ++next;
        }
    }
    check(next == triangles.size());
    for (const Triangle* triangle : triangles) {
        checkTriangle(*triangle);
    }
    if (loaded) {
        checkValues(text, triangles, surfaces);
    }
    Reading reading{loaded, reader.lastError(), {}};
    for (const Triangle* triangle : triangles) {
        for (int k = 0; k < 3; ++k) {
            const Vector3& corner = *triangle->vertex(k);
            reading.values.insert(reading.values.end(), {corner.x, corner.y, corner.z});
        }
    }
    for (const Surface& surface : surfaces) {
        reading.values.insert(reading.values.end(), surface.colour, surface.colour + 4);
    }
    return reading;
}

}  // namespace

// Every route of the number scanner reads the same level, bit for bit, and
// refuses the same text with the same problem.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reading plain = readWith(NumberScanner::Route::plain, text, size);
    for (NumberScanner::Route route : NumberScanner::routes()) {
        if (route == NumberScanner::Route::plain) {
            continue;
        }
        const Reading fast = readWith(route, text, size);
        check(fast.loaded == plain.loaded && fast.problem == plain.problem);
        check(fast.values.size() == plain.values.size());
        check(fast.values.empty() ||
              std::memcmp(fast.values.data(), plain.values.data(), plain.values.size() * sizeof(float)) == 0);
    }
    return 0;
}
