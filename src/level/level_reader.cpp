#include "level/level_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "base/regular_file.h"

namespace {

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

std::string LevelReader::lastError() const {
    if (!problem_.unreadable && problem_.expected.empty()) {
        return std::string();
    }
    return (fileName_.empty() ? std::string() : fileName_ + ": ") + problem_.message();
}

namespace {

// Closes the file however its reading ends.
struct OpenFile {
    int descriptor;
    ~OpenFile() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
};

}  // namespace

bool LevelReader::load(std::string fileName, std::vector<Triangle*>& triangles,
                       std::vector<Surface>& surfaces) {
    // Moved, not copied: a read refused for memory still names its file.
    fileName_ = std::move(fileName);
    try {
        return loadFile(triangles, surfaces);
    } catch (const std::bad_alloc&) {
        // Out of memory outside the reading of the text (for the name or a
        // reason): the same refusal as inside it.
        text_.finish();
        triangleStore_.expect(StableArena<Triangle>::unknown);
        cornerStore_.expect(StableArena<Vector3>::unknown);
        outOfMemory_ = true;
        problem_ = outOfMemoryProblem();
        return false;
    }
}

bool LevelReader::loadFile(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces) {
    problem_ = Problem();
    degenerate_.clear();
    tooLong_ = false;
    outOfMemory_ = false;
    std::uint64_t fileSize = 0;
    std::string reason;
    const OpenFile file{openRegularFile(fileName_, fileSize, reason)};
    bool result = false;
    // The file's size lets the storage be fitted to the level as its end comes near.
    if (file.descriptor >= 0 && text_.startFile(file.descriptor, static_cast<std::size_t>(fileSize))) {
        // A file that fails at its first read is not read at all.
        if (text_.failure().empty() || text_.endOffset() > 0) {
            result = readAll(triangles, surfaces);
        }
    }
    if (file.descriptor >= 0) {
        reason = text_.failure();
    }
    text_.finish();
    triangleStore_.expect(StableArena<Triangle>::unknown);
    cornerStore_.expect(StableArena<Vector3>::unknown);
    if (!reason.empty()) {
        // What was read before a failure stays, but the level is not whole.
        problem_ = Problem();
        problem_.unreadable = true;
        problem_.reason = reason;
        return false;
    }
    if (outOfMemory_) {
        problem_ = outOfMemoryProblem();
        return false;
    }
    if (tooLong_) {
        problem_ = tooLongProblem_;
        return false;
    }
    return result;
}

bool LevelReader::parse(std::string_view text, std::vector<Triangle*>& triangles,
                        std::vector<Surface>& surfaces) {
    fileName_.clear();
    tooLong_ = false;
    text_.startText(text);
    const bool result = readAll(triangles, surfaces);
    // The text is the caller's and may go away now.
    text_.finish();
    if (outOfMemory_) {
        problem_ = outOfMemoryProblem();
    }
    return result;
}

LevelReader::Problem LevelReader::outOfMemoryProblem() {
    Problem problem;
    problem.unreadable = true;
    problem.reason = TextSource::outOfMemory;
    return problem;
}

bool LevelReader::readAll(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces) {
    position_ = 0;
    endOfFile_ = false;
    outOfMemory_ = false;
    cornersAsked_ = 0;
    cornersMade_ = 0;
    bool result = false;
    try {
        result = readSurfacesAndList(triangles, surfaces);
    } catch (const std::bad_alloc&) {
        // A level too large for memory is refused like a file that cannot be
        // read; what was appended before stays, as after any refusal, but
        // the triangles of the surface being read are in neither list.
        outOfMemory_ = true;
        result = false;
    }
    surfaceTriangles_ = std::vector<Triangle*>();
    recentCorners_.reset();
    position_ = 0;
    return result;
}

bool LevelReader::readSurfacesAndList(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces) {
    const std::size_t firstSurface = surfaces.size();
    recentCorners_.reset(new CornerSlot[std::size_t(1) << cornerSlotBits]());
    surfaceTriangles_.clear();
    const bool result = readSurfaces(surfaces, triangles.size());
    // A read that stopped inside a surface keeps what that surface had.
    if (!surfaceTriangles_.empty()) {
        closeSurface(surfaces.back());
    }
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
    return result;
}

bool LevelReader::refill() {
    // Only a token that runs to the end of what has been read asks for more
    // of the file with position_ inside it: one this long is not held.
    if (text_.endOffset() - position_ >= maxTokenBytes) {
        if (!tooLong_) {
            tooLong_ = true;
            const TextSource::Place place = text_.placeOf(position_);
            tooLongProblem_ = Problem();
            tooLongProblem_.line = place.line;
            tooLongProblem_.column = place.column;
            tooLongProblem_.expected = "a token shorter than " + std::to_string(maxTokenBytes) + " bytes";
            tooLongProblem_.found = quote(std::string_view(text_.at(position_), shownTokenLength + 1));
        }
        text_.stop();
        return false;
    }
    const bool more = text_.refill(position_);
    expectTheRest();
    return more;
}

void LevelReader::expectTheRest() {
    const std::size_t triangles = cornersAsked_ / 3;
    const std::size_t fileSize = text_.fileSize();
    if (fileSize <= position_ || position_ == 0 || triangles == 0) {
        return;
    }
    // The rest of the file is taken to be like what has been read of it.
    const double perByte = static_cast<double>(triangles) / static_cast<double>(position_);
    const double trianglesLeft = perByte * static_cast<double>(fileSize - position_);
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
                degenerate_.push_back({firstTriangle + made, text_.lineAt(recordOffset)});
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
        const char* const start = text_.at(position_);
        const char* const end = text_.end();
        const char* p = start;
        while (p != end && !isWhiteSpace(*p)) {
            ++p;
        }
        // The token may go on in the part of the file not read yet.
        if (p == end && !text_.final()) {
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
        const char* p = text_.at(position_);
        const char* const end = text_.end();
        while (p != end && isWhiteSpace(*p)) {
            ++p;
        }
        position_ = text_.offsetOf(p);
        if (p != end || text_.final()) {
            return position_;
        }
        refill();
    }
}

bool LevelReader::beginsLikeNumber(std::size_t offset) const {
    if (offset >= text_.endOffset()) {
        return false;
    }
    const char c = *text_.at(offset);
    return isDigit(c) || c == '-' || c == '+' || c == '.';
}

LevelReader::Token LevelReader::next() {
    const Token token = peek();
    position_ = token.offset + token.text.size();
    return token;
}

bool LevelReader::readNumbers(float* out, int count, bool recordStart) {
    // The usual numbers, all in the window with room to spare, go at once.
    const char* first = text_.at(position_);
    const char* const windowEnd = text_.end();
    while (first != windowEnd && isWhiteSpace(*first)) {
        ++first;
    }
    if (windowEnd - first >= NumberScanner::recordReach) {
        const char* const stop =
            count == 9 ? numbers_.scanShortRecord<9>(first, out) : numbers_.scanShortRecord<4>(first, out);
        if (stop != nullptr) {
            position_ = text_.offsetOf(stop);
            return true;
        }
    }
    return readEachNumber(out, count, recordStart);
}

bool LevelReader::readEachNumber(float* out, int count, bool recordStart) {
    // Where the next number is looked for, from the start of the file.
    const std::size_t start = position_;
    std::size_t offset = position_;
    // More of the file is read from the number being scanned; the numbers
    // before it are read, but the line where they began is kept.
    const auto readMore = [&] {
        if (position_ == start && offset != start) {
            text_.mark(start);
        }
        position_ = offset;
        refill();
    };
    for (int k = 0; k < count; ++k) {
        const char* p;
        const char* end;
        const char* stop;
        for (;;) {
            p = text_.at(offset);
            end = text_.end();
            while (p != end && isWhiteSpace(*p)) {
                ++p;
            }
            offset = text_.offsetOf(p);
            if (!text_.final() && end - p < numberLookahead) {
                readMore();
                continue;
            }
            stop = numbers_.scan(p, end, out[k]);
            // A number that runs to the end of what has been read, or fails
            // there, is decided again with more of the file.
            if (!text_.final() && (stop == nullptr || stop == end) && tokenRunsToEnd(p)) {
                readMore();
                continue;
            }
            break;
        }
        // The number is read straight from the text; only when it is not a
        // whole token is the token's end looked for, to name it.
        if (stop == nullptr || (stop != end && !isWhiteSpace(*stop))) {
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
        offset = text_.offsetOf(stop);
    }
    position_ = offset;
    return true;
}

bool LevelReader::tokenRunsToEnd(const char* p) const {
    const char* const end = text_.end();
    while (p != end && !isWhiteSpace(*p)) {
        ++p;
    }
    return p == end;
}

bool LevelReader::refuse(std::size_t offset, std::string expected, std::string found) {
    problem_.unreadable = false;
    const TextSource::Place place = text_.placeOf(offset);
    problem_.line = place.line;
    problem_.column = place.column;
    problem_.expected = std::move(expected);
    problem_.found = std::move(found);
    return false;
}

bool LevelReader::refuseToken(const Token& token, std::string expected) {
    return refuse(token.offset, std::move(expected), token.text.empty() ? endOfFileText : quote(token.text));
}
