#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "math/vector3.h"

// A ball given on the command line, made after the random ones.
struct ExplicitBall {
    int kind;
    Vector3 position;
    Vector3 velocity;
};

// What a run of brinehollow-sim is asked to do. A new option is a field
// here and its line in addSimOptions.
struct SimOptions {
    std::string levelFile;
    unsigned seed = 1;
    double dt = 1.0 / 60.0;
    int frames = 600;
    int kind1 = 0;
    int kind2 = 0;
    std::vector<std::string> ballTexts;
    int every = 0;
    bool stats = false;
    bool noCull = false;
    bool noKick = false;
    std::string gltfFile;

    // From ballTexts, by readExplicitBalls.
    std::vector<ExplicitBall> balls;

    // Whether the balls are printed, and keyed, after this frame: every
    // every-th frame and the last. Without --every a glTF file keys every
    // frame while the CSV shows the last alone.
    bool printsFrame(int frame) const { return frame == frames || (every > 0 && frame % every == 0); }
    bool keysFrame(int frame) const { return frame == frames || frame % keyEvery() == 0; }
    int keyEvery() const { return every > 0 ? every : 1; }
    // The frames keysFrame holds, from 1 to frames (frame 0 alone when
    // there are none).
    long long keyCount() const { return frames > 0 ? (frames - 1) / keyEvery() + 1 : 1; }
    long long ballCount() const {
        return static_cast<long long>(kind1) + kind2 + static_cast<long long>(balls.size());
    }
};

void addSimOptions(CLI::App& app, SimOptions& options);

// Reads the --ball texts into balls; false with a message for the first that
// is not "kind,x,y,z,vx,vy,vz" with kind 1 or 2 and finite numbers within
// the bound.
bool readExplicitBalls(SimOptions& options, std::string& error);
