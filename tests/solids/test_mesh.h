#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "level_mesh.h"

// Small meshes for the checks: a box, as twelve triangles wound outward,
// and the means to spoil it.
inline void addBox(LevelMesh& mesh, LevelMesh::Point low, float size, std::uint32_t material = 0) {
    auto at = [&](int x, int y, int z) {
        return LevelMesh::Point{low[0] + x * size, low[1] + y * size, low[2] + z * size};
    };
    // Each side counter-clockwise seen from outside.
    const std::array<std::array<int, 3>, 4> sides[6] = {
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},  // -x
        {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},  // +x
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},  // -y
        {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},  // +y
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},  // -z
        {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},  // +z
    };
    while (mesh.materials.size() <= material) {
        mesh.materials.push_back({"m" + std::to_string(mesh.materials.size()), {1, 1, 1, 1}});
    }
    for (const auto& side : sides) {
        LevelMesh::Point q[4];
        for (int i = 0; i < 4; ++i) {
            q[i] = at(side[i][0], side[i][1], side[i][2]);
        }
        mesh.faces.push_back({{q[0], q[1], q[2]}, material});
        mesh.faces.push_back({{q[0], q[2], q[3]}, material});
    }
}

inline LevelMesh box(LevelMesh::Point low = {0, 0, 0}, float size = 1.0f) {
    LevelMesh mesh;
    addBox(mesh, low, size);
    return mesh;
}

// A flat square in y = 0 of two triangles, facing up or down.
inline LevelMesh floorSquare(bool up) {
    LevelMesh mesh = {{{"floor", {1, 1, 1, 1}}}, {}};
    const LevelMesh::Point a{0, 0, 0}, b{0, 0, 1}, c{1, 0, 1}, d{1, 0, 0};
    mesh.faces.push_back({{a, b, c}, 0});
    mesh.faces.push_back({{a, c, d}, 0});
    if (!up) {
        mesh.flip(0);
        mesh.flip(1);
    }
    return mesh;
}
