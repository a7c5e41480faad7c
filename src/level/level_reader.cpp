#include "level/level_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// Reads a whole file; false with errno's reason when it cannot be opened or read.
bool readWholeFile(const std::string& fileName, std::string& text, std::string& reason) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = true;
    try {
        char buffer[1 << 16];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        if (std::ferror(file)) {
            reason = std::strerror(errno);
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        reason = "too large to hold in memory";
        ok = false;
    }
    std::fclose(file);
    return ok;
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

bool LevelReader::load(std::string fileName, std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces) {
    problem_ = Problem();
    degenerate_.clear();
    std::string text;
    if (!readWholeFile(fileName, text, problem_.reason)) {
        problem_.unreadable = true;
        return false;
    }
    const bool result = parse(text, triangles, surfaces);
    text_ = std::string_view();
    return result;
}

bool LevelReader::parse(std::string_view text, std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces) {
    text_ = text;
    position_ = 0;
    endOfFile_ = false;
    cursorOffset_ = 0;
    cursorLine_ = 1;
    problem_ = Problem();
    degenerate_.clear();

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

        for (marker = peek(); marker.text != startMarker && marker.text != endMarker; marker = peek()) {
            float n[9];
            // Where a record may begin, a marker would also have done.
            if (!readNumbers(n, 9, true)) {
                return false;
            }
            Vector3* corner0 = cornerStore_.make(n[0], static_cast<float>(n[1] + liftY), n[2]);
            Vector3* corner1 = cornerStore_.make(n[3], static_cast<float>(n[4] + liftY), n[5]);
            Vector3* corner2 = cornerStore_.make(n[6], static_cast<float>(n[7] + liftY), n[8]);
            Triangle* triangle = triangleStore_.make(corner0, corner1, corner2, false);
            triangles.push_back(triangle);
            // A triangle made just now cannot be in the surface yet, so the
            // search for a repeat in addTriangle, linear in the surface, is
            // skipped: it would make reading a large surface quadratic.
            surface.triangles.push_back(triangle);
            if (!triangle->usable()) {
                degenerate_.push_back({triangles.size() - 1, lineFromCursor(marker.offset)});
            }
        }
    }
}

std::string LevelReader::peekToken() { return std::string(peek().text); }

void LevelReader::skipToken() { next(); }

LevelReader::Token LevelReader::peek() {
    std::size_t i = position_;
    while (i < text_.size() && isSpace(text_[i])) {
        ++i;
    }
    const std::size_t start = i;
    while (i < text_.size() && !isSpace(text_[i])) {
        ++i;
    }
    // Like a stream's end-of-file flag, this stays set once a read has run
    // into the end, even when that read still produced a token.
    if (i == text_.size()) {
        endOfFile_ = true;
    }
    return {start, text_.substr(start, i - start)};
}

LevelReader::Token LevelReader::next() {
    const Token token = peek();
    position_ = token.offset + token.text.size();
    return token;
}

bool LevelReader::readNumbers(float* out, int count, bool recordStart) {
    for (int k = 0; k < count; ++k) {
        const Token token = next();
        if (!parseNumber(token.text, out[k])) {
            if (k == 0 && recordStart) {
                return refuseToken(token, "a number, \"" + startMarker + "\" or \"" + endMarker + "\"");
            }
            return refuseToken(token, "a number");
        }
    }
    return true;
}

bool LevelReader::parseNumber(std::string_view token, float& value) {
    // Check the shape first: from_chars alone would also take "inf", "nan"
    // and "1e" as a part, and refuses the "+" that formatted input allows.
    std::size_t i = 0;
    const std::size_t n = token.size();
    const bool plus = n > 0 && token[0] == '+';
    if (n > 0 && (token[0] == '+' || token[0] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && isDigit(token[i])) {
        ++i;
        ++digits;
    }
    if (i < n && token[i] == '.') {
        ++i;
        while (i < n && isDigit(token[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < n && isDigit(token[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (i != n) {
        return false;
    }

    const char* first = token.data() + (plus ? 1 : 0);
    const char* last = token.data() + n;
    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(first, last, parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large is refused; too small rounds towards zero, as strtof
        // (and so formatted input) rounds it. This path is rare.
        const std::string copy(first, last);
        parsed = std::strtof(copy.c_str(), nullptr);
    } else if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    if (!std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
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
    line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    column = static_cast<int>(offset - lineStart) + 1;
}

int LevelReader::lineFromCursor(std::size_t offset) {
    for (; cursorOffset_ < offset && cursorOffset_ < text_.size(); ++cursorOffset_) {
        if (text_[cursorOffset_] == '\n') {
            ++cursorLine_;
        }
    }
    return cursorLine_;
}
