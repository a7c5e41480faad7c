// Writes ball1.tga and ball2.tga: the two golf-ball designs, as uncompressed
// 32-bit true-colour TGA files with no image ID and no colour map.
//
// The images are wrapped round a GLU sphere: s (the image's columns) goes
// once round the sphere's z axis, t (its rows, first row first) from the
// bottom pole to the top one. The ball is drawn in one fixed attitude, so a
// stripe along one meridian and a cap on the top pole show that it never
// turns.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int imageWidth = 256;   // round the sphere
constexpr int imageHeight = 128;  // pole to pole

struct Colour {
    float r, g, b;
};

Colour mix(Colour a, Colour b, float f) {
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

struct Design {
    Colour shell;   // the ball's main colour
    Colour dimple;  // the bottom of a dimple
    Colour band;    // the band round the equator
    Colour marker;  // the meridian stripe and the top cap
};

// Depth of the dimple under (s, t), from 0 (none) to 1 (its centre). Dimples
// sit on a staggered grid, more widely spaced in s towards the poles so that
// they keep a round look on the sphere.
float dimpleDepth(float s, float t) {
    const float rows = 16.0f;
    const float row = std::floor(t * rows);
    const float latitude = (((row + 0.5f) / rows) - 0.5f) * 3.14159265f;
    const float perRow = std::max(4.0f, std::floor(32.0f * std::cos(latitude)));
    const float offset = (static_cast<int>(row) % 2 == 0) ? 0.0f : 0.5f;
    const float column = std::floor(s * perRow + offset);
    const float ds = (s * perRow + offset - column - 0.5f) / perRow * std::cos(latitude) * 2.0f;
    const float dt = (t * rows - row - 0.5f) / rows;
    const float distance = std::sqrt(ds * ds + dt * dt) * rows;  // in row heights
    const float dimpleRadius = 0.38f;
    return distance < dimpleRadius ? 1.0f - distance / dimpleRadius : 0.0f;
}

Colour shade(const Design& design, float s, float t) {
    const float bandHalfWidth = 0.07f;
    const float stripeWidth = 0.04f;
    const float capStart = 0.88f;
    if (std::fabs(t - 0.5f) < bandHalfWidth) {
        return design.band;
    }
    if (t > capStart || s < stripeWidth) {
        return design.marker;
    }
    return mix(design.shell, design.dimple, dimpleDepth(s, t));
}

std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::vector<std::uint8_t> encode(const Design& design) {
    std::vector<std::uint8_t> file = {
        0,  // no image ID
        0,  // no colour map
        2,  // uncompressed true colour
        0,
        0,
        0,
        0,
        0,  // colour-map fields, unused
        0,
        0,
        0,
        0,  // origin
        static_cast<std::uint8_t>(imageWidth & 0xff),
        static_cast<std::uint8_t>(imageWidth >> 8),
        static_cast<std::uint8_t>(imageHeight & 0xff),
        static_cast<std::uint8_t>(imageHeight >> 8),
        32,  // bits per pixel
        8,   // 8 alpha bits, first row at the bottom
    };
    for (int row = 0; row < imageHeight; ++row) {
        const float t = (row + 0.5f) / imageHeight;
        for (int column = 0; column < imageWidth; ++column) {
            const float s = (column + 0.5f) / imageWidth;
            const Colour c = shade(design, s, t);
            // Pixels are stored blue, green, red, alpha.
            file.insert(file.end(), {toByte(c.b), toByte(c.g), toByte(c.r), 255});
        }
    }
    return file;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the ball images ball1.tga and ball2.tga."};
    std::string folder = "assets";
    app.add_option("-o,--output", folder, "folder to write the images into")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // Kind 1: white with a red band and a blue marker; kind 2: yellow with a
    // black band and marker.
    const Design white{
        {0.96f, 0.96f, 0.94f}, {0.70f, 0.70f, 0.68f}, {0.85f, 0.08f, 0.08f}, {0.10f, 0.20f, 0.85f}};
    const Design yellow{
        {0.98f, 0.85f, 0.10f}, {0.72f, 0.60f, 0.05f}, {0.05f, 0.05f, 0.05f}, {0.05f, 0.05f, 0.05f}};

    const std::filesystem::path out(folder);
    int status = 0;
    for (const auto& [name, design] : {std::pair{"ball1.tga", white}, std::pair{"ball2.tga", yellow}}) {
        const std::filesystem::path path = out / name;
        if (writeFile(path, encode(design))) {
            std::cout << "wrote " << path.string() << '\n';
        } else {
            std::cerr << "brinehollow-ballgen: cannot write " << path.string() << '\n';
            status = 1;
        }
    }
    return status;
}
