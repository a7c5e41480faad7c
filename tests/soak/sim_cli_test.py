#!/usr/bin/env python3
"""brinehollow-sim as a user meets it: its help, its refusals (one line on
standard error, status 2), its CSV, and runs that repeat bit for bit."""

import os
import subprocess
import sys
import tempfile
import unittest

SIM = os.environ.get("BRINEHOLLOW_SIM", "")
HERE = os.path.dirname(os.path.abspath(__file__))
ROOM = os.path.join(HERE, "levels", "room.txt")


def run(*args):
    return subprocess.run([SIM] + list(args), capture_output=True, text=True, timeout=300)


def stats_of(result):
    figures = {}
    for line in result.stderr.splitlines():
        key, _, value = line.partition(": ")
        figures[key] = value
    return figures


class SimTest(unittest.TestCase):
    def test_help_names_every_option(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        for option in ("--seed", "--dt", "--frames", "--kind1", "--kind2", "--ball", "--every", "--stats",
                       "--no-cull", "--no-kick"):
            self.assertIn(option, result.stdout)

    def test_bad_input_gets_one_line_and_status_2(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as bad:
            bad.write("start deck 1 1 1 1 0 0 0 banana\n")
        try:
            cases = [
                ("no level", []),
                ("unknown option", [ROOM, "--bogus"]),
                ("missing file", [os.path.join(HERE, "no-such-level.txt")]),
                ("unreadable level", [bad.name]),
                ("step too long", [ROOM, "--dt", "0.5"]),
                ("step of zero", [ROOM, "--dt", "0"]),
                ("negative count", [ROOM, "--kind1", "-3"]),
                ("ball of kind 3", [ROOM, "--ball", "3,0,50,0,0,0,0"]),
                ("ball short of numbers", [ROOM, "--ball", "1,0,50,0"]),
                ("ball with a word", [ROOM, "--ball", "1,0,fifty,0,0,0,0"]),
                ("ball not a number", [ROOM, "--ball", "1,0,30,0,nan,0,0"]),
                ("ball at infinity", [ROOM, "--ball", "1,0,inf,0,0,0,0"]),
                ("ball beyond the bound", [ROOM, "--ball", "1,0,30,0,3e38,0,0"]),
                ("ball just beyond the bound", [ROOM, "--ball", "2,1.0001e6,30,0,0,0,0"]),
                ("more balls than can be made", [ROOM, "--kind1", "2000000000"]),
                ("more balls than an int holds", [ROOM, "--kind1", "2000000000", "--kind2", "2000000000"]),
            ]
            for why, args in cases:
                with self.subTest(why):
                    result = run(*args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, "")
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith("brinehollow-sim: "), lines[0])
        finally:
            os.unlink(bad.name)

    def test_help_gives_the_bounds_of_the_balls(self):
        help_text = " ".join(run("--help").stdout.split())
        self.assertIn("-1e6 to 1e6", help_text)
        self.assertIn("at most 10000000", help_text)

    def test_an_explicit_ball_at_the_bound_stays_finite(self):
        result = run(ROOM, "--ball", "1,0,30,0,1e6,0,-1e6", "--ball", "2,-1e6,1e6,1e6,1e6,-1e6,1e6",
                     "--frames", "100", "--stats")
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = stats_of(result)
        self.assertEqual(figures["non-finite"], "0")
        self.assertEqual(figures["crossings"], "0")

    def test_stats_measure_balls_that_start_inside_one_another(self):
        # Two balls at one place and a third sunk half into them, in the
        # middle of the room: each leaves the others at its first pass.
        result = run(ROOM, "--ball", "1,0,60,0,0,0,0", "--ball", "2,0,60,0,0,0,0", "--ball", "1,2,61,0,0,0,0",
                     "--frames", "30", "--stats")
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = stats_of(result)
        self.assertGreaterEqual(int(figures["ball push-outs"]), 2)
        self.assertEqual(figures["ball-frames started overlapped"], "3")
        self.assertLess(float(figures["deepest ball overlap"]), 0.01)
        self.assertEqual(figures["non-finite put-backs"], "0")
        self.assertGreaterEqual(float(figures["step time"].split()[0]), 0.0)
        self.assertTrue(figures["step time"].endswith(" ms per frame"), figures["step time"])

    def test_a_push_out_never_carries_a_ball_through_a_wall(self):
        # 0.5 from two walls of the closed pit, next to the joints of their
        # cells: the push-outs out of the neighbours' edges ran almost along
        # the walls and out of the pit.
        pit = os.path.join(HERE, "levels", "pit.txt")
        result = run(pit, "--ball", "1,11.5,90.99,-11.5,0,0,0", "--frames", "1", "--stats")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stats_of(result)["crossings"], "0")
        x, y, z = (float(v) for v in result.stdout.splitlines()[1].split(",")[3:6])
        self.assertLessEqual(abs(x), 9.0 + 0.002)
        self.assertLessEqual(abs(z), 9.0 + 0.002)

    def test_edges_stop_a_ball_that_rises_into_them(self):
        # Beside the open edge and the corner of a floor that stands free,
        # rising into them: the ball bounces off instead of entering the
        # floor, at each step.
        floor = os.path.join(HERE, "levels", "open_floor.txt")
        for ball in ("1,0,11.0775433,-46.8015671,0,10,173", "1,-46.8,11.08,-46.8,122,10,122"):
            for dt in ("0.05", "0.016666666666666666", "0.0033333333333333335"):
                with self.subTest(ball=ball, dt=dt):
                    result = run(floor, "--ball", ball, "--dt", dt, "--frames", "30", "--stats")
                    self.assertEqual(result.returncode, 0, result.stderr)
                    figures = stats_of(result)
                    self.assertLess(float(figures["deepest penetration"]), 0.002)
                    self.assertLess(float(figures["deepest edge or corner penetration"]), 0.01)
                    self.assertEqual(figures["crossings"], "0")

    def test_an_explicit_ball_falls_freely(self):
        # In the middle of the room, far from every wall: 0.05 s from rest.
        result = run(ROOM, "--ball", "1,0,80,0,0,0,0", "--dt", "0.05", "--frames", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        header, row = result.stdout.splitlines()
        self.assertEqual(header, "frame,ball,kind,x,y,z,vx,vy,vz")
        values = row.split(",")
        self.assertEqual(values[:3], ["1", "0", "1"])
        self.assertAlmostEqual(float(values[4]), 80 - 0.1225, places=4)
        self.assertAlmostEqual(float(values[7]), -4.9, places=4)

    def test_every_prints_the_named_frames_and_the_last(self):
        result = run(ROOM, "--kind1", "2", "--kind2", "1", "--frames", "7", "--every", "3")
        frames = [line.split(",")[0] for line in result.stdout.splitlines()[1:]]
        self.assertEqual(frames, ["3"] * 3 + ["6"] * 3 + ["7"] * 3)

    def test_the_same_seed_repeats_bit_for_bit_culled_or_not(self):
        args = [ROOM, "--seed", "42", "--kind1", "15", "--kind2", "15", "--frames", "400", "--every", "50"]
        first = run(*args)
        second = run(*args)
        everything = run(*(args + ["--no-cull"]))
        # Watching the run changes nothing in it.
        watched = run(*(args + ["--stats"]))
        other_seed = run(*[ROOM, "--seed", "43"] + args[3:])
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(first.stdout, second.stdout)
        self.assertEqual(first.stdout, everything.stdout)
        self.assertEqual(first.stdout, watched.stdout)
        self.assertNotEqual(first.stdout, other_seed.stdout)

    def test_a_ball_bounces_on_a_hair_thin_triangle_but_not_on_a_line(self):
        # A lone sliver 100 long and 1e-5 wide (the sine at its corner 0 is
        # 2e-7), and three corners on a line within the rounding of their
        # coordinates; the reader lifts both by 10. Dropped from rest above
        # the sliver's middle, a ball bounces on it and comes to rest, culled
        # or not, before anything kicks it off; above the line it falls past.
        cases = [
            ("sliver", "0 0 0 50 0 1e-5 100 0 0", "50,30,0.000005", True),
            ("corners on a line", "0.1 0 0.3 0.3 0 0.9 0.7 0 2.1", "0.3,30,0.9", False),
        ]
        for why, record, start, holds in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as folder:
                level = os.path.join(folder, "level.txt")
                with open(level, "w") as out:
                    out.write("start sliver 1 1 1 1\n%s\nend\n" % record)
                for extra in ([], ["--no-cull"]):
                    result = run(level, "--ball", "1,%s,0,0,0" % start, "--frames", "130", "--every", "1", *extra)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    heights = [float(line.split(",")[4]) for line in result.stdout.splitlines()[1:]]
                    if holds:
                        self.assertGreater(min(heights), 13.0 - 0.01)
                        self.assertAlmostEqual(heights[-1], 13.0, delta=0.2)
                    else:
                        self.assertLess(min(heights), 10.0 - 3.0)

if __name__ == "__main__":
    if not SIM:
        sys.exit("set BRINEHOLLOW_SIM to the brinehollow-sim program")
    unittest.main()
