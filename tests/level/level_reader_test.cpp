#include "level/level_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The two output lists of one read. The triangles are bare pointers that nothing here deletes, and
// each test keeps the reader that made them in scope for as long as it looks at them.
struct Lists {
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
};

// One unit triangle record, as the files below write it.
const char* const record = "0 0 0 1 0 0 0 0 1\n";

std::string surfaceWith(int triangles, const char* colour = "1 1 1 1") {
    std::string text = std::string("start deck ") + colour + "\n";
    for (int i = 0; i < triangles; ++i) {
        text += record;
    }
    return text;
}

// The length of trianglesPerSurface is also the number of surfaces expected: {} means none, {0}
// one surface without triangles.
struct AcceptedCase {
    const char* name;
    std::string text;
    std::vector<int> trianglesPerSurface;
};

TEST(LevelReader, AcceptedFiles) {
    // A bare "end" is enough when nothing comes before it, while after a surface it needs white
    // space behind it, as the refused cases show. The token after "start" is the label whatever it
    // looks like, so in "start 5 0.5 0.5 0.5 1" the 5 is the label and the four numbers after it
    // are the colour.
    const AcceptedCase cases[] = {
        {"only end", "end", {}},
        {"only end and a line break", "end\n", {}},
        {"white space before end", " \t\r\n\v\f end \n", {}},
        {"one empty surface", surfaceWith(0) + "end\n", {0}},
        {"two then three triangles", surfaceWith(2) + surfaceWith(3) + "end\n", {2, 3}},
        {"empty surface before another", surfaceWith(0) + surfaceWith(1) + "end\n", {0, 1}},
        {"everything after end is ignored", surfaceWith(1) + "end\n" + surfaceWith(2) + "banana end", {1}},
        {"end followed by a blank, no line break", surfaceWith(1) + "end ", {1}},
        {"line breaks of another system", "start a 1 1 1 1\r\n0 0 0 1 0 0 0 0 1\r\nend\r\n", {1}},
        {"all on one line", "start a 1 1 1 1 0 0 0 1 0 0 0 0 1 end\n", {1}},
        {"a marker as the label", "start end 1 1 1 1 end\n", {0}},
        {"a number as the label", "start 5 0.5 0.5 0.5 1 end\n", {0}},
    };
    for (const AcceptedCase& test : cases) {
        SCOPED_TRACE(test.name);
        LevelReader reader;
        Lists lists;
        ASSERT_TRUE(reader.parse(test.text, lists.triangles, lists.surfaces)) << reader.problem().message();
        ASSERT_EQ(lists.surfaces.size(), test.trianglesPerSurface.size());
        // Index in the triangle list where the current surface's run begins. For {2, 3} the first
        // surface must hold triangles 0 and 1, the second 2 to 4, and total ends at 5.
        std::size_t total = 0;
        for (std::size_t s = 0; s < lists.surfaces.size(); ++s) {
            const Surface& surface = lists.surfaces[s];
            ASSERT_EQ(surface.triangles.size(), std::size_t(test.trianglesPerSurface[s]));
            // Each surface holds the next run of the triangle list, in order.
            for (std::size_t k = 0; k < surface.triangles.size(); ++k) {
                // Compares addresses, not values: the records are all alike, so only the identity
                // of a triangle shows that it stands in the right run and at the right place.
                EXPECT_EQ(surface.triangles[k], lists.triangles[total + k]);
            }
            total += surface.triangles.size();
        }
        // No triangle may be in the list without belonging to a surface.
        EXPECT_EQ(lists.triangles.size(), total);
    }
}

// Line and column count from 1 and name the first byte of the offending token, or the place just
// past the text when it ran out. The two counts at the end pin down what a failed read leaves
// behind for its caller.
struct RefusedCase {
    const char* name;
    std::string text;
    int line;
    int column;
    std::string expected;
    std::string found;
    std::size_t surfaces;   // left in the list
    std::size_t triangles;  // left in the list
};

TEST(LevelReader, RefusedFilesNameTheirFirstProblem) {
    // Expected only where a record may begin. Once a record or a colour has been started, nothing
    // but "a number" will do, so the wording also shows how far the reader had got.
    const std::string recordStart = "a number, \"start\" or \"end\"";
    const RefusedCase cases[] = {
        {"empty file", "", 1, 1, "\"start\" or \"end\"", "the end of the file", 0, 0},
        {"only white space", "\n\n  ", 3, 3, "\"start\" or \"end\"", "the end of the file", 0, 0},
        {"capitalised marker", "Start a 1 1 1 1 end\n", 1, 1, "\"start\" or \"end\"", "\"Start\"", 0, 0},
        {"marker with a tail", "ending\n", 1, 1, "\"start\" or \"end\"", "\"ending\"", 0, 0},
        {"final end without white space after it", surfaceWith(2) + "end", 4, 4, "white space after \"end\"",
         "the end of the file", 1, 2},
        {"final start without white space after it", surfaceWith(1) + "start", 3, 6,
         "white space after \"start\"", "the end of the file", 1, 1},
        {"no end marker", surfaceWith(1), 3, 1, recordStart, "the end of the file", 1, 1},
        {"misspelt marker after a surface", surfaceWith(1) + "End\n", 3, 1, recordStart, "\"End\"", 1, 1},
        {"truncated inside a record", "start a 1 1 1 1\n0 0 0 1 0", 2, 10, "a number", "the end of the file",
         1, 0},
        {"ten numbers, not a multiple of nine", "start a 1 1 1 1\n0 0 0 1 0 0 0 0 1 7\nend\n", 3, 1,
         "a number", "\"end\"", 1, 1},
        {"word inside a record", "start a 1 1 1 1\n0 0 banana 1 0 0 0 0 1\nend\n", 2, 5, "a number",
         "\"banana\"", 1, 0},
        {"number glued to a word", "start a 1 1 1 1\n0 0 0 1.5cm 0 0 0 0 1\nend\n", 2, 7, "a number",
         "\"1.5cm\"", 1, 0},
        {"word in the colour", "start a 1 red 1 1\nend\n", 1, 11, "a number", "\"red\"", 1, 0},
        {"colour cut short by end", "start a 1 1 1\nend\n", 2, 1, "a number", "\"end\"", 1, 0},
        {"surface without a label", "start 1 0.2 0.3 0.4 0 0 0 1 0 0 0 0 1\nend\n", 2, 1, "a number",
         "\"end\"", 1, 0},
        {"nothing after start", "start\n", 2, 1, "a label after \"start\"", "the end of the file", 1, 0},
        {"infinity", "start a 1 1 1 1\n0 0 0 inf 0 0 0 0 1\nend\n", 2, 7, "a number", "\"inf\"", 1, 0},
        {"not a number", "start a 1 1 1 nan\nend\n", 1, 15, "a number", "\"nan\"", 1, 0},
        {"hexadecimal", "start a 1 1 1 0x1p0\nend\n", 1, 15, "a number", "\"0x1p0\"", 1, 0},
        {"beyond a float", "start a 1 1 1 1\n0 0 0 1e39 0 0 0 0 1\nend\n", 2, 7, "a number", "\"1e39\"", 1,
         0},
        {"control bytes are shown escaped", std::string("start a 1 1 1 \x1b[2J\nend\n"), 1, 15, "a number",
         "\"\\x1b[2J\"", 1, 0},
        {"a long token is cut", "start a " + std::string(100, 'x') + "\nend\n", 1, 9, "a number",
         "\"" + std::string(40, 'x') + "...\"", 1, 0},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.name);
        LevelReader reader;
        Lists lists;
        ASSERT_FALSE(reader.parse(test.text, lists.triangles, lists.surfaces));
        const LevelReader::Problem& problem = reader.problem();
        // Tells bad content from a file that could not be read at all; for the latter the reader
        // gives a reason instead of a position.
        EXPECT_FALSE(problem.unreadable);
        EXPECT_EQ(problem.line, test.line);
        EXPECT_EQ(problem.column, test.column);
        EXPECT_EQ(problem.expected, test.expected);
        EXPECT_EQ(problem.found, test.found);
        // A surface is in the list as soon as its "start" and the white space after it are read,
        // even if label or colour then fail. A record cut short adds no triangle.
        EXPECT_EQ(lists.surfaces.size(), test.surfaces);
        EXPECT_EQ(lists.triangles.size(), test.triangles);
    }
}

TEST(LevelReader, ProblemMessage) {
    LevelReader reader;
    Lists lists;
    ASSERT_FALSE(
        reader.parse("start a 1 1 1 1\n\n\n\n\n\n\n\n\n\n\n    banana\n", lists.triangles, lists.surfaces));
    EXPECT_EQ(reader.problem().message(),
              "line 12, column 5: expected a number, \"start\" or \"end\", found \"banana\"");
}

// The 1-based line of an offset, counted one byte after the other: a feed,
// a return, or a return and a feed end one line.
std::int64_t lineOf(const std::string& text, std::size_t offset) {
    std::int64_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        line += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    }
    return line;
}

// The same level with the line ends of each system, and mixed: the problem
// and the degenerate triangle are named on the same lines, short files and
// files long enough to be counted sixteen bytes at a time alike.
TEST(LevelReader, LinesEndAtAFeedAReturnOrBoth) {
    const char* const ends[] = {"\n", "\r\n", "\r"};
    // 0 to 2: one system's ends; 3: the three in turn.
    for (int system = 0; system < 4; ++system) {
        for (int records : {1, 500}) {
            SCOPED_TRACE(testing::Message() << records << " records, ends of system " << system);
            int lines = 0;
            // One piece at a time: the order in which the operands of one
            // expression are evaluated is not fixed.
            std::string text;
            const auto line = [&](const std::string& content) {
                text += content;
                text += ends[system < 3 ? system : lines++ % 3];
            };
            line("start a 1 1 1 1");
            line("0 0 0 1 0 0 2 0 0");
            for (int k = 1; k < records; ++k) {
                line("0 0 0 1 0 0 0 0 1");
            }
            // A line of a blank alone, so that no two ends stand together.
            line(" ");
            line("  0 0 banana");
            line("end");
            LevelReader reader;
            Lists lists;
            ASSERT_FALSE(reader.parse(text, lists.triangles, lists.surfaces));
            EXPECT_EQ(reader.problem().line, records + 3);
            EXPECT_EQ(reader.problem().line, lineOf(text, text.find("banana")));
            EXPECT_EQ(reader.problem().column, 7);
            ASSERT_EQ(reader.degenerateTriangles().size(), 1u);
            EXPECT_EQ(reader.degenerateTriangles()[0].line, 2);
        }
    }
}

TEST(LevelReader, CornersAreLiftedByTenAndColourTakenAsItStands) {
    LevelReader reader;
    Lists lists;
    ASSERT_TRUE(
        reader.parse("start 5 0.5 0.5 0.5 1\n0 0 0 1 0 0 0 0 1\n-2 -10.5 3 4 1e1 6 7 2.5e-1 -9\nend\n",
                     lists.triangles, lists.surfaces));
    ASSERT_EQ(lists.surfaces.size(), 1u);
    const Surface& surface = lists.surfaces[0];
    // The label here is itself a number. Had it been counted into the colour, this would be 5 and
    // the last component 0.5.
    EXPECT_EQ(surface.colour[0], 0.5f);
    EXPECT_EQ(surface.colour[1], 0.5f);
    EXPECT_EQ(surface.colour[2], 0.5f);
    EXPECT_EQ(surface.colour[3], 1.0f);
    ASSERT_EQ(lists.triangles.size(), 2u);
    const Triangle& first = *lists.triangles[0];
    EXPECT_EQ(*first.vertex(0), Vector3(0, 10, 0));
    EXPECT_EQ(*first.vertex(1), Vector3(1, 10, 0));
    EXPECT_EQ(*first.vertex(2), Vector3(0, 10, 1));
    EXPECT_EQ(first.normal(), Vector3(0, -1, 0));  // (1, 0, 0) x (0, 0, 1)
    EXPECT_TRUE(first.usable());
    const Triangle& second = *lists.triangles[1];
    // Only y is lifted: -10.5 becomes -0.5, 1e1 becomes 20 and 2.5e-1 becomes 10.25, while x and z
    // stay as written.
    EXPECT_EQ(*second.vertex(0), Vector3(-2, -0.5f, 3));
    EXPECT_EQ(*second.vertex(1), Vector3(4, 20, 6));
    EXPECT_EQ(*second.vertex(2), Vector3(7, 10.25f, -9));
}

// Callers hold bare pointers to triangles and corners, so growing storage must never move what was
// handed out, neither within a read nor through a later one.
TEST(LevelReader, TrianglesNeverMoveAndShareTheirEqualCorners) {
    // More records than one storage chunk holds, all with equal values.
    const int count = 10000;
    std::string text = "start a 1 1 1 1\n";
    for (int i = 0; i < count; ++i) {
        text += record;
    }
    text += "end\n";
    LevelReader reader;
    Lists lists;
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces));
    ASSERT_EQ(lists.triangles.size(), std::size_t(count));
    // 30000 corners are read but only three different ones exist, so three objects serve them all.
    EXPECT_EQ(reader.cornersRead(), std::size_t(3 * count));
    EXPECT_EQ(reader.cornersMade(), 3u);
    const Triangle* firstTriangle = lists.triangles[0];
    // Kept to compare addresses after the second read. Equal values alone would not show that the
    // objects stayed where they were.
    const Vector3* firstCorner = firstTriangle->vertex(0);

    // A second read into the same reader leaves the first read's objects alone.
    Lists more;
    ASSERT_TRUE(reader.parse(text, more.triangles, more.surfaces));
    EXPECT_EQ(lists.triangles[0], firstTriangle);
    EXPECT_EQ(firstTriangle->vertex(0), firstCorner);
    EXPECT_EQ(*firstCorner, Vector3(0, 10, 0));

    // One set over both reads: an insert that finds its address already present means that two
    // records share a triangle, or that the second read used the first one's storage again.
    std::set<const Triangle*> triangles;
    for (const auto* list : {&lists.triangles, &more.triangles}) {
        for (const Triangle* triangle : *list) {
            EXPECT_TRUE(triangles.insert(triangle).second);
            for (int k = 0; k < 3; ++k) {
                // Each list is compared with its own first triangle, so sharing is asked for
                // within a read and nothing is said about sharing between two.
                EXPECT_EQ(triangle->vertex(k), (*list)[0]->vertex(k));
            }
        }
    }
}

TEST(LevelReader, CornersAreSharedOnlyWhenTheirBitsAreEqual) {
    LevelReader reader;
    Lists lists;
    const char* text =
        "start a 1 1 1 1\n"
        "0 0 0 1 0 0 0 0 1\n"
        "1 0 0 1 0 1 0 0 1\n"          // corners 0 and 2 as corners 1 and 2 above
        "-0 0 0 1 0 -0 0 0 1\n"        // -0 is not +0, even though they compare equal
        "0 0.0000001 0 2 2 2 0 0 1\n"  // lifted by 10, y is 10 exactly again
        "end\n";
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces)) << reader.problem().message();
    ASSERT_EQ(lists.triangles.size(), 4u);
    const Triangle& a = *lists.triangles[0];
    const Triangle& b = *lists.triangles[1];
    const Triangle& c = *lists.triangles[2];
    const Triangle& d = *lists.triangles[3];
    // Pointer equality is meant here: the second triangle must use the very corner objects of the
    // first, not copies of them.
    EXPECT_EQ(b.vertex(0), a.vertex(1));
    EXPECT_EQ(b.vertex(2), a.vertex(2));
    EXPECT_NE(b.vertex(1), a.vertex(1));

    // Different objects, and the sign bit is still set. Were corners matched by ==, the earlier +0
    // corner would be handed out and the sign lost.
    EXPECT_NE(c.vertex(0), a.vertex(0));
    EXPECT_TRUE(std::signbit(c.vertex(0)->x));
    EXPECT_NE(c.vertex(1), a.vertex(1));
    EXPECT_TRUE(std::signbit(c.vertex(1)->z));
    EXPECT_EQ(c.vertex(2), a.vertex(2));

    // Corners are compared after the lift. Near 10 neighbouring floats lie about 0.00000095 apart,
    // so 10.0000001 rounds to 10 and the corner is bit for bit the first one.
    EXPECT_EQ(d.vertex(0), a.vertex(0));
    EXPECT_EQ(reader.cornersRead(), 12u);
    // Three corners from the first record, (1, 10, 1) from the second, two with a -0 from the
    // third and (2, 12, 2) from the fourth make seven; the other five of the twelve are found
    // again.
    EXPECT_EQ(reader.cornersMade(), 7u);
}

// A mesh lists each inner corner in six triangles, the next row of quads
// some thousand corners later: nearly every repeat must be found.
TEST(LevelReader, GridSharesNearlyEveryRepeatedCorner) {
    // 300 by 300 quads of two triangles each give 540000 corners read, of which 301 * 301 = 90601
    // differ.
    const int side = 300;
    std::string text = "start grid 1 1 1 1\n";
    char line[160];
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            // The two triangles of a quad share its diagonal, from (i, j + 1) to (i + 1, j), so
            // two of their six corners repeat at once; the others come back with the neighbouring
            // quads.
            std::snprintf(line, sizeof line, "%d 0 %d %d 0 %d %d 0 %d\n%d 0 %d %d 0 %d %d 0 %d\n", i, j, i,
                          j + 1, i + 1, j, i + 1, j, i, j + 1, i + 1, j + 1);
            text += line;
        }
    }
    text += "end\n";
    LevelReader reader;
    Lists lists;
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces));
    const std::size_t distinct = std::size_t(side + 1) * (side + 1);
    EXPECT_EQ(reader.cornersRead(), std::size_t(6) * side * side);
    // Fewer objects than distinct corners would mean that different corners were merged, which is
    // never allowed.
    EXPECT_GE(reader.cornersMade(), distinct);
    // Missing a repeat now and then costs only memory, so a tenth more is let through: at most
    // 90601 + 9060 = 99661 objects.
    EXPECT_LE(reader.cornersMade(), distinct + distinct / 10);
    std::set<const Vector3*> corners;
    for (const Triangle* triangle : lists.triangles) {
        for (int k = 0; k < 3; ++k) {
            corners.insert(triangle->vertex(k));
        }
    }
    // Ties the counter to the objects: the triangles must use as many different corners as the
    // reader says it made.
    EXPECT_EQ(corners.size(), reader.cornersMade());
}

TEST(LevelReader, DegenerateTrianglesAreKeptAndListedWithTheirLine) {
    LevelReader reader;
    Lists lists;
    const char* text =
        "start a 1 1 1 1\n"
        "0 0 0 1 0 0 0 0 1\n"
        "0 0 0 0 0 0 0 0 1\n"  // two equal corners
        "start b 1 1 1 1\n"
        "0 0 0 1 1 1\n"
        "2 2 2\n"  // on a line, across a line break
        "end\n";
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces));
    ASSERT_EQ(lists.triangles.size(), 3u);
    EXPECT_EQ(lists.surfaces[0].triangles.size(), 2u);
    EXPECT_EQ(lists.surfaces[1].triangles.size(), 1u);
    const auto& degenerate = reader.degenerateTriangles();
    ASSERT_EQ(degenerate.size(), 2u);
    // The index counts over the whole triangle list and not within a surface, so the only triangle
    // of the second surface is number 2.
    EXPECT_EQ(degenerate[0].index, 1u);
    EXPECT_EQ(degenerate[0].line, 3);
    EXPECT_EQ(degenerate[1].index, 2u);
    EXPECT_EQ(degenerate[1].line, 5);
    // Being degenerate shows only in usable(). The triangle keeps its place in both lists, so the
    // indices of the others do not shift.
    EXPECT_FALSE(lists.triangles[1]->usable());
    EXPECT_FALSE(lists.triangles[2]->usable());
}

// Enough records for several storage chunks: each triangle must be what it
// would be if made on its own from its corners, and each degenerate one must
// be listed, in order, with its line.
TEST(LevelReader, LargeLevelMatchesTrianglesMadeOneByOne) {
    const int count = 9000;
    // A fixed seed, so that each run builds the same text and a failing index can be looked up
    // again.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> where(-500.0f, 500.0f);
    std::string text = "start a 1 1 1 1\n";
    std::vector<int> degenerateRecords;
    std::vector<Vector3> written;  // the corners as the text gives them, lifted
    for (int i = 0; i < count; ++i) {
        // A second header in the middle of the records moves each later one down by one line,
        // which the line check at the end takes into account.
        if (i == 4500) {
            text += "start b 0.5 0.5 0.5 1\n";
        }
        float n[9];
        for (float& value : n) {
            value = where(random);
        }
        // Picks records 3, 1000, 1997 and so on to 8976, ten in all, spread over the whole list.
        if (i % 997 == 3) {  // two equal corners
            n[3] = n[0], n[4] = n[1], n[5] = n[2];
            degenerateRecords.push_back(i);
        }
        char line[160];
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", n[0], n[1], n[2],
                      n[3], n[4], n[5], n[6], n[7], n[8]);
        text += line;
        // The expected corners come from the printed text, not from n, because "%.3f" has rounded
        // the values. They go through the reader's own parseNumber, so this test is about putting
        // triangles together; the number tests below compare with strtof.
        float v[9];
        std::istringstream numbers(line);
        for (float& value : v) {
            std::string token;
            numbers >> token;
            ASSERT_TRUE(LevelReader::parseNumber(token, value));
        }
        for (int k = 0; k < 3; ++k) {
            // The sum is rounded to float once, at the end, in the same way as the reader does it.
            // A different rounding would make the exact comparison below fail.
            written.emplace_back(v[3 * k], static_cast<float>(v[3 * k + 1] + LevelReader::liftY),
                                 v[3 * k + 2]);
        }
    }
    text += "end\n";

    LevelReader reader;
    Lists lists;
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces)) << reader.problem().message();
    ASSERT_EQ(lists.triangles.size(), std::size_t(count));
    ASSERT_EQ(lists.surfaces.size(), 2u);
    EXPECT_EQ(lists.surfaces[0].triangles.size() + lists.surfaces[1].triangles.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Triangle& read = *lists.triangles[i];
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(*read.vertex(k), written[3 * i + k]);
        }
        // Copies of the corners, from which the single triangle is built by address. They must
        // stay alive as long as it does, hence the array in the same loop body.
        Vector3 corners[3] = {*read.vertex(0), *read.vertex(1), *read.vertex(2)};
        const Triangle alone(&corners[0], &corners[1], &corners[2], false);
        ASSERT_EQ(read.usable(), alone.usable());
        // Compares 36 floats from the first edge row on as bytes, so the rows must lie directly
        // behind one another and even the sign of a zero has to agree.
        ASSERT_EQ(std::memcmp(read.edgeRows(0), alone.edgeRows(0), 3 * 12 * sizeof(float)), 0);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(read.edgeEnd(k), alone.edgeEnd(k));
            ASSERT_EQ(read.flatCorner(k), alone.flatCorner(k));
        }
        ASSERT_EQ(read.normal(), alone.normal());
    }
    const auto& degenerate = reader.degenerateTriangles();
    ASSERT_EQ(degenerate.size(), degenerateRecords.size());
    for (std::size_t k = 0; k < degenerate.size(); ++k) {
        const int record = degenerateRecords[k];
        EXPECT_EQ(degenerate[k].index, std::size_t(record));
        EXPECT_EQ(degenerate[k].line, record + (record >= 4500 ? 3 : 2));
    }
}

// A problem far into a large file: every triangle read before it is whole.
TEST(LevelReader, ProblemAfterManyRecordsKeepsEveryTriangleBeforeIt) {
    // Records are gathered before their triangles are made, so some are still waiting when the bad
    // word is met. They have to be finished before parse returns false.
    const int count = 5000;
    std::string text = "start a 1 1 1 1\n";
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 0 0 " + std::to_string(i) + " 0 1\n";
    }
    text += "banana\n";
    LevelReader reader;
    Lists lists;
    ASSERT_FALSE(reader.parse(text, lists.triangles, lists.surfaces));
    EXPECT_EQ(reader.problem().line, count + 2);
    ASSERT_EQ(lists.triangles.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Goes through to the very last triangle, as the ones just before the problem would be the
        // ones left half made.
        const Triangle& triangle = *lists.triangles[i];
        ASSERT_TRUE(triangle.usable()) << i;
        ASSERT_EQ(*triangle.vertex(1), Vector3(float(i + 1), 10, 0)) << i;
        ASSERT_EQ(triangle.normal(), Vector3(0, -1, 0)) << i;
    }
}

// The reading of records and colours over every route of the number
// scanner that this processor runs: each must give strtof's values and the
// same refusals.
class EveryNumberRoute : public testing::TestWithParam<NumberScanner::Route> {};

INSTANTIATE_TEST_SUITE_P(LevelReader, EveryNumberRoute, testing::ValuesIn(NumberScanner::routes()),
                         [](const testing::TestParamInfo<NumberScanner::Route>& info) {
                             // GoogleTest makes this string part of the test's name, so it must be
                             // unique among the routes and hold only letters, digits and
                             // underscores.
                             return std::string(NumberScanner::name(info.param));
                         });

// A byte that ends a token without separating it (a control byte), or one
// that a number cannot hold, glued to any number of a record among others or
// standing for its separator, is refused where its token starts, whatever
// route the record takes.
TEST_P(EveryNumberRoute, BadByteInAnyNumberOfARecordIsRefusedAtItsToken) {
    // Three such records before and three after the bad one give a route that takes in many bytes
    // at once plenty to read on both sides.
    const char* const goodRecord = "1.5 -2.25 3 4.125 -5.5 6 7.75 8.5 -9\n";
    // With a blank after it the byte is glued to the end of its number. Without one it stands
    // where the separator should be and joins two numbers into one token.
    const std::string bad[] = {"\x01 ", "\x1f ", "\x7f ", "\xc3 ", "x ", "\x01", "\x1f", "\x7f", "\xc3"};
    for (const std::string& after : bad) {
        // Stops at the eighth number, so the ninth keeps its line break and the bad record stays
        // on a line of its own.
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(after[0])) << " of "
                                            << after.size() << ", number " << k);
            std::string text = "start a 1 1 1 1\n";
            for (int r = 0; r < 3; ++r) {
                text += goodRecord;
            }
            std::string record;
            int column = 0;
            for (int n = 0; n < 9; ++n) {
                if (n == k) {
                    // Taken before the number is added, when record holds just the part of the
                    // line in front of it. For k = 2 that is "1.5 2.5 ", eight bytes, so the token
                    // starts in column 9.
                    column = static_cast<int>(record.size()) + 1;
                }
                record += std::to_string(n + 1) + ".5" + (n == k ? after : (n == 8 ? "\n" : " "));
            }
            text += record;
            for (int r = 0; r < 3; ++r) {
                text += goodRecord;
            }
            text += "end\n";
            LevelReader reader;
            reader.setNumberRoute(GetParam());
            Lists lists;
            ASSERT_FALSE(reader.parse(text, lists.triangles, lists.surfaces));
            EXPECT_EQ(reader.problem().line, 5);
            EXPECT_EQ(reader.problem().column, column);
            // Where a record may begin, a marker would also have done.
            EXPECT_EQ(reader.problem().expected, k == 0 ? "a number, \"start\" or \"end\"" : "a number");
            // Only the records before the bad one count; the good ones behind it are never
            // reached.
            EXPECT_EQ(lists.triangles.size(), 3u);
        }
    }
}

// Long tokens near the end of the text, in storage of exactly the text's
// size, so that a read past its end is caught by the sanitizer build: the
// record is cut after each of its tokens, with a little white space after.
TEST_P(EveryNumberRoute, LongTokensNearTheEndAreReadWithinTheText) {
    const std::string token = "123456789012345";
    for (int tokens = 1; tokens <= 9; ++tokens) {
        // Moves the last token from 1 to 24 bytes away from the end of the text, since each token
        // already brings one blank of its own.
        for (std::size_t tail = 0; tail < 24; ++tail) {
            SCOPED_TRACE(testing::Message() << tokens << " tokens, " << tail << " bytes after");
            std::string text = "start a 1 1 1 1\n";
            for (int k = 0; k < tokens; ++k) {
                text += token + " ";
            }
            text += std::string(tail, ' ');
            // A heap block without a terminating zero or spare capacity, both of which a
            // std::string may have and which would hide a read past the end.
            std::unique_ptr<char[]> exact(new char[text.size()]);
            std::memcpy(exact.get(), text.data(), text.size());
            LevelReader reader;
            reader.setNumberRoute(GetParam());
            Lists lists;
            EXPECT_FALSE(
                reader.parse(std::string_view(exact.get(), text.size()), lists.triangles, lists.surfaces));
            // There is no "end", so each of these texts is refused, but nine tokens make a whole
            // record and its triangle is kept.
            EXPECT_EQ(lists.triangles.size(), tokens == 9 ? 1u : 0u);
            EXPECT_EQ(reader.problem().found, "the end of the file");
        }
    }
}

// Whole records and colours of random short numbers, with now and then a
// long one or an unusual separator that sends the record the long way: every
// value read is strtof's, bit for bit (y lifted in double, as the reader
// lifts it).
TEST_P(EveryNumberRoute, RecordsOfRandomNumbersReadAsStrtofReadsThem) {
    std::mt19937 random(1221);
    auto number = [&random]() {
        std::string token;
        // One draw settles the sign and the shape together. The digits come from further draws,
        // and since the generator is captured by reference, no two calls start from the same
        // state.
        const unsigned draw = random();
        if (draw % 3 == 0) {
            token += '-';
        }
        if (draw % 29 == 1) {  // a long one
            token += std::to_string(random()) + "." + std::to_string(random());
        } else if (draw % 31 == 2) {
            token += std::to_string(random() % 1000) + "e-" + std::to_string(random() % 20);
        } else {
            const int digits = 1 + static_cast<int>((draw >> 8) % 8);
            // A point at 0 or at digits is never written, so here a point always has digits on
            // both sides. The barer forms are left to the next test.
            const int point = static_cast<int>((draw >> 12) % (digits + 1));
            for (int k = 0; k < digits; ++k) {
                if (k == point && k > 0) {
                    token += '.';
                }
                token += static_cast<char>('0' + random() % 10);
            }
        }
        return token;
    };
    // Four of the eight entries are a single blank, so about half the separators are plain. "\r\n"
    // and "\n" also break a record over several lines, which must not change its values.
    const char* const separators[] = {" ", " ", " ", " ", "\t", "  ", "\r\n", "\n"};
    std::string text;
    // The tokens as written, in reading order: colour k of surface s is at 4 * s + k, coordinate k
    // of corner c of triangle t at 9 * t + 3 * c + k.
    std::vector<std::string> colours;
    std::vector<std::string> corners;
    for (int surface = 0; surface < 40; ++surface) {
        text += "start s";
        for (int k = 0; k < 4; ++k) {
            colours.push_back(number());
            text += " " + colours.back();
        }
        text += "\n";
        for (int record = 0; record < 500; ++record) {
            for (int k = 0; k < 9; ++k) {
                corners.push_back(number());
                text += corners.back() + (k == 8 ? "\n" : separators[random() % 8]);
            }
        }
    }
    text += "end\n";
    LevelReader reader;
    reader.setNumberRoute(GetParam());
    Lists lists;
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces)) << reader.problem().message();
    ASSERT_EQ(lists.surfaces.size(), 40u);
    ASSERT_EQ(lists.triangles.size(), 40u * 500u);
    // Compares bytes, so a value one bit off or a zero of the wrong sign fails. For y the expected
    // value goes through the same lift as in the reader before it is rounded to float.
    auto same = [](float read, const std::string& token, bool lifted) {
        float expected = std::strtof(token.c_str(), nullptr);
        if (lifted) {
            expected = static_cast<float>(expected + LevelReader::liftY);
        }
        return std::memcmp(&read, &expected, sizeof read) == 0;
    };
    for (std::size_t s = 0; s < lists.surfaces.size(); ++s) {
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(same(lists.surfaces[s].colour[k], colours[4 * s + k], false)) << colours[4 * s + k];
        }
    }
    for (std::size_t t = 0; t < lists.triangles.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const Vector3& corner = *lists.triangles[t]->vertex(c);
            for (int k = 0; k < 3; ++k) {
                const std::string& token = corners[9 * t + 3 * c + k];
                // Coordinate 1 is y, the only one that is lifted.
                ASSERT_TRUE(same(corner[k], token, k == 1)) << "triangle " << t << ": " << token;
            }
        }
    }
}

// Records whose nine numbers are short decimals of every shape, each followed
// by one space, as most levels write them: a sign or none ("+" too), one to
// eight digits with the point anywhere or nowhere (also first or last), runs
// of zeros, and eight digits past 2^24 now and then. Every value is strtof's.
// Then a token that only starts like a number, at each place of such a
// record, is refused where it starts.
TEST_P(EveryNumberRoute, RecordsOfEveryShortShapeReadAsStrtofReadsThem) {
    std::mt19937 random(5110);
    auto number = [&random]() {
        const unsigned draw = random();
        std::string token = draw % 3 == 1 ? "-" : (draw % 11 == 2 ? "+" : "");
        const int digits = 1 + static_cast<int>((draw >> 4) % 8);
        const int point = static_cast<int>((draw >> 8) % (digits + 2));  // digits + 1: no point
        const unsigned zeros = (draw >> 12) % 4;                         // 0: none; 1 leading; 2 trailing
        // The first digit then runs from 2 to 9 unless zeros lead, so eight digits without a point
        // are at least 20000000. Past 2^24 = 16777216 a float no longer holds every whole number,
        // and the result depends on correct rounding.
        const bool large = (draw >> 16) % 8 == 0;
        for (int k = 0; k < digits; ++k) {
            if (k == point) {
                token += '.';
            }
            // With six digits, zeros == 1 gives three zeros and then three random digits, zeros ==
            // 2 the reverse. A single digit has an empty first half, so the second case makes it a
            // plain 0.
            const bool zero = (zeros == 1 && k < digits / 2) || (zeros == 2 && k >= digits / 2);
            token += zero ? '0'
                          : static_cast<char>((large && k == 0 ? '2' : '0') +
                                              random() % (large && k == 0 ? 8 : 10));
        }
        // A point behind the last digit cannot be written in the loop, which ends before k reaches
        // digits.
        if (point == digits) {
            token += '.';
        }
        return token;
    };
    std::string text = "start s 1 1 1 1\n";
    std::vector<std::string> tokens;
    constexpr int records = 20000;
    for (int record = 0; record < records; ++record) {
        for (int k = 0; k < 9; ++k) {
            tokens.push_back(number());
            text += tokens.back() + (k == 8 ? "\n" : " ");
        }
    }
    text += "end\n";
    LevelReader reader;
    reader.setNumberRoute(GetParam());
    Lists lists;
    ASSERT_TRUE(reader.parse(text, lists.triangles, lists.surfaces)) << reader.problem().message();
    ASSERT_EQ(lists.triangles.size(), std::size_t(records));
    for (std::size_t t = 0; t < lists.triangles.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                const std::string& token = tokens[9 * t + 3 * c + k];
                float expected = std::strtof(token.c_str(), nullptr);
                if (k == 1) {
                    // strtof has already rounded to float here; the lift is added to that and
                    // rounded once more, as in the reader.
                    expected = static_cast<float>(expected + LevelReader::liftY);
                }
                const float read = (*lists.triangles[t]->vertex(c))[k];
                ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0)
                    << "triangle " << t << ": \"" << token << "\" read as " << read;
            }
        }
    }

    // Each of these is built only from signs, points and digits, so no single byte gives it away;
    // only their order or number does.
    for (const std::string bad :
         {"-", "+", ".", "-.", "+.", "1.2.3", "12-3", "1..", "--1", "..5", "1.2.", "-+1"}) {
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE(testing::Message() << '"' << bad << "\" as number " << k);
            std::string refused = "start a 1 1 1 1\n1 2 3 4 5 6 7 8 9\n";
            int column = 0;
            for (int n = 0; n < 9; ++n) {
                if (n == k) {
                    // The distance from the last line break to the end of the text is the column
                    // of the next byte: right after a line break it is 1.
                    column = static_cast<int>(refused.size() - refused.rfind('\n'));
                }
                // The other places are filled from the first tokens of the accepted text, so that
                // the refusal can only come from the bad one.
                refused += (n == k ? bad : tokens[n]) + (n == 8 ? "\n" : " ");
            }
            refused += "1 2 3 4 5 6 7 8 9\nend\n";
            Lists kept;
            ASSERT_FALSE(reader.parse(refused, kept.triangles, kept.surfaces));
            EXPECT_EQ(reader.problem().line, 3);
            EXPECT_EQ(reader.problem().column, column);
            EXPECT_EQ(reader.problem().found, "\"" + bad + "\"");
            EXPECT_EQ(kept.triangles.size(), 1u);
        }
    }
}

// The end-of-file rule seen through the file system, as the program reads it.
class LevelFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number in the name keeps test processes that run at the same time out of each
        // other's files.
        directory_ = std::filesystem::temp_directory_path() /
                     ("level_reader_test_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Returns the path, ready for load. A name used before is overwritten, which the tests in
    // loops count on.
    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = directory_ / name;
        // Binary mode keeps line breaks as given. The stream is a temporary that ends with this
        // statement, so the file is written and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path directory_;
};

TEST_F(LevelFileTest, FinalLineBreakDecides) {
    LevelReader reader;
    Lists accepted, refused;
    EXPECT_TRUE(
        reader.load(write("with.txt", surfaceWith(2) + "end\n"), accepted.triangles, accepted.surfaces));
    EXPECT_EQ(accepted.triangles.size(), 2u);
    // A successful read leaves no error text.
    EXPECT_EQ(reader.lastError(), "");
    const std::string without = write("without.txt", surfaceWith(2) + "end");
    EXPECT_FALSE(reader.load(without, refused.triangles, refused.surfaces));
    EXPECT_EQ(reader.problem().message(),
              "line 4, column 4: expected white space after \"end\", found the end of the file");
    // lastError puts the path in front of the message, while problem() speaks only of the position
    // in the text.
    EXPECT_EQ(reader.lastError(), without + ": " + reader.problem().message());
    // The triangles of the first file are still there.
    EXPECT_EQ(*accepted.triangles[1]->vertex(2), Vector3(0, 10, 1));
}

// Only a regular file is read; anything else is refused at once (a named
// pipe without a writer would block the open for ever, /dev/zero never
// ends), with the reason in the words the program prints.
TEST_F(LevelFileTest, WhatCannotBeReadIsRefusedWithItsReason) {
    const std::string pipe = (directory_ / "ship.txt").string();
    // Nobody ever opens the pipe for writing, so the reader has to look at the kind of file before
    // it opens it in the ordinary way; otherwise the test would hang here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Two links that point at each other, so following either one never arrives at a file.
    std::filesystem::create_symlink(directory_ / "loop_b", directory_ / "loop_a");
    std::filesystem::create_symlink(directory_ / "loop_a", directory_ / "loop_b");
    struct Case {
        std::string name;
        std::string reason;
    };
    // The missing file and the link loop are reported in the system's own error words, the other
    // three by what kind of thing was found instead of a regular file.
    const Case cases[] = {
        {(directory_ / "missing.txt").string(), "No such file or directory"},
        {directory_.string(), "a directory, not a regular file"},
        {pipe, "a named pipe, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {(directory_ / "loop_a").string(), "Too many levels of symbolic links"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LevelReader reader;
        Lists lists;
        EXPECT_FALSE(reader.load(test.name, lists.triangles, lists.surfaces));
        EXPECT_TRUE(reader.problem().unreadable);
        EXPECT_EQ(reader.problem().reason, test.reason);
        // The reason alone is in problem(); path and introduction are added only here.
        EXPECT_EQ(reader.lastError(), test.name + ": cannot read the file: " + test.reason);
        EXPECT_TRUE(lists.surfaces.empty());
    }
}

// A token is held whole while it is read: one of maxTokenBytes or more is
// refused where it starts, as soon as that much of it is read, so that a
// file that is one endless token (a large file of zeros) is read no further.
TEST_F(LevelFileTest, TokenTooLongToHoldIsRefusedWhereItStarts) {
    // The first length that is refused; the last check of this test takes a token one byte
    // shorter.
    const std::size_t longest = LevelReader::maxTokenBytes;
    const std::string expected = "a token shorter than " + std::to_string(longest) + " bytes";
    struct Case {
        const char* name;
        std::string text;
        std::int64_t line;
        std::int64_t column;
        std::string found;
    };
    const Case cases[] = {
        {"label", "\nstart " + std::string(longest, 'x') + " 1 1 1 1\nend\n", 2, 7,
         "\"" + std::string(40, 'x') + "...\""},
        {"number in a record",
         "start a 1 1 1 1\n0 0 0\n1 0 " + std::string(longest + 9, '7') + " 0 0 1\nend\n", 3, 5,
         "\"" + std::string(40, '7') + "...\""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LevelReader reader;
        Lists lists;
        EXPECT_FALSE(reader.load(write("long.txt", test.text), lists.triangles, lists.surfaces));
        EXPECT_FALSE(reader.problem().unreadable);
        EXPECT_EQ(reader.problem().line, test.line);
        EXPECT_EQ(reader.problem().column, test.column);
        EXPECT_EQ(reader.problem().expected, expected);
        EXPECT_EQ(reader.problem().found, test.found);
    }

    // A gigabyte of zero bytes, which take no room on the disk.
    const std::string zeros = write("zeros.txt", "");
    // Sets the length without writing anything; the added range reads as zero bytes. None of them
    // is white space, so the whole file is one token.
    std::filesystem::resize_file(zeros, std::uintmax_t(1) << 30);
    LevelReader reader;
    Lists lists;
    EXPECT_FALSE(reader.load(zeros, lists.triangles, lists.surfaces));
    std::string shownZeros;
    for (int i = 0; i < 40; ++i) {
        // Forty bytes of the token are shown, as for the long words above, but each zero byte
        // takes four characters in its escaped form. The cut is counted in bytes of the file, not
        // in characters shown.
        shownZeros += "\\x00";
    }
    EXPECT_EQ(reader.lastError(),
              zeros + ": line 1, column 1: expected " + expected + ", found \"" + shownZeros + "...\"");

    // One byte shorter is a token like any other.
    EXPECT_TRUE(reader.load(write("label.txt", "start " + std::string(longest - 1, 'x') + " 1 1 1 1\nend\n"),
                            lists.triangles, lists.surfaces))
        << reader.lastError();
}

// The file is read block by block; whatever falls on the edge of a block
// must read as the same text held whole does.
class BlockEdgeTest : public LevelFileTest {
protected:
    // parse of the whole text is the reference and load must give the same outcome, accepted or
    // refused. Two readers are used so that neither result can rest on what the other has stored.
    // An ASSERT here only leaves this helper, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void expectLoadMatchesParse(const std::string& text) {
        LevelReader whole;
        Lists parsed;
        const bool parsedOk = whole.parse(text, parsed.triangles, parsed.surfaces);
        LevelReader blocks;
        Lists loaded;
        const bool loadedOk = blocks.load(write("level.txt", text), loaded.triangles, loaded.surfaces);
        // If the outcomes differ, exactly one reader has failed; this prints the problem of that
        // one.
        ASSERT_EQ(loadedOk, parsedOk) << (loadedOk ? whole : blocks).problem().message();
        const LevelReader::Problem& a = blocks.problem();
        const LevelReader::Problem& b = whole.problem();
        EXPECT_FALSE(a.unreadable);
        // The message holds line, column, expected and found, so a position lost at the edge of a
        // block shows up here.
        EXPECT_EQ(a.message(), b.message());
        ASSERT_EQ(loaded.surfaces.size(), parsed.surfaces.size());
        for (std::size_t s = 0; s < parsed.surfaces.size(); ++s) {
            EXPECT_EQ(loaded.surfaces[s].triangles.size(), parsed.surfaces[s].triangles.size());
            // Compared as bytes, like the corners below, as == would take -0 for +0.
            EXPECT_EQ(std::memcmp(loaded.surfaces[s].colour, parsed.surfaces[s].colour, sizeof(float[4])), 0);
        }
        ASSERT_EQ(loaded.triangles.size(), parsed.triangles.size());
        for (std::size_t t = 0; t < parsed.triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) {
                const Vector3& u = *loaded.triangles[t]->vertex(k);
                const Vector3& v = *parsed.triangles[t]->vertex(k);
                ASSERT_TRUE(std::memcmp(&u.x, &v.x, 3 * sizeof(float)) == 0) << "triangle " << t;
            }
        }
        ASSERT_EQ(blocks.degenerateTriangles().size(), whole.degenerateTriangles().size());
        for (std::size_t d = 0; d < whole.degenerateTriangles().size(); ++d) {
            // The index shows that the right triangle is listed; the line shows that counting went
            // on correctly from one block to the next.
            EXPECT_EQ(blocks.degenerateTriangles()[d].index, whole.degenerateTriangles()[d].index);
            EXPECT_EQ(blocks.degenerateTriangles()[d].line, whole.degenerateTriangles()[d].line);
        }
    }

    // White space of the given length, with a line break now and then.
    static std::string padding(std::size_t length) {
        std::string text(length, ' ');
        for (std::size_t i = 99; i < length; i += 100) {
            text[i] = '\n';
        }
        return text;
    }
};

TEST_F(BlockEdgeTest, EveryTokenSplitByTheEdgeReadsWhole) {
    const std::string header = "start a 1 1 1 1\n";
    struct Case {
        const char* name;
        std::string before;  // up to the token that the edge splits
        std::string token;
        std::string after;
    };
    // The outcome is not written down, as parse decides it, so refused tokens can stand beside
    // accepted ones. The long exponent is 1 with 70 zeros and e-75, which is 1e-5: cut off
    // anywhere, it would read as quite another number.
    const Case cases[] = {
        {"short decimal", header, "-1234.567", " 0 0 1 0 0 0 0 1\nend\n"},
        {"exponent", header, "1.5e-3", " 0 0 1 0 0 0 0 1\nend\n"},
        {"long number", header, "1234567890.0987654321", " 0 0 1 0 0 0 0 1\nend\n"},
        {"degenerate record", header, "1", " 0 0 1 0 0 1 0 0\nend\n"},
        // The record begins lines before the edge: its line is still its own.
        {"degenerate record around the edge", header + "1 0 0", "1", " 0 0 1 0 0\nend\n"},
        {"not a number", header, "banana", " 0 0 1 0 0 0 0 1\nend\n"},
        {"number glued to a word", header, "1.5cm", " 0 0 1 0 0 0 0 1\nend\n"},
        {"exponent without digits", header, "1e", " 0 0 1 0 0 0 0 1\nend\n"},
        // Longer than what is looked at ahead of a number.
        {"long exponent", header, "1" + std::string(70, '0') + "e-75", " 0 0 1 0 0 0 0 1\nend\n"},
        {"marker after a record", header + "0 0 0 1 0 0 0 0 1\n", "start", " b 1 1 1 1\nend\n"},
        {"final end, no line break", header + "0 0 0 1 0 0 0 0 1\n", "end", ""},
        {"final end and a line break", header + "0 0 0 1 0 0 0 0 1\n", "end", "\n"},
        {"label", "start ", "a_rather_long_label", " 1 1 1 1\nend\n"},
        {"colour", "start a 1 1 ", "0.25", " 1\nend\n"},
    };
    for (const Case& test : cases) {
        // The edge falls before the token, at each byte inside it, and after it.
        for (std::size_t split = 0; split <= test.token.size() + 1; ++split) {
            SCOPED_TRACE(testing::Message() << test.name << ", split after " << split << " bytes");
            const std::size_t edge = LevelReader::readBlockBytes;
            // before and padding together are edge - split bytes long, so split bytes of the token
            // fall into the first block: "banana" at split 2 leaves "ba" there and "nana" in the
            // next. This needs before.size() + split to be no more than a block, as the
            // subtraction is unsigned.
            const std::string text =
                test.before + padding(edge - test.before.size() - split) + test.token + test.after;
            ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse(text));
        }
    }
}

TEST_F(BlockEdgeTest, TokenLongerThanABlockIsReadWhole) {
    // More than three blocks long, so no single join of two blocks can make it whole.
    const std::string label(3 * LevelReader::readBlockBytes + 5, 'x');
    ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse("start " + label + " 1 1 1 1\n0 0 0 1 0 0 0 0 1\nend\n"));
    // The same run of letters where a number belongs, and then a number of digits alone: the whole
    // token must be gathered before it can be judged. Only agreement with parse is asked for.
    ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse("start a 1 1 1 1\n0 0 " + label + " 1 0 0 0 0 1\nend\n"));
    ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse("start a 1 1 1 1\n0 0 0 1 0 0 " +
                                                   std::string(LevelReader::readBlockBytes * 2, '7') +
                                                   " 0 0 1\nend\n"));
}

// Triangles are made a few records after they are read; a degenerate one
// read just before the edge of a block, made just after it, still has its
// own line.
TEST_F(BlockEdgeTest, DegenerateTrianglesNearTheEdgeKeepTheirLines) {
    std::string text = "start a 1 1 1 1\n";
    // Goes on for three blocks, so that several edges fall among the records.
    for (int record = 0; text.size() < 3 * LevelReader::readBlockBytes; ++record) {
        // One to three digits, so the records differ in length and the edges cut them at different
        // places.
        const std::string x = std::to_string(record % 1000);
        // Every third record has two equal corners; lines of varied lengths.
        text += record % 3 == 0 ? x + " 0 0 " + x + " 0 0 1 2 3\n" : x + ".5 0 0 1 0 0 1 1 " + x + "\n";
    }
    text += "end\n";
    ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse(text));
}

// A return and a feed split by the edge of a block end one line, as do lone
// returns on either side of it.
TEST_F(BlockEdgeTest, LineEndsSplitByTheEdgeCountOnce) {
    for (const char* end : {"\r\n", "\r"}) {
        for (std::size_t shift = 0; shift < 3; ++shift) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(end) << ", shift " << shift);
            std::string text = std::string("start a 1 1 1 1") + end;
            const std::string line = std::string("0 0 0 1 0 0 0 0 1") + end;
            while (text.size() + line.size() < LevelReader::readBlockBytes - shift) {
                text += line;
            }
            // The first end after the padding straddles the edge.
            text += std::string(LevelReader::readBlockBytes - shift - text.size() - 1, ' ');
            text += end;
            text += std::string("0 1 0 1 1 0 0 1 1") + end + "0 0 x" + end + "end" + end;
            const std::int64_t expected = lineOf(text, text.find('x'));
            LevelReader reader;
            Lists lists;
            ASSERT_FALSE(reader.load(write("level.txt", text), lists.triangles, lists.surfaces));
            EXPECT_EQ(reader.problem().line, expected);
            EXPECT_EQ(reader.problem().column, 5);
            ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse(text));
        }
    }
}

// Several blocks of records of every length, degenerate ones among them, and
// the same text cut short at places all over it.
TEST_F(BlockEdgeTest, LongFileAndItsTruncationsReadAsTheText) {
    std::mt19937 random(31);
    std::string text = "start first 1 0.5 0.25 1\n";
    char record[200];
    while (text.size() < 5 * LevelReader::readBlockBytes) {
        const unsigned draw = random();
        // Rare headers, so that a change of surface also falls among the blocks, away from the
        // start of the text.
        if (draw % 997 == 0) {
            text += "start next 0.5 0.5 0.5 1\n";
        }
        const double x = (draw % 20000) * 0.37 - 3000.0;
        const double y = static_cast<int>(draw % 700) - 350;
        if (draw % 101 == 0) {  // two equal corners
            // The same x and y are printed twice in the same format, so the two corners get equal
            // text and therefore equal bits.
            std::snprintf(record, sizeof record, "%.3f %g 0 %.3f %g 0 1 2 3\n", x, y, x, y);
        } else {
            // A record of two lines with a tab, a "\r\n" and several number formats in it. Its
            // first number has 0 to 8 decimals, so both the short and the long way of reading
            // numbers come up.
            std::snprintf(record, sizeof record, "%.*f %g %.2e\t%g %.3f 1\r\n%g 2 %.1f\n", int(draw % 9), x,
                          y, x * 1e-3, y + 1, x + 0.5, y, x);
        }
        text += record;
    }
    text += "end\n";
    ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse(text));
    for (int cut = 0; cut < 20; ++cut) {
        // Always shorter than the text, so at least the final line break is gone and the read must
        // fail. What is compared is then the problem and everything that was kept before it.
        const std::size_t size = random() % text.size();
        SCOPED_TRACE(testing::Message() << "cut to " << size << " bytes");
        ASSERT_NO_FATAL_FAILURE(expectLoadMatchesParse(text.substr(0, size)));
    }
}

TEST(LevelReader, InstanceIsOne) {
    // One reader for every caller, whose storage keeps what an earlier call
    // read while a later one reads more: the corners of the first level are
    // still in place (a freed or moved corner fails here, under the
    // sanitizers at once).
    LevelReader* reader = LevelReader::instance();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(LevelReader::instance(), reader);
    Lists first;
    ASSERT_TRUE(reader->parse("start a 1 1 1 1\n0 0 0 0 0 1 1 0 0\nend\n", first.triangles, first.surfaces));
    const Vector3* corner = first.triangles.at(0)->vertex(1);
    Lists second;
    std::string text = "start b 1 1 1 1\n";
    for (int k = 0; k < 1000; ++k) {
        text += std::to_string(k) + " 5 5 " + std::to_string(k) + " 5 6 " + std::to_string(k + 1) + " 5 5\n";
    }
    text += "end\n";
    ASSERT_TRUE(LevelReader::instance()->parse(text, second.triangles, second.surfaces));
    EXPECT_EQ(first.triangles[0]->vertex(1), corner);
    EXPECT_EQ(*corner, Vector3(0.0f, 10.0f, 1.0f));
}

// Before a read and after it there is no current token: peekToken gives an empty one, and
// skipToken then changes nothing.
TEST(LevelReader, NoTokenOutsideARead) {
    LevelReader reader;
    EXPECT_EQ(reader.peekToken(), "");
    Lists lists;
    ASSERT_TRUE(reader.parse("start a 1 1 1 1\nend\n", lists.triangles, lists.surfaces));
    EXPECT_EQ(reader.peekToken(), "");
    reader.skipToken();
    EXPECT_EQ(reader.peekToken(), "");
}

}  // namespace
