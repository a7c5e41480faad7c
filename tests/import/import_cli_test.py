#!/usr/bin/env python3
"""brinehollow-import, brinehollow-export and brinehollow-levelcheck --solids as
an author runs them: the status and the one line of each refusal, the help's
word on where the ground ends up, the shipped course's solids, a ball
dropped with brinehollow-sim onto an imported inward box before and after
--orient outward, outputs that would overwrite an input, an import killed
while it writes, and the warnings an import gives."""
import argparse
import os
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run(*command):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def inward_box_stl(size=20.0, height=10.0):
    """A closed box on the ground whose triangles all face into it."""
    v = [(x * size, y * height, z * size) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    # Counter-clockwise seen from outside, by corner index x*4 + y*2 + z.
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    lines = ["solid box"]
    for a, b, c, d in quads:
        for t in ((a, c, b), (a, d, c)):
            lines.append(" facet normal 0 0 0\n  outer loop")
            lines += ["   vertex %g %g %g" % v[i] for i in t]
            lines.append("  endloop\n endfacet")
    return "\n".join(lines + ["endsolid box", ""])


def binary_stl(facets, claimed):
    data = b"solid but binary".ljust(80, b" ") + struct.pack("<I", claimed)
    for facet in facets:
        data += struct.pack("<12f", 0, 0, 0, *facet) + b"\0\0"
    return data


class InAFolder(unittest.TestCase):
    """A test with a scratch folder of its own, removed after it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, content):
        with open(self.path(name), "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)
        return self.path(name)


class ImportCli(InAFolder):
    def test_refusals_give_a_status_and_one_line(self):
        level = self.path("level.txt")
        quad = [(0, 0, 0, 0, 0, 1, 1, 0, 0), (1, 0, 0, 0, 0, 1, 1, 0, 1)]
        good = self.write("good.stl", binary_stl(quad, 2))
        out = ["-o", level]
        # name, arguments, status, words of the message; a message of the
        # command-line parser may add a line that points to --help.
        cases = [
            ("empty file", [self.write("empty.obj", "")] + out, 1, "empty.obj"),
            ("truncated binary STL", [self.write("cut.stl", binary_stl(quad, 40))] + out, 1, "cut.stl"),
            ("glTF without its buffer", [os.path.join(ARGS.models, "missing_buffer.gltf")] + out, 1,
             "missing_buffer.bin"),
            ("no triangles", [self.write("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n")] + out, 1, "no triangles"),
            ("a folder", [self.folder.name] + out, 2, "not a file"),
            ("no such model", [self.path("none.obj")] + out, 2, "no such file"),
            ("level in a missing folder", [good, "-o", self.path("no/such/level.txt")], 2, "cannot write"),
            ("no output named", [good], 2, "--output"),
            ("up axis x", [good, "--up", "x"] + out, 2, "--up"),
            ("scale 0", [good, "--scale", "0"] + out, 2, "--scale"),
            ("offset of two numbers", [good, "--offset=1,2"] + out, 2, "--offset"),
            ("scale beyond every number", [good, "--scale", "inf"] + out, 2, "--scale"),
            ("offset not a number", [good, "--offset=nan,0,0"] + out, 2, "--offset"),
        ]
        for name, words, status, said in cases:
            with self.subTest(name):
                code, stdout, err = run(ARGS.import_tool, *words)
                self.assertEqual(code, status, stdout + err)
                self.assertIn(said, err)
                lines = [line for line in err.strip().splitlines() if "--help" not in line]
                self.assertEqual(len(lines), 1, err)
                self.assertFalse(os.path.exists(level), "a level was written")

    def test_a_good_model_is_written_and_reported(self):
        quad = [(0, 0, 0, 0, 0, 1, 1, 0, 0), (1, 0, 0, 0, 0, 1, 1, 0, 1)]
        level = self.path("level.txt")
        code, out, err = run(ARGS.import_tool, self.write("quad.stl", binary_stl(quad, 2)), "-o", level)
        self.assertEqual(code, 0, err)
        self.assertIn("2 triangles in 1 surface;", out)
        self.assertIn("open", out)
        code, out, err = run(ARGS.levelcheck, level)
        self.assertEqual((code, "triangles: 2" in out), (0, True), out + err)

    def test_headers_that_promise_too_much_are_refused_at_once(self):
        # Believed, the first reads for ever and the second asks for 7.8 GB.
        cases = [
            ("endless.ply", "ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n"),
            ("billion.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\n"
             "property float x\nproperty float y\nproperty float z\nend_header\n"),
        ]
        for name, header in cases:
            with self.subTest(name):
                level = self.path("level.txt")
                result = subprocess.run([ARGS.import_tool, self.write(name, header), "-o", level],
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                self.assertIn("promises", result.stderr)
                self.assertNotIn("still reading", result.stderr)
                self.assertFalse(os.path.exists(level), "a level was written")

    def test_help_says_where_the_ground_ends_up(self):
        code, out, _ = run(ARGS.import_tool, "--help")
        self.assertEqual(code, 0)
        self.assertIn("height 10", " ".join(out.split()))

    def test_shipped_course_is_closed_and_outward(self):
        code, out, err = run(ARGS.levelcheck, "--solids", ARGS.ship)
        self.assertEqual(code, 0, err)
        solids = [line for line in out.splitlines() if line.startswith("solids:")]
        self.assertEqual(len(solids), 1, out)
        self.assertRegex(solids[0], r": (\d+) pieces .*: \1 closed and outward$")

    def test_export_refusals(self):
        cases = [
            ("no such level", [self.path("none.txt"), "-o", self.path("a.obj")], 2),
            ("a level the program refuses", [self.write("bad.txt", "start a 1 1 1\nend\n"), "-o", self.path("a.obj")], 1),
            ("model in a missing folder", [ARGS.ship, "-o", self.path("no/such/a.obj")], 2),
            ("no output named", [ARGS.ship], 2),
        ]
        for name, words, status in cases:
            with self.subTest(name):
                code, out, err = run(ARGS.export_tool, *words)
                self.assertEqual(code, status, out + err)
                lines = [line for line in err.strip().splitlines() if "--help" not in line]
                self.assertEqual(len(lines), 1, err)

    def test_a_ball_falls_through_an_inward_box_and_lands_on_it_turned(self):
        # The box's top is at model height 10, level height 20; a ball of
        # radius 3 dropped from 40 comes to rest at 23 on it, or, through
        # its back faces, at 13 on the inside of its floor.
        box = self.write("box.stl", inward_box_stl())
        heights = {}
        for orient in ("keep", "outward"):
            level = self.path(orient + ".txt")
            code, out, err = run(ARGS.import_tool, box, "-o", level, "--orient", orient)
            self.assertEqual(code, 0, err)
            if orient == "keep":
                self.assertIn("inward", out)
            else:
                self.assertIn("flipped 12 triangles", out)
                self.assertIn("1 closed and outward", out)
            code, out, err = run(ARGS.sim, level, "--kind1", "0", "--kind2", "0", "--frames", "130",
                                 "--ball", "1,10,40,10,0,0,0")
            self.assertEqual(code, 0, err)
            heights[orient] = float(out.strip().splitlines()[-1].split(",")[4])
        self.assertAlmostEqual(heights["keep"], 13.0, delta=0.5)
        self.assertAlmostEqual(heights["outward"], 23.0, delta=0.5)


class Outputs(InAFolder):
    def test_no_tool_overwrites_what_it_reads(self):
        quad = [(0, 0, 0, 0, 0, 1, 1, 0, 0), (1, 0, 0, 0, 0, 1, 1, 0, 1)]
        model = self.write("v.stl", binary_stl(quad, 2))
        os.symlink(model, self.path("link.txt"))
        self.write("room.obj", "mtllib room.mtl\nusemtl floor\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n")
        self.write("room.mtl", "newmtl floor\nKd 0.2 0.6 0.2\n")
        level = self.write("s.txt", "start a 1 1 1 1\n0 0 0 0 0 1 1 0 0\nend\n")
        self.write("m.mtl", "start a 1 1 1 1\n0 0 0 0 0 1 1 0 0\nend\n")
        # name, tool, arguments, the file that must stay as it was
        cases = [
            ("import over its model", ARGS.import_tool, [model, "-o", model], model),
            ("import over a link to its model", ARGS.import_tool, [model, "-o", self.path("link.txt")], model),
            ("import over the model's MTL", ARGS.import_tool, [self.path("room.obj"), "-o", self.path("room.mtl")],
             self.path("room.mtl")),
            ("export over its level", ARGS.export_tool, [level, "-o", level], level),
            ("export whose MTL is the level", ARGS.export_tool, [self.path("m.mtl"), "-o", self.path("m.obj")],
             self.path("m.mtl")),
        ]
        for name, tool, words, kept in cases:
            with self.subTest(name):
                with open(kept, "rb") as f:
                    before = f.read()
                code, out, err = run(tool, *words)
                self.assertEqual(code, 2, out + err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertIn("not overwritten", err)
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_an_export_that_cannot_write_leaves_the_old_model(self):
        # Files may grow to 4 KB: the course's model is far longer, so its
        # write fails part way, as on a full disk.
        def limited():
            import resource
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        old_obj = self.write("ship.obj", "o old\n")
        old_mtl = self.write("ship.mtl", "newmtl old\n")
        result = subprocess.run([ARGS.export_tool, ARGS.ship, "-o", old_obj], capture_output=True, text=True,
                                timeout=120, preexec_fn=limited)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
        self.assertIn("cannot write", result.stderr)
        for path, text in ((old_obj, "o old\n"), (old_mtl, "newmtl old\n")):
            with open(path) as f:
                self.assertEqual(f.read(), text)
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["ship.mtl", "ship.obj"])

    def test_an_import_killed_while_it_writes_leaves_no_side_file(self):
        # 400,000 triangles: a few tenths of a second of writing to stop.
        facets = b"".join(struct.pack("<12f", 0, 0, 0, i, 0, 0, i, 0, 1, i + 1, 0, 0) + b"\0\0"
                          for i in range(400000))
        model = self.write("big.stl", b"binary".ljust(80, b" ") + struct.pack("<I", 400000) + facets)
        for sent in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(sent).name):
                level = self.path("level.txt")
                process = subprocess.Popen([ARGS.import_tool, model, "-o", level], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                while not os.path.exists(level + ".part") and process.poll() is None:
                    pass
                process.send_signal(sent)
                self.assertEqual(process.wait(timeout=60), -sent, "it ended before the signal")
                self.assertEqual(sorted(os.listdir(self.folder.name)), ["big.stl"])

    def test_warnings_of_an_import(self):
        level = self.path("level.txt")
        nan = float("nan")
        cases = [
            # name, model, arguments, the line printed
            ("a missing MTL", self.write("pad.obj", "mtllib gone.mtl\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n"), [],
             "gone.mtl, which the model names, does not exist: read without it\n"),
            ("most corners not a number",
             self.write("nan.stl", binary_stl([(nan,) * 9, (nan,) * 9, (0, 0, 0, 0, 0, 1, 1, 0, 0)], 3)), [],
             "warning: more than half of the model's triangles were dropped (2 of 3): the level holds only the rest\n"),
            ("a hole scaled beyond the floats' precision", self.write("hole.stl", binary_stl([(0, 0, 0, 0, 0, 20, 20, 0, 0)], 1)),
             ["--scale", "1000"], "warning: 1 triangles have coordinates beyond +/-16384 (up to 20000)"),
        ]
        for name, model, words, said in cases:
            with self.subTest(name):
                code, out, err = run(ARGS.import_tool, model, "-o", level, *words)
                self.assertEqual(code, 0, out + err)
                self.assertIn(said, out)
        # The last line is the one levelcheck gives of the level.
        code, checked, err = run(ARGS.levelcheck, level)
        self.assertIn(said, checked)
        self.assertEqual([line for line in out.splitlines() if "16384" in line],
                         [line for line in checked.splitlines() if "16384" in line])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("import", "export", "levelcheck", "sim", "models", "ship"):
        parser.add_argument("--" + name, required=True, dest=name.replace("import", "import_tool")
                            .replace("export", "export_tool"))
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
