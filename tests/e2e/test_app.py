"""The program's shell on a real X server: its standard output, its window,
the OpenGL calls of the set-up and of a frame, and the camera's response to
the mouse and the keys, read from the view that each traced frame multiplies
into the model-view matrix."""

import math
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
LOADING = "Loading surfaces... done\nBuilding tree...... done\n"

# A level of one small triangle far away and deep down: balls fall past it
# and keep moving, and it is not in view.
FAR_LEVEL = ("start far 0.5 0.5 0.5 1\n"
             "500 -100 500  501 -100 500  500 -100 501\n"
             "end\n")
# Corners spanning x -50..70, y -10..2 (10 higher once read) and z -8..8;
# the first corner is no extreme on any axis.
SPAN_LEVEL = ("start hull 0.2 0.4 0.8 1\n"
              "0 -4 0  -50 -10 -8  70 2 8\n"
              "start deck 0.8 0.4 0.2 1\n"
              "10 -10 8  -50 2 -8  70 -10 -8\n"
              "end\n")
# Far from the origin on every axis, so that bounds that start anywhere but
# at a corner of the level come out wrong.
OFFSET_LEVEL = ("start float 0.2 0.4 0.8 1\n"
                "110 25 5.5  100 21 6  120 20 5\n"
                "start buoy 0.8 0.4 0.2 1\n"
                "101 30 5  119 22 5.25  105 24 6\n"
                "end\n")


def small_level(text=FAR_LEVEL):
    """The program's files with the given level in place of the ship."""
    return {"extra_files": {"ship.txt": text}}


# Frames to let pass after an input before the next one, so that each input
# has surely reached the program before the next is sent.
SETTLE_FRAMES = 20

# The traced view is in single precision; angles come back from it within this.
ANGLE_TOLERANCE = 1e-3


def perspective(aspect, fovy=45.0, near=1.0, far=1000.0):
    """The matrix that gluPerspective multiplies in, column-major."""
    f = 1.0 / math.tan(math.radians(fovy) / 2.0)
    return [f / aspect, 0, 0, 0,
            0, f, 0, 0,
            0, 0, (far + near) / (near - far), -1,
            0, 0, 2 * far * near / (near - far), 0]


def gl_calls(calls):
    """The OpenGL calls alone: window-system calls (glX*) left out."""
    return [call for call in calls if call.name.startswith("gl") and not call.name.startswith("glX")]


def camera_state(frame):
    """(yaw, pitch, eye point) of one frame, from its glMultMatrixf and
    glTranslatef. The view is the pitch rotation about x times the yaw
    rotation about y: element 8 is sin(yaw) and 0 is cos(yaw); 6 is sin(pitch)
    and 5 is cos(pitch)."""
    views = [call for call in frame if call.name == "glMultMatrixf"]
    moves = [call for call in frame if call.name == "glTranslatef"]
    if not views or not moves:
        return None
    m = views[0].numbers()
    yaw = math.degrees(math.atan2(m[8], m[0]))
    pitch = math.degrees(math.atan2(m[6], m[5]))
    eye = tuple(-value for value in moves[0].numbers())
    return yaw, pitch, eye


def view_direction(yaw, pitch):
    y, p = math.radians(yaw), math.radians(pitch)
    return (math.sin(y) * math.cos(p), -math.sin(p), -math.cos(y) * math.cos(p))


class OutputAndWindowTest(unittest.TestCase):
    def test_start_up_output_and_status(self):
        cases = [
            # (name, level text or None for no file, expected output start, status)
            ("a level", FAR_LEVEL, WELCOME + LOADING + "FPS: 0\n", 0),
            ("a level without surfaces", "end\n", WELCOME + LOADING + "FPS: 0\n", 0),
            ("no level file", None, WELCOME + "Loading surfaces... ", 1),
        ]
        for name, level, start, status in cases:
            with self.subTest(name):
                files = {"ship.txt": level} if level is not None else {}
                with Program(files=["ball1.tga", "ball2.tga"], extra_files=files) as program:
                    if status == 0:
                        program.wait_for_fps_lines(3)
                        program.key("Escape")
                    self.assertEqual(program.wait_exit(), status)
                    output = program.output()
                self.assertTrue(output.startswith(start), output[:600])
                if status != 0:
                    self.assertEqual(output, start, "nothing more after a refused level")

    def test_output_is_welcome_loading_then_one_fps_line_per_frame_and_escape_ends_with_zero(self):
        with Program(**small_level()) as program:
            program.wait_for_fps_lines(30)
            program.key("Escape")
            status = program.wait_exit()
            output = program.output()
        self.assertEqual(status, 0)
        self.assertTrue(output.startswith(WELCOME + LOADING + "FPS: 0\n"), output[:600])
        frame_lines = output[len(WELCOME + LOADING):].split("\n")
        self.assertEqual(frame_lines[-1], "", "the output ends with a complete line")
        frame_lines = frame_lines[:-1]
        self.assertGreaterEqual(len(frame_lines), 30)
        rates = []
        for line in frame_lines:
            self.assertTrue(line.startswith("FPS: "), line)
            rates.append(float(line[len("FPS: "):]))
        self.assertTrue(all(math.isfinite(rate) and rate >= 0 for rate in rates), rates[:10])
        self.assertGreater(rates[-1], 0)

    def test_window_fills_the_screen(self):
        # Not 4:3, so that a window left at 800 by 600 or scaled cannot pass.
        with Program(screen=(1200, 600), **small_level()) as program:
            program.wait_for_fps_lines(10)
            _, _, width, height = program.window_geometry()
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)
        self.assertEqual((width, height), (1200, 600))


class TracedRunTest(unittest.TestCase):
    """One traced run of the program: every test reads the same trace."""

    SCREEN = (1200, 600)

    # (what is sent, expected change of yaw and of pitch in degrees). The
    # pointer offsets are from the window centre, y growing downwards.
    TURNS = [
        (("pointer", 30, -10), 3.0, -1.0),
        (("pointer", 300, 0), 30.0, 0.0),
        (("pointer", -50, 40), -5.0, 4.0),
        (("key", "Right"), 5.0, 0.0),
        (("key", "Left"), -5.0, 0.0),
        (("key", "Down"), 0.0, 5.0),
        (("key", "Up"), 0.0, -5.0),
        (("key", "Right"), 5.0, 0.0),
    ]
    # Keys that must change neither the angles nor the position.
    NO_EFFECT = ["W", "S", "T", "F1", "Prior", "Next", "1"]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="brinehollow-trace-")
        trace = os.path.join(cls.folder.name, "run.trace")
        # mark: (label, number of FPS lines seen just before the input was sent)
        cls.marks = []
        with Program(screen=cls.SCREEN, wrapper=["apitrace", "trace", "-o", trace], **small_level()) as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)

            def send(label, action):
                cls.marks.append((label, program.fps_line_count()))
                action()
                program.wait_for_more_frames(SETTLE_FRAMES)

            for index, (what, _, _) in enumerate(cls.TURNS):
                if what[0] == "pointer":
                    send(("turn", index), lambda: program.move_pointer(what[1], what[2]))
                else:
                    send(("turn", index), lambda: program.key(what[1]))
            for name in cls.NO_EFFECT:
                send(("none", name), lambda: program.key(name))
            send(("fly", None), lambda: program.key("w"))
            send(("stop", None), lambda: program.key("space"))
            cls.marks.append(("end", program.fps_line_count()))
            program.key("Escape")
            cls.status = program.wait_exit()
            cls.output = program.output()
        cls.calls = trace_calls(trace)
        cls.frames = [frame for frame in split_frames(cls.calls) if frame and frame[-1].name == "glXSwapBuffers"]
        cls.states = [camera_state(frame) for frame in cls.frames]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def state_before(self, mark_index):
        """The camera in the last frame that surely came before input number mark_index."""
        _, seen = self.marks[mark_index]
        return self.states[seen - 1]

    def test_escape_ends_with_status_zero(self):
        self.assertEqual(self.status, 0)

    def test_one_fps_line_per_swapped_frame(self):
        fps_lines = [line for line in self.output.split("\n") if line.startswith("FPS: ")]
        self.assertEqual(len(fps_lines), len(self.frames))
        self.assertGreater(len(self.frames), SETTLE_FRAMES * len(self.marks) // 2)

    def test_set_up_calls_in_order(self):
        calls = gl_calls(self.calls)
        start = next(i for i, call in enumerate(calls)
                     if call.name == "glEnable" and "GL_DEPTH_TEST" in call.arguments)
        expected = [
            ("glEnable", "cap = GL_DEPTH_TEST"),
            ("glEnable", "cap = GL_LIGHTING"),
            ("glEnable", "cap = GL_LIGHT0"),
            ("glEnable", "cap = GL_TEXTURE_2D"),
            ("glShadeModel", "mode = GL_SMOOTH"),
            ("glPolygonMode", "face = GL_FRONT, mode = GL_FILL"),
            ("glPolygonMode", "face = GL_BACK, mode = GL_LINE"),
            ("glEnable", "cap = GL_CULL_FACE"),
            ("glCullFace", "mode = GL_BACK"),
            ("glLightfv", "light = GL_LIGHT0, pname = GL_AMBIENT, params = {0.25, 0.25, 0.25, 1}"),
            ("glViewport", "x = 0, y = 0, width = 800, height = 600"),
            ("glMatrixMode", "mode = GL_PROJECTION"),
            ("glLoadIdentity", ""),
            ("glMultMatrixd", None),
            ("glMatrixMode", "mode = GL_MODELVIEW"),
            ("glLoadIdentity", ""),
            ("glClearColor", "red = 0, green = 0, blue = 0, alpha = 0"),
        ]
        actual = calls[start:start + len(expected)]
        self.assertEqual([call.name for call in actual], [name for name, _ in expected])
        for call, (_, arguments) in zip(actual, expected):
            if arguments is not None:
                self.assertEqual(call.arguments.strip(), arguments)
        self.assert_matrix(actual[13].numbers(), perspective(1.3333333333333333))
        # Nothing of the set-up comes after the first frame has begun.
        first_clear = next(i for i, call in enumerate(calls) if call.name == "glClear")
        self.assertLess(start + len(expected), first_clear + 1)

    def test_reshape_reaches_the_screen_size_before_steady_frames(self):
        calls = gl_calls(self.calls)
        width, height = self.SCREEN
        reshapes = [i for i, call in enumerate(calls) if call.name == "glViewport"
                    and call.numbers() == [0, 0, width, height]]
        self.assertTrue(reshapes, "no viewport of the screen's size")
        i = reshapes[-1]
        self.assertEqual([call.name for call in calls[i:i + 6]],
                         ["glViewport", "glMatrixMode", "glLoadIdentity", "glMultMatrixd",
                          "glMatrixMode", "glLoadIdentity"])
        self.assertIn("GL_PROJECTION", calls[i + 1].arguments)
        self.assertIn("GL_MODELVIEW", calls[i + 4].arguments)
        self.assert_matrix(calls[i + 3].numbers(), perspective(width / height))
        # Every viewport after the window went full screen is the screen's.
        self.assertEqual(calls[i].number, max(call.number for call in calls if call.name == "glViewport"))

    def test_frame_calls_in_order(self):
        for frame in (self.frames[0], self.frames[len(self.frames) // 2], self.frames[-1]):
            calls = gl_calls(frame)
            start = next(i for i, call in enumerate(calls) if call.name == "glClear")
            names = [call.name for call in calls[start:start + 6]]
            self.assertEqual(names, ["glClear", "glLoadIdentity", "glLoadIdentity", "glMultMatrixf",
                                     "glTranslatef", "glLightfv"])
            self.assertIn("GL_COLOR_BUFFER_BIT", calls[start].arguments)
            self.assertIn("GL_DEPTH_BUFFER_BIT", calls[start].arguments)
            self.assertIn("pname = GL_POSITION, params = {1, 1, 1, 0}", calls[start + 5].arguments)
            self.assertEqual(frame[-1].name, "glXSwapBuffers")

    def test_camera_starts_at_height_20_looking_along_minus_z(self):
        yaw, pitch, eye = self.states[0]
        self.assertAlmostEqual(yaw, 0.0, delta=ANGLE_TOLERANCE)
        self.assertAlmostEqual(pitch, 0.0, delta=ANGLE_TOLERANCE)
        self.assertEqual(eye, (0.0, 20.0, 0.0))

    def test_pointer_and_arrow_keys_turn_the_camera(self):
        for index, (what, yaw_change, pitch_change) in enumerate(self.TURNS):
            with self.subTest(what=what):
                yaw0, pitch0, eye0 = self.state_before(index)
                yaw1, pitch1, eye1 = self.state_before(index + 1)
                self.assertAlmostEqual(yaw1 - yaw0, yaw_change, delta=ANGLE_TOLERANCE)
                self.assertAlmostEqual(pitch1 - pitch0, pitch_change, delta=ANGLE_TOLERANCE)
                self.assertEqual(eye1, eye0)

    def test_upper_case_letters_digits_and_function_keys_do_nothing(self):
        first = len(self.TURNS)
        for offset, name in enumerate(self.NO_EFFECT):
            with self.subTest(key=name):
                self.assertEqual(self.state_before(first + offset + 1), self.state_before(first + offset))

    def test_w_flies_along_the_view_and_space_stops(self):
        fly = next(i for i, (label, _) in enumerate(self.marks) if label[0] == "fly")
        yaw, pitch, eye = self.state_before(fly)
        direction = view_direction(yaw, pitch)
        _, fly_seen = self.marks[fly]
        _, stop_seen = self.marks[fly + 1]
        _, end_seen = self.marks[fly + 2]
        # Each frame from 'w' on moves the eye by 0.1 along the view until the
        # space bar has reached the program; after that it stays put.
        moves = 0
        for k in range(fly_seen, end_seen):
            step = [b - a for a, b in zip(self.states[k - 1][2], self.states[k][2])]
            self.assertEqual(self.states[k][:2], (yaw, pitch), "flying does not turn the camera")
            if any(step):
                # 0.1 per frame in single precision on coordinates of about 20.
                for component, expected in zip(step, direction):
                    self.assertAlmostEqual(component, 0.1 * expected, delta=2e-5)
                moves += 1
            elif moves:
                stopped = k
                break
        else:
            self.fail("the camera never stopped")
        self.assertGreater(moves, 0)
        self.assertGreaterEqual(stopped, stop_seen, "stopped before the space bar")
        for k in range(stopped, end_seen):
            self.assertEqual(self.states[k][2], self.states[stopped - 1][2])

    def assert_matrix(self, actual, expected):
        self.assertEqual(len(actual), 16)
        for a, e in zip(actual, expected):
            self.assertAlmostEqual(a, e, delta=1e-9 + 1e-12 * abs(e))



def ball_centres(frame):
    """The centres of the balls drawn in a frame: each ball pushes the matrix
    and translates to its centre."""
    centres = []
    for before, call in zip(frame, frame[1:]):
        if before.name == "glPushMatrix" and call.name == "glTranslatef":
            centres.append(tuple(call.numbers()))
    return centres


class FollowTracedRunTest(unittest.TestCase):
    """'t' makes the view turn to a ball every frame, 'g' and 'r' end that."""

    STEPS = ["v", "t", "r", "v", "t", "g"]
    # Turns of 5 degrees up before the steps, to 80 degrees: the balls,
    # which are drawn only in view, start and fall in view.
    LOOK_UP = ["Up"] * 16
    # Frames at the end of each step's window that surely come after its key.
    CHECKED_FRAMES = 8

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="brinehollow-trace-")
        trace = os.path.join(cls.folder.name, "run.trace")
        cls.marks = []
        with Program(wrapper=["apitrace", "trace", "-o", trace], **small_level()) as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            program.key(*cls.LOOK_UP)
            program.wait_for_more_frames(SETTLE_FRAMES)
            for key in cls.STEPS:
                cls.marks.append(program.fps_line_count())
                program.key(key)
                program.wait_for_more_frames(SETTLE_FRAMES + cls.CHECKED_FRAMES)
            cls.marks.append(program.fps_line_count())
            program.key("Escape")
            cls.status = program.wait_exit()
        frames = [frame for frame in split_frames(trace_calls(trace)) if frame and frame[-1].name == "glXSwapBuffers"]
        cls.states = [camera_state(frame) for frame in frames]
        cls.balls = [ball_centres(frame) for frame in frames]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def window(self, step):
        """The last frames before the key after this step was sent."""
        end = self.marks[step + 1]
        return range(end - self.CHECKED_FRAMES, end)

    def assert_follows(self, step):
        for k in self.window(step):
            yaw, pitch, eye = self.states[k]
            (centre,) = self.balls[k]
            offset = [c - e for c, e in zip(centre, eye)]
            length = math.sqrt(sum(value * value for value in offset))
            for component, expected in zip(view_direction(yaw, pitch), offset):
                # The ball moves by about 0.1 per frame at a distance of about 100:
                # a turn to last frame's place would be off by 1e-3.
                self.assertAlmostEqual(component, expected / length, delta=2e-5)

    def assert_still(self, step):
        angles = {self.states[k][:2] for k in self.window(step)}
        self.assertEqual(len(angles), 1, "the view turned without a followed ball")

    def test_runs_to_escape(self):
        self.assertEqual(self.status, 0)

    def test_view_turns_only_to_a_followed_ball(self):
        expected_balls = [1, 1, 0, 1, 1, 1]
        following = [False, True, False, False, True, False]
        for step, key in enumerate(self.STEPS):
            with self.subTest(step=step, key=key):
                for k in self.window(step):
                    self.assertEqual(len(self.balls[k]), expected_balls[step])
                if following[step]:
                    self.assert_follows(step)
                else:
                    self.assert_still(step)
                if expected_balls[step]:
                    first, last = self.window(step)[0], self.window(step)[-1]
                    self.assertNotEqual(self.balls[first], self.balls[last], "the ball should move")



class BoundsAndDrawOrderTest(unittest.TestCase):
    """The octree's root box is the level's bounds; a frame draws the balls,
    then the surfaces, then the boxes."""

    def traced_frames(self, level, keys):
        with tempfile.TemporaryDirectory(prefix="brinehollow-trace-") as folder:
            trace = os.path.join(folder, "run.trace")
            with Program(wrapper=["apitrace", "trace", "-o", trace], **small_level(level)) as program:
                program.wait_for_fps_lines(5)
                program.key(*keys)
                program.wait_for_more_frames(SETTLE_FRAMES)
                program.key("Escape")
                self.assertEqual(program.wait_exit(), 0)
                output = program.output()
            frames = [frame for frame in split_frames(trace_calls(trace)) if frame and frame[-1].name == "glXSwapBuffers"]
        return output, frames

    def test_root_box_spans_the_level_and_boxes_come_last(self):
        cases = [
            ("around the origin", SPAN_LEVEL, [-50, 0, -8], [70, 12, 8]),
            ("away from the origin", OFFSET_LEVEL, [100, 30, 5], [120, 40, 6]),
        ]
        for name, level, low, high in cases:
            with self.subTest(name):
                output, frames = self.traced_frames(level, ["v", "o"])
                self.assertIn(LOADING, output)
                calls = gl_calls(frames[-1])
                names = [call.name for call in calls]
                lines = [i for i, call in enumerate(calls) if call.name == "glBegin" and "GL_LINES" in call.arguments]
                self.assertEqual(len(lines), 12, "one leaf box of twelve edges")
                corners = [calls[i + k].numbers() for i in lines for k in (1, 2)]
                self.assertEqual([min(c[axis] for c in corners) for axis in range(3)], low)
                self.assertEqual([max(c[axis] for c in corners) for axis in range(3)], high)
                # The balls end with texture 0 bound again, whether the
                # ball was in view or not; each surface replays its own list
                # after that.
                ball_end = min(i for i, call in enumerate(calls)
                               if call.name == "glBindTexture" and call.arguments.strip().endswith("texture = 0"))
                self.assertLess(ball_end, names.index("glCallList", ball_end))
                surfaces = [i for i, name in enumerate(names) if name == "glCallList" and i > ball_end]
                self.assertEqual(len(surfaces), 2)
                self.assertLess(surfaces[-1], lines[0])

    def test_a_level_without_triangles_draws_no_box(self):
        output, frames = self.traced_frames("end\n", ["o"])
        self.assertIn(LOADING, output)
        for frame in frames[-5:]:
            self.assertFalse([call for call in frame if call.name == "glBegin"])

    def test_d_hides_the_surfaces_and_o_toggles_back(self):
        _, frames = self.traced_frames(SPAN_LEVEL, ["d", "o", "o"])
        names = [call.name for call in frames[-1]]
        self.assertNotIn("glCallList", names)
        self.assertNotIn("glBegin", names)


if __name__ == "__main__":
    unittest.main()
