/*
 * Checks PlyHeader in the three steps a caller takes: read() parses the header from a stream,
 * fits() weighs the announced records at their smallest against the number of body bytes, and
 * listsFit() goes through the body and holds the lists' counts against the bytes that are there.
 * The tests of a later step first assert that the earlier ones succeed, so that a refusal can only
 * come from the step at issue. Inputs are strings in memory, tabled with the expected verdict.
 * Refusals are matched by a fragment of their message, so rewording an error in PlyHeader can fail
 * a test here.
 */
#include "ply_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

// Mixes what a reader has to accept: CR LF line ends, a comment and an obj_info line, and both
// float32 and float as type names.
const std::string padHeader =
    "ply\r\nformat binary_big_endian 1.0\r\ncomment made by hand\r\nobj_info none\r\n"
    "element vertex 5\r\nproperty float32 x\r\nproperty float y\r\nproperty double z\r\n"
    "element face 2\r\nproperty list uchar int vertex_indices\r\nend_header\r\n";

TEST(PlyHeaderTest, ReadsFormatElementsAndPropertiesUpToTheBody) {
    std::istringstream in(padHeader + "body bytes");
    PlyHeader header;
    std::string error;
    ASSERT_TRUE(header.read(in, error)) << error;
    EXPECT_EQ(header.format(), PlyHeader::Format::binaryBigEndian);
    // The count takes in both bytes of each CR LF and stops after the line break of end_header, so
    // the ten bytes of "body bytes" are left out. Callers subtract it from the file's size to get
    // the body's.
    EXPECT_EQ(header.headerBytes(), padHeader.size());
    ASSERT_EQ(header.elements().size(), 2u);
    const PlyHeader::Element& vertex = header.elements()[0];
    EXPECT_EQ(vertex.name, "vertex");
    EXPECT_EQ(vertex.count, 5u);
    ASSERT_EQ(vertex.properties.size(), 3u);
    EXPECT_EQ(vertex.properties[2].name, "z");
    // A scalar's size is that of its type, 8 for a double. For a list, size is that of the count
    // (uchar, 1) and itemSize that of one item (int, 4).
    EXPECT_EQ(vertex.properties[2].size, 8u);
    // at() throws if the face lost its property, which fails the test, where [] would read past
    // the end.
    const PlyHeader::Property& indices = header.elements()[1].properties.at(0);
    EXPECT_TRUE(indices.list);
    EXPECT_EQ(indices.size, 1u);
    EXPECT_EQ(indices.itemSize, 4u);
    EXPECT_EQ(indices.name, "vertex_indices");
}

TEST(PlyHeaderTest, RefusesWhatIsNoWholeHeader) {
    const std::string format = "ply\nformat ascii 1.0\n";
    // The two large counts fail at different points: 4294967296 is one more than 32 bits hold,
    // while the 30-digit one overflows even a 64-bit parse and must not wrap round to a small,
    // acceptable value.
    const struct {
        const char* why;
        std::string text;
        const char* said;
    } cases[] = {
        {"not a PLY", "plyx\nformat ascii 1.0\nend_header\n", "first line"},
        {"no format", "ply\nelement vertex 0\nend_header\n", "no format"},
        {"an unknown format", "ply\nformat binary 1.0\nend_header\n", "unknown format binary"},
        {"a second format", format + "format ascii 1.0\nend_header\n", "line 3"},
        {"an unknown keyword", format + "elements vertex 3\nend_header\n", "unknown keyword elements"},
        {"a property before any element", format + "property float x\nend_header\n", "before any element"},
        {"an unknown type", format + "element vertex 3\nproperty real x\nend_header\n", "known type"},
        {"a list without its item type", format + "element face 1\nproperty list uchar v\nend_header\n",
         "known type"},
        {"a count that is no number", format + "element vertex -3\nend_header\n", "whole number"},
        {"a count a model cannot hold", format + "element vertex 4294967296\nend_header\n",
         "more than a model"},
        {"a count beyond 64 bits", format + "element vertex 123456789012345678901234567890\nend_header\n",
         "more than a model"},
        {"no end", format + "element vertex 3\nproperty float x\n", "no end_header"},
        {"an end with no line break", format + "end_header", "no end_header"},
        {"no end within the limit", format + std::string(PlyHeader::maxHeaderBytes, 'c'), "runs past"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::istringstream in(c.text);
        PlyHeader header;
        std::string error;
        EXPECT_FALSE(header.read(in, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(PlyHeaderTest, ElementsFitOnlyWhereTheirSmallestRecordsFit) {
    const std::string ascii = "ply\nformat ascii 1.0\n";
    const std::string binary = "ply\nformat binary_little_endian 1.0\n";
    const std::string vertex = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string face = "element face 2\nproperty list uchar int vertex_indices\n";
    const struct {
        const char* why;
        std::string header;
        // Only a number passed to fits(); the stream holds no body. That lets a case claim
        // 4294967295 bytes without allocating them.
        std::uint64_t bodyBytes;
        bool fits;
    } cases[] = {
        // 4 * 12 vertex bytes, then 2 faces of at least their count byte.
        {"binary, to the byte", binary + vertex + face, 50, true},
        {"binary, a byte short", binary + vertex + face, 49, false},
        // 4 * 3 + 2 numbers, each a byte and a separator but the last.
        {"ASCII, to the byte", ascii + vertex + face, 27, true},
        {"ASCII, a byte short", ascii + vertex + face, 26, false},
        {"a billion vertices in a few bytes",
         binary + "element vertex 1000000000\nproperty float x\nproperty float y\nproperty float z\n", 4096,
         false},
        {"the most records a model holds, of a byte each",
         binary + "element vertex 4294967295\nproperty uchar x\n", 4294967295u, true},
        {"records of no properties", ascii + "element vertex 1\n", 1000, false},
        {"no records of no properties", ascii + "element vertex 0\n" + vertex, 24, true},
        {"no elements at all", ascii, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The end line is added here so that the cases can join element pieces freely.
        std::istringstream in(c.header + "end_header\n");
        PlyHeader header;
        std::string error;
        // A failed ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(header.read(in, error)) << error;
        EXPECT_EQ(header.fits(c.bodyBytes, error), c.fits) << error;
        if (!c.fits) {
            EXPECT_NE(error.find("promises"), std::string::npos) << error;
        }
    }
}

// Bytes of a binary body, each number given as its bytes in file order.
std::string bytesOf(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) {
        // Appending one by one keeps zero bytes, at which a string literal would be cut short. The
        // parameters are int because 0xff in braces would not convert to a signed char.
        out.push_back(static_cast<char>(b));
    }
    return out;
}

TEST(PlyHeaderTest, ListsHoldNoMoreItemsThanTheRestOfTheFile) {
    // One vertex of a byte, then one face of one list of uint8 items.
    auto binary = [](const char* order, const char* countType) {
        // The body is then one byte of x, the count in countType's width, and one byte per item.
        // For a little endian ushort, 7, 3, 0, 0, 1, 2 is x = 7, count 3, items 0, 1, 2; in the
        // wrong byte order the count would be 768 and be refused.
        return std::string("ply\nformat ") + order + " 1.0\nelement vertex 1\nproperty uchar x\n" +
               "element face 1\nproperty list " + countType + " uchar v\nend_header\n";
    };
    // The flag after the list shows whether the items are stepped over exactly: in "3 0 1 2 1" the
    // last 1 is the flag, and the next number begins another record.
    const std::string ascii =
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement face 2\n"
        "property list uchar int v\nproperty uchar flag\nend_header\n";
    const struct {
        const char* why;
        std::string file;
        bool fits;
        const char* said;
    } cases[] = {
        {"three items, little endian", binary("binary_little_endian", "ushort") + bytesOf({7, 3, 0, 0, 1, 2}),
         true, ""},
        {"three items, big endian", binary("binary_big_endian", "ushort") + bytesOf({7, 0, 3, 0, 1, 2}), true,
         ""},
        {"a count the file cannot hold",
         binary("binary_little_endian", "uint") + bytesOf({7, 255, 255, 255, 255, 0}), false,
         "4294967295 items"},
        {"one item too many", binary("binary_little_endian", "uchar") + bytesOf({7, 4, 0, 1, 2}), false,
         "a list of 4"},
        {"a negative count", binary("binary_little_endian", "char") + bytesOf({7, 0xff, 0, 0}), false,
         "-1 items"},
        {"a count of 1e30", binary("binary_big_endian", "float") + bytesOf({7, 0x71, 0x49, 0xf2, 0xca}),
         false, "1.0000000150474662e+30"},
        // The smallest records fit, but the list takes the edge's byte.
        {"the file ends inside an edge",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty uchar x\nelement face 1\n"
         "property list uchar uchar v\nelement edge 1\nproperty uchar e\nend_header\n" +
             bytesOf({7, 1, 9}),
         false, "ends inside edge record 1 of 1"},
        {"ASCII: lists that fit, a comment between", ascii + "0.5\n3 0 1 2 1\ncomment\n\n3 2 1 0 0\n", true,
         ""},
        {"ASCII: a count the file cannot hold", ascii + "0.5\n3 0 1 2 1\n4294967295 0 1 2 1\n", false,
         "face record 2 of the PLY file: a list of 4294967295"},
        {"ASCII: a negative count", ascii + "0.5\n-1 0 1 2 1\n3 0 1 2 1\n", false, "a list of -1"},
        {"ASCII: a count that is no number, for the reader", ascii + "0.5\nthree 0 1 2 1\n3 0 1 2 1\n", true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::istringstream in(c.file);
        PlyHeader header;
        std::string error;
        ASSERT_TRUE(header.read(in, error)) << error;
        // Unsigned, so it is only meaningful once read() has succeeded and headerBytes() lies
        // within the file.
        const std::uint64_t bodyBytes = c.file.size() - header.headerBytes();
        // Must pass even for the cases to be refused: with a uint count, x and the count need 5
        // bytes and the body has 6, so only the count's value can give the file away.
        ASSERT_TRUE(header.fits(bodyBytes, error)) << error;
        EXPECT_EQ(header.listsFit(in, bodyBytes, error), c.fits) << error;
        // Accepted cases have an empty fragment, which find() locates at 0 in any string, so this
        // checks refusals only.
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

}  // namespace
