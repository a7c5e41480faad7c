"""The octree on the real program: its line in the start-up output, and its
boxes drawn over the course while 'o' has switched them on."""

import unittest

from harness import Program

# Frames to let pass after a key, so that it has surely been handled and the
# frame after it is on the screen.
SETTLE_FRAMES = 20


def changed_pixels(before, after):
    """Positions and new colours of the pixels that differ between two shots."""
    changed = []
    for y in range(before.height):
        row = y * before.width * 3
        if before.data[row:row + before.width * 3] == after.data[row:row + after.width * 3]:
            continue
        for x in range(before.width):
            if before.pixel(x, y) != after.pixel(x, y):
                changed.append(((x, y), after.pixel(x, y)))
    return changed


def light_green(colour):
    """The boxes' material (0.5, 1, 0.5) under any white light: red and blue
    alike, green well above them."""
    red, green, blue = colour
    return abs(red - blue) <= 12 and green >= red + 20


class OctreeOnScreenTest(unittest.TestCase):
    def test_building_tree_is_one_line_right_after_loading(self):
        with Program() as program:
            program.wait_for_fps_lines(3)
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)
            output = program.output()
        lines = output.split("\n")
        self.assertIn("Loading surfaces... done", lines, output[:600])
        after_loading = lines.index("Loading surfaces... done") + 1
        self.assertEqual(lines[after_loading], "Building tree...... done", output[:600])
        self.assertTrue(lines[after_loading + 1].startswith("FPS: "), output[:600])

    def test_o_draws_light_green_boxes_and_a_second_o_removes_them(self):
        with Program() as program:
            program.wait_for_fps_lines(SETTLE_FRAMES)
            hidden = program.screenshot()
            program.key("o")
            program.wait_for_more_frames(SETTLE_FRAMES)
            shown = program.screenshot()
            program.key("o")
            program.wait_for_more_frames(SETTLE_FRAMES)
            hidden_again = program.screenshot()
            program.key("Escape")
            self.assertEqual(program.wait_exit(), 0)

        drawn = changed_pixels(hidden, shown)
        self.assertGreater(len(drawn), 500, "the boxes' edges should cover many pixels")
        green = [where for where, colour in drawn if light_green(colour)]
        self.assertGreater(len(green), 0.9 * len(drawn),
                           "not light green: %r" % [item for item in drawn if not light_green(item[1])][:10])
        # The edges run as lines across the screen, not as one patch.
        xs = sorted(x for x, _ in green)
        ys = sorted(y for _, y in green)
        self.assertGreater(xs[-1] - xs[0], hidden.width // 4)
        self.assertGreater(ys[-1] - ys[0], hidden.height // 4)

        self.assertEqual(changed_pixels(hidden, hidden_again), [], "the second 'o' leaves the view as before")


if __name__ == "__main__":
    unittest.main()
