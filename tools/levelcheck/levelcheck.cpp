// brinehollow-levelcheck FILE: reads a level as the program reads it.
//   status 0: the level loads; prints its surfaces, triangles, bounds and
//             every degenerate triangle (drawn, but never collided with)
//   status 1: the program would refuse it; prints the first problem
//   status 2: the file cannot be read, or the command line is wrong
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "coarse_floats.h"
#include "command_line.h"
#include "level/level_reader.h"
#include "level/triangle.h"
#include "level_load.h"
#include "level_mesh.h"
#include "math/vector3.h"
#include "octree/bounding_box.h"
#include "physics/world.h"
#include "solid_check.h"
#include "solid_report.h"

namespace {

constexpr int statusLoads = 0;
constexpr int statusRefused = 1;
// Also handed to parseCommandLine, so a wrong command line and a file that cannot be read end with
// the same status.
constexpr int statusUnreadable = 2;

std::ostream& operator<<(std::ostream& out, const Vector3& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Each defect but none returns its text from inside the switch; none breaks out to the last
// return, as would a value outside the listed cases. With no default label, a compiler can warn
// when a newly added defect has no text here.
const char* defectReason(Triangle::Defect defect) {
    switch (defect) {
        case Triangle::Defect::notFinite:
            return "a corner is not a finite number";
        case Triangle::Defect::equalCorners:
            return "two corners are equal";
        case Triangle::Defect::onALine:
            return "its corners lie on a line";
        case Triangle::Defect::lostToRounding:
            return "its corners lie on a line within the rounding of their coordinates";
        case Triangle::Defect::tooSmall:
            return "its corners are too close together for a float to give its normal";
        case Triangle::Defect::beyondFloatRange:
            return "an edge is longer, or a corner farther out, than a float can hold";
        case Triangle::Defect::none:
            break;
    }
    return "no defect";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Reads a level file with the rules of the program and names its first problem, if any.\n"
        "Status: 0 the level loads, 1 it does not, 2 the file cannot be read."};
    std::string fileName;
    app.add_option("FILE", fileName, "the level file, such as ship.txt")->required();
    bool solids = false;
    app.add_flag("--solids", solids,
                 "also check the pieces as solids for balls: open, inward, flipped triangles");
    // An empty optional means carry on; a value is the status to leave with, before any level is
    // read.
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, statusUnreadable)) {
        return *stop;
    }

    World world;
    const LevelReader& reader = world.reader();
    const LevelLoad load = loadLevel(world, fileName);
    // The report below needs a level that loaded, so both kinds of failure leave here and differ
    // only in their status.
    if (load != LevelLoad::loaded) {
        return load == LevelLoad::refused ? statusRefused : statusUnreadable;
    }

    // The box around every corner; an empty box at the origin without triangles.
    const BoundingBox box = BoundingBox::enclosing(world.triangles());
    const Vector3 low = box.min();
    const Vector3 high = box.max();
    std::cout << fileName << ": loads\n"
              << "surfaces: " << world.surfaces().size() << "\n"
              << "triangles: " << world.triangles().size() << "\n"
              << "bounds: " << low << " to " << high << " (y lifted by " << LevelReader::liftY << ")\n"
              << "degenerate triangles: " << reader.degenerateTriangles().size() << "\n";
    // The index counts from 0 into world.triangles() but is printed counting from 1, so index 0
    // shows as triangle 1. The defect is looked up through that index, so the reader's list and
    // the world must come from the same load.
    for (const LevelReader::Degenerate& degenerate : reader.degenerateTriangles()) {
        std::cout << "line " << degenerate.line << ": triangle " << degenerate.index + 1 << " is degenerate ("
                  << defectReason(world.triangles()[degenerate.index]->defect())
                  << "): drawn, never collided with\n";
    }
    CoarseFloats coarse;
    // Degenerate triangles are added too, and all corners must be in before warn is called.
    for (const Triangle* triangle : world.triangles()) {
        coarse.add(*triangle->vertex(0), *triangle->vertex(1), *triangle->vertex(2));
    }
    coarse.warn(std::cout);
    if (solids) {
        // The labels are fetched by file name, apart from the surfaces, and the tolerance is
        // derived from the mesh being checked.
        const LevelMesh mesh = LevelMesh::fromLevel(world.surfaces(), LevelMesh::labelsOf(fileName));
        reportSolids(std::cout, mesh, SolidCheck(mesh, SolidCheck::defaultTolerance(mesh)));
    }
    // Degenerate triangles, coarse coordinates and findings about solids are printed but leave the
    // status at 0.
    return statusLoads;
}
