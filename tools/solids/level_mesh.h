#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Surface;

// A level as plain triangles, for the tools that convert and check levels:
// corners as the file writes them (y before the reader's lift), each
// triangle tagged with the surface (material) it belongs to. Needs no GL and
// makes no collision triangles.
struct LevelMesh {
    using Point = std::array<float, 3>;

    struct Material {
        std::string label;            // one token
        std::array<float, 4> colour;  // red, green, blue, alpha
    };

    struct Face {
        Point corners[3];  // counter-clockwise seen from the side balls come from
        std::uint32_t material;
    };

    std::vector<Material> materials;
    // In the order the level file lists them; the writer groups them by
    // material, keeping this order within each material.
    std::vector<Face> faces;

    // The reader's surfaces (y lifted), brought back to the file's numbers.
    // Labels are "surface_1", "surface_2", ... unless one is given a surface.
    static LevelMesh fromLevel(const std::vector<Surface>& surfaces,
                               const std::vector<std::string>& labels = {});

    // The labels of a level file's surfaces, in order, for a file the reader
    // has accepted; empty when the file cannot be read. The reader itself
    // skips them unread.
    static std::vector<std::string> labelsOf(const std::string& fileName);

    // Turns the face to its other side: corners 1 and 2 change places.
    void flip(std::size_t face);
};
