// Feeds arbitrary bytes to TgaImage::read through a file, as the program
// reads its ball images.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "texture/tga_image.h"

namespace {

// One scratch file for the whole run, rewritten for every input and removed
// at exit. Its name lives in a plain array, which outlasts every handler.
char scratchName[4096];

void removeScratch() { std::remove(scratchName); }

const char* scratchFile() {
    if (scratchName[0] == '\0') {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "tga_image_fuzz.XXXXXX").string();
        if (pattern.size() >= sizeof scratchName) {
            std::abort();
        }
        pattern.copy(scratchName, pattern.size());
        const int descriptor = mkstemp(scratchName);
        if (descriptor < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        close(descriptor);
        std::atexit(removeScratch);
    }
    return scratchName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* name = scratchFile();
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);

    TgaImage image;
    if (image.read(name)) {
        // A read image holds width x height RGBA pixels; touch every byte so
        // that ASan sees a block shorter than that.
        const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
        if (image.bitsPerPixel != 32 || image.pixelBytes() != bytes || image.pixels == nullptr) {
            std::abort();
        }
        volatile unsigned sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            sum = sum + image.pixels[i];
        }
    } else if (image.pixels != nullptr) {
        std::abort();  // a refused read holds no pixels
    }
    return 0;
}
