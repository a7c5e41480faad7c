#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flight_recorder.h"
#include "side_file.h"
#include "sim_options.h"
#include "sphere_mesh.h"
#include "texture/tga_image.h"

class Ball;
class World;

// The run as a glTF file (--gltf): opened before the first step, so that a
// name that cannot be written is refused at once; keyed after every step;
// written and put in place after the last.
class RunFile {
public:
    // The balls' sphere as the program draws it.
    static constexpr int sphereSlices = 10;
    static constexpr int sphereStacks = 10;

    // The balls are all of `ballRadius`.
    RunFile(const SimOptions& options, World& world, float ballRadius);

    // Refuses, with false and a reason, keys that one file cannot hold and
    // a name that cannot be written; reads the ball images from beside the
    // level, saying on standard error which cannot be read.
    bool open(std::string& error);
    // After the step of `frame` (or at frame 0 of a run without steps).
    void afterStep(int frame, const std::vector<Ball*>& balls, bool putBacks);
    bool write(std::string& error);

private:
    const SimOptions& options_;
    World& world_;
    SphereMesh sphere_;
    SideFile file_;
    std::unique_ptr<FlightRecorder> recorder_;
    TgaImage images_[2];
    bool imageRead_[2] = {false, false};
};
