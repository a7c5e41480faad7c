#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "level_mesh.h"

// How a model's coordinates become the level file's numbers: the model's own
// node transforms first, then the turn from Z up to Y up (for a model made
// with Z up, in a format that does not say), then the scale, then the offset.
// The level file keeps the numbers that come out; the reader lifts y by 10
// when it reads them, so the model's ground (y = 0) ends at height 10.
struct ImportOptions {
    double scale = 1.0;
    bool zUp = false;
    std::array<double, 3> offset{};
    // One surface per colour, instead of one per material.
    bool merge = false;
};

// What reading a model gave.
struct ImportedModel {
    LevelMesh mesh;
    // Triangles dropped: with two equal corners or three on a line (as the
    // program reads them, no ball could ever touch them), with a corner
    // beyond a float's range, or with one that is not a number (the level
    // format has neither).
    std::size_t degenerate = 0;
    std::size_t nonFinite = 0;
    std::size_t notANumber = 0;
    // Points and lines of the model, which are no triangles.
    std::size_t notTriangles = 0;
    // The format names its axes (glTF is always Y up), so zUp was ignored.
    bool upAxisGiven = false;
    // Files the model names that do not exist, as it names them, where the
    // model could be read without them (an OBJ's MTL).
    std::vector<std::string> missingFiles;
    // Every file read: the model and those it names, as canonical paths.
    std::vector<std::filesystem::path> filesRead;

    // All the triangles the model has, kept or dropped.
    std::size_t dropped() const { return degenerate + nonFinite + notANumber; }
};

// Reads a model with Assimp, every file through a ModelFileSystem (regular
// files in the model's folder only): polygons triangulated, node transforms applied,
// one material per model material that has triangles (or per colour), its
// colour from the diffuse or base colour and the opacity (white where the
// model has no material), its label the material's name made one token.
// False with a one-line `error` for a model that is no regular file or
// cannot be read, whose header promises more than the file holds or that is
// nested too deep (see countsFit), that names a file it may not read, or
// that holds no triangle to keep.
bool importModel(const std::string& fileName, const ImportOptions& options, ImportedModel& model,
                 std::string& error);

// The name as one token of a level file: white space and control bytes
// become "_"; an empty name becomes `fallback`.
std::string tokenOf(const std::string& name, const std::string& fallback);
