#!/usr/bin/env python3
"""brinehollow-sim --gltf as a user meets it: its refusals, the white balls
of missing images, and a run stopped early, which leaves the last file as
it was and no side file."""

import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None


def run(*args, cwd=None):
    return subprocess.run([ARGS.sim] + list(args), capture_output=True, text=True, timeout=300, cwd=cwd)


def glb_json(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, length = struct.unpack("<4sII", data[:12])
    assert magic == b"glTF" and version == 2 and length == len(data), (magic, version, length, len(data))
    chunk_length, chunk_type = struct.unpack("<I4s", data[12:20])
    assert chunk_type == b"JSON"
    return json.loads(data[20:20 + chunk_length])


class GltfCliTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_a_name_that_cannot_be_written_is_refused_before_the_run(self):
        os.mkdir(os.path.join(self.folder, "folder"))
        os.mkfifo(os.path.join(self.folder, "pipe.glb"))
        cases = [
            ("a folder", "folder", "not a regular file"),
            ("a named pipe", "pipe.glb", "not a regular file"),
            ("a missing folder", os.path.join("missing", "run.glb"), "cannot write"),
        ]
        for why, name, reason in cases:
            with self.subTest(why):
                target = os.path.join(self.folder, name)
                result = run(ARGS.ship, "--kind1", "3", "--frames", "10", "--gltf", target)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("brinehollow-sim: " + target + ": "), lines[0])
                self.assertIn(reason, lines[0])
        self.assertTrue(os.path.isdir(os.path.join(self.folder, "folder")))
        self.assertEqual(sorted(os.listdir(self.folder)), ["folder", "pipe.glb"])

    def test_more_keys_than_a_file_holds_are_refused_before_the_run(self):
        target = os.path.join(self.folder, "run.glb")
        # 10,000 balls with 40,000 keys each: 4.8 GB of positions.
        result = run(ARGS.ship, "--kind1", "10000", "--frames", "40000", "--gltf", target)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--every", result.stderr)
        self.assertEqual(os.listdir(self.folder), [])

    def test_missing_ball_images_give_white_balls_and_a_warning_each(self):
        level = os.path.join(self.folder, "ship.txt")
        shutil.copy(ARGS.ship, level)
        target = os.path.join(self.folder, "run.glb")
        result = run(level, "--kind1", "2", "--kind2", "2", "--frames", "5", "--gltf", target)
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings = result.stderr.splitlines()
        self.assertEqual(len(warnings), 2, result.stderr)
        for image, kind in (("ball1.tga", "kind 1"), ("ball2.tga", "kind 2")):
            self.assertTrue(any(image in w and kind in w and "white" in w for w in warnings), warnings)
        model = glb_json(target)
        self.assertNotIn("images", model)
        balls = [m for m in model["materials"] if m["name"].startswith("ball")]
        self.assertEqual(len(balls), 2)
        for material in balls:
            self.assertNotIn("baseColorTexture", material.get("pbrMetallicRoughness", {}))

    def test_a_run_stopped_early_leaves_no_side_file(self):
        target = os.path.join(self.folder, "run.glb")
        with open(target, "wb") as f:
            f.write(b"the last run")
        part = target + ".part"
        for stop in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(stop).name):
                sim = subprocess.Popen(
                    [ARGS.sim, ARGS.ship, "--kind1", "50", "--kind2", "50", "--frames", "100000000", "--every",
                     "1000", "--gltf", target], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.monotonic() + 60
                    while not os.path.exists(part) and sim.poll() is None and time.monotonic() < deadline:
                        time.sleep(0.01)
                    self.assertTrue(os.path.exists(part), "the run never made its side file")
                    sim.send_signal(stop)
                    sim.wait(timeout=60)
                finally:
                    if sim.poll() is None:
                        sim.kill()
                        sim.wait()
                self.assertEqual(sim.returncode, -stop)
                self.assertFalse(os.path.exists(part))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"the last run")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--ship", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
