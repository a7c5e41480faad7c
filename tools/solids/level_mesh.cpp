#include "level_mesh.h"

#include <fstream>
#include <utility>

#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"

LevelMesh LevelMesh::fromLevel(const std::vector<Surface>& surfaces, const std::vector<std::string>& labels) {
    LevelMesh mesh;
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        const Surface& surface = surfaces[s];
        const std::string label =
            labels.size() == surfaces.size() ? labels[s] : "surface_" + std::to_string(s + 1);
        mesh.materials.push_back(
            {label, {surface.colour[0], surface.colour[1], surface.colour[2], surface.colour[3]}});
        for (const Triangle* triangle : surface.triangles) {
            Face face{};
            face.material = static_cast<std::uint32_t>(s);
            for (int i = 0; i < 3; ++i) {
                const Vector3& corner = *triangle->vertex(i);
                // The difference of two floats this close is exact in double;
                // for a level written with no more digits than a float holds
                // next to 10, it is the file's number again.
                face.corners[i] = {corner.x, static_cast<float>(corner.y - LevelReader::liftY), corner.z};
            }
            mesh.faces.push_back(face);
        }
    }
    return mesh;
}

std::vector<std::string> LevelMesh::labelsOf(const std::string& fileName) {
    // In a file the reader accepted, every "start" or "end" outside a label
    // is a marker (a number is neither), and a label follows each "start".
    std::vector<std::string> labels;
    std::ifstream in(fileName, std::ios::binary);
    std::string token;
    while (in >> token && token != "end") {
        if (token == "start" && in >> token) {
            labels.push_back(token);
        }
    }
    return labels;
}

void LevelMesh::flip(std::size_t face) { std::swap(faces[face].corners[1], faces[face].corners[2]); }
