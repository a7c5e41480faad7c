// brinehollow-export LEVEL -o FILE.obj: the level as an OBJ model with its
// MTL beside it (FILE.mtl), for a modelling tool; brinehollow-import brings
// the model back to the same numbers.
//   status 0: written
//   status 1: the program would refuse the level; prints the first problem
//   status 2: the level cannot be read, the command line is wrong, or the
//             model cannot be written (or would overwrite the level)
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level_load.h"
#include "level_mesh.h"
#include "obj_writer.h"
#include "output_file.h"
#include "side_file.h"

namespace {

constexpr int statusWritten = 0;
constexpr int statusRefused = 1;
constexpr int statusUsage = 2;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Writes a level as an OBJ model with an MTL beside it (one material per surface, its colour), with y "
        "as the level file writes it (the 10 the program adds taken off again), for a modelling tool.\n"
        "Status: 0 written, 1 the level does not load, 2 wrong command line, unreadable level, or a model "
        "that cannot be written or would overwrite the level."};
    std::string input, output;
    app.add_option("LEVEL", input, "the level file, such as ship.txt")->required();
    app.add_option("-o,--output", output, "the model to write, FILE.obj; FILE.mtl goes beside it")
        ->required();
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, statusUsage)) {
        return *stop;
    }

    LevelReader reader;
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    const LevelLoad load = loadLevel(reader, input, triangles, surfaces);
    if (load != LevelLoad::loaded) {
        return load == LevelLoad::refused ? statusRefused : statusUsage;
    }
    const LevelMesh mesh = LevelMesh::fromLevel(surfaces, LevelMesh::labelsOf(input));

    const std::filesystem::path objPath(output);
    std::filesystem::path mtlPath = objPath;
    mtlPath.replace_extension(".mtl");
    for (const std::filesystem::path& path : {objPath, mtlPath}) {
        if (sameFile(path.string(), input)) {
            std::cerr << output << ": " << path.string() << " is the level being read: not overwritten; name "
                      << "another model file\n";
            return statusUsage;
        }
    }
    // Each file is written beside its name and renamed when whole, so a
    // failed write (a full disk, a size limit) leaves the old model as it
    // was. The materials are few: they wait in memory for the model.
    std::ostringstream mtl;
    SideFile side;
    std::string error;
    if (side.open(objPath.string(), error)) {
        writeObj(side.stream(), mtl, mesh, mtlPath.filename().string());
    }
    if (error.empty() && side.commit(error) && side.open(mtlPath.string(), error)) {
        side.stream() << mtl.str();
        side.commit(error);
    }
    if (!error.empty()) {
        std::cerr << output << ": " << error << "\n";
        return statusUsage;
    }
    std::cout << output << ": " << mesh.faces.size() << " triangles in " << surfaces.size()
              << (surfaces.size() == 1 ? " surface" : " surfaces") << ", with " << mtlPath.string() << "\n";
    return statusWritten;
}
