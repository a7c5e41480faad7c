#!/usr/bin/env python3
"""Runs brinehollow-listprobe on a virtual X server: on the shipped level every
way draws what the program's own painter draws, and frame 1 replays what
frame 0 drew; a wrong command line or level is refused with its status.
Usage: listprobe_test.py TOOL SHIP MAKE_DENSE_LEVELS"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import start_xvfb  # noqa: E402

TOOL, SHIP, MAKE = sys.argv[1:4]
WAYS = ["own", "compile", "block", "arrays", "long", "grouped-compile:4"]


DISPLAY = None


def probe(*args):
    env = dict(os.environ, DISPLAY=DISPLAY)
    env.pop("XAUTHORITY", None)
    return subprocess.run([TOOL] + list(args), capture_output=True, text=True, stdin=subprocess.DEVNULL, env=env,
                          timeout=300)


def setUpModule():
    """One virtual X server for every case."""
    global DISPLAY, XVFB
    XVFB, DISPLAY = start_xvfb()


def tearDownModule():
    os.killpg(XVFB.pid, signal.SIGTERM)
    XVFB.wait(timeout=30)


class ListProbeTest(unittest.TestCase):
    def test_every_way_draws_the_ship_as_the_program_does(self):
        result = probe(SHIP, "--ways", ",".join(WAYS))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        rows = {line.split()[0]: line for line in result.stdout.splitlines()[1:]}
        self.assertEqual(sorted(rows), sorted(WAYS))
        for way, row in rows.items():
            with self.subTest(way=way):
                self.assertIn(" 19 ", row)
                self.assertIn("frame 1 as frame 0", row)
                if way != "own":
                    self.assertIn(", as own", row)

    def test_the_growth_of_each_way_from_count_to_count(self):
        with tempfile.TemporaryDirectory() as folder:
            level = os.path.join(folder, "surfaces.txt")
            subprocess.run([sys.executable, MAKE, "surfaces", "2000", level], check=True, timeout=60)
            result = probe(level, "--counts", "500,1000", "--ways", "own,grouped-compile:10")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("frame 0 from 500 to 1000 surfaces (x2.00, its square x4.00): own x", result.stdout)
        self.assertIn(" grouped-compile:10 x", result.stdout)

    def test_a_wrong_command_line_or_level_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            bad = os.path.join(folder, "bad.txt")
            with open(bad, "w") as out:
                out.write("start a 1 1 1 1\nbanana\nend\n")
            cases = [
                ("unknown way", [SHIP, "--ways", "own,fast"], 2, 'no way called "fast"'),
                ("group of none", [SHIP, "--ways", "grouped:0"], 2, 'no way called "grouped:0"'),
                ("group without a size", [SHIP, "--ways", "grouped"], 2, 'no way called "grouped"'),
                ("no surfaces", [SHIP, "--counts", "0"], 2, "--counts must be at least 1"),
                ("more surfaces than the level has", [SHIP, "--counts", "20"], 2,
                 "20 surfaces asked for, the level has 19"),
                ("a level the program refuses", [bad], 1, "line 2, column 1"),
                ("a missing level", [os.path.join(folder, "none.txt")], 2, "cannot read the file"),
            ]
            for name, args, status, text in cases:
                with self.subTest(name):
                    result = probe(*args)
                    self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                    self.assertIn(text, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
