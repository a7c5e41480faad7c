/*
 * Writes a mesh as OBJ text and the matching MTL text in one pass over each. Faces are first
 * sorted into lists by material, then every distinct corner is written as a vertex and each face's
 * three vertex numbers are kept. Last, each material's faces are written from those numbers. The
 * names made at the start tie the two outputs together, so both must use the same entry for a
 * material.
 */
#include "obj_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "level_writer.h"

namespace {

// Hashes the bits rather than the values, to agree with PointSame: points that it calls equal must
// hash alike.
struct PointHash {
    std::size_t operator()(const LevelMesh::Point& p) const {
        std::uint32_t bits[3];
        std::memcpy(bits, p.data(), sizeof bits);
        return (std::size_t(bits[0]) * 0x9e3779b1u) ^ (std::size_t(bits[1]) * 0x85ebca77u) ^ bits[2];
    }
};

// Equal to the bit, so that -0 and +0 stay the numbers they were.
struct PointSame {
    bool operator()(const LevelMesh::Point& a, const LevelMesh::Point& b) const {
        return std::memcmp(a.data(), b.data(), sizeof(float) * 3) == 0;
    }
};

// Returns one name per material, in the mesh's order, so that a material's index also finds its
// name.
std::vector<std::string> materialNames(const LevelMesh& mesh) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const LevelMesh::Material& material : mesh.materials) {
        std::string base = material.label;
        std::replace(base.begin(), base.end(), '#', '_');
        std::string name = base;
        // Counts up until a name is free. With labels "hull#1" and "hull_1", the first becomes
        // "hull_1" and the second, finding that taken, "hull_1_2".
        for (int n = 2; !taken.insert(name).second; ++n) {
            name = base + "_" + std::to_string(n);
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace

void writeObj(std::ostream& obj, std::ostream& mtl, const LevelMesh& mesh, const std::string& mtlFileName) {
    const std::vector<std::string> names = materialNames(mesh);
    std::vector<std::vector<std::size_t>> facesOf(mesh.materials.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        facesOf[mesh.faces[f].material].push_back(f);
    }

    obj << "# A level of " << mesh.faces.size() << " triangles, y as the level file has it\n"
        << "mtllib " << mtlFileName << "\n";
    std::unordered_map<LevelMesh::Point, std::size_t, PointHash, PointSame> vertexOf;
    std::vector<std::array<std::size_t, 3>> indices(mesh.faces.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int i = 0; i < 3; ++i) {
            const LevelMesh::Point& p = mesh.faces[f].corners[i];
            // OBJ numbers vertices from 1, hence the size plus one. A corner seen before keeps its
            // first number and writes no line, so the numbers match the order of the "v" lines.
            const auto [slot, added] = vertexOf.emplace(p, vertexOf.size() + 1);
            if (added) {
                obj << "v " << numberText(p[0]) << ' ' << numberText(p[1]) << ' ' << numberText(p[2]) << '\n';
            }
            indices[f][i] = slot->second;
        }
    }
    for (std::size_t m = 0; m < mesh.materials.size(); ++m) {
        // A material without faces is left out of both outputs, so neither names it alone.
        if (facesOf[m].empty()) {
            continue;
        }
        const std::array<float, 4>& colour = mesh.materials[m].colour;
        mtl << "newmtl " << names[m] << "\nKd " << numberText(colour[0]) << ' ' << numberText(colour[1])
            << ' ' << numberText(colour[2]) << "\nd " << numberText(colour[3]) << "\n\n";
        obj << "o " << names[m] << "\nusemtl " << names[m] << '\n';
        for (std::size_t f : facesOf[m]) {
            obj << "f " << indices[f][0] << ' ' << indices[f][1] << ' ' << indices[f][2] << '\n';
        }
    }
}
