// brinehollow-import MODEL -o LEVEL: turns a model (OBJ with its MTL, glTF
// 2.0, STL, PLY, or another format Assimp reads) into a level file, and
// checks its pieces as solids for balls.
//   status 0: the level was written (the checks only warn)
//   status 1: the model cannot be turned into a level; prints why
//   status 2: the command line is wrong, the model is missing, or the level
//             cannot be written
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "level_writer.h"
#include "model_import.h"
#include "progress_note.h"
#include "solid_check.h"
#include "solid_report.h"

namespace {

constexpr int statusWritten = 0;
constexpr int statusNoLevel = 1;
constexpr int statusUsage = 2;
// How often a long read says that it is still going.
constexpr std::chrono::seconds progressInterval{5};

// Writes beside the level and then puts the new file in its place, so that
// a failed write never leaves half a level where a whole one stood.
bool writeLevelFile(const std::string& fileName, const LevelMesh& mesh, std::string& error) {
    const std::string part = fileName + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) {
            writeLevel(out, mesh);
            out.flush();
        }
        if (!out) {
            error = "cannot write " + part;
            std::remove(part.c_str());
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(part, fileName, code);
    if (code) {
        error = "cannot put the level at " + fileName + ": " + code.message();
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Turns a model (OBJ with its MTL, glTF 2.0 .gltf or .glb, STL, PLY) into a level file: one surface "
        "per "
        "material, the model's node transforms applied, polygons cut into triangles, degenerate triangles "
        "dropped. Then checks it for balls: open pieces, pieces that face inward, flipped triangles.\n"
        "The level keeps the model's numbers; the program lifts y by 10 as it reads the level, so the "
        "model's ground (y = 0, or z = 0 with --up z) ends up at height 10, and --offset=0,-10,0 puts it at "
        "0.\n"
        "Status: 0 the level was written (findings are warnings), 1 the model cannot be turned into a level, "
        "2 wrong command line, missing model or unwritable level."};
    std::string input, output;
    ImportOptions options;
    std::string up = "y", orient = "keep";
    std::vector<double> offset;
    app.add_option("MODEL", input, "the model file")->required();
    app.add_option("-o,--output", output, "the level file to write, such as ship.txt")->required();
    bound(
        app.add_option("--scale", options.scale, "multiplies every coordinate (after the up turn), above 0"),
        Bounds::above(0.0));
    app.add_option(
           "--up", up,
           "the model's up axis: y (the default) or z, as Blender's own axes are; glTF says Y up itself, "
           "so this is ignored for it")
        ->check(CLI::IsMember({"y", "z"}));
    bound(app.add_option("--offset", offset,
                         "X,Y,Z added to every corner after the scale, e.g. --offset=0,-10,0")
              ->delimiter(',')
              ->expected(3),
          Bounds::finite());
    app.add_option(
           "--orient", orient,
           "keep (the default): the triangles as the model has them; outward: every piece wound "
           "consistently, closed ones facing out, open ones (floors, ramps) the side most of their area "
           "faces up")
        ->check(CLI::IsMember({"keep", "outward"}));
    app.add_flag("--merge", options.merge, "one surface per colour instead of one per material");
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, statusUsage)) {
        return *stop;
    }
    options.zUp = up == "z";
    if (offset.size() == 3) {
        options.offset = {offset[0], offset[1], offset[2]};
    }

    std::error_code code;
    if (!std::filesystem::is_regular_file(input, code)) {
        std::cerr << input << ": " << (std::filesystem::exists(input, code) ? "not a file" : "no such file")
                  << "\n";
        return statusUsage;
    }

    try {
        ImportedModel model;
        std::string error;
        bool imported = false;
        {
            const ProgressNote note("reading " + input, progressInterval);
            imported = importModel(input, options, model, error);
        }
        if (!imported) {
            std::cerr << input << ": cannot make a level: " << error << "\n";
            return statusNoLevel;
        }
        std::cout << input << ": " << model.mesh.faces.size()
                  << (model.mesh.faces.size() == 1 ? " triangle" : " triangles") << " in "
                  << model.mesh.materials.size()
                  << (model.mesh.materials.size() == 1 ? " surface" : " surfaces") << "; dropped "
                  << model.degenerate << " degenerate triangles";
        if (model.nonFinite > 0) {
            std::cout << ", " << model.nonFinite << " with corners beyond a float's range";
        }
        if (model.notTriangles > 0) {
            std::cout << ", " << model.notTriangles << " points and lines";
        }
        std::cout << "\n";
        if (options.zUp && model.upAxisGiven) {
            std::cout << "--up z ignored: the format says its models are Y up\n";
        }

        const float tolerance = SolidCheck::defaultTolerance(model.mesh);
        if (orient == "outward") {
            const SolidCheck before(model.mesh, tolerance);
            const std::vector<SolidCheck::Turn> turns = before.orientOutward(model.mesh);
            reportTurns(std::cout, model.mesh, before, turns);
        }
        if (!writeLevelFile(output, model.mesh, error)) {
            std::cerr << output << ": " << error << "\n";
            return statusUsage;
        }
        std::cout << output << ": written\n";
        reportSolids(std::cout, model.mesh, SolidCheck(model.mesh, tolerance));
    } catch (const std::exception& e) {
        std::cerr << input << ": cannot make a level: " << e.what() << "\n";
        return statusNoLevel;
    }
    return statusWritten;
}
