"""The level as the real program reads and draws it: the loading line, the
refused files, the display lists of the surfaces, and the lit deck that 'd'
hides."""

import os
import tempfile
import unittest

from harness import Program, split_frames, trace_calls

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

    def test_refused_levels_end_with_status_one(self):
        cases = [
            ("no ship.txt", None),
            ("empty", ""),
            ("final end without a line break", SURFACE + "end"),
            ("no end marker", SURFACE),
            ("truncated record", SURFACE + "0 0 0 1 0\n"),
            ("word in a record", SURFACE + "0 0 banana 1 0 0 0 0 1\nend\n"),
            ("not a multiple of nine numbers", SURFACE + "0 0 0 1\nend\n"),
            ("capitalised marker", "Start deck 1 1 1 1\nend\n"),
            ("infinity", SURFACE + "0 0 0 inf 0 0 0 0 1\nend\n"),
        ]
        for name, level in cases:
            with self.subTest(name):
                files = {"ship.txt": level} if level is not None else {}
                with Program(files=BALL_IMAGES, extra_files=files) as program:
                    status = program.wait_exit()
                    output = program.output()
                self.assertEqual(status, 1)
                self.assertEqual(output, WELCOME + "Loading surfaces... ")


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
