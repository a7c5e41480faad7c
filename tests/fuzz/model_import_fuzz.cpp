// Feeds arbitrary bytes to the whole import, as an OBJ (with its MTL after a
// line "#mtl"), a GLB or an STL (by the first byte), through the importer's
// own checks and file system: it
// ends, refuses in one line, or makes a level that the program reads back
// to the same triangles, every one of them one a ball can touch.

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"
#include "level_writer.h"
#include "model_import.h"
#include "solid_check.h"
#include "solid_report.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A folder of its own for the model, made once and removed at exit.
struct Folder {
    std::string path;
    Folder() : path((std::filesystem::temp_directory_path() / "model_import_fuzz.XXXXXX").string()) {
        check(mkdtemp(path.data()) != nullptr);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& folder() {
    static const Folder made;
    return made.path;
}

std::string writeModel(const std::string& bytes, const char* extension) {
    const std::string name = folder() + "/model." + extension;
    std::FILE* file = std::fopen(name.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    check(std::fclose(file) == 0);
    return name;
}

void checkLevel(const ImportedModel& model) {
    check(!model.mesh.faces.empty());
    for (const LevelMesh::Face& face : model.mesh.faces) {
        check(face.material < model.mesh.materials.size());
        for (const LevelMesh::Point& corner : face.corners) {
            for (float value : corner) {
                check(std::isfinite(value));
            }
        }
    }
    for (const LevelMesh::Material& material : model.mesh.materials) {
        check(!material.label.empty());
        for (unsigned char c : material.label) {
            check(c > ' ' && c != 0x7f);
        }
    }

    std::ostringstream level;
    writeLevel(level, model.mesh);
    LevelReader reader;
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    check(reader.parse(level.str(), triangles, surfaces));
    check(triangles.size() == model.mesh.faces.size());
    for (const Triangle* triangle : triangles) {
        check(triangle->usable());
    }

    const SolidCheck solids(model.mesh, SolidCheck::defaultTolerance(model.mesh));
    std::size_t inPieces = 0;
    for (const SolidCheck::Piece& piece : solids.pieces()) {
        inPieces += piece.faces;
    }
    check(inPieces + solids.weldedAway() == model.mesh.faces.size());
    std::ostringstream report;
    reportSolids(report, model.mesh, solids);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const extensions[] = {"obj", "glb", "stl"};
    const char* extension = extensions[data[0] % 3];
    // An OBJ's bytes after a line "#mtl" are its material file, model.mtl.
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = extension == extensions[0] ? bytes.find("\n#mtl\n") : std::string::npos;
    const std::string name = writeModel(bytes.substr(0, split), extension);
    const std::string materials =
        writeModel(split == std::string::npos ? "" : bytes.substr(split + 6), "mtl");
    ImportedModel model;
    std::string error;
    if (importModel(name, {}, model, error)) {
        check(error.empty());
        checkLevel(model);
    } else {
        check(!error.empty() && error.find('\n') == std::string::npos);
    }
    ::unlink(name.c_str());
    ::unlink(materials.c_str());
    return 0;
}
