#!/usr/bin/env python3
"""Frames per second of the real program on a virtual X server, with a given
number of balls, read from its own "FPS: " lines.

    BRINEHOLLOW_BINARY=build/src/brinehollow python3 tools/bench/fps.py --balls 0,100

Each line of the program is the average rate since start-up; with n lines
printed at average f the program has run n / f seconds, so the rate over a
stretch of frames is the frames of the stretch over the difference of those
times. For each ball count the program is started afresh, the balls are
added with 'v' and 'b' in turn, the balls are left to land, and then the rate
is measured over the given number of frames.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

from harness import HarnessError, Program  # noqa: E402

FPS_LINE = re.compile(r"^FPS: (\S+)\r?$", re.MULTILINE)


def fps_values(text):
    return [float(value) for value in FPS_LINE.findall(text)]


def seconds_run(values, n):
    """Seconds since start-up when the n-th line (1-based) was printed."""
    average = values[n - 1]
    return n / average if average > 0 else 0.0


def measure(balls, settle_frames, frames, timeout, level_text):
    extra = {"ship.txt": level_text} if level_text is not None else None
    with Program(extra_files=extra) as program:
        program.wait_for_fps_lines(10, timeout)
        keys = ["v" if i % 2 == 0 else "b" for i in range(balls)]
        for start in range(0, len(keys), 50):
            program.key(*keys[start:start + 50])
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
    return (last - first) / elapsed, last - first


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--balls", default="0,100", help="ball counts, comma separated")
    parser.add_argument("--settle", type=int, default=120, help="frames to let pass after adding the balls")
    parser.add_argument("--frames", type=int, default=300, help="frames to measure over")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds to wait for any one stage")
    parser.add_argument("--level", help="level file to run on instead of the shipped ship.txt")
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
    try:
        for count in counts:
            rate, frames = measure(count, args.settle, args.frames, args.timeout, level_text)
            print("%5d balls: %8.1f frames per second (over %d frames)" % (count, rate, frames))
    except HarnessError as error:
        print("fps.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
