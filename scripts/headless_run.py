"""Runs brinehollow on a virtual X server for a few seconds, adds a few balls
('v' and 'b'), follows the first ('t'), saves a screenshot and ends the program with Escape
(scripts/run without a display).

Usage: headless_run.py BINARY WORKING_DIRECTORY
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import HarnessError, Program  # noqa: E402

FRAMES_BEFORE_SCREENSHOT = 30
SECONDS_BEFORE_SCREENSHOT = 5.0


def main():
    binary, workdir = sys.argv[1], sys.argv[2]
    screenshot_path = os.path.join(workdir, "screenshot.png")
    with Program(binary=binary, workdir=workdir) as program:
        started = time.monotonic()
        try:
            program.wait_for_fps_lines(FRAMES_BEFORE_SCREENSHOT)
        except HarnessError:
            print(program.output(), end="")
            status = program.wait_exit(timeout=10)
            print("brinehollow ended early with status %d" % status)
            return 1
        # A few balls of both kinds, so that the picture shows them too.
        program.key("v", "b", "v", "b")
        # Let them fall for a few seconds of frames before the picture.
        while time.monotonic() - started < SECONDS_BEFORE_SCREENSHOT:
            program.wait_for_more_frames(1)
        program.key("t")
        program.wait_for_more_frames(FRAMES_BEFORE_SCREENSHOT // 3)
        program.screenshot(screenshot_path)
        program.key("Escape")
        status = program.wait_exit()
        lines = program.output().split("\n")
        fps_lines = [line for line in lines if line.startswith("FPS: ")]
        print("\n".join(line for line in lines if not line.startswith("FPS: ")).rstrip("\n"))
        print("... %d frames (balls added with v, b, v, b; the first followed with t); the last line: %s" % (len(fps_lines), fps_lines[-1] if fps_lines else "none"))
        print("Screenshot: %s" % os.path.abspath(screenshot_path))
        print("brinehollow ended with status %d after Escape" % status)
        return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
