/*
 * Prints the benchmark's figures to a stream, as a table for people or as CSV for programs. Both
 * printers take the same frame figures and an optional set of load figures, where null leaves the
 * load part out. A negative frame figure means "not measured": the table shows a dash for it and
 * the CSV drops the row. Doubles become text through format before they reach the stream, so the
 * stream's own precision setting does not affect them.
 */
#include "report.h"

#include <cstdio>
#include <string>

namespace {

// The pattern must take exactly one double. Text beyond 63 characters is cut, as snprintf keeps
// the last place for the closing zero.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Zero is a measured time and prints as 0.0000; only a negative one becomes a dash.
std::string timeOrDash(double ms) { return ms < 0.0 ? "-" : format("%.4f", ms); }

std::string countOrDash(long long count) { return count < 0 ? "-" : std::to_string(count); }

// A figure of the counting run, or a dash where it did not run.
std::string countedOrDash(bool counted, const char* pattern, double value) {
    return counted ? format(pattern, value) : "-";
}

// A denominator of zero gives a dash as well, which keeps the division defined. 3 over 2 prints
// 1.50.
std::string ratioOrDash(double numerator, double denominator) {
    if (numerator < 0.0 || denominator <= 0.0) {
        return "-";
    }
    return format("%.2f", numerator / denominator);
}

// Aligns to the right. The sizes are unsigned, so without the comparison a text wider than its
// column would ask for a huge number of spaces; as it is, such a text is written whole and shifts
// the rest of the line.
void pad(std::ostream& out, const std::string& text, std::size_t width) {
    out << std::string(text.size() < width ? width - text.size() : 0, ' ') << text;
}

}  // namespace

void printTable(std::ostream& out, const std::vector<FrameFigures>& frames, const LoadFigures* load) {
    if (!frames.empty()) {
        out << "Simulation, milliseconds per frame, the best of several runs; x: brute / ours, bullet / "
               "ours, "
               "ours / floor\n"
               "floor: the seven exact tests on the triangles each pass can reach, through the calls the "
               "step "
               "makes; floor+b: and the ball sweeps against the balls within reach\n"
               "test%: candidates that the query hands on to the pass as within reach; reach%: candidates "
               "whose bounds meet the swept box;\n"
               "balls%: ball sweeps against balls within reach; repeats: a second run gave the same bits\n"
               "put, b.put: balls put back after falling through the level, ours and Bullet's; "
               "kicks, b.kicks: resting balls kicked; b.thru: Bullet's centres that went through a triangle; "
               "all over the timed frames\n"
               "brute: every triangle a candidate, timed over the first "
            << frames.front().bruteFrames << " frames\n";
        // heads, widths and the cells below run in parallel: a new column needs an entry at the
        // same place in all three, because the loops count by widths alone. pad puts no gap
        // between columns, so each width is at least one more than its head.
        const char* heads[] = {"balls",    "step",   "frames", "ours",    "brute",  "x",
                               "bullet",   "x",      "put",    "b.put",   "b.thru", "kicks",
                               "b.kicks",  "floor",  "x",      "floor+b", "x",      "allocs/f",
                               "passes/b", "cand/p", "test%",  "reach%",  "balls%", "repeats"};
        const std::size_t widths[] = {6, 8,  7, 10, 11, 8, 10, 7, 6, 6, 7, 7,
                                      8, 10, 8, 10, 8,  9, 9,  8, 7, 7, 7, 8};
        constexpr std::size_t columns = sizeof widths / sizeof widths[0];
        for (std::size_t k = 0; k < columns; ++k) {
            pad(out, heads[k], widths[k]);
        }
        out << '\n';
        for (const FrameFigures& f : frames) {
            // The first two ratios divide the other engine's time by ours, so 12 ms against our 3
            // ms gives 4.00 and larger is better for us. The last two divide our time by a floor,
            // so there 1.00 means nothing was spent beyond the exact tests.
            const std::string cells[] = {
                std::to_string(f.balls),
                format("%.4f", f.step),
                std::to_string(f.frames),
                timeOrDash(f.ourMs),
                timeOrDash(f.bruteMs),
                ratioOrDash(f.bruteMs, f.ourMs),
                timeOrDash(f.bulletMs),
                ratioOrDash(f.bulletMs, f.ourMs),
                countOrDash(f.ourPutBacks),
                countOrDash(f.bulletPutBacks),
                countOrDash(f.bulletCrossings),
                countOrDash(f.ourKicks),
                countOrDash(f.bulletKicks),
                timeOrDash(f.floorMs),
                ratioOrDash(f.ourMs, f.floorMs),
                timeOrDash(f.ballFloorMs),
                ratioOrDash(f.ourMs, f.ballFloorMs),
                format("%.1f", f.allocationsPerFrame),
                countedOrDash(f.counted, "%.2f", f.passesPerBallFrame),
                countedOrDash(f.counted, "%.1f", f.candidatesPerPass),
                countedOrDash(f.counted, "%.1f", 100.0 * f.testedShare),
                countedOrDash(f.counted, "%.1f", 100.0 * f.reachShare),
                countedOrDash(f.counted, "%.2f", 100.0 * f.ballReachShare),
                !f.counted     ? "-"
                : f.repeatable ? "yes"
                               : "NO",
            };
            for (std::size_t k = 0; k < columns; ++k) {
                pad(out, cells[k], widths[k]);
            }
            out << '\n';
        }
    }
    if (load != nullptr) {
        const double mb = load->megabytes;
        out << "\nLevel loading: " << load->triangles << " triangles, " << format("%.1f", mb)
            << " MB of text\n";
        // The speed comes from the median run, so a single slow run does not pull it down: 50 MB
        // at a median of 0.25 s prints 200.0 MB/s.
        auto reader = [&](const char* name, const RunTimes& times, const char* note) {
            out << name << format("%8.1f", mb / times.median) << " MB/s  " << format("%7.3f", times.median)
                << " s (median of " << times.runs << ", " << format("%.3f", times.fastest) << " to "
                << format("%.3f", times.slowest) << "; first " << format("%.3f", times.first) << ")" << note
                << "\n";
        };
        reader("  our reader       ", load->ours, "");
        reader("  ifstream tokens  ", load->baseline, load->sameTriangleCount ? "" : "  (count differs)");
        reader("  bytes alone      ", load->floor, "");
        if (load->cornersRead > 0) {
            // The casts keep the division from being done in integers, which would give 0 for any
            // made count below the read count. 1000 made of 6000 read prints 83.3% shared.
            out << "  corners made     " << load->cornersMade << " of " << load->cornersRead << " ("
                << format("%.1f", 100.0 * (1.0 - double(load->cornersMade) / double(load->cornersRead)))
                << "% shared)\n";
        }
        out << "  tree build       " << format("%8.3f", load->buildSeconds) << " s\n";
        // The sum is rounded by itself, so it can differ in the last digit from the parts shown:
        // 10.04 and 5.04 print as 10.0 + 5.0 = 15.1.
        out << "  held per triangle " << format("%.1f", load->levelBytesPerTriangle) << " bytes (level) + "
            << format("%.1f", load->treeBytesPerTriangle)
            << " bytes (tree) = " << format("%.1f", load->levelBytesPerTriangle + load->treeBytesPerTriangle)
            << " bytes\n";
    }
}

void printCsv(std::ostream& out, const std::vector<FrameFigures>& frames, const LoadFigures* load) {
    out << "metric,balls,step,value\n";
    for (const FrameFigures& f : frames) {
        // The two middle columns with the commas around them, shared by all rows of this entry:
        // 100 balls at step 0.01 give ",100,0.010000,".
        const std::string key = "," + std::to_string(f.balls) + "," + format("%.6f", f.step) + ",";
        auto row = [&](const char* metric, double value) {
            // Not-a-number fails this comparison too, so it leaves no row either.
            if (value >= 0.0) {
                out << metric << key << format("%.6g", value) << '\n';
            }
        };
        row("ours_ms", f.ourMs);
        row("brute_ms", f.bruteMs);
        // bruteFrames is 0 by default, which row would print, so a negative value is passed to
        // drop the row when brute was not timed.
        row("brute_frames", f.bruteMs >= 0.0 ? f.bruteFrames : -1.0);
        row("bullet_ms", f.bulletMs);
        row("our_put_backs", static_cast<double>(f.ourPutBacks));
        row("bullet_put_backs", static_cast<double>(f.bulletPutBacks));
        row("bullet_crossings", static_cast<double>(f.bulletCrossings));
        row("our_kicks", static_cast<double>(f.ourKicks));
        row("bullet_kicks", static_cast<double>(f.bulletKicks));
        row("floor_ms", f.floorMs);
        row("floor_with_balls_ms", f.ballFloorMs);
        row("allocations_per_frame", f.allocationsPerFrame);
        // These figures start at 0 and not at -1, so row could not tell an uncounted run from a
        // true zero; the flag has to.
        if (f.counted) {
            row("passes_per_ball_frame", f.passesPerBallFrame);
            row("queries_per_pass", f.queriesPerPass);
            row("candidates_per_pass", f.candidatesPerPass);
            row("tested_share", f.testedShare);
            row("reach_share", f.reachShare);
            row("ball_reach_share", f.ballReachShare);
            row("reach_misses", f.reachMisses);
            row("repeatable", f.repeatable ? 1.0 : 0.0);
        }
    }
    if (load != nullptr) {
        // Unlike the row above, this one writes every value, negative ones included. The three
        // commas leave balls and step empty, as in "load_megabytes,,,12.5".
        auto row = [&](const char* metric, double value) {
            out << metric << ",,," << format("%.6g", value) << '\n';
        };
        row("load_triangles", static_cast<double>(load->triangles));
        row("load_megabytes", load->megabytes);
        // Speeds are taken from the medians, as in the table, while the fastest, slowest and first
        // runs stay in seconds.
        row("load_ours_mb_per_s", load->megabytes / load->ours.median);
        row("load_baseline_mb_per_s", load->megabytes / load->baseline.median);
        row("load_floor_mb_per_s", load->megabytes / load->floor.median);
        row("load_ours_fastest_s", load->ours.fastest);
        row("load_ours_slowest_s", load->ours.slowest);
        row("load_ours_first_s", load->ours.first);
        row("load_corners_made", static_cast<double>(load->cornersMade));
        row("tree_build_s", load->buildSeconds);
        row("level_bytes_per_triangle", load->levelBytesPerTriangle);
        row("tree_bytes_per_triangle", load->treeBytesPerTriangle);
    }
}
