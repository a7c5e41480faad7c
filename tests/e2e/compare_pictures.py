#!/usr/bin/env python3
"""Whether two builds of the program draw the same picture, pixel for pixel.

    python3 tests/e2e/compare_pictures.py OLD/brinehollow NEW/brinehollow [--balls 500] [--out DIR]

The program seeds rand() from the clock, so each program is started with a
small preloaded library whose srand() does nothing: both then make the same
balls in the same places. The simulation is paused before the balls are
added, so they hang where they start; the camera is turned by arrow keys
alone (whole turns of 5 degrees, the same in both) to a series of views,
with balls in the middle, across the edges and out of the picture, and
every view's screenshot of the one program is compared with the other's.
Prints each view's differing pixels; status 0 when there are none.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import HarnessError, Program, no_seed_library  # noqa: E402

SETTLE_FRAMES = 10
# Each view: the arrow keys pressed from the start view, in order.
VIEWS = [
    ("start view", []),
    ("straight up", ["Up"] * 18),
    ("up, balls across the top edge", ["Up"] * 13),
    ("up and turned, across the top", ["Up"] * 14 + ["Right"] * 9),
    ("turned about, balls out of view", ["Right"] * 36),
    ("up, balls at the bottom", ["Up"] * 23),
]


def pictures(binary, balls, library, timeout):
    """The screenshot of every view, in order."""
    shots = []
    with Program(binary=binary, env={"LD_PRELOAD": library}) as program:
        program.wait_for_fps_lines(SETTLE_FRAMES, timeout)
        program.key("p")
        keys = ["v" if i % 2 == 0 else "b" for i in range(balls)]
        for start in range(0, len(keys), 50):
            program.x_command("xdotool", "key", "--delay", "20", *keys[start:start + 50], timeout=timeout)
        program.wait_for_more_frames(SETTLE_FRAMES, timeout)
        for _, turns in VIEWS:
            if turns:
                program.key(*turns)
            program.wait_for_more_frames(SETTLE_FRAMES, timeout)
            shots.append(program.screenshot())
            # Back to the start view for the next.
            back = {"Up": "Down", "Down": "Up", "Left": "Right", "Right": "Left"}
            if turns:
                program.key(*[back[key] for key in reversed(turns)])
        program.key("Escape")
        program.wait_exit(timeout)
    return shots


def differing(first, second):
    if (first.width, first.height) != (second.width, second.height):
        return first.width * first.height
    return sum(1 for offset in range(0, len(first.data), 3)
               if first.data[offset:offset + 3] != second.data[offset:offset + 3])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old", help="the program before")
    parser.add_argument("new", help="the program after")
    parser.add_argument("--balls", type=int, default=500, help="balls to add (default 500)")
    parser.add_argument("--out", help="folder to save every screenshot in, as PNG")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds to wait for any one stage")
    args = parser.parse_args(argv)
    folder = tempfile.mkdtemp(prefix="brinehollow-pictures-")
    try:
        library = no_seed_library(folder)
        old = pictures(os.path.abspath(args.old), args.balls, library, args.timeout)
        new = pictures(os.path.abspath(args.new), args.balls, library, args.timeout)
    except HarnessError as error:
        print("compare_pictures.py: %s" % error, file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    failed = False
    for index, ((name, _), before, after) in enumerate(zip(VIEWS, old, new)):
        count = differing(before, after)
        lit = sum(1 for offset in range(0, len(after.data), 3) if after.data[offset:offset + 3] != b"\0\0\0")
        print("%-32s %7d pixels differ (%d of the picture not black)" % (name, count, lit))
        failed = failed or count != 0
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            for label, shot in (("old", before), ("new", after)):
                path = os.path.join(args.out, "view%d_%s.ppm" % (index, label))
                with open(path, "wb") as out:
                    out.write(b"P6\n%d %d\n255\n" % (shot.width, shot.height) + shot.data)
    print("same picture" if not failed else "the pictures differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
