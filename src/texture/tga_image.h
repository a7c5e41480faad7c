#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// An uncompressed true-colour TGA image (type 2, or type 3 read the same
// way) whose pixels end up as 32-bit RGBA in file row order: the first row
// of the file becomes texture row t = 0. Its upload into a GL texture is the
// render library's (texture/tga_image_draw.h).
class TgaImage {
public:
    TgaImage() = default;

    // Reads the file; true when it holds a whole image of 32 bits per pixel
    // (kept, with red and blue exchanged) or 24 bits (widened to RGBA with
    // opaque alpha). Refuses, with false and no pixels held, a file that
    // cannot be opened, another image type, a colour map, a width or height
    // of 0 or below, another depth, and a file shorter than its header
    // promises, and a file that is not a regular file (a named pipe, a
    // device, a directory), which is not even read. An image ID is skipped.
    bool read(std::string fileName);
    // Why the last read refused the file, for people, such as "16 bits per
    // pixel, not 24 or 32" or "cannot read the file: No such file or
    // directory"; empty after a read that succeeded.
    const std::string& problem() const { return problem_; }

    // Bytes in the pixel block: width x height x 4 after a successful read.
    std::size_t pixelBytes() const;

    std::uint8_t imageType = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t bitsPerPixel = 0;
    std::unique_ptr<std::uint8_t[]> pixels;

private:
    bool refuse(std::string reason);

    std::string problem_;
};
