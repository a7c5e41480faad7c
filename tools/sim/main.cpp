// brinehollow-sim: runs the ball simulation on a level without a window and
// prints the balls as CSV. It makes the world as the program does: the
// physics settings, the level through the LevelReader, the octree over the
// exact bounds of its corners, and only then the seed, so that a run is the
// program's own simulation with a chosen seed and a fixed time step.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "level/level_reader.h"
#include "level/triangle.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"
#include "physics/world.h"
#include "soak_probe.h"

namespace {

constexpr int usageError = 2;
constexpr float ballRadius = 3.0f;
// The program's frame timer never gives a longer step.
constexpr double longestStep = 0.05;
// The largest coordinate or velocity component of an explicit ball: far
// beyond any level, and small enough that a step's arithmetic on it (squares
// of distances and motions) stays finite.
constexpr float explicitBallBound = 1e6f;
// The most balls of one run, random and explicit together: a few gigabytes.
constexpr long long mostBalls = 10000000;

struct ExplicitBall {
    int kind;
    Vector3 position;
    Vector3 velocity;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "brinehollow-sim: %s\n", message.c_str());
    std::exit(usageError);
}

// "kind,x,y,z,vx,vy,vz" with kind 1 or 2 and six finite numbers no larger
// than explicitBallBound.
bool parseBall(const std::string& text, ExplicitBall& out) {
    std::vector<float> values;
    std::stringstream fields(text);
    std::string field;
    while (std::getline(fields, field, ',')) {
        float value = 0.0f;
        if (!LevelReader::parseNumber(field, value) || !std::isfinite(value) ||
            !(std::fabs(value) <= explicitBallBound)) {
            return false;
        }
        values.push_back(value);
    }
    if (values.size() != 7 || (values[0] != 1.0f && values[0] != 2.0f)) {
        return false;
    }
    out.kind = static_cast<int>(values[0]);
    out.position = Vector3(values[1], values[2], values[3]);
    out.velocity = Vector3(values[4], values[5], values[6]);
    return true;
}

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Runs the ball simulation of a level without a window, frame after frame as the program does, and "
        "prints every ball as CSV: frame,ball,kind,x,y,z,vx,vy,vz (frame counts the steps done; ball is the "
        "index in the list)."};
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

    app.add_option("level", levelFile, "Level file, in the format of the program's ship.txt")->required();
    app.add_option("--seed", seed, "Seed given to srand() after the physics settings are made (default 1)");
    app.add_option("--dt", dt, "Time step of every frame in seconds, above 0 and at most 0.05 (default 1/60)")
        ->check(CLI::Range(0.0, longestStep));
    app.add_option("--frames", frames, "Number of frames to simulate (default 600)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--kind1", kind1,
                   "Number of random balls of kind 1, made first, as the 'v' key makes them; all balls "
                   "together at most 10000000")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--kind2", kind2, "Number of random balls of kind 2, made next, as the 'b' key makes them")
        ->check(CLI::NonNegativeNumber);
    app.add_option(
           "--ball", ballTexts,
           "An explicit ball kind,x,y,z,vx,vy,vz (kind 1 or 2; the six others finite and from -1e6 to "
           "1e6), made after the random ones in the order given; repeatable")
        ->take_all();
    app.add_option("--every", every, "Also print the balls after every N-th frame")
        ->check(CLI::PositiveNumber);
    app.add_flag(
        "--stats", stats,
        "After the run, print to standard error the figures a soak test checks: largest passes of one "
        "ball in one frame, push-outs out of faces and out of balls, fall put-backs, put-backs of balls "
        "that were no longer finite, kicks, pass-limit hits, non-finite ball-frames, crossings of a "
        "triangle from front to back, the deepest penetration of a face, the deepest overlap of two "
        "balls after any frame, the ball-frames that started closer to another ball than their contact "
        "distance, and the wall time of the steps alone in milliseconds per frame (loading and these "
        "checks excluded)");

    app.add_flag(
        "--no-cull", noCull,
        "Run every exact test, also for triangles and balls out of reach of a pass: slower, with the "
        "same results bit for bit");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::ParseError& error) {
        fail(error.what());
    }
    if (!(dt > 0.0)) {
        fail("--dt must be above 0");
    }
    std::vector<ExplicitBall> explicitBalls;
    for (const std::string& text : ballTexts) {
        ExplicitBall ball{};
        if (!parseBall(text, ball)) {
            fail(
                "--ball wants kind,x,y,z,vx,vy,vz with kind 1 or 2 and finite numbers from -1e6 to 1e6, "
                "got \"" +
                text + "\"");
        }
        explicitBalls.push_back(ball);
    }

    World world;
    if (!world.load(levelFile)) {
        const LevelReader::Problem& problem = world.reader().problem();
        fail("cannot read level " + levelFile + ": " +
             (problem.unreadable ? problem.reason : problem.message()));
    }
    world.buildTree();
    world.physics().cullUnreachable = !noCull;
    std::srand(seed);

    const long long ballCount =
        static_cast<long long>(kind1) + kind2 + static_cast<long long>(explicitBalls.size());
    if (ballCount > mostBalls) {
        fail("cannot make " + std::to_string(ballCount) + " balls; at most " + std::to_string(mostBalls));
    }
    try {
        world.reserveBalls(static_cast<std::size_t>(ballCount));
        for (int i = 0; i < kind1; ++i) {
            world.addBall(ballRadius, 1);
        }
        for (int i = 0; i < kind2; ++i) {
            world.addBall(ballRadius, 2);
        }
        for (const ExplicitBall& given : explicitBalls) {
            Ball& ball = world.addBall(ballRadius, given.kind);
            ball.setPosition(given.position);
            ball.setVelocity(given.velocity);
        }
    } catch (const std::bad_alloc&) {
        fail("cannot allocate " + std::to_string(ballCount) + " balls");
    }
    const std::vector<Ball*>& balls = world.balls();

    SoakProbe probe(&world.tree(), world.physics().epsilon);
    std::chrono::steady_clock::duration stepTime{};
    std::printf("frame,ball,kind,x,y,z,vx,vy,vz\n");
    for (int frame = 1; frame <= frames; ++frame) {
        if (stats) {
            probe.before(balls);
        }
        const auto stepStart = std::chrono::steady_clock::now();
        world.step(dt);
        stepTime += std::chrono::steady_clock::now() - stepStart;
        if (stats) {
            probe.after(balls, frame);
        }
        if (every > 0 && frame % every == 0 && frame != frames) {
            printBalls(frame, balls);
        }
    }
    printBalls(frames, balls);
    std::fflush(stdout);

    if (stats) {
        const Stepper::Counters& c = world.counters();
        std::fprintf(stderr, "triangles: %zu\n", world.triangles().size());
        std::fprintf(stderr, "balls: %zu\n", balls.size());
        std::fprintf(stderr, "frames: %d\n", frames);
        std::fprintf(stderr, "passes: %lld\n", c.passes);
        std::fprintf(stderr, "largest passes: %d\n", c.largestPasses);
        std::fprintf(stderr, "pass-limit hits: %lld\n", c.passLimitHits);
        std::fprintf(stderr, "push-outs: %lld\n", c.pushOuts);
        std::fprintf(stderr, "ball push-outs: %lld\n", c.ballPushOuts);
        std::fprintf(stderr, "fall put-backs: %lld\n", c.fallPutBacks);
        std::fprintf(stderr, "non-finite put-backs: %lld\n", c.nonFinitePutBacks);
        std::fprintf(stderr, "kicks: %lld\n", c.kicks);
        std::fprintf(stderr, "non-finite: %lld\n", probe.nonFinite);
        std::fprintf(stderr, "crossings: %lld\n", probe.crossings);
        if (probe.crossings > 0) {
            const Vector3& a = probe.firstCrossingFrom;
            const Vector3& b = probe.firstCrossingTo;
            const Triangle& t = *probe.firstCrossingTriangle;
            std::fprintf(
                stderr,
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
        const double stepMilliseconds = std::chrono::duration<double, std::milli>(stepTime).count();
        std::fprintf(stderr, "step time: %.4f ms per frame\n", frames > 0 ? stepMilliseconds / frames : 0.0);
    }
    return 0;
}
