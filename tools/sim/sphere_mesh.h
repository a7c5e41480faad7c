#pragma once

#include <cstdint>
#include <vector>

// A sphere as a GLU quadric draws it with smooth normals and texture
// coordinates: `slices` around the z axis, `stacks` from the pole at +z to
// the pole at -z, each stack a quad strip cut into two triangles a quad, in
// the quadric's own winding. Vertices form a grid of (stacks + 1) rings of
// (slices + 1) points, ring 0 at +z; texture coordinates are (s, t) =
// (1 - slice / slices, 1 - ring / stacks), so the seam's two columns are
// separate vertices. The triangles that the poles collapse to nothing are
// left out: they draw nothing.
struct SphereMesh {
    std::vector<float> positions;  // x, y, z a vertex
    std::vector<float> normals;    // of unit length
    std::vector<float> texCoords;  // s, t a vertex
    std::vector<std::uint16_t> indices;

    static SphereMesh quadric(float radius, int slices, int stacks);
};
