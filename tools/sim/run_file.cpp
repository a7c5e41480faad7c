/*
 * Turns a run into a binary glTF file, in stages that must come in order. Opening checks that the
 * keys fit one file and that their times rise, then makes the recorder, opens the output and reads
 * the ball images. Each step then passes through the recorder, which exists only once opening has
 * got that far. Writing gathers the level, the balls' kinds, the recorder and the images into one
 * scene, hands it to the glTF writer and commits the file last. Failures come back as false with a
 * reason.
 */
#include "run_file.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "level_mesh.h"
#include "physics/ball.h"
#include "physics/world.h"
#include "run_gltf.h"

namespace {

constexpr unsigned long long bytesPerKey = 3 * sizeof(float);

// Whether the times of a run's keys rise as floats, as an animation's must.
// The keys are evenly spaced but for the last, and floats are coarsest at
// the largest times, so the last three keys tell.
bool keyTimesRise(const SimOptions& options) {
    const auto time = [&](long long frame) {
        return static_cast<float>(static_cast<double>(frame) * options.dt);
    };
    // This divides below, so it must not be 0. With a key every 4 frames and 10 frames, the key
    // before the last is 9 / 4 * 4 = 8; with 8 frames it is 4, not 8 itself.
    const long long every = options.keyEvery();
    const long long last = options.frames;
    // The key before the last; 0 when the last is the only one.
    const long long beforeLast = last > 0 ? (last - 1) / every * every : 0;
    const bool lastRises = beforeLast == 0 || time(last) > time(beforeLast);
    // Compares two evenly spaced keys, 8 and 4 in that example. Below twice the spacing there is
    // no earlier key to compare with.
    const bool evenRise = beforeLast < 2 * every || time(beforeLast) > time(beforeLast - every);
    return lastRises && evenRise;
}

}  // namespace

// Options and world are kept by reference and must outlive this object. The sphere is made here
// because open() already counts its bytes.
RunFile::RunFile(const SimOptions& options, World& world, float ballRadius)
    : options_(options),
      world_(world),
      sphere_(SphereMesh::quadric(ballRadius, sphereSlices, sphereStacks)) {}

bool RunFile::open(std::string& error) {
    const unsigned long long balls = static_cast<unsigned long long>(world_.balls().size());
    const unsigned long long keys = static_cast<unsigned long long>(options_.keyCount());
    // Counts in 64 bits before anything is allocated: 1000 balls with 600 keys take 7,200,000
    // bytes of positions and 2,400 of shared times. Images and the extra keys of jumps are not in
    // it, so writeRunGltf() checks the real size again.
    const unsigned long long bytes =
        balls * keys * bytesPerKey + keys * sizeof(float) + courseBytes(world_.surfaces(), sphere_);
    if (bytes > mostGlbBytes) {
        error = std::to_string(balls) + " balls with " + std::to_string(keys) + " keys each take " +
                std::to_string(bytes) + " bytes; a binary glTF file holds at most " +
                std::to_string(mostGlbBytes) + " (keep fewer keys with --every)";
        return false;
    }
    if (!keyTimesRise(options_)) {
        error = "the times of the keys do not rise as floats with a step of " + std::to_string(options_.dt) +
                "; keep fewer keys with --every";
        return false;
    }
    // Comes before the output is opened, so running out of memory here leaves the file untouched.
    try {
        recorder_ =
            std::make_unique<FlightRecorder>(static_cast<std::size_t>(balls), static_cast<std::size_t>(keys));
    } catch (const std::bad_alloc&) {
        error = "cannot hold " + std::to_string(keys) + " keys of " + std::to_string(balls) + " balls";
        return false;
    }
    if (!file_.open(options_.gltfFile, error)) {
        return false;
    }
    // As the program reads them: ball1.tga for kind 1, ball2.tga for the others.
    const std::filesystem::path folder = std::filesystem::path(options_.levelFile).parent_path();
    // Index k is the kind less one. An unreadable image does not fail the run; write() passes null
    // for it.
    for (int k = 0; k < 2; ++k) {
        const std::string image = (folder / (k == 0 ? "ball1.tga" : "ball2.tga")).string();
        imageRead_[k] = images_[k].read(image);
        if (!imageRead_[k]) {
            std::fprintf(
                stderr,
                "brinehollow-sim: warning: %s is not a TGA image that can be read; balls of %s are white in "
                "%s\n",
                image.c_str(), k == 0 ? "kind 1" : "kind 2", options_.gltfFile.c_str());
        }
    }
    return true;
}

void RunFile::afterStep(int frame, const std::vector<Ball*>& balls, bool putBacks) {
    // Must come before key(), so that a put-back in this very step is known when the same frame is
    // keyed.
    recorder_->afterStep(balls, putBacks);
    if (options_.keysFrame(frame)) {
        recorder_->key(static_cast<double>(frame) * options_.dt, balls);
    }
}

bool RunFile::write(std::string& error) {
    RunScene scene;
    scene.surfaces = &world_.surfaces();
    scene.labels = LevelMesh::labelsOf(options_.levelFile);
    scene.sphere = sphere_;
    // The scene's kinds and the recorder's tracks are matched by index, so this order must be that
    // of the list given to afterStep().
    for (const Ball* ball : world_.balls()) {
        scene.kinds.push_back(ball->kind);
    }
    scene.recorder = recorder_.get();
    for (int k = 0; k < 2; ++k) {
        scene.images[k] = imageRead_[k] ? &images_[k] : nullptr;
    }
    try {
        if (!writeRunGltf(scene, file_.stream(), error)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "cannot hold the file in memory to write it";
        return false;
    }
    if (recorder_->heldKeys() > 0) {
        std::fprintf(
            stderr,
            "brinehollow-sim: warning: %lld keys in %s hold a ball's last place where it was not finite\n",
            recorder_->heldKeys(), options_.gltfFile.c_str());
    }
    // Reached only after the whole model went to the stream without an error.
    return file_.commit(error);
}
