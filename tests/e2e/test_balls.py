"""Balls on a real X server: 'v' and 'b' add balls that show their own
designs, 'r' removes them, 't' keeps the followed ball in the middle of the
picture while it falls and 'g' lets it go; adding and removing a thousand
balls leaves the program's memory where it was."""

import os
import time
import unittest

from harness import Program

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


def wait_until(program, start, seconds):
    """Lets frames pass until `seconds` have gone by since `start` (a
    time.monotonic() reading), so that the simulation has run that long."""
    program.wait_for_more_frames(2)
    while time.monotonic() - start < seconds:
        program.wait_for_more_frames(1)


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
            wait_until(program, start, self.EARLY)
            early = program.screenshot()
            wait_until(program, start, self.LATE)
            late = program.screenshot()
            program.key("g")
            released = []
            let_go = time.monotonic()
            for seconds in self.LET_GO:
                wait_until(program, let_go, seconds)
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


if __name__ == "__main__":
    unittest.main()
