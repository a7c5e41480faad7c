#!/usr/bin/env python3
"""Frames per second of the real program on a virtual X server, with given
numbers of balls, read from its own "FPS: " lines.

    BRINEHOLLOW_BINARY=build/src/brinehollow python3 tools/bench/fps.py
    python3 tools/bench/fps.py --binary old/brinehollow --binary build/src/brinehollow --runs 3 --cpus 3

Each line of the program is the average rate since start-up; with n lines
printed at average f the program has run n / f seconds, so the rate over a
stretch of frames is the frames of the stretch over the difference of those
times. For each ball count the program is started afresh, the balls are
added with 'v' and 'b' in turn, the balls are left to land, and then the rate
is measured over the given number of frames. With --paused the simulation is
paused first, so the balls stay where they start, out of the view. With
--same-start every program makes the same balls in the same places (its
srand() is replaced by one that does nothing), so that side-by-side programs
start alike; the balls' paths still part as their frame times differ.

Several programs (--binary, given more than once) are measured side by side
in one run: for each ball count every program in turn, so that a change in
the machine's load falls on all of them alike. Each rate is also given as a
fraction of the same program's rate with no ball in the same run, the goal
being at least one half at 500 balls.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

from harness import HarnessError, Program, binary_path, no_seed_library  # noqa: E402

FPS_LINE = re.compile(r"^FPS: (\S+)\r?$", re.MULTILINE)
# The goal: with this many balls, at least this fraction of the rate with none.
GOAL_BALLS = 500
GOAL_FRACTION = 0.5
# Keys sent to the X server in one command.
KEYS_PER_COMMAND = 50


def fps_values(text):
    return [float(value) for value in FPS_LINE.findall(text)]


def seconds_run(values, n):
    """Seconds since start-up when the n-th line (1-based) was printed."""
    average = values[n - 1]
    return n / average if average > 0 else 0.0


def measure(binary, balls, settle_frames, frames, timeout, level_text, paused, env=None):
    extra = {"ship.txt": level_text} if level_text is not None else None
    with Program(binary=binary, extra_files=extra, env=env) as program:
        program.wait_for_fps_lines(10, timeout)
        if paused:
            program.key("p")
        keys = ["v" if i % 2 == 0 else "b" for i in range(balls)]
        for start in range(0, len(keys), KEYS_PER_COMMAND):
            program.x_command("xdotool", "key", "--delay", "20", *keys[start:start + KEYS_PER_COMMAND],
                              timeout=timeout)
        program.wait_for_more_frames(settle_frames, timeout)
        first = program.fps_line_count()
        program.wait_for_more_frames(frames, timeout)
        values = fps_values(program.output())
        last = len(values)
        program.key("Escape")
        program.wait_exit(timeout)
    elapsed = seconds_run(values, last) - seconds_run(values, first)
    if elapsed <= 0:
        raise HarnessError("the FPS lines give no time between frames %d and %d" % (first, last))
    return (last - first) / elapsed


def report_run(run, binaries, counts, rates):
    """One run's table: a row per ball count, a column per program."""
    print("run %d" % run)
    print("  balls" + "".join("  %-22s" % ("program %d" % (i + 1)) for i in range(len(binaries))))
    for count in counts:
        cells = []
        for binary in binaries:
            rate = rates[binary][count]
            none = rates[binary].get(0)
            fraction = " (%4.2f of none)" % (rate / none) if none and count != 0 else " " * 15
            cells.append("  %7.1f%s" % (rate, fraction))
        print("  %5d%s" % (count, "".join(cells)))
    sys.stdout.flush()


def report_goal(binaries, counts, runs):
    if 0 not in counts or GOAL_BALLS not in counts:
        return
    for index, binary in enumerate(binaries):
        fractions = [rates[binary][GOAL_BALLS] / rates[binary][0] for rates in runs if rates[binary][0] > 0]
        if not fractions:
            continue
        met = all(fraction >= GOAL_FRACTION for fraction in fractions)
        print("program %d: %d balls at %s of the rate with none over %d run(s); goal %.2f: %s" % (
            index + 1, GOAL_BALLS, " ".join("%.2f" % f for f in fractions), len(fractions), GOAL_FRACTION,
            "met" if met else "not met"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--balls", default="0,100,500,1000", help="ball counts, comma separated")
    parser.add_argument("--binary", action="append",
                        help="program to measure; give it more than once to compare side by side "
                             "(default: BRINEHOLLOW_BINARY)")
    parser.add_argument("--runs", type=int, default=1, help="times to measure every count and program")
    parser.add_argument("--cpus", help="run the programs and their X servers on these processors only "
                                       "(comma separated numbers)")
    parser.add_argument("--settle", type=int, default=120, help="frames to let pass after adding the balls")
    parser.add_argument("--frames", type=int, default=300, help="frames to measure over")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds to wait for any one stage")
    parser.add_argument("--level", help="level file to run on instead of the shipped ship.txt")
    parser.add_argument("--paused", action="store_true",
                        help="pause before adding the balls: they hang where they start, above and out of "
                             "the start view, so that the rate shows what sending them to GL costs without "
                             "their pixels or their physics")
    parser.add_argument("--same-start", action="store_true",
                        help="give every program the same balls in the same places (rand() unseeded)")
    args = parser.parse_args(argv)
    level_text = None
    if args.level:
        try:
            with open(args.level, "rb") as handle:
                level_text = handle.read()
        except OSError as error:
            parser.error("cannot read the level: %s" % error)
    try:
        counts = [int(text) for text in args.balls.split(",")]
    except ValueError:
        parser.error("--balls takes whole numbers separated by commas")
    if any(count < 0 for count in counts):
        parser.error("--balls takes counts of 0 or more")
    if args.runs < 1:
        parser.error("--runs takes 1 or more")
    if args.cpus:
        try:
            cpus = {int(text) for text in args.cpus.split(",")}
            # Inherited by every program and X server started from here on.
            os.sched_setaffinity(0, cpus)
        except (ValueError, OSError) as error:
            parser.error("--cpus: %s" % error)
    library_folder = None
    try:
        binaries = [os.path.abspath(path) for path in args.binary] if args.binary else [binary_path()]
        for binary in binaries:
            if not os.access(binary, os.X_OK):
                raise HarnessError("not a program: %s" % binary)
        for index, binary in enumerate(binaries):
            print("program %d: %s" % (index + 1, binary))
        print("processors: %s" % ",".join(str(cpu) for cpu in sorted(os.sched_getaffinity(0))))
        env = None
        if args.same_start:
            library_folder = tempfile.mkdtemp(prefix="brinehollow-fps-")
            env = {"LD_PRELOAD": no_seed_library(library_folder)}
        runs = []
        for run in range(1, args.runs + 1):
            rates = {binary: {} for binary in binaries}
            for count in counts:
                for binary in binaries:
                    rates[binary][count] = measure(binary, count, args.settle, args.frames, args.timeout,
                                                   level_text, args.paused, env)
            report_run(run, binaries, counts, rates)
            runs.append(rates)
        report_goal(binaries, counts, runs)
    except HarnessError as error:
        print("fps.py: %s" % error, file=sys.stderr)
        return 1
    finally:
        if library_folder:
            shutil.rmtree(library_folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
