"""The simulation in the real program on the shipped level: balls added with
'v' and 'b' fall, land on the ship and bounce, so the picture keeps changing
from frame to frame; 'p' stops the simulation, so that two pictures taken
frames apart are identical while the camera stands still, and a second 'p'
sets it going again."""

import time
import unittest

from harness import Program

SCREEN = (1024, 768)
SETTLE_FRAMES = 10
# Frames between the two pictures of a pair.
APART = 8
def pair(program):
    """Two pictures APART frames apart."""
    first = program.screenshot()
    program.wait_for_more_frames(APART)
    return first, program.screenshot()


def changed_pixels(a, b):
    return sum(1 for i in range(0, len(a.data), 3) if a.data[i:i + 3] != b.data[i:i + 3])


def start_program():
    # All of assets/: the shipped ship.txt and the two ball images.
    return Program(screen=SCREEN)


class SimulationTest(unittest.TestCase):
    def test_balls_fall_land_and_bounce_so_the_picture_keeps_changing(self):
        with start_program() as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            program.key("v", "b", "v", "b", "v", "b")
            # Follow the first ball: the camera turns with it as it moves.
            program.key("t")
            start = time.monotonic()
            pairs = []
            # Falling (a ball takes 1.4 s at the soonest to come down 100
            # units), then landed and bouncing on the ship, then kicked.
            for seconds in (0.3, 1.0, 2.0, 3.0, 4.0):
                program.wait_simulated(start, seconds)
                pairs.append((seconds, pair(program)))
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        for seconds, (a, b) in pairs:
            self.assertGreater(changed_pixels(a, b), 0,
                               "%.1f s in, the picture did not change in %d frames" % (seconds, APART))

    def test_p_stops_the_simulation_and_a_second_p_resumes_it(self):
        with start_program() as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            program.key("v", "b", "v", "b")
            program.key("t")
            start = time.monotonic()
            program.wait_simulated(start, 0.5)
            moving = pair(program)

            program.key("p")
            program.wait_for_more_frames(SETTLE_FRAMES)
            paused = pair(program)
            program.wait_for_more_frames(3 * APART)
            still_paused = program.screenshot()

            program.key("p")
            program.wait_for_more_frames(SETTLE_FRAMES)
            resumed = pair(program)
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        self.assertGreater(changed_pixels(*moving), 0, "before 'p' the balls did not move")
        self.assertEqual(changed_pixels(*paused), 0, "after 'p' the picture still changed")
        self.assertEqual(changed_pixels(paused[0], still_paused), 0, "paused, the picture changed later on")
        self.assertGreater(changed_pixels(*resumed), 0, "after the second 'p' the balls did not move again")


if __name__ == "__main__":
    unittest.main()
