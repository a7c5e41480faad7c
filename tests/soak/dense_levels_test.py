#!/usr/bin/env python3
"""The levels of tools/sim/make_dense_levels.py, small: each is read, its
tree keeps the triangles it cannot split in leaves with cells of their own,
and brinehollow-sim gives the same bytes with and without --no-cull."""

import os
import subprocess
import sys
import tempfile
import unittest

SIM = os.environ.get("BRINEHOLLOW_SIM", "")
TREESTATS = os.environ.get("BRINEHOLLOW_TREESTATS", "")
HERE = os.path.dirname(os.path.abspath(__file__))
MAKE = os.path.join(HERE, "..", "..", "tools", "sim", "make_dense_levels.py")


class DenseLevelTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def make(self, kind, count):
        path = os.path.join(self.folder.name, "%s_%d.txt" % (kind, count))
        subprocess.run([sys.executable, MAKE, kind, str(count), path], check=True, timeout=60)
        return path

    def test_culled_and_plain_runs_agree_and_the_fan_gets_cells(self):
        for kind, count in (("fan", 4000), ("copies", 2000), ("grid", 4000), ("surfaces", 4000)):
            with self.subTest(kind=kind):
                level = self.make(kind, count)
                stats = subprocess.run([TREESTATS, level], capture_output=True, text=True, timeout=300)
                self.assertEqual(stats.returncode, 0, stats.stderr)
                # The grid rounds its cells to a square number.
                self.assertIn("%d triangles" % (4050 if kind in ("grid", "surfaces") else count), stats.stdout)
                if kind == "fan":
                    self.assertIn("leaves with cells of their own 1,", stats.stdout)
                args = [level, "--kind1", "15", "--kind2", "10", "--dt", "0.05", "--frames", "120", "--every", "40"]
                culled = subprocess.run([SIM] + args, capture_output=True, timeout=300)
                plain = subprocess.run([SIM] + args + ["--no-cull"], capture_output=True, timeout=300)
                self.assertEqual(culled.returncode, 0, culled.stderr)
                self.assertEqual(plain.returncode, 0, plain.stderr)
                self.assertEqual(culled.stdout.count(b"\n"), 1 + 25 * 3)
                self.assertEqual(culled.stdout, plain.stdout)

    def test_a_wrong_command_line_gets_the_usage(self):
        for args in ([], ["cone", "10", "x.txt"], ["fan", "1", "x.txt"], ["fan", "many", "x.txt"]):
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, MAKE] + args, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage:", result.stderr)


if __name__ == "__main__":
    unittest.main()
