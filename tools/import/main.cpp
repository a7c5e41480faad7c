// brinehollow-import MODEL -o LEVEL: turns a model (OBJ with its MTL, glTF
// 2.0, STL, PLY, or another format Assimp reads) into a level file, and
// checks its pieces as solids for balls.
//   status 0: the level was written (the checks only warn)
//   status 1: the model cannot be turned into a level; prints why
//   status 2: the command line is wrong, the model is missing, or the level
//             cannot be written (or would overwrite a file the model reads)
#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "coarse_floats.h"
#include "command_line.h"
#include "level/level_reader.h"
#include "level_writer.h"
#include "model_import.h"
#include "output_file.h"
#include "progress_note.h"
#include "solid_check.h"
#include "solid_report.h"

namespace {

// The statuses that the help text promises; scripts may rely on them, so change both together.
constexpr int statusWritten = 0;
constexpr int statusNoLevel = 1;
constexpr int statusUsage = 2;
// How often a long read says that it is still going.
constexpr std::chrono::seconds progressInterval{5};

struct Command {
    std::string input, output;
    ImportOptions options;
    bool orientOutward = false;
};

// The command line into `command`; a status to leave with at once where the
// tool is not to go on.
std::optional<int> parse(int argc, char** argv, Command& command) {
    CLI::App app{
        "Turns a model (OBJ with its MTL, glTF 2.0 .gltf or .glb, STL, PLY) into a level file: one surface "
        "per material, the model's node transforms applied, polygons cut into triangles, degenerate "
        "triangles dropped. Then checks it for balls: open pieces, pieces that face inward or down, "
        "flipped triangles, corners too far out for the simulation's precision.\n"
        "The model may name only regular files in its own folder (an MTL, buffers, images).\n"
        "The level keeps the model's numbers; the program lifts y by 10 as it reads the level, so the "
        "model's ground (y = 0, or z = 0 with --up z) ends up at height 10, and --offset=0,-10,0 puts it at "
        "0.\n"
        "Status: 0 the level was written (findings are warnings), 1 the model cannot be turned into a level, "
        "2 wrong command line, missing model, or a level that cannot be written or would overwrite a file "
        "the model reads."};
    std::string up = "y", orient = "keep";
    std::vector<double> offset;
    app.add_option("MODEL", command.input, "the model file")->required();
    app.add_option("-o,--output", command.output, "the level file to write, such as ship.txt")->required();
    bound(app.add_option("--scale", command.options.scale,
                         "multiplies every coordinate (after the up turn), above 0"),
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
    app.add_flag("--merge", command.options.merge, "one surface per colour instead of one per material");
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, statusUsage)) {
        return stop;
    }
    command.options.zUp = up == "z";
    command.orientOutward = orient == "outward";
    if (offset.size() == 3) {
        command.options.offset = {offset[0], offset[1], offset[2]};
    }
    return std::nullopt;
}

// Whether the model is a file to read; says why not.
bool modelFound(const std::string& input) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(input, code)) {
        std::cerr << input << ": " << (std::filesystem::exists(input, code) ? "not a file" : "no such file")
                  << "\n";
        return false;
    }
    return true;
}

// Whether the level may be written where it is asked for: not over the
// model or a file it names; says why not.
bool outputFree(const std::string& output, const std::vector<std::filesystem::path>& read) {
    for (const std::filesystem::path& file : read) {
        if (sameFile(output, file.string())) {
            std::cerr << output << ": is " << file.filename().string()
                      << ", which the model is read from: not overwritten; name another level file\n";
            return false;
        }
    }
    return true;
}

void reportModel(std::ostream& out, const Command& command, const ImportedModel& model) {
    const std::size_t kept = model.mesh.faces.size();
    out << command.input << ": " << kept << (kept == 1 ? " triangle" : " triangles") << " in "
        << model.mesh.materials.size() << (model.mesh.materials.size() == 1 ? " surface" : " surfaces")
        << "; dropped " << model.degenerate << " degenerate triangles";
    if (model.nonFinite > 0) {
        out << ", " << model.nonFinite << " with corners beyond a float's range";
    }
    if (model.notANumber > 0) {
        out << ", " << model.notANumber << " with corners that are not a number";
    }
    if (model.notTriangles > 0) {
        out << ", " << model.notTriangles << " points and lines";
    }
    out << "\n";
    if (model.dropped() > kept) {
        out << "warning: more than half of the model's triangles were dropped (" << model.dropped() << " of "
            << model.dropped() + kept << "): the level holds only the rest\n";
    }
    for (const std::string& missing : model.missingFiles) {
        out << "warning: " << missing << ", which the model names, does not exist: read without it\n";
    }
    if (command.options.zUp && model.upAxisGiven) {
        out << "--up z ignored: the format says its models are Y up\n";
    }
}

// The corners as the program will hold them, y lifted, checked for coarse floats.
void warnOfCoarseFloats(std::ostream& out, const LevelMesh& mesh) {
    CoarseFloats coarse;
    for (const LevelMesh::Face& face : mesh.faces) {
        Vector3 corners[3];
        for (int i = 0; i < 3; ++i) {
            corners[i] = {face.corners[i][0], static_cast<float>(face.corners[i][1] + LevelReader::liftY),
                          face.corners[i][2]};
        }
        coarse.add(corners[0], corners[1], corners[2]);
    }
    coarse.warn(out);
}

}  // namespace

int main(int argc, char** argv) {
    Command command;
    if (const std::optional<int> stop = parse(argc, argv, command)) {
        return *stop;
    }
    if (!modelFound(command.input) || !outputFree(command.output, {command.input})) {
        return statusUsage;
    }
    try {
        ImportedModel model;
        std::string error;
        bool imported = false;
        {
            const ProgressNote note("reading " + command.input, progressInterval);
            imported = importModel(command.input, command.options, model, error);
        }
        if (!imported) {
            std::cerr << command.input << ": cannot make a level: " << error << "\n";
            return statusNoLevel;
        }
        reportModel(std::cout, command, model);
        if (!outputFree(command.output, model.filesRead)) {
            return statusUsage;
        }
        const float tolerance = SolidCheck::defaultTolerance(model.mesh);
        if (command.orientOutward) {
            const SolidCheck before(model.mesh, tolerance);
            reportTurns(std::cout, model.mesh, before, before.orientOutward(model.mesh));
        }
        if (!writeWhole(
                command.output, [&](std::ostream& out) { writeLevel(out, model.mesh); }, error)) {
            std::cerr << command.output << ": " << error << "\n";
            return statusUsage;
        }
        std::cout << command.output << ": written\n";
        warnOfCoarseFloats(std::cout, model.mesh);
        reportSolids(std::cout, model.mesh, SolidCheck(model.mesh, tolerance));
    } catch (const std::exception& e) {
        std::cerr << command.input << ": cannot make a level: " << e.what() << "\n";
        return statusNoLevel;
    }
    return statusWritten;
}
