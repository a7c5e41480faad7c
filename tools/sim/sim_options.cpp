/*
 * Describes the simulator's command line and turns it into a SimOptions in two stages.
 * addSimOptions only ties option names to fields; CLI11 fills those fields when the command line
 * is parsed. The --ball texts stay raw strings until readExplicitBalls turns them into balls, so
 * it has to run after the parse and before anything uses options.balls or ballCount().
 */
#include "sim_options.h"

#include <cmath>
#include <sstream>

#include "command_line.h"
#include "level/level_reader.h"

namespace {

// The program's frame timer never gives a longer step.
constexpr double longestStep = 0.05;
// The largest coordinate or velocity component of an explicit ball: far
// beyond any level, and small enough that a step's arithmetic on it (squares
// of distances and motions) stays finite.
constexpr float explicitBallBound = 1e6f;

// "kind,x,y,z,vx,vy,vz" with kind 1 or 2 and six finite numbers no larger
// than explicitBallBound.
bool parseBall(const std::string& text, ExplicitBall& out) {
    // Every field, the kind included, goes through the same number test before the count is looked
    // at. An empty text yields no field at all and fails at the count.
    std::vector<float> values;
    std::stringstream fields(text);
    std::string field;
    while (std::getline(fields, field, ',')) {
        float value = 0.0f;
        // The value is looked at only once parseNumber has succeeded. Exactly 1e6 and -1e6 still
        // pass.
        if (!LevelReader::parseNumber(field, value) || !std::isfinite(value) ||
            !(std::fabs(value) <= explicitBallBound)) {
            return false;
        }
        values.push_back(value);
    }
    // The count is tested first, because an empty list has no values[0]. Comparing floats exactly
    // is fine here: 1 and 2 have exact float forms, so 1.5 is refused rather than cut down to 1 by
    // the cast below.
    if (values.size() != 7 || (values[0] != 1.0f && values[0] != 2.0f)) {
        return false;
    }
    // Written only after every test has passed, so a refused text leaves `out` as it was.
    out.kind = static_cast<int>(values[0]);
    out.position = Vector3(values[1], values[2], values[3]);
    out.velocity = Vector3(values[4], values[5], values[6]);
    return true;
}

}  // namespace

// CLI11 keeps references to the fields, so `o` must outlive the parse. An option that is not given
// leaves its field at the default set in SimOptions.
void addSimOptions(CLI::App& app, SimOptions& o) {
    app.add_option("level", o.levelFile, "Level file, in the format of the program's ship.txt")->required();
    app.add_option("--seed", o.seed, "Seed given to srand() after the physics settings are made (default 1)");
    // The help text spells out its limit and default by hand; a change to longestStep or to the
    // field's default has to be repeated there.
    bound(app.add_option("--dt", o.dt,
                         "Time step of every frame in seconds, above 0 and at most 0.05 (default 1/60)"),
          Bounds::above(0.0).atMost(longestStep));
    bound(app.add_option("--frames", o.frames, "Number of frames to simulate (default 600)"),
          Bounds::atLeast(0));
    // Only the lower bound is set here: the limit on all balls together spans kind1, kind2 and the
    // --ball list, which no bound on a single option can express.
    bound(app.add_option("--kind1", o.kind1,
                         "Number of random balls of kind 1, made first, as the 'v' key makes them; all balls "
                         "together at most 10000000"),
          Bounds::atLeast(0));
    bound(app.add_option("--kind2", o.kind2,
                         "Number of random balls of kind 2, made next, as the 'b' key makes them"),
          Bounds::atLeast(0));
    app.add_option(
           "--ball", o.ballTexts,
           "An explicit ball kind,x,y,z,vx,vy,vz (kind 1 or 2; the six others finite and from -1e6 to "
           "1e6), made after the random ones in the order given; repeatable")
        ->take_all();
    // Zero is refused because 0 is the field's mark for "not given", which printsFrame and
    // keyEvery test. With 600 frames and N = 7 the frames are 7, 14 and so on to 595, then 600 as
    // the last: 86, as keyCount gives by 599 / 7 + 1.
    bound(app.add_option("--every", o.every, "Also print the balls after every N-th frame"),
          Bounds::atLeast(1));
    app.add_flag(
        "--stats", o.stats,
        "After the run, print to standard error the figures a soak test checks: largest passes of one "
        "ball in one frame, push-outs out of faces and out of balls, fall put-backs, put-backs of balls "
        "that were no longer finite, kicks, pass-limit hits, non-finite ball-frames, crossings of a "
        "triangle from front to back, the deepest penetration of a face and of an edge or corner, the "
        "deepest overlap of two balls after any frame, the ball-frames that started closer to another "
        "ball than their contact distance, one-frame leaps (moves longer than the larger speed times dt, "
        "the fall over dt and one unit), the balls' energy (half the squared speed and gravity times "
        "height) at the start, its highest and its largest rise in a frame, and the wall time of the "
        "steps alone in milliseconds per frame (loading and these checks excluded)");
    app.add_flag(
        "--no-cull", o.noCull,
        "Run every exact test, also for triangles and balls out of reach of a pass: slower, with the "
        "same results bit for bit");
    app.add_flag("--no-kick", o.noKick,
                 "Never kick a resting ball, so that a pile can settle: for studying contacts; the "
                 "program itself keeps its kicks");
    app.add_option(
        "--gltf", o.gltfFile,
        "Also write the run as an animated binary glTF 2.0 file (RUN.glb) to watch in Blender, a "
        "browser or any 3-D viewer: the course, the balls with their images from beside the level, "
        "and a key of every ball after the frames --every prints (without it, after every frame), at "
        "the positions of the CSV; written beside its name and then renamed");
}

// Clears the list first, so a second call does not add the balls twice. On failure the balls read
// before the bad text stay in the list, so it is complete only when this returns true.
bool readExplicitBalls(SimOptions& options, std::string& error) {
    options.balls.clear();
    for (const std::string& text : options.ballTexts) {
        ExplicitBall ball{};
        if (!parseBall(text, ball)) {
            error =
                "--ball wants kind,x,y,z,vx,vy,vz with kind 1 or 2 and finite numbers from -1e6 to 1e6, got "
                "\"" +
                text + "\"";
            return false;
        }
        options.balls.push_back(ball);
    }
    return true;
}
