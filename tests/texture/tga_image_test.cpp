/*
 * Builds TGA files byte by byte, writes them to disk, reads them back through TgaImage and
 * compares the pixels or the exact refusal message with what is expected. A test starts from a
 * Header, changes the fields it is about, passes it with the pixel bytes to tgaFile, and hands the
 * path that write returns to read. The fixture keeps a list of the files made, which its clean-up
 * needs. The last test reads the two committed ball images instead, by a path relative to the
 * working directory.
 */
#include "texture/tga_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 18-byte header of an uncompressed image; the fields not given are 0.
struct Header {
    // The defaults describe a valid image of 2 x 1 pixels at 32 bits, so 2 * 1 * 4 = 8 pixel bytes
    // must follow, just what twoPixels32 holds.
    std::uint8_t idLength = 0;
    std::uint8_t colourMapType = 0;
    std::uint8_t imageType = 2;
    std::uint16_t colourMapLength = 0;
    std::uint8_t colourMapEntryBits = 0;
    // Signed, so that a test can ask for -2; tgaFile casts it to 16 unsigned bits, which puts fe
    // ff into the file.
    std::int16_t width = 2;
    std::int16_t height = 1;
    std::uint8_t depth = 32;
    std::uint8_t descriptor = 0;
};

// TGA stores its numbers low byte first: 256 becomes 00 01.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Pushes the fields one at a time because the struct in memory has padding that the file must not
// have. What follows the header is not checked against it, so a test can supply too few or too
// many bytes.
Bytes tgaFile(const Header& h, const Bytes& afterHeader) {
    Bytes out;
    out.push_back(h.idLength);
    out.push_back(h.colourMapType);
    out.push_back(h.imageType);
    put16(out, 0);  // first colour-map entry
    put16(out, h.colourMapLength);
    out.push_back(h.colourMapEntryBits);
    put16(out, 0);  // x origin
    put16(out, 0);  // y origin
    put16(out, static_cast<std::uint16_t>(h.width));
    put16(out, static_cast<std::uint16_t>(h.height));
    out.push_back(h.depth);
    out.push_back(h.descriptor);
    out.insert(out.end(), afterHeader.begin(), afterHeader.end());
    return out;
}

// Takes a by value, so the shared pixel constants stay as they are.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes each case's bytes to a file of its own in a fresh temporary folder.
class TgaImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tga_image_test.XXXXXX").string();
        // mkdtemp overwrites the six X's in place, hence the writable buffer, and folder is set
        // only once that has worked.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override {
        for (const std::string& file : written) {
            std::remove(file.c_str());
        }
        // rmdir removes only an empty folder, so whatever a test creates in it must be listed in
        // written.
        rmdir(folder.c_str());
    }

    std::string write(const Bytes& bytes) {
        // The count of files so far makes the name unique within a test: image0.tga, image1.tga
        // and so on.
        const std::string name = folder + "/image" + std::to_string(written.size()) + ".tga";
        std::FILE* file = std::fopen(name.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            // With no bytes the file is still created, empty, and fwrite is spared a pointer that
            // may be null.
            if (!bytes.empty()) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
            }
            std::fclose(file);
        }
        written.push_back(name);
        return name;
    }

    static Bytes pixelsOf(const TgaImage& image) {
        return Bytes(image.pixels.get(), image.pixels.get() + image.pixelBytes());
    }

    std::string folder;
    std::vector<std::string> written;
};

// In file order: blue, green, red, alpha. The swapped form exchanges the first and third byte of
// each pixel, so 10 20 30 40 becomes 30 20 10 40; no value repeats, so a misplaced byte shows.
const Bytes twoPixels32 = {10, 20, 30, 40, 50, 60, 70, 80};
const Bytes twoPixelsSwapped = {30, 20, 10, 40, 70, 60, 50, 80};

TEST_F(TgaImageTest, SwapsRedAndBlueOfEveryPixelAndKeepsAlpha) {
    TgaImage image;
    ASSERT_TRUE(image.read(write(tgaFile(Header{}, twoPixels32))));
    EXPECT_EQ(image.imageType, 2);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.bitsPerPixel, 32);
    EXPECT_EQ(pixelsOf(image), twoPixelsSwapped);
}

TEST_F(TgaImageTest, ReadsTheImagesItAccepts) {
    Header withId;
    withId.idLength = 5;
    Header topRowFirst;
    // One pixel in each of two rows: had the reader turned the rows over for the top origin, 70 60
    // 50 80 would come first.
    topRowFirst.width = 1;
    topRowFirst.height = 2;
    topRowFirst.descriptor = 0x28;  // origin at the top, 8 alpha bits
    Header trueColour24;
    trueColour24.depth = 24;
    Header blackAndWhite32;
    blackAndWhite32.imageType = 3;
    Header unusedColourMapFields;  // ignored while there is no colour map
    unusedColourMapFields.colourMapLength = 256;
    unusedColourMapFields.colourMapEntryBits = 24;
    struct Case {
        const char* name;
        Bytes file;
        Bytes pixels;
    };
    const Case cases[] = {
        {"image ID skipped", tgaFile(withId, concat({'s', 'h', 'i', 'p', 0}, twoPixels32)), twoPixelsSwapped},
        {"rows kept in file order", tgaFile(topRowFirst, twoPixels32), twoPixelsSwapped},
        {"24 bits widened with opaque alpha",
         tgaFile(trueColour24, {10, 20, 30, 50, 60, 70}),
         {30, 20, 10, 255, 70, 60, 50, 255}},
        {"black and white at 32 bits", tgaFile(blackAndWhite32, twoPixels32), twoPixelsSwapped},
        {"colour-map fields without a map", tgaFile(unusedColourMapFields, twoPixels32), twoPixelsSwapped},
        {"bytes after the pixels ignored",
         tgaFile(Header{}, concat(twoPixels32, {1, 2, 3, 4, 5, 6, 7, 8, 9})), twoPixelsSwapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so that nothing from the case before can make this one pass.
        TgaImage image;
        ASSERT_TRUE(image.read(write(c.file)));
        // Holds for the 24-bit case too: the depth reported is that of the widened pixels, not the
        // one in the header.
        EXPECT_EQ(image.bitsPerPixel, 32);
        EXPECT_EQ(pixelsOf(image), c.pixels);
    }
}

TEST_F(TgaImageTest, WidensA24BitImageWhoseRowsAreNotWhole32BitWords) {
    // 3 x 3 at 24 bits: rows of 9 bytes, 27 in all, widened to 36.
    Header h;
    // A row of 9 bytes is no multiple of 4, so a reader that expected rows padded to 12 would go
    // wrong from the second row on.
    h.width = 3;
    h.height = 3;
    h.depth = 24;
    Bytes file;
    Bytes expected;
    for (std::uint8_t i = 0; i < 9; ++i) {
        // Pixel i holds 3i, 3i + 1 and 3i + 2: pixel 1 is 3 4 5 in the file and 5 4 3 255 once
        // read. The 27 values all differ.
        const std::uint8_t b = static_cast<std::uint8_t>(3 * i);
        file.insert(file.end(), {b, static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b + 2)});
        expected.insert(expected.end(),
                        {static_cast<std::uint8_t>(b + 2), static_cast<std::uint8_t>(b + 1), b, 255});
    }
    TgaImage image;
    ASSERT_TRUE(image.read(write(tgaFile(h, file))));
    EXPECT_EQ(image.pixelBytes(), 36u);
    EXPECT_EQ(pixelsOf(image), expected);
}

TEST_F(TgaImageTest, RefusesWhatItCannotReadAndHoldsNoPixels) {
    // Returns a default header with one change applied, which lets each variant below be const.
    auto with = [](auto change) {
        Header h;
        change(h);
        return h;
    };
    const Header runLength = with([](Header& h) { h.imageType = 10; });
    const Header colourMapped = with([](Header& h) { h.imageType = 1; });
    const Header withColourMap = with([](Header& h) {
        h.colourMapType = 1;
        // Two entries of 32 bits take 8 bytes, and the case supplies 8 more for the pixels, so the
        // file is long enough and only the map can be the reason.
        h.colourMapLength = 2;
        h.colourMapEntryBits = 32;
    });
    const Header zeroWidth = with([](Header& h) { h.width = 0; });
    const Header zeroHeight = with([](Header& h) { h.height = 0; });
    const Header negativeWidth = with([](Header& h) { h.width = -2; });
    const Header widthOver32767 = with([](Header& h) { h.width = static_cast<std::int16_t>(0x8000); });
    const Header depth16 = with([](Header& h) { h.depth = 16; });
    const Header depth8 = with([](Header& h) {
        // Type 3 is an accepted type, which leaves the depth as the only thing to refuse.
        h.imageType = 3;
        h.depth = 8;
    });
    const Header depth0 = with([](Header& h) { h.depth = 0; });
    const Header depth31 = with([](Header& h) { h.depth = 31; });
    const Header huge = with([](Header& h) {
        // 32767 * 32767 * 4 is 4294705156 bytes, just under 4 GiB and too large for a signed
        // 32-bit int, while the file ends after its 18-byte header.
        h.width = 32767;
        h.height = 32767;
    });
    // Only 8 bytes follow the header, so the ID alone would pass the end of the file.
    const Header longId = with([](Header& h) { h.idLength = 200; });
    const Bytes header = tgaFile(Header{}, {});
    const std::string shorter = "shorter than its header promises";
    struct Case {
        const char* name;
        Bytes file;
        std::string reason;
    };
    const Case cases[] = {
        {"run-length encoded (type 10)", tgaFile(runLength, twoPixels32),
         "image type 10, not uncompressed true colour (2) or black and white (3)"},
        {"colour-mapped type", tgaFile(colourMapped, twoPixels32),
         "image type 1, not uncompressed true colour (2) or black and white (3)"},
        {"colour map present", tgaFile(withColourMap, concat(twoPixels32, twoPixels32)),
         "a colour map, which a true-colour image does not use"},
        {"width 0", tgaFile(zeroWidth, twoPixels32), "0 x 1 pixels, not a picture"},
        {"height 0", tgaFile(zeroHeight, twoPixels32), "2 x 0 pixels, not a picture"},
        {"negative width", tgaFile(negativeWidth, twoPixels32), "-2 x 1 pixels, not a picture"},
        {"width over 32767", tgaFile(widthOver32767, twoPixels32), "-32768 x 1 pixels, not a picture"},
        {"16 bits", tgaFile(depth16, twoPixels32), "16 bits per pixel, not 24 or 32"},
        {"8 bits", tgaFile(depth8, twoPixels32), "8 bits per pixel, not 24 or 32"},
        {"0 bits", tgaFile(depth0, twoPixels32), "0 bits per pixel, not 24 or 32"},
        {"31 bits", tgaFile(depth31, twoPixels32), "31 bits per pixel, not 24 or 32"},
        {"last pixel byte missing", tgaFile(Header{}, Bytes(twoPixels32.begin(), twoPixels32.end() - 1)),
         shorter},
        {"header promising 4 GiB alone", tgaFile(huge, {}), shorter},
        {"image ID running past the end", tgaFile(longId, twoPixels32), shorter},
        {"header cut short", Bytes(header.begin(), header.begin() + 17),
         "shorter than the 18 bytes of a TGA header"},
        {"empty file", {}, "shorter than the 18 bytes of a TGA header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaImage image;
        EXPECT_FALSE(image.read(write(c.file)));
        // The exact text proves that the intended check refused the file, not another one on the
        // way.
        EXPECT_EQ(image.problem(), c.reason);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.pixelBytes(), 0u);
        // The size must be 0 as well, even where the header gave a usable one.
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
    }
}

// None is read at all: a named pipe without a writer would block the open
// for ever, and /dev/zero would feed zeros for ever.
TEST_F(TgaImageTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string pipe = folder + "/ball1.tga";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Listed by hand, since write did not make it; left in place, the pipe would keep rmdir from
    // removing the folder.
    written.push_back(pipe);
    for (const std::string& name : {folder + "/no such image.tga", pipe, folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        TgaImage image;
        EXPECT_FALSE(image.read(name));
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(image.problem().rfind("cannot read the file: ", 0), 0u) << image.problem();
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
    }
}

TEST_F(TgaImageTest, AFailedReadReleasesThePixelsOfTheLastOne) {
    // One object serves all three reads, because what a read leaves behind for the next is the
    // point here.
    TgaImage image;
    ASSERT_TRUE(image.read(write(tgaFile(Header{}, twoPixels32))));
    Header runLength;
    runLength.imageType = 10;
    EXPECT_FALSE(image.read(write(tgaFile(runLength, twoPixels32))));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelBytes(), 0u);

    // And a good read after that holds the new image alone.
    Header onePixel;
    // Smaller than the first image, 4 bytes against 8, so leftovers of the old pixels would show
    // in the comparison.
    onePixel.width = 1;
    onePixel.height = 1;
    ASSERT_TRUE(image.read(write(tgaFile(onePixel, {1, 2, 3, 4}))));
    EXPECT_EQ(pixelsOf(image), (Bytes{3, 2, 1, 4}));
    EXPECT_EQ(image.problem(), "");
}

}  // namespace

namespace {

// n & (n - 1) clears the lowest set bit, which leaves 0 when there was only one: 128 & 127 is 0,
// 96 & 95 is 64. Zero would pass that test, hence n > 0.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The committed ball images are what the program reads; the tests run in
// their own source folder, two levels below the assets.
TEST(BallImagesTest, AreUncompressedPowerOfTwoImagesOfTwoDifferentDesigns) {
    TgaImage images[2];
    const char* names[2] = {"../../assets/ball1.tga", "../../assets/ball2.tga"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(images[i].read(names[i]));
        EXPECT_EQ(images[i].imageType, 2);
        EXPECT_EQ(images[i].bitsPerPixel, 32);
        EXPECT_TRUE(isPowerOfTwo(images[i].width));
        EXPECT_TRUE(isPowerOfTwo(images[i].height));
    }
    // The loop below uses one index for both images, so it must not run when their sizes differ.
    ASSERT_EQ(images[0].pixelBytes(), images[1].pixelBytes());
    // Count the pixels whose colour differs clearly between the two designs.
    std::size_t different = 0;
    for (std::size_t i = 0; i < images[0].pixelBytes(); i += 4) {
        int distance = 0;
        // Blue, green and red count; the fourth byte, alpha, is left out.
        for (int c = 0; c < 3; ++c) {
            distance += std::abs(images[0].pixels[i + c] - images[1].pixels[i + c]);
        }
        // The sum of three channel differences: 40 + 40 + 40 = 120 counts as different, 30 + 30 +
        // 30 = 90 does not.
        different += distance > 96 ? 1 : 0;
    }
    // Four bytes to a pixel, then half of the pixels: at 256 x 128 more than 16384 must differ.
    EXPECT_GT(different, images[0].pixelBytes() / 4 / 2) << "most of the two balls should look different";
}

}  // namespace
