// brinehollow-sim: runs the ball simulation on a level without a window and
// prints the balls as CSV. It makes the world as the program does: the
// physics settings, the level through the LevelReader, the octree over the
// exact bounds of its corners, and only then the seed, so that a run is the
// program's own simulation with a chosen seed and a fixed time step.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "level/text_source.h"
#include "level/triangle.h"
#include "level_load.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/world.h"
#include "run_file.h"
#include "sim_options.h"
#include "soak_probe.h"

namespace {

constexpr int usageError = 2;
constexpr float ballRadius = 3.0f;
// The most balls of one run, random and explicit together: a few gigabytes.
constexpr long long mostBalls = 10000000;

// Writes to standard error, so standard output carries nothing but CSV. std::exit does not unwind
// the stack, so locals of main(), the world among them, are not destroyed on this path.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "brinehollow-sim: %s\n", message.c_str());
    std::exit(usageError);
}

void loadWorld(World& world, const SimOptions& options) {
    // The refusal in the words of the program and of the other tools:
    // "FILE: line L, column C: ..." or "FILE: cannot read the file: ...".
    std::ostringstream refusal;
    if (loadLevel(world, options.levelFile, refusal) != LevelLoad::loaded) {
        std::string line = refusal.str();
        line.pop_back();
        fail(line);
    }
    if (!world.buildTree()) {
        // Balls would fall through the part of the level the tree lacks.
        fail(options.levelFile + ": cannot build the octree: " + TextSource::outOfMemory);
    }
    world.physics().cullUnreachable = !options.noCull;
    world.physics().kickResting = !options.noKick;
    std::srand(options.seed);
}

// Random balls of kind 1, then of kind 2, then the explicit ones.
void spawnBalls(World& world, const SimOptions& options) {
    const long long count = options.ballCount();
    if (count > mostBalls) {
        fail("cannot make " + std::to_string(count) + " balls; at most " + std::to_string(mostBalls));
    }
    try {
        world.reserveBalls(static_cast<std::size_t>(count));
        for (int i = 0; i < options.kind1; ++i) {
            world.addBall(ballRadius, 1);
        }
        for (int i = 0; i < options.kind2; ++i) {
            world.addBall(ballRadius, 2);
        }
        for (const ExplicitBall& given : options.balls) {
            Ball& ball = world.addBall(ballRadius, given.kind);
            ball.setPosition(given.position);
            ball.setVelocity(given.velocity);
        }
    } catch (const std::bad_alloc&) {
        fail("cannot allocate " + std::to_string(count) + " balls");
    }
}

// Prints one CSV line per ball in list order. frame is the number of steps already done, so 0
// stands for the starting state.
void printBalls(int frame, const std::vector<Ball*>& balls) {
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const Ball& ball = *balls[i];
        const Vector3 p = ball.position();
        const Vector3 v = ball.velocity();
        // Nine significant digits give every float back exactly.
        std::printf("%d,%zu,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n", frame, i, ball.kind, p.x, p.y, p.z, v.x, v.y,
                    v.z);
    }
}

long long putBacks(const World& world) {
    return world.counters().fallPutBacks + world.counters().nonFinitePutBacks;
}

// Steps the world frame after frame, printing (and keying) the frames that
// are asked for; returns the wall time of the steps alone.
std::chrono::steady_clock::duration runFrames(World& world, const SimOptions& options, SoakProbe* probe,
                                              RunFile* run) {
    const std::vector<Ball*>& balls = world.balls();
    std::chrono::steady_clock::duration stepTime{};
    std::printf("frame,ball,kind,x,y,z,vx,vy,vz\n");
    for (int frame = 1; frame <= options.frames; ++frame) {
        if (probe != nullptr) {
            probe->before(balls);
        }
        const long long putBacksBefore = putBacks(world);
        const auto stepStart = std::chrono::steady_clock::now();
        world.step(options.dt);
        stepTime += std::chrono::steady_clock::now() - stepStart;
        if (probe != nullptr) {
            probe->after(balls, frame, options.dt, -world.physics().gravity.y);
        }
        if (run != nullptr) {
            run->afterStep(frame, balls, putBacks(world) != putBacksBefore);
        }
        if (options.printsFrame(frame)) {
            printBalls(frame, balls);
        }
    }
    if (options.frames == 0) {
        printBalls(0, balls);
        if (run != nullptr) {
            run->afterStep(0, balls, false);
        }
    }
    std::fflush(stdout);
    return stepTime;
}

void printStats(const World& world, const SoakProbe& probe, int frames,
                std::chrono::steady_clock::duration stepTime) {
    const Stepper::Counters& c = world.counters();
    std::fprintf(stderr, "triangles: %zu\n", world.triangles().size());
    std::fprintf(stderr, "balls: %zu\n", world.balls().size());
    std::fprintf(stderr, "frames: %d\n", frames);
    std::fprintf(stderr, "passes: %lld\n", c.passes);
    std::fprintf(stderr, "largest passes: %d\n", c.largestPasses);
    std::fprintf(stderr, "pass-limit hits: %lld\n", c.passLimitHits);
    std::fprintf(stderr, "push-outs: %lld\n", c.pushOuts);
    std::fprintf(stderr, "ball push-outs: %lld\n", c.ballPushOuts);
    std::fprintf(stderr, "refused push-outs: %lld\n", c.refusedPushOuts);
    std::fprintf(stderr, "balls moved out of a held one: %lld\n", c.roomMade);
    std::fprintf(stderr, "held passes: %lld\n", c.heldPasses);
    std::fprintf(stderr, "fall put-backs: %lld\n", c.fallPutBacks);
    std::fprintf(stderr, "non-finite put-backs: %lld\n", c.nonFinitePutBacks);
    std::fprintf(stderr, "kicks: %lld\n", c.kicks);
    std::fprintf(stderr, "non-finite: %lld\n", probe.nonFinite);
    std::fprintf(stderr, "crossings: %lld\n", probe.crossings);
    if (probe.crossings > 0) {
        const Vector3& a = probe.firstCrossingFrom;
        const Vector3& b = probe.firstCrossingTo;
        const Triangle& t = *probe.firstCrossingTriangle;
        std::fprintf(stderr,
                     "first crossing: frame %d, ball %zu, from %.9g %.9g %.9g to %.9g %.9g %.9g, through the "
                     "triangle %g %g %g, %g %g %g, %g %g %g\n",
                     probe.firstCrossingFrame, probe.firstCrossingBall, a.x, a.y, a.z, b.x, b.y, b.z,
                     t.vertex(0)->x, t.vertex(0)->y, t.vertex(0)->z, t.vertex(1)->x, t.vertex(1)->y,
                     t.vertex(1)->z, t.vertex(2)->x, t.vertex(2)->y, t.vertex(2)->z);
    }
    std::fprintf(stderr, "deepest penetration: %.6g\n", static_cast<double>(probe.deepestPenetration));
    std::fprintf(stderr, "deepest penetration frame: %d\n", probe.deepestFrame);
    std::fprintf(stderr, "deepest ball overlap: %.6g\n", probe.deepestBallOverlap);
    std::fprintf(stderr, "deepest ball overlap frame: %d\n", probe.deepestBallOverlapFrame);
    std::fprintf(stderr, "ball-frames started overlapped: %lld\n", probe.ballFramesStartedOverlapped);
    probe.printMotionFigures();
    const double stepMilliseconds = std::chrono::duration<double, std::milli>(stepTime).count();
    std::fprintf(stderr, "step time: %.4f ms per frame\n", frames > 0 ? stepMilliseconds / frames : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Runs the ball simulation of a level without a window, frame after frame as the program does, and "
        "prints every ball as CSV: frame,ball,kind,x,y,z,vx,vy,vz (frame counts the steps done; ball is the "
        "index in the list)."};
    SimOptions options;
    addSimOptions(app, options);
    // Every refusal is one line.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("brinehollow-sim: ") + e.what() + "\n";
    });
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, usageError)) {
        return *stop;
    }
    std::string error;
    if (!readExplicitBalls(options, error)) {
        fail(error);
    }

    World world;
    loadWorld(world, options);
    spawnBalls(world, options);
    std::unique_ptr<RunFile> run;
    if (!options.gltfFile.empty()) {
        run = std::make_unique<RunFile>(options, world, ballRadius);
        if (!run->open(error)) {
            fail(options.gltfFile + ": " + error);
        }
    }

    SoakProbe probe(&world.tree(), world.physics().epsilon);
    if (options.stats) {
        world.physics().observer = &probe;
    }
    const auto stepTime = runFrames(world, options, options.stats ? &probe : nullptr, run.get());
    if (options.stats) {
        printStats(world, probe, options.frames, stepTime);
    }
    if (run != nullptr && !run->write(error)) {
        fail(options.gltfFile + ": " + error);
    }
    return 0;
}
