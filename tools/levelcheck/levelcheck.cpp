// brinehollow-levelcheck FILE: reads a level as the program reads it.
//   status 0: the level loads; prints its surfaces, triangles, bounds and
//             every degenerate triangle (drawn, but never collided with)
//   status 1: the program would refuse it; prints the first problem
//   status 2: the file cannot be read, or the command line is wrong
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"
#include "level_load.h"
#include "level_mesh.h"
#include "math/vector3.h"
#include "solid_check.h"
#include "solid_report.h"

namespace {

constexpr int statusLoads = 0;
constexpr int statusRefused = 1;
constexpr int statusUnreadable = 2;

std::ostream& operator<<(std::ostream& out, const Vector3& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// The box around every corner; an empty box at the origin without triangles.
void bounds(const std::vector<Triangle*>& triangles, Vector3& low, Vector3& high) {
    low = high = zeroVector;
    bool first = true;
    for (const Triangle* triangle : triangles) {
        for (int i = 0; i < 3; ++i) {
            const Vector3& corner = *triangle->vertex(i);
            if (first) {
                low = high = corner;
                first = false;
            }
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], corner[axis]);
                high[axis] = std::max(high[axis], corner[axis]);
            }
        }
    }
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
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, statusUnreadable)) {
        return *stop;
    }

    LevelReader reader;
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    const LevelLoad load = loadLevel(reader, fileName, triangles, surfaces);
    if (load != LevelLoad::loaded) {
        return load == LevelLoad::refused ? statusRefused : statusUnreadable;
    }

    Vector3 low, high;
    bounds(triangles, low, high);
    std::cout << fileName << ": loads\n"
              << "surfaces: " << surfaces.size() << "\n"
              << "triangles: " << triangles.size() << "\n"
              << "bounds: " << low << " to " << high << " (y lifted by " << LevelReader::liftY << ")\n"
              << "degenerate triangles: " << reader.degenerateTriangles().size() << "\n";
    for (const LevelReader::Degenerate& degenerate : reader.degenerateTriangles()) {
        std::cout << "line " << degenerate.line << ": triangle " << degenerate.index + 1
                  << " is degenerate (equal corners or corners on a line): drawn, never collided with\n";
    }
    if (solids) {
        const LevelMesh mesh = LevelMesh::fromLevel(surfaces, LevelMesh::labelsOf(fileName));
        reportSolids(std::cout, mesh, SolidCheck(mesh, SolidCheck::defaultTolerance(mesh)));
    }
    return statusLoads;
}
