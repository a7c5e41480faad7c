#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/stable_arena.h"
#include "level/number_scanner.h"
#include "level/surface.h"
#include "level/text_source.h"
#include "level/triangle.h"
#include "math/vector3.h"

// Reads a level file: zero or more surfaces, each "start", a label, four
// colour numbers and triangle records of nine numbers, then "end". Tokens
// are separated by white space; y of every corner is lifted by 10. This is
// the grammar of the file; the text comes through a TextSource and the
// numbers through a NumberScanner.
//
// The triangles and their corners are made in the reader's own stable
// storage: they never move and live as long as the reader (the program's
// reader, instance(), is never destroyed). Lists passed in get plain pointers.
class LevelReader {
public:
    // The first problem of the last read, for people who write levels.
    struct Problem {
        // The file could not be opened or read; `reason` says why.
        bool unreadable = false;
        std::string reason;
        // 1-based; the column counts bytes from the start of the line.
        std::int64_t line = 0;
        std::int64_t column = 0;
        std::string expected;
        // The token found there, quoted, or "the end of the file".
        std::string found;

        // "line 12, column 5: expected a number, found \"banana\"", or
        // "cannot read the file: No such file or directory".
        std::string message() const;
    };

    // A triangle that was kept for drawing but is not usable for collision.
    struct Degenerate {
        std::size_t index;  // in the triangle list
        std::int64_t line;  // of its first number
    };

    static LevelReader* instance();

    // The program uses instance(). A reader of its own is for tests and
    // tools: its triangles die with it.
    LevelReader() = default;
    LevelReader(const LevelReader&) = delete;
    LevelReader& operator=(const LevelReader&) = delete;

    // Reads the file, block by block, and appends its triangles (in file
    // order) and its surfaces to the lists. True when the file was read up to
    // its end marker and that marker is followed by white space or is the
    // file's only token. False for a file that cannot be read (one that is
    // not a regular file too, and one whose reading fails part of the way
    // through), a first token that is no marker, input that ends or a token
    // that is not a number where a number is due, a token of maxTokenBytes
    // or more, and a surface list whose last marker ends the file; what was
    // appended before the problem stays, and problem() describes it.
    bool load(std::string fileName, std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces);
    // The same reading over text already in memory (held whole already, so
    // no token there is too long).
    bool parse(std::string_view text, std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces);

    const Problem& problem() const { return problem_; }
    // Why the last read failed, as one line for people: the file's name (for
    // load()) and the problem, "ship.txt: line 3, column 1: expected a
    // number, found \"end\""; empty after a read that succeeded.
    std::string lastError() const;
    // Of the last read: triangle corners read, and corners actually made for
    // them; the rest are shared with another triangle at the same place.
    std::size_t cornersRead() const { return cornersAsked_; }
    std::size_t cornersMade() const { return cornersMade_; }
    const std::vector<Degenerate>& degenerateTriangles() const { return degenerate_; }
    // Bytes of the storage of triangles and corners that were mapped from
    // the kernel rather than taken from the heap (a count of heap use does
    // not see them), over every read of this reader.
    std::size_t mappedBytes() const { return triangleStore_.mappedBytes() + cornerStore_.mappedBytes(); }

    // The route the numbers are read by: the fastest by default. Every route
    // reads the same values.
    void setNumberRoute(NumberScanner::Route route) { numbers_ = NumberScanner(route); }
    NumberScanner::Route numberRoute() const { return numbers_.route(); }

    // The next token of the text being read, without consuming it; empty at
    // the end of the text, and outside a read. Reaching the end sets the
    // end-of-file flag.
    std::string peekToken();
    // Reads the next token and discards it.
    void skipToken();

    // One number, a whole token, read as NumberScanner reads it.
    static bool parseNumber(std::string_view token, float& value) {
        return NumberScanner::parse(token, value);
    }

    static constexpr std::size_t readBlockBytes = TextSource::readBlockBytes;
    // Bytes after the start of a number that are read before it is scanned
    // (unless the file ends sooner), so that short numbers take the quick route.
    static constexpr std::ptrdiff_t numberLookahead = 64;
    // A file is refused at a token this long: no level needs one, and the
    // reader holds a token whole (a file that is one endless token, such as
    // a file of zeros, is refused here, early).
    static constexpr std::size_t maxTokenBytes = std::size_t(1) << 20;

    const std::string startMarker = "start";
    const std::string endMarker = "end";
    // Added to every y coordinate as it is read.
    static constexpr double liftY = 10.0;

private:
    struct Token {
        std::size_t offset;
        std::string_view text;  // empty at the end of the input
    };

    // load() of fileName_, but for running out of memory outside the
    // text's reading.
    bool loadFile(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces);
    // Reads the surfaces and makes the triangle list from their lists; a
    // level that does not fit in memory sets outOfMemory_.
    bool readAll(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces);
    // What readAll() does, but may throw std::bad_alloc.
    bool readSurfacesAndList(std::vector<Triangle*>& triangles, std::vector<Surface>& surfaces);
    // The problem of a level too large to hold in memory.
    static Problem outOfMemoryProblem();
    // Fills the surfaces' lists, where the first triangle of this read will
    // stand at firstTriangle in the triangle list.
    bool readSurfaces(std::vector<Surface>& surfaces, std::size_t firstTriangle);
    // Drops the text before position_ and reads more of the file after the
    // rest. False when nothing more came: the end of the file, a failure, or
    // a token at position_ too long to hold (then tooLong_ names it).
    bool refill();
    // Gives the surface the triangles gathered for it, and starts the next
    // gathering afresh.
    void closeSurface(Surface& surface);
    // Tells the storage how many more triangles and corners the rest of the
    // file will likely make.
    void expectTheRest();
    // Whether the token that starts at p runs to the end of the window.
    bool tokenRunsToEnd(const char* p) const;
    // A triangle and its corners, lifted, from a record's nine numbers.
    Triangle* makeTriangle(const float numbers[9]);
    // The corner at these coordinates: one made recently for the same bits,
    // or a new one. A mesh writes each corner once per triangle that uses
    // it, about six times; only a bounded window of recent corners is
    // remembered, so a corner seen again much later is simply made again.
    Vector3* cornerAt(float x, float y, float z);
    Token peek();
    // Moves past white space; where the next token starts (or the text's size).
    std::size_t skipSpace();
    bool beginsLikeNumber(std::size_t offset) const;
    Token next();
    // recordStart: the first number may begin a triangle record, where a
    // marker would also have done; the problem then says so.
    bool readNumbers(float* out, int count, bool recordStart = false);
    // The same, one number after the other, reading more of the file where a
    // number may go on past what has been read.
    bool readEachNumber(float* out, int count, bool recordStart);
    bool refuse(std::size_t offset, std::string expected, std::string found);
    bool refuseToken(const Token& token, std::string expected);

    TextSource text_;
    NumberScanner numbers_;
    std::string fileName_;  // of the last load(); empty after parse()
    std::size_t position_ = 0;
    bool endOfFile_ = false;
    // The last read ran out of memory.
    bool outOfMemory_ = false;
    Problem problem_;
    // A token too long to hold, found while reading more of the file; it
    // stands for the read whatever the grammar finds after it.
    bool tooLong_ = false;
    Problem tooLongProblem_;
    std::vector<Degenerate> degenerate_;
    // The triangles of the surface being read, gathered in one list that is
    // reused from surface to surface (so that a surface's own list is made
    // once, at its size, instead of growing), and released after a read.
    std::vector<Triangle*> surfaceTriangles_;
    StableArena<Triangle> triangleStore_;
    StableArena<Vector3> cornerStore_{3 * 256};

    // Recently made corners by the exact bits of their coordinates (so +0
    // and -0 stay apart), one per slot, the newest in its slot replacing the
    // older. Made for a read and released after it.
    struct CornerSlot {
        std::uint32_t bits[3];
        Vector3* corner;  // null in an empty slot
    };
    static constexpr int cornerSlotBits = 14;
    std::unique_ptr<CornerSlot[]> recentCorners_;
    // Corners asked for and corners made, over the last read.
    std::size_t cornersAsked_ = 0;
    std::size_t cornersMade_ = 0;
};
