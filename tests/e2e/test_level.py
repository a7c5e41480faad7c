"""The level as the real program reads and draws it: the loading line, the
refused files, the display lists of the surfaces, and the lit deck that 'd'
hides."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import Program, assets_dir, replayed_frame_digests, split_frames, trace_calls

WELCOME = ("Welcome to the Brinehollow minigolf collision\n"
           "prototype.  At any time during the execution of this prototype,\n"
           "press the space bar to stop execution and reset the program\n"
           "parameters.\n"
           "\n"
           "\n")
BALL_IMAGES = ["ball1.tga", "ball2.tga"]
SURFACE = "start deck 0.6 0.4 0.2 1\n0 -100 0  1 -100 0  0 -100 1\n"

# Two surfaces: one of two triangles (the second degenerate: it is drawn all
# the same), one without any; then one of one triangle.
TRACED_LEVEL = ("start planks 0.8 0.5 0.25 1\n"
                "0 -50 0  0 -50 1  1 -50 0\n"
                "2 -50 2  3 -50 3  4 -50 4\n"
                "start nothing 0.1 0.2 0.3 0.5\n"
                "start rail 0.25 0.25 0.75 1\n"
                "-5 -50 -5  -5 -49 -5  -4 -50 -5\n"
                "end\n")

SETTLE_FRAMES = 20


def is_black(pixel):
    return max(pixel) < 8


class LoadingTest(unittest.TestCase):
    def test_shipped_level_loads_on_one_line(self):
        with Program() as program:
            program.wait_for_fps_lines(3)
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)
            output = program.output()
        self.assertTrue(output.startswith(WELCOME), output[:400])
        lines = output[len(WELCOME):].split("\n")
        self.assertEqual(lines[0], "Loading surfaces... done")
        self.assertEqual(lines[1], "Building tree...... done")

    def test_refused_levels_end_with_status_one_and_say_why(self):
        cases = [
            ("no ship.txt", None,
             "ship.txt: cannot read the file: No such file or directory"),
            ("empty", "",
             'ship.txt: line 1, column 1: expected "start" or "end", found the end of the file'),
            ("final end without a line break", SURFACE + "end",
             'ship.txt: line 3, column 4: expected white space after "end", found the end of the file'),
            ("no end marker", SURFACE,
             'ship.txt: line 3, column 1: expected a number, "start" or "end", found the end of the file'),
            ("truncated record", SURFACE + "0 0 0 1 0\n",
             "ship.txt: line 4, column 1: expected a number, found the end of the file"),
            ("word in a record", SURFACE + "0 0 banana 1 0 0 0 0 1\nend\n",
             'ship.txt: line 3, column 5: expected a number, found "banana"'),
            ("not a multiple of nine numbers", SURFACE + "0 0 0 1\nend\n",
             'ship.txt: line 4, column 1: expected a number, found "end"'),
            ("capitalised marker", "Start deck 1 1 1 1\nend\n",
             'ship.txt: line 1, column 1: expected "start" or "end", found "Start"'),
            ("infinity", SURFACE + "0 0 0 inf 0 0 0 0 1\nend\n",
             'ship.txt: line 3, column 7: expected a number, found "inf"'),
        ]
        for name, level, reason in cases:
            with self.subTest(name):
                files = {"ship.txt": level} if level is not None else {}
                with Program(files=BALL_IMAGES, extra_files=files) as program:
                    status = program.wait_exit()
                    output = program.output()
                self.assertEqual(status, 1)
                self.assertEqual(output, WELCOME + "Loading surfaces... ")
                self.assertEqual(program.stderr(), reason + "\n")

    def test_a_level_that_is_no_regular_file_is_refused_at_once(self):
        """A named pipe would block the open for ever and /dev/zero never
        ends: each is refused without being read."""
        cases = [
            ("a folder", lambda path: os.mkdir(path), "a directory, not a regular file"),
            ("a named pipe", os.mkfifo, "a named pipe, not a regular file"),
            ("/dev/zero", lambda path: os.symlink("/dev/zero", path), "a device, not a regular file"),
            ("a link to itself", lambda path: os.symlink("ship.txt", path),
             "Too many levels of symbolic links"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                status, output, errors = run_in_folder(make)
                self.assertEqual(status, 1)
                self.assertEqual(output, WELCOME + "Loading surfaces... ")
                self.assertEqual(errors, "ship.txt: cannot read the file: %s\n" % reason)

    def test_a_level_it_may_not_read_is_refused(self):
        def unreadable(path):
            with open(path, "w") as level:
                level.write(SURFACE + "end\n")
            os.chmod(path, 0o200)

        # Root reads any file, so the program runs as the user nobody.
        wrapper = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.geteuid() == 0 else []
        status, output, errors = run_in_folder(unreadable, wrapper)
        self.assertEqual(status, 1)
        self.assertEqual(output, WELCOME + "Loading surfaces... ")
        self.assertEqual(errors, "ship.txt: cannot read the file: Permission denied\n")

    def test_the_reason_is_the_one_levelcheck_gives(self):
        level = SURFACE + "0 0 0 1.5cm 0 0 0 0 1\nend\n"
        with Program(files=BALL_IMAGES, extra_files={"ship.txt": level}) as program:
            self.assertEqual(program.wait_exit(), 1)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "ship.txt"), "w") as out:
                out.write(level)
            check = subprocess.run([levelcheck_path(), "ship.txt"], cwd=folder, capture_output=True,
                                   text=True, timeout=60)
        self.assertEqual(check.returncode, 1)
        self.assertEqual(program.stderr(), check.stderr)


def levelcheck_path():
    """brinehollow-levelcheck, built next to the program."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(os.environ["BRINEHOLLOW_BINARY"])))
    return os.path.join(build, "tools", "levelcheck", "brinehollow-levelcheck")


def run_in_folder(make_level, wrapper=None):
    """Runs the program in a folder of its own, with the ball images and a
    ship.txt that make_level(path) makes; its status, output and errors."""
    with tempfile.TemporaryDirectory(prefix="brinehollow-e2e-") as folder:
        os.chmod(folder, 0o755)
        for name in BALL_IMAGES:
            shutil.copy(os.path.join(assets_dir(), name), folder)
        make_level(os.path.join(folder, "ship.txt"))
        with Program(workdir=folder, wrapper=wrapper) as program:
            status = program.wait_exit()
            output = program.output()
        return status, output, program.stderr()


class DisplayListTest(unittest.TestCase):
    """Frame 0 records each surface's list while drawing it; later frames
    only call the lists."""

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory(prefix="brinehollow-trace-") as folder:
            trace = os.path.join(folder, "run.trace")
            with Program(wrapper=["apitrace", "trace", "-o", trace], files=BALL_IMAGES,
                         extra_files={"ship.txt": TRACED_LEVEL}) as program:
                program.wait_for_fps_lines(5)
                program.key("Escape")
                assert program.wait_exit() == 0
            cls.frames = [frame for frame in split_frames(trace_calls(trace))
                          if frame and frame[-1].name == "glXSwapBuffers"]

    def test_frame_zero_records_and_draws_every_surface(self):
        frame = self.frames[0]
        start = next(i for i, call in enumerate(frame) if call.name == "glGenLists")
        calls = [call for call in frame[start:] if call.name.startswith("gl") and not call.name.startswith("glX")]
        expected = []
        surfaces = [((0.8, 0.5, 0.25, 1), [[(0, -40, 0), (0, -40, 1), (1, -40, 0)],
                                           [(2, -40, 2), (3, -40, 3), (4, -40, 4)]]),
                    ((0.1, 0.2, 0.3, 0.5), []),
                    ((0.25, 0.25, 0.75, 1), [[(-5, -40, -5), (-5, -39, -5), (-4, -40, -5)]])]
        for colour, triangles in surfaces:
            expected.append(("glGenLists", None))
            expected.append(("glNewList", "GL_COMPILE_AND_EXECUTE"))
            expected.append(("glMaterialfv", ("GL_DIFFUSE", colour)))
            expected.append(("glMaterialfv", ("GL_AMBIENT", colour)))
            for corners in triangles:
                expected.append(("glBegin", "GL_TRIANGLES"))
                for corner in corners:
                    expected.append(("glNormal3f", None))
                    expected.append(("glVertex3f", corner))
                expected.append(("glEnd", None))
            expected.append(("glEndList", None))
        self.assertGreaterEqual(len(calls), len(expected))
        lists = []
        for call, (name, detail) in zip(calls, expected):
            self.assertEqual(call.name, name, calls[:len(expected)])
            if name == "glGenLists":
                lists.append(call.result)
            elif name == "glNewList":
                self.assertIn(detail, call.arguments)
                self.assertEqual(call.numbers()[0], float(lists[-1]))
            elif name == "glMaterialfv":
                self.assertIn("GL_FRONT_AND_BACK", call.arguments)
                self.assertIn(detail[0], call.arguments)
                self.assertEqual(call.numbers(), list(detail[1]))
            elif name == "glBegin":
                self.assertIn(detail, call.arguments)
            elif name == "glVertex3f":
                self.assertEqual(call.numbers(), list(detail))
        normals = [call.numbers() for call in calls[:len(expected)] if call.name == "glNormal3f"]
        self.assertEqual(normals[:3], [[0, 1, 0]] * 3, "the first triangle faces up")
        self.assertEqual(normals[3:6], [[0, 0, 0]] * 3, "a degenerate triangle has no normal")
        self.assertEqual(len(set(lists)), 3)

    def test_later_frames_only_call_the_lists(self):
        first = self.frames[0]
        lists = [call.result for call in first if call.name == "glGenLists"]
        for frame in self.frames[1:4]:
            names = [call.name for call in frame]
            self.assertNotIn("glNewList", names)
            self.assertNotIn("glMaterialfv", names)
            called = [call.numbers()[0] for call in frame if call.name == "glCallList"]
            self.assertEqual(called, [float(name) for name in lists])


def grid_triangles(cells, side=320.0, corner=(-80.0, 0.0, -80.0)):
    """A square floor cut into cells x cells quads of two triangles, facing up."""
    triangles = []
    for i in range(cells):
        for j in range(cells):
            def at(s, t):
                return (corner[0] + side * t / cells, corner[1], corner[2] + side * s / cells)

            p, q, r, w = at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)
            triangles += [(p, q, r), (p, r, w)]
    return triangles


def level_text(surfaces):
    lines = []
    for colour, triangles in surfaces:
        lines.append("start s %g %g %g %g" % colour)
        lines += [" ".join("%g" % v for corner in t for v in corner) for t in triangles]
    return "\n".join(lines + ["end", ""])


def traced_frames(level, folder, name):
    trace = os.path.join(folder, name + ".trace")
    with Program(wrapper=["apitrace", "trace", "-o", trace], files=BALL_IMAGES,
                 extra_files={"ship.txt": level}) as program:
        program.wait_for_fps_lines(4, timeout=300)
        program.key("Escape")
        assert program.wait_exit() == 0
    frames = [frame for frame in split_frames(trace_calls(trace)) if frame and frame[-1].name == "glXSwapBuffers"]
    return frames, replayed_frame_digests(trace)


class ManySurfacesTest(unittest.TestCase):
    """A level of very many surfaces records them in runs of 256 to a list
    (recording a list for each is slow in Mesa, quadratic in their count),
    with the same commands a surface and the same picture in every frame as
    the same triangles in fewer surfaces, one list each."""

    RUN = 256

    @classmethod
    def setUpClass(cls):
        # Quads of two triangles in turns of two colours: a surface for each
        # triangle (runs of lists), and one for each quad (below the count
        # where runs begin, so one list a surface).
        triangles = grid_triangles(92)
        cls.count = len(triangles)
        colours = [(0.3, 0.5, 0.2, 1), (0.8, 0.3, 0.3, 1)]
        quads = [(colours[(k // 2) % 2], triangles[k:k + 2]) for k in range(0, cls.count, 2)]
        by_triangle = [(colour, [t]) for colour, pair in quads for t in pair]
        with tempfile.TemporaryDirectory(prefix="brinehollow-trace-") as folder:
            cls.frames, cls.digests = traced_frames(level_text(by_triangle), folder, "triangles")
            _, cls.by_quad_digests = traced_frames(level_text(quads), folder, "quads")

    def test_frame_zero_records_runs_and_calls_each_once_recorded(self):
        self.assertGreater(self.count, 16384)
        calls = [call for call in self.frames[0] if call.name.startswith("gl") and not call.name.startswith("glX")]
        names = [call.name for call in calls]
        runs = -(-self.count // self.RUN)
        self.assertEqual(names.count("glGenLists"), runs)
        self.assertEqual(names.count("glMaterialfv"), 2 * self.count)
        self.assertEqual(names.count("glVertex3f"), 3 * self.count)
        lists = []
        for i, call in enumerate(calls):
            if call.name == "glNewList":
                self.assertIn("GL_COMPILE,", call.arguments + ",")
                self.assertNotIn("GL_COMPILE_AND_EXECUTE", call.arguments)
                lists.append(call.numbers()[0])
            elif call.name == "glEndList":
                self.assertEqual(calls[i + 1].name, "glCallList")
                self.assertEqual(calls[i + 1].numbers()[0], lists[-1])
        self.assertEqual(len(lists), runs)
        self.assertEqual(len(set(lists)), runs)
        for frame in self.frames[1:3]:
            called = [call.numbers()[0] for call in frame if call.name == "glCallList"]
            self.assertEqual(called, lists)

    def test_every_frame_shows_what_lists_of_one_surface_show(self):
        self.assertGreaterEqual(len(self.digests), 3)
        self.assertEqual(self.digests[:3], self.by_quad_digests[:3])


class PictureTest(unittest.TestCase):
    def test_start_view_shows_the_lit_deck_and_d_hides_it(self):
        with Program() as program:
            program.wait_for_fps_lines(5)
            deck = program.screenshot()
            program.key("d")
            program.wait_for_more_frames(SETTLE_FRAMES)
            hidden = program.screenshot()
            program.key("d")
            program.wait_for_more_frames(SETTLE_FRAMES)
            shown_again = program.screenshot()
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        width, height = deck.width, deck.height
        step = 8
        lower = [deck.pixel(x, y) for y in range(height * 2 // 3, height, step) for x in range(0, width, step)]
        # The deck fills the lower third of the view, in lit shades of wood:
        # reddish brown, and not one flat colour.
        self.assertGreater(sum(not is_black(p) for p in lower) / len(lower), 0.9)
        self.assertGreater(sum(p[0] > p[2] for p in lower) / len(lower), 0.8)
        self.assertGreater(len(set(lower)), 5)
        self.assertGreater(sum(sum(p) for p in lower) / len(lower), 150)

        sampled = hidden.count(lambda p: True, step)
        self.assertEqual(hidden.count(is_black, step), sampled, "no level after 'd'")
        self.assertEqual(shown_again.data, deck.data, "the same picture once 'd' shows it again")


if __name__ == "__main__":
    unittest.main()
