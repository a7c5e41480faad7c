#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "flight_recorder.h"
#include "sphere_mesh.h"

class Surface;
class TgaImage;

// What a run's glTF file shows: the course as the program draws it, the
// balls' sphere, their kinds and their keys.
struct RunScene {
    const std::vector<Surface>* surfaces = nullptr;
    // The surfaces' labels, in order; a surface beyond them is named
    // "surface_N".
    std::vector<std::string> labels;
    SphereMesh sphere;
    std::vector<int> kinds;
    const FlightRecorder* recorder = nullptr;
    // The images of kind 1 and of the other kinds; null for a white ball.
    const TgaImage* images[2] = {nullptr, nullptr};
};

// The most bytes a binary glTF file may hold: its header counts them in 32
// bits, and the JSON part needs room beside the binary one.
constexpr unsigned long long mostGlbBytes = 4000000000ULL;

// The bytes of the binary part of the file before its keys: the course's
// vertices and the sphere, for the check before a run.
unsigned long long courseBytes(const std::vector<Surface>& surfaces, const SphereMesh& sphere);

// Writes the scene to `out` as one binary glTF 2.0 file: a node a surface
// with its mesh (corners as the program has them, the face normal at every
// corner) and its material (colour and alpha, blended below 1, named by the
// label); a node a ball ("ball I kind K") on the sphere of its kind's
// material, turned half about z as the program draws it; one animation
// moving every ball's node through its keys, LINEAR. False with `error` when
// the keys cannot be written (not finite, not rising, too many).
bool writeRunGltf(const RunScene& scene, std::ostream& out, std::string& error);
