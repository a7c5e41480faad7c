/*
 * Turns a mesh into the text of a level file. The faces are first grouped by material with a
 * counting sort, then written group by group through numberText, which gives each float its
 * shortest exact form.
 */
#include "level_writer.h"

#include <charconv>
#include <cstdint>
#include <vector>

std::string numberText(float value) {
    char text[32];
    // The shortest form of a float fits well within 32 characters, so the result's error code
    // needs no test.
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void writeLevel(std::ostream& out, const LevelMesh& mesh) {
    // The faces of each material, in mesh order: one pass to count, one to place.
    std::vector<std::size_t> first(mesh.materials.size() + 1, 0);
    // Counts go one place up so that the running sum turns them into starts: face materials 1, 0,
    // 1 give 0, 1, 2, then 0, 1, 3. Each material number must be below materials.size().
    for (const LevelMesh::Face& face : mesh.faces) {
        ++first[face.material + 1];
    }
    for (std::size_t m = 1; m < first.size(); ++m) {
        first[m] += first[m - 1];
    }
    std::vector<std::size_t> order(mesh.faces.size());
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        // Placing faces in mesh order keeps that order within each material.
        order[next[mesh.faces[f].material]++] = f;
    }

    std::string line;
    for (std::size_t m = 0; m < mesh.materials.size(); ++m) {
        if (first[m] == first[m + 1]) {
            continue;
        }
        const LevelMesh::Material& material = mesh.materials[m];
        line = "start " + material.label;
        for (float channel : material.colour) {
            line += ' ';
            line += numberText(channel);
        }
        out << line << '\n';
        for (std::size_t k = first[m]; k < first[m + 1]; ++k) {
            line.clear();
            for (const LevelMesh::Point& corner : mesh.faces[order[k]].corners) {
                for (float value : corner) {
                    if (!line.empty()) {
                        line += ' ';
                    }
                    line += numberText(value);
                }
            }
            out << line << '\n';
        }
    }
    out << "end\n";
}
