#include "texture/tga_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/regular_file.h"

namespace {

constexpr long headerBytes = 18;
constexpr std::uint8_t trueColourType = 2;
constexpr std::uint8_t blackAndWhiteType = 3;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file for reading when it is a regular file (a named pipe would block
// the program, a device might never end); null otherwise, with the reason.
File openImage(const std::string& fileName, std::string& reason) {
    std::uint64_t size = 0;
    const int descriptor = openRegularFile(fileName, size, reason);
    if (descriptor < 0) {
        return File();
    }
    File file(fdopen(descriptor, "rb"));
    if (!file) {
        reason = std::strerror(errno);
        close(descriptor);
    }
    return file;
}

// Bytes left from the current position to the end, or -1 when the stream
// cannot tell (it cannot seek).
long bytesLeft(std::FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = std::ftell(file);
    if (end < here || std::fseek(file, here, SEEK_SET) != 0) {
        return -1;
    }
    return end - here;
}

std::uint16_t littleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

std::size_t TgaImage::pixelBytes() const {
    if (!pixels) {
        return 0;
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (bitsPerPixel / 8);
}

bool TgaImage::refuse(std::string reason) {
    pixels.reset();
    width = 0;
    height = 0;
    problem_ = std::move(reason);
    return false;
}

bool TgaImage::read(std::string fileName) {
    pixels.reset();
    problem_.clear();

    std::string reason;
    File file = openImage(fileName, reason);
    if (!file) {
        return refuse("cannot read the file: " + reason);
    }

    std::uint8_t header[headerBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        return refuse("shorter than the " + std::to_string(headerBytes) + " bytes of a TGA header");
    }
    const std::uint8_t idLength = header[0];
    const std::uint8_t colourMapType = header[1];
    imageType = header[2];
    if (imageType != trueColourType && imageType != blackAndWhiteType) {
        return refuse("image type " + std::to_string(imageType) +
                      ", not uncompressed true colour (2) or black and white (3)");
    }
    width = static_cast<std::int16_t>(littleEndian16(header + 12));
    height = static_cast<std::int16_t>(littleEndian16(header + 14));
    bitsPerPixel = header[16];

    // A colour map would sit between the image ID and the pixels, and its
    // entries are not what the pixels hold in a true-colour image.
    if (colourMapType != 0) {
        return refuse("a colour map, which a true-colour image does not use");
    }
    if (width <= 0 || height <= 0) {
        return refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels, not a picture");
    }
    const int fileBytesPerPixel = bitsPerPixel / 8;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        return refuse(std::to_string(bitsPerPixel) + " bits per pixel, not 24 or 32");
    }

    // The image ID follows the header; the pixels follow the ID. Compare
    // what the header promises with what the file holds before allocating,
    // so that a bare header cannot ask for gigabytes.
    const std::string shorter = "shorter than its header promises";
    if (std::fseek(file.get(), idLength, SEEK_CUR) != 0) {
        return refuse(shorter);
    }
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t fileBytes = pixelCount * static_cast<std::uint64_t>(fileBytesPerPixel);
    const long available = bytesLeft(file.get());
    if (available < 0 || static_cast<std::uint64_t>(available) < fileBytes) {
        return refuse(shorter);
    }

    const std::uint64_t blockBytes = pixelCount * 4;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[blockBytes]);
    if (!block) {
        return refuse("too large to hold in memory");
    }
    if (std::fread(block.get(), 1, fileBytes, file.get()) != fileBytes) {
        return refuse(std::ferror(file.get()) ? "cannot read the file: " + std::string(std::strerror(errno))
                                              : shorter);
    }

    // TGA keeps blue, green, red (, alpha). Widen 24-bit pixels in place from
    // the last one down, so that no pixel is overwritten before it is read.
    if (fileBytesPerPixel == 3) {
        for (std::uint64_t i = pixelCount; i-- > 0;) {
            const std::uint8_t* in = block.get() + i * 3;
            std::uint8_t* out = block.get() + i * 4;
            const std::uint8_t blue = in[0];
            const std::uint8_t green = in[1];
            const std::uint8_t red = in[2];
            out[0] = red;
            out[1] = green;
            out[2] = blue;
            out[3] = 0xff;
        }
        bitsPerPixel = 32;
    } else {
        for (std::uint64_t i = 0; i < blockBytes; i += 4) {
            std::swap(block[i], block[i + 2]);
        }
    }

    pixels = std::move(block);
    return true;
}
