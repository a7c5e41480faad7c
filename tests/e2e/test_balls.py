"""Balls on a real X server: 'v' and 'b' add balls that show their own
designs, 'r' removes them, 't' keeps the followed ball in the middle of the
picture while it falls and 'g' lets it go; adding and removing a thousand
balls leaves the program's memory where it was."""

import os
import re
import shutil
import tempfile
import time
import unittest

from harness import Program, assets_dir, split_frames, trace_calls

# A wide floor at height 0 in a colour that neither ball design uses, so that
# the pixels of the balls stand out whether the level is drawn or not.
FLOOR_LEVEL = """start floor 0.1 0.45 0.15 1
-400 -10 -400  -400 -10 400  400 -10 400
-400 -10 -400  400 -10 400  400 -10 -400
end
"""
FILES = ["ball1.tga", "ball2.tga"]
SCREEN = (1024, 768)
CENTRE = (SCREEN[0] // 2, SCREEN[1] // 2)

# Frames to let pass after a key, so that it has surely been handled and drawn.
SETTLE_FRAMES = 10
# Pixels are sampled every SAMPLE pixels in x and y.
SAMPLE = 2
# The followed ball's centre is drawn at the centre of the view; its pixels'
# centroid lies within this many pixels of it (a band or a lit side on one
# side of the ball shifts it a little).
CENTRE_TOLERANCE = 30
# Fewer sampled pixels than this is no ball at all.
MIN_BALL_PIXELS = 20


# Colours of the two designs as the lights leave them: the white ball with its
# red band and blue marker, the yellow ball with its black band.
def is_red(p):
    r, g, b = p
    return r >= 50 and r > 3 * g and r > 3 * b


def is_blue(p):
    r, g, b = p
    return b >= 50 and b > 2 * r and b > 2 * g


def is_white(p):
    return min(p) >= 40 and max(p) - min(p) <= 24


def is_yellow(p):
    r, g, b = p
    return r >= 50 and g >= 0.6 * r and b < 0.4 * g


def is_white_ball(p):
    return is_red(p) or is_blue(p) or is_white(p)


def pixels(shot, predicate):
    return [(x, y) for y in range(0, shot.height, SAMPLE) for x in range(0, shot.width, SAMPLE)
            if predicate(shot.pixel(x, y))]


def centroid(points):
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))


def distance_from_centre(points):
    x, y = centroid(points)
    return ((x - CENTRE[0]) ** 2 + (y - CENTRE[1]) ** 2) ** 0.5


def resident_kilobytes(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for process %d" % pid)


def start_program(**options):
    return Program(files=FILES, extra_files={"ship.txt": FLOOR_LEVEL}, screen=SCREEN, **options)


class DesignsTest(unittest.TestCase):
    """Paused, so that each ball hangs where it starts while it is looked at."""

    def assert_centred(self, points, what):
        self.assertGreaterEqual(len(points), MIN_BALL_PIXELS, "%s: no ball in the picture" % what)
        self.assertLess(distance_from_centre(points), CENTRE_TOLERANCE, "%s: ball not in the middle" % what)

    def test_v_and_b_add_balls_of_their_own_designs_and_r_removes_them(self):
        with start_program() as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            program.key("p")

            def look(*keys):
                program.key(*keys)
                program.wait_for_more_frames(SETTLE_FRAMES)
                return program.screenshot()

            empty = program.screenshot()
            white = look("v", "t")
            gone = look("r")
            yellow = look("b", "t")
            both_then_gone = look("v", "r")
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        self.assertEqual(pixels(empty, is_white_ball) + pixels(empty, is_yellow), [], "no ball before 'v'")

        self.assert_centred(pixels(white, is_white_ball), "'v' then 't'")
        self.assertGreater(len(pixels(white, is_red)), 0, "the white ball shows its red band")
        self.assertEqual(pixels(white, is_yellow), [], "'v' makes no yellow ball")

        self.assertEqual(pixels(gone, is_white_ball), [], "'r' removes the ball that was in view")

        self.assert_centred(pixels(yellow, is_yellow), "'b' then 't'")
        self.assertEqual(pixels(yellow, is_red), [], "'b' makes no white ball with a red band")

        self.assertEqual(pixels(both_then_gone, is_white_ball) + pixels(both_then_gone, is_yellow), [],
                         "'r' removes balls of both kinds")


class FollowTest(unittest.TestCase):
    # A ball starts 100 units above the camera and lands after 1.4 s at the
    # soonest. 0.9 s in, even one thrown upwards at the start is under three
    # quarters as far from the camera as it was, so it looks over 1.7 times
    # as big (in area) as at the start.
    EARLY = 0.1
    LATE = 0.9
    GROWTH = 1.4
    # Times after 'g' at which a released ball has fallen out of the middle.
    LET_GO = (0.25, 0.4, 0.55)

    def test_t_keeps_the_falling_ball_in_the_middle_and_g_lets_it_go(self):
        with start_program() as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            program.key("v", "t")
            start = time.monotonic()
            program.wait_simulated(start, self.EARLY)
            early = program.screenshot()
            program.wait_simulated(start, self.LATE)
            late = program.screenshot()
            program.key("g")
            released = []
            let_go = time.monotonic()
            for seconds in self.LET_GO:
                program.wait_simulated(let_go, seconds)
                released.append(program.screenshot())
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        sizes = []
        for name, shot in (("early", early), ("late", late)):
            points = pixels(shot, is_white_ball)
            self.assertGreaterEqual(len(points), MIN_BALL_PIXELS, "no ball in the %s picture" % name)
            self.assertLess(distance_from_centre(points), CENTRE_TOLERANCE, "%s picture" % name)
            sizes.append(len(points))
        # Nearer the camera the ball looks bigger: it moved while it stayed
        # in the middle.
        self.assertGreater(sizes[1], self.GROWTH * sizes[0], "the followed ball did not come nearer: %s" % sizes)

        # Let go, it falls on out of the middle of the still view.
        offsets = []
        for shot in released:
            points = pixels(shot, is_white_ball)
            offsets.append(distance_from_centre(points) if len(points) >= MIN_BALL_PIXELS else float("inf"))
        self.assertGreater(max(offsets), 3 * CENTRE_TOLERANCE, "after 'g' the view still follows: %s" % offsets)


# What a ball's image becomes: one texture of 256 x 128 RGBA pixels.
UPLOAD = [
    ("glGenTextures", None),
    ("glBindTexture", None),
    ("glTexParameteri", "target = GL_TEXTURE_2D, pname = GL_TEXTURE_MAG_FILTER, param = GL_LINEAR"),
    ("glTexParameteri", "target = GL_TEXTURE_2D, pname = GL_TEXTURE_MIN_FILTER, param = GL_LINEAR"),
    ("glTexImage2D", "target = GL_TEXTURE_2D, level = 0, internalformat = GL_RGBA, width = 256, height = 128, "
                     "border = 0, format = GL_RGBA, type = GL_UNSIGNED_BYTE, pixels = blob(131072)"),
]
WHITE = "face = GL_FRONT, pname = %s, params = {1, 1, 1, 1}"
SLICES = 10
STACKS = 10


def names(calls):
    return [call.name for call in calls]


# The calls that every ball makes alike, made once before the frame's first
# ball, and the one after its last.
BALL_STATE = [
    ("glMaterialfv", WHITE % "GL_DIFFUSE"),
    ("glMaterialfv", WHITE % "GL_AMBIENT"),
    ("glTexGeni", "coord = GL_S, pname = GL_TEXTURE_GEN_MODE, param = GL_SPHERE_MAP"),
    ("glTexGeni", "coord = GL_T, pname = GL_TEXTURE_GEN_MODE, param = GL_SPHERE_MAP"),
]
BALLS_END = ("glBindTexture", "target = GL_TEXTURE_2D, texture = 0")
# Turns of 5 degrees up from the start view: straight up, at the balls
# hanging 100 units above the camera.
LOOK_UP = ["Up"] * 18


class TracedBallsTest(unittest.TestCase):
    """One traced run, paused so that the balls stay where they start, looking
    straight up at them: 'v', 'v', 'b' with the image of the second kind
    missing, then the view turned back down, away from them, then 'r'. Every
    test reads the same trace."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="brinehollow-balls-trace-")
        trace = os.path.join(cls.folder.name, "balls.trace")
        # An empty level, so that the balls are all that a frame draws.
        with Program(files=["ball1.tga"], extra_files={"ship.txt": "end\n"}, screen=SCREEN,
                     wrapper=["apitrace", "trace", "-o", trace]) as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            for keys in (LOOK_UP, ["p"], ["v"], ["v"], ["b"], ["Down"] * len(LOOK_UP), ["r"]):
                program.key(*keys)
                program.wait_for_more_frames(SETTLE_FRAMES)
            program.key("Escape")
            cls.status = program.wait_exit()
        traced = trace_calls(trace)
        cls.calls = [call for call in traced if not call.name.startswith("glX")]
        cls.frames = split_frames(traced)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def uploads(self):
        """The texture names made, each with the calls that made it."""
        made = []
        for index, call in enumerate(self.calls):
            if call.name == "glGenTextures":
                made.append((int(call.numbers()[-1]), self.calls[index:index + len(UPLOAD)]))
        return made

    def ball_draws(self, frame):
        """The calls from each glPushMatrix to its glPopMatrix in one frame."""
        draws = []
        start = None
        for index, call in enumerate(frame):
            if call.name == "glPushMatrix":
                start = index
            elif call.name == "glPopMatrix" and start is not None:
                draws.append(frame[start:index + 1])
                start = None
        return draws

    def test_escape_ends_with_status_zero(self):
        self.assertEqual(self.status, 0)

    def test_each_readable_image_is_uploaded_once_into_a_texture_of_its_own(self):
        made = self.uploads()
        # The third ball's image is missing: nothing is uploaded for it.
        self.assertEqual(len(made), 2, [calls for _, calls in made])
        first, second = made[0][0], made[1][0]
        self.assertNotEqual(first, second)
        self.assertNotIn(0, (first, second))
        for name, calls in made:
            self.assertEqual(names(calls), [call_name for call_name, _ in UPLOAD])
            self.assertEqual(calls[1].arguments.strip(), "target = GL_TEXTURE_2D, texture = %d" % name)
            for call, (_, arguments) in zip(calls, UPLOAD):
                if arguments is not None:
                    self.assertEqual(call.arguments.strip(), arguments)

    def frame_calls(self, frame):
        return [call for call in frame if not call.name.startswith("glX")]

    def test_a_ball_draws_itself_in_its_fixed_attitude_with_its_own_texture(self):
        textures = [name for name, _ in self.uploads()]
        frames_with_three = [frame for frame in self.frames if len(self.ball_draws(frame)) == 3]
        self.assertGreater(len(frames_with_three), SETTLE_FRAMES // 2)
        for frame in frames_with_three:
            # Each ball with its own texture, the one without an image with
            # none; balls that cannot meet in the picture may come nearer
            # first instead of in the order of creation.
            draws = self.ball_draws(frame)
            bound = [int(draw[3].numbers()[-1]) for draw in draws]
            self.assertEqual(sorted(bound), sorted(textures + [0]))
            for draw, texture in zip(draws, bound):
                self.assert_ball_draw(draw, texture)
            # The calls alike for all balls come once, before the first.
            calls = self.frame_calls(frame)
            first = names(calls).index("glPushMatrix")
            self.assert_calls(calls[first - len(BALL_STATE):first], BALL_STATE)
            for name, _ in BALL_STATE:
                self.assertEqual(names(calls).count(name), [state for state, _ in BALL_STATE].count(name), name)
            last = max(i for i, call in enumerate(calls) if call.name == "glPopMatrix")
            self.assert_calls(calls[last + 1:last + 2], [BALLS_END])

    def test_balls_out_of_view_are_not_sent_but_the_state_is_as_after_them(self):
        # Turned back down, the three balls hang above the view; once the
        # last has left it, no frame before 'r' draws one again.
        last_seen = max(i for i, frame in enumerate(self.frames) if self.ball_draws(frame))
        removed = min(i for i, frame in enumerate(self.frames) if "glDeleteTextures" in names(frame))
        unseen = self.frames[last_seen + 1:removed]
        self.assertGreater(len(unseen), SETTLE_FRAMES // 2)
        for frame in unseen:
            calls = self.frame_calls(frame)
            start = names(calls).index("glMaterialfv")
            self.assert_calls(calls[start:start + len(BALL_STATE) + 1], BALL_STATE + [BALLS_END])
            self.assertNotIn("glPushMatrix", names(calls))
            self.assertNotIn("glCallList", names(calls))

    def assert_calls(self, calls, expected):
        self.assertEqual(names(calls), [name for name, _ in expected])
        for call, (_, arguments) in zip(calls, expected):
            if arguments is not None:
                self.assertEqual(call.arguments.strip(), arguments)

    def assert_ball_draw(self, draw, texture):
        self.assert_calls(draw, [
            ("glPushMatrix", None),
            ("glTranslatef", None),
            ("glRotatef", "angle = 180, x = 0, y = 0, z = 1"),
            ("glBindTexture", "target = GL_TEXTURE_2D, texture = %d" % texture),
            # The sphere: the one list that every ball replays.
            ("glCallList", "list = %d" % self.sphere_list()[0]),
            ("glPopMatrix", None),
        ])
        # Where the ball starts: whole numbers from -15 to 14 across, 120 up.
        x, y, z = draw[1].numbers()
        self.assertEqual(y, 120)
        for across in (x, z):
            self.assertTrue(across == int(across) and -15 <= across <= 14, (x, y, z))

    def sphere_list(self):
        """The name of the one list recorded (the level is empty) and the calls recorded into it."""
        starts = [index for index, call in enumerate(self.calls) if call.name == "glNewList"]
        self.assertEqual(len(starts), 1, "the sphere is recorded once")
        start = starts[0]
        end = next(index for index in range(start, len(self.calls)) if self.calls[index].name == "glEndList")
        name, = re.fullmatch(r"list = (\d+), mode = GL_COMPILE", self.calls[start].arguments.strip()).groups()
        return int(name), self.calls[start + 1:end]

    def test_the_sphere_is_recorded_once_as_a_quadric_with_smooth_normals_and_texture_coordinates_draws_it(self):
        name, recorded = self.sphere_list()
        self.assertNotEqual(name, 0)
        # One strip per stack, two corners per slice boundary, each with a
        # smooth normal and a texture coordinate.
        strip = ["glBegin"] + ["glNormal3f", "glTexCoord2f", "glVertex3f"] * (2 * (SLICES + 1)) + ["glEnd"]
        self.assertEqual(names(recorded), strip * STACKS)
        radii = set()
        for call in recorded:
            if call.name == "glVertex3f":
                radii.add(round(sum(v * v for v in call.numbers()) ** 0.5, 3))
        self.assertEqual(radii, {3.0})
        # Recorded (GL_COMPILE: not drawn) before the first ball's draw begins.
        first_draw = next(index for index, call in enumerate(self.calls) if call.name == "glPushMatrix")
        self.assertLess(self.calls.index(recorded[0]), first_draw)

    def test_r_deletes_each_texture_once_and_no_ball_is_drawn_after_it(self):
        textures = [name for name, _ in self.uploads()]
        deletes = [call for call in self.calls if call.name == "glDeleteTextures"]
        self.assertEqual([int(call.numbers()[-1]) for call in deletes], textures)
        self.assertTrue(all(call.numbers()[0] == 1 for call in deletes))
        last_delete = max(i for i, call in enumerate(self.calls) if call.name == "glDeleteTextures")
        self.assertNotIn("glPushMatrix", names(self.calls[last_delete:]))


def tga(width, height, pixel):
    """An uncompressed 32-bit TGA image; pixel(column, row) gives (r, g, b),
    rows in file order, which is texture row order (t grows with the row)."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + width.to_bytes(2, "little") + \
        height.to_bytes(2, "little") + bytes([32, 8])
    body = bytearray()
    for row in range(height):
        for column in range(width):
            r, g, b = pixel(column, row)
            body += bytes([b, g, r, 255])
    return header + bytes(body)


class PictureTest(unittest.TestCase):
    """One paused ball seen from straight below, its image split in four: the
    replayed sphere must show each quarter of the image where the sphere's
    texture coordinates put it."""

    SIZE = 64
    # A quarter of the image per colour: s (columns) below or above one half,
    # t (rows) below or above one half.
    QUARTERS = {(False, False): (255, 0, 0), (True, False): (0, 255, 0),
                (False, True): (0, 0, 255), (True, True): (255, 255, 0)}
    # Each quarter's colour must lie this many pixels from the ball's centre
    # on its side, across and up; the ball is about 55 pixels wide.
    SIDE_MARGIN = 5
    MIN_QUARTER_PIXELS = 40

    def quartered_image(self):
        half = self.SIZE // 2
        return tga(self.SIZE, self.SIZE, lambda column, row: self.QUARTERS[(column >= half, row >= half)])

    def test_each_quarter_of_the_image_shows_on_its_own_side_of_the_ball(self):
        with Program(files=[], extra_files={"ship.txt": FLOOR_LEVEL, "ball1.tga": self.quartered_image()},
                     screen=SCREEN) as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            program.key("p", "v")
            # Eighteen turns of 5 degrees: straight up, at the ball hanging
            # 100 units above, with +x to the right and +z at the top.
            program.key(*(["Up"] * 18))
            program.wait_for_more_frames(SETTLE_FRAMES)
            shot = program.screenshot()
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        colours = {"red": is_red, "green": lambda p: p[1] >= 50 and p[1] > 2 * p[0] and p[1] > 2 * p[2],
                   "blue": is_blue, "yellow": is_yellow}
        found = {name: pixels(shot, predicate) for name, predicate in colours.items()}
        for name, points in found.items():
            self.assertGreaterEqual(len(points), self.MIN_QUARTER_PIXELS, "too little %s: %d" % (name, len(points)))
        everything = [point for points in found.values() for point in points]
        centre_x, centre_y = centroid(everything)
        # The ball turned by half a turn about z shows its sphere's +y side
        # from below: its texture's s grows from right to left across the
        # picture and t from bottom to top. So from the top left clockwise:
        # s and t both high, s low and t high, both low, s high and t low.
        expected = {"yellow": (-1, -1), "blue": (1, -1), "red": (1, 1), "green": (-1, 1)}
        for name, (across, up) in expected.items():
            x, y = centroid(found[name])
            self.assertGreater(across * (x - centre_x), self.SIDE_MARGIN, "%s across: %s" % (name, (x, centre_x)))
            self.assertGreater(up * (y - centre_y), self.SIDE_MARGIN, "%s up: %s" % (name, (y, centre_y)))


class TextureSizeTest(unittest.TestCase):
    """An image as wide as the largest texture that the GL reports is a
    texture; one pixel wider, it is refused and the ball stays white."""

    def test_an_image_wider_than_the_largest_texture_gives_a_white_ball(self):
        with tempfile.TemporaryDirectory(prefix="brinehollow-texture-size-") as folder:
            trace = os.path.join(folder, "sizes.trace")
            with Program(files=[], extra_files={"ship.txt": "end\n"}, screen=SCREEN,
                         wrapper=["apitrace", "trace", "-o", trace]) as program:
                program.wait_for_fps_lines(SETTLE_FRAMES)
                limits = program.x_command("glxinfo", "-l")
                largest = int(re.search(r"GL_MAX_TEXTURE_SIZE = (\d+)", limits).group(1))
                if largest + 1 > 32767:
                    self.skipTest("a TGA image cannot be wider than %d" % largest)
                # Read when the key is pressed: one row of grey each.
                for name, width in (("ball1.tga", largest), ("ball2.tga", largest + 1)):
                    with open(os.path.join(program.workdir, name), "wb") as out:
                        out.write(tga(width, 1, lambda column, row: (128, 128, 128)))
                # Looking up at the balls, which are drawn only in view.
                for keys in (LOOK_UP, ["p"], ["v"], ["b"]):
                    program.key(*keys)
                    program.wait_for_more_frames(SETTLE_FRAMES)
                program.key("Escape")
                self.assertEqual(program.wait_exit(), 0)
            calls = trace_calls(trace)

        asked = [call for call in calls if call.name == "glGetIntegerv" and "GL_MAX_TEXTURE_SIZE" in call.arguments]
        self.assertTrue(asked, "the program never asks for the largest texture")
        self.assertTrue(all(call.numbers()[-1] == largest for call in asked), asked)
        uploads = [call for call in calls if call.name == "glTexImage2D"]
        self.assertEqual(len(uploads), 1, uploads)
        self.assertIn("width = %d, height = 1," % largest, uploads[0].arguments)
        texture = int(next(call for call in calls if call.name == "glGenTextures").numbers()[-1])
        binds = [call.arguments.strip() for call in calls if call.name == "glBindTexture"]
        # The first ball's texture and none for the second, in either order
        # (nearer first where the two cannot meet in the picture), and none
        # again after the balls.
        last_frame_binds = binds[-3:]
        self.assertEqual(sorted(last_frame_binds[:2]), ["target = GL_TEXTURE_2D, texture = 0",
                                                        "target = GL_TEXTURE_2D, texture = %d" % texture])
        self.assertEqual(last_frame_binds[2], "target = GL_TEXTURE_2D, texture = 0")


class MemoryTest(unittest.TestCase):
    ROUNDS = 1000
    WARM_UP_ROUNDS = 100
    # Each ball holds a texture of 128 KiB and reads as much from its image;
    # were either kept after 'r', a thousand balls would add over 100 MiB.
    ALLOWED_GROWTH_KB = 16 * 1024

    def press_v_and_r(self, program, rounds):
        program.x_command("xdotool", "key", "--delay", "2", *(["v", "r"] * rounds), timeout=600)
        program.wait_for_more_frames(SETTLE_FRAMES)

    def test_a_thousand_balls_added_and_removed_leave_memory_flat(self):
        env = {}
        if "ASAN_OPTIONS" in os.environ:
            # A small quarantine: freed blocks are then reused soon, as they
            # are without the sanitizer, instead of piling up to 256 MiB.
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":quarantine_size_mb=1"
        with start_program(env=env) as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            self.press_v_and_r(program, self.WARM_UP_ROUNDS)
            before = resident_kilobytes(program.process.pid)
            self.press_v_and_r(program, self.ROUNDS)
            after = resident_kilobytes(program.process.pid)
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)
        self.assertLess(after - before, self.ALLOWED_GROWTH_KB,
                        "resident memory went from %d KiB to %d KiB" % (before, after))


class NamedPipeImageTest(unittest.TestCase):
    def test_a_named_pipe_for_an_image_is_not_read_and_the_program_goes_on(self):
        """Opening a named pipe without a writer would block for ever, and
        the window with it; the ball is made without its image instead."""
        with tempfile.TemporaryDirectory(prefix="brinehollow-e2e-") as folder:
            with open(os.path.join(folder, "ship.txt"), "w") as level:
                level.write(FLOOR_LEVEL)
            shutil.copy(os.path.join(assets_dir(), "ball2.tga"), folder)
            os.mkfifo(os.path.join(folder, "ball1.tga"))
            with Program(workdir=folder) as program:
                program.wait_for_fps_lines(SETTLE_FRAMES)
                program.key("v", "b")
                program.wait_for_more_frames(SETTLE_FRAMES)
                program.key("Escape")
                self.assertEqual(program.wait_exit(), 0)


class RefusedImageTest(unittest.TestCase):
    def test_a_refused_or_missing_image_is_named_once_with_its_reason(self):
        """However many balls are made without their image, standard error
        says once for each file why its balls are white."""
        with tempfile.TemporaryDirectory(prefix="brinehollow-e2e-") as folder:
            with open(os.path.join(folder, "ship.txt"), "w") as level:
                level.write(FLOOR_LEVEL)
            # ball1.tga is missing; ball2.tga has 16 bits a pixel.
            image = bytearray(tga(2, 2, lambda column, row: (128, 128, 128)))
            image[16] = 16
            with open(os.path.join(folder, "ball2.tga"), "wb") as out:
                out.write(bytes(image))
            with Program(workdir=folder) as program:
                program.wait_for_fps_lines(SETTLE_FRAMES)
                program.key("v", "b", "v", "b", "v")
                program.wait_for_more_frames(SETTLE_FRAMES)
                program.key("Escape")
                self.assertEqual(program.wait_exit(), 0)
                said = [line for line in program.stderr().splitlines() if line.endswith("are white")]
        self.assertEqual(said, [
            "ball1.tga: cannot read the file: No such file or directory; its balls are white",
            "ball2.tga: 16 bits per pixel, not 24 or 32; its balls are white",
        ])


if __name__ == "__main__":
    unittest.main()
