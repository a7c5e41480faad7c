// brinehollow-bench: how many balls the simulation carries per frame and how
// fast a level loads, side by side with a brute-force candidate list, with
// Bullet, and with the floor of the exact tests alone. Headless.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_scene.h"
#include "bullet_scene.h"
#include "level_load_bench.h"
#include "pass_probe.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string level = BRINEHOLLOW_DEFAULT_LEVEL;
    std::vector<int> balls{10, 100, 1000};
    std::vector<double> steps{1.0 / 60.0, 0.05};
    int frames = 120;
    int bruteFrames = 10;
    // Each of our runs and Bullet's is timed this many times, and the best
    // kept, as for the floors: on a busy machine one run can take twice as long.
    int rounds = 3;
    double warmup = 2.0;
    unsigned seed = 1;
    long loadTriangles = 1000000;
    bool brute = true;
    bool bullet = true;
    // The counts and floors run the timed frames again with the probe
    // watching: most of a run at many balls.
    bool counts = true;
    bool csv = false;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int warmupFrames(const Options& options, double step) {
    return static_cast<int>(std::ceil(options.warmup / step - 1e-9));
}

// The balls from the fixed seed, carried through the warm-up frames with
// the octree: they fall onto the level. Every timed run starts from here.
std::vector<BallState> warmedUp(const Options& options, int count, double step, World& world) {
    world.removeAllBalls();
    world.resetPhysics();  // seeds rand() from the clock; the spawn reseeds it
    spawnBalls(world, count, options.seed);
    for (int frame = 0, n = warmupFrames(options, step); frame < n; ++frame) {
        world.step(step);
    }
    return snapshot(world.balls());
}

// Fresh physics settings and the balls of the start state, with rand()
// reseeded, so that every run draws the same kicks.
void startRun(const Options& options, const std::vector<BallState>& start, World& world) {
    world.resetPhysics();
    restore(world, start);
    std::srand(options.seed);
}

// Milliseconds per frame of the simulation of the world from the warmed-up
// state. The balls are left as the last frame left them.
double timeFrames(const Options& options, const std::vector<BallState>& start, double step, World& world,
                  int frames, double* allocationsPerFrame) {
    startRun(options, start, world);
    // Allocations are counted over the second half only: in the first frames
    // the settings' reused lists still grow to the size they need.
    const int half = frames / 2;
    AllocationCounts steady = allocationCounts();
    const Clock::time_point begin = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == half) {
            steady = allocationCounts();
        }
        world.step(step);
    }
    const double ms = millisecondsSince(begin) / frames;
    if (allocationsPerFrame != nullptr) {
        *allocationsPerFrame =
            static_cast<double>(allocationCounts().allocations - steady.allocations) / (frames - half);
    }
    return ms;
}

// The best of three replays of the recorded passes, per frame: the fairest
// reading of a floor.
double timeReplay(const Options& options, const PassCounts& counts, float epsilon, bool withBalls) {
    volatile double sink = 0.0;
    double best = -1.0;
    for (int round = 0; round < 3; ++round) {
        const Clock::time_point start = Clock::now();
        sink = sink + replayExactTests(counts, epsilon, withBalls);
        const double ms = millisecondsSince(start) / options.frames;
        best = (best < 0.0 || ms < best) ? ms : best;
    }
    return best;
}

// The same run once more with the probe watching every pass: the pass
// counts, the record of every timed pass for the floors, and whether the run
// repeated the timed one bit for bit.
void countAndFloor(const Options& options, int count, double step, World& world,
                   const std::vector<BallState>& start, const std::vector<BallState>& timedEnd,
                   FrameFigures& figures) {
    startRun(options, start, world);
    PhysicsSettings& physics = world.physics();
    PassProbe probe(world.triangles(), world.tree(), world.balls(), physics.epsilon);
    physics.observer = &probe;
    for (int frame = 0; frame < options.frames; ++frame) {
        world.step(step);
    }
    physics.observer = nullptr;
    figures.counted = true;
    figures.repeatable = sameStates(timedEnd, world.balls());
    figures.ourKicks = world.counters().kicks;
    figures.ourPutBacks = world.counters().fallPutBacks;

    const PassCounts& counts = probe.counts();
    const double passes = static_cast<double>(world.counters().passes);
    figures.passesPerBallFrame = count > 0 ? passes / count / options.frames : 0.0;
    const auto share = [](std::uint64_t part, std::uint64_t whole) {
        return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    figures.queriesPerPass = passes > 0 ? static_cast<double>(counts.queries) / passes : 0.0;
    figures.candidatesPerPass = passes > 0 ? static_cast<double>(counts.candidates) / passes : 0.0;
    figures.testedShare = share(counts.testedCandidates, counts.candidates);
    figures.reachShare = share(counts.reachCandidates, counts.candidates);
    figures.ballReachShare = share(counts.reachBallTests, counts.ballTests);
    figures.reachMisses = static_cast<double>(counts.reachMisses);
    if (counts.reachMisses > 0) {
        std::cerr << " (mismatch: " << counts.reachMisses << " passes need a triangle outside their reach)";
    }

    figures.floorMs = timeReplay(options, counts, physics.epsilon, false);
    figures.ballFloorMs = timeReplay(options, counts, physics.epsilon, true);
}

// Bullet from the same spawn, warmed up as ours with our rules, then timed
// with rand() reseeded as before our timed runs; the counts are those of the
// timed frames.
double timeBullet(const Options& options, int count, double step, const BenchLevel& level,
                  BulletScene::Counters& counts, bool watchCrossings = false) {
    // Its settings seed rand() from the clock; the spawn reseeds it.
    World spawn;
    spawnBalls(spawn, count, options.seed);
    BulletScene scene(level.octree.triangles(), spawn.balls(), spawn.physics());
    scene.watchCrossings(watchCrossings);
    for (int frame = 0, n = warmupFrames(options, step); frame < n; ++frame) {
        scene.step(step);
    }
    std::srand(options.seed);
    scene.counters = BulletScene::Counters();
    const Clock::time_point start = Clock::now();
    for (int frame = 0; frame < options.frames; ++frame) {
        scene.step(step);
    }
    const double ms = millisecondsSince(start) / options.frames;
    if (!std::isfinite(scene.heightSum())) {
        std::cerr << "bullet: a sphere left the world\n";
    }
    counts = scene.counters;
    return ms;
}

FrameFigures measure(const Options& options, int count, double step, BenchLevel& level) {
    FrameFigures figures;
    figures.balls = count;
    figures.step = step;
    figures.frames = options.frames;
    std::cerr << count << " balls, step " << step << ": ours" << std::flush;
    const std::vector<BallState> start = warmedUp(options, count, step, level.octree);
    for (int round = 0; round < options.rounds; ++round) {
        const double ms = timeFrames(options, start, step, level.octree, options.frames,
                                     round == 0 ? &figures.allocationsPerFrame : nullptr);
        figures.ourMs = round == 0 ? ms : std::min(figures.ourMs, ms);
    }
    if (options.counts) {
        const std::vector<BallState> timedEnd = snapshot(level.octree.balls());
        std::cerr << ", counts and floor" << std::flush;
        countAndFloor(options, count, step, level.octree, start, timedEnd, figures);
        if (!figures.repeatable) {
            std::cerr << " (mismatch: the same seed gave a different run)";
        }
    }
    if (options.brute) {
        std::cerr << ", brute force" << std::flush;
        figures.bruteFrames = std::min(options.frames, options.bruteFrames);
        figures.bruteMs = timeFrames(options, start, step, level.bruteForce, figures.bruteFrames, nullptr);
        level.bruteForce.removeAllBalls();
    }
    if (options.bullet) {
        std::cerr << ", bullet" << std::flush;
        for (int round = 0; round < options.rounds; ++round) {
            BulletScene::Counters counts;
            const double ms = timeBullet(options, count, step, level, counts);
            figures.bulletMs = round == 0 ? ms : std::min(figures.bulletMs, ms);
            figures.bulletKicks = counts.kicks;
            figures.bulletPutBacks = counts.fallPutBacks;
        }
        BulletScene::Counters counts;
        timeBullet(options, count, step, level, counts, true);  // the same run, untimed, watched
        figures.bulletCrossings = counts.crossings;
    }
    level.octree.removeAllBalls();
    std::cerr << '\n';
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Times the ball simulation and the level loading of Brinehollow, headless."};
    app.add_option("--level", options.level, "level file to simulate on")
        ->check(CLI::ExistingFile)
        ->capture_default_str();
    app.add_option("--balls", options.balls, "ball counts, comma separated")
        ->delimiter(',')
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--steps", options.steps, "time steps in seconds, comma separated")
        ->delimiter(',')
        ->check(CLI::Range(1e-4, 0.05))
        ->capture_default_str();
    app.add_option("--frames", options.frames, "timed frames per measurement")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--brute-frames", options.bruteFrames,
                   "timed frames of the brute-force run, at most --frames (each frame tests every triangle)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--rounds", options.rounds,
                   "timed runs of ours and of Bullet per measurement; the best is kept")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--warmup", options.warmup, "simulated seconds before the timing starts")
        ->check(CLI::Range(0.0, 60.0))
        ->capture_default_str();
    app.add_option("--seed", options.seed, "seed of the balls' start values and kicks")
        ->capture_default_str();
    app.add_option("--load-triangles", options.loadTriangles,
                   "triangles of the synthetic level for the load benchmark; 0 skips it")
        ->check(CLI::Range(0L, 20000000L))
        ->capture_default_str();
    bool noBrute = false;
    bool noBullet = false;
    bool noCounts = false;
    app.add_flag("--no-brute", noBrute, "skip the brute-force comparison");
    app.add_flag("--no-bullet", noBullet, "skip the Bullet comparison");
    app.add_flag("--no-counts", noCounts,
                 "skip the second run that counts passes and candidates and times the floors "
                 "(most of a run at many balls); their columns then show a dash");
    app.add_flag("--csv", options.csv, "print CSV (metric,balls,step,value) instead of the table");
    CLI11_PARSE(app, argc, argv);
    options.brute = !noBrute;
    options.bullet = !noBullet;
    options.counts = !noCounts;

    BenchLevel level;
    std::string error;
    std::cerr << "reading " << options.level << '\n';
    if (!loadBenchLevel(options.level, level, error)) {
        std::cerr << "brinehollow-bench: " << error << '\n';
        return 1;
    }
    std::cerr << level.octree.triangles().size() << " triangles\n";

    std::vector<FrameFigures> frames;
    for (double step : options.steps) {
        for (int count : options.balls) {
            frames.push_back(measure(options, count, step, level));
        }
    }

    LoadFigures load;
    const bool withLoad = options.loadTriangles > 0;
    if (withLoad) {
        std::cerr << "load benchmark, " << options.loadTriangles << " triangles\n";
        if (!runLoadBenchmark(options.loadTriangles, load, error)) {
            std::cerr << "brinehollow-bench: " << error << '\n';
            return 1;
        }
    }

    if (options.bullet && !options.csv) {
        World sample;
        spawnBalls(sample, 1, options.seed);
        BulletScene::describe(std::cout, *sample.balls().front(), sample.physics());
    }
    if (options.csv) {
        printCsv(std::cout, frames, withLoad ? &load : nullptr);
    } else {
        printTable(std::cout, frames, withLoad ? &load : nullptr);
    }
    return 0;
}
