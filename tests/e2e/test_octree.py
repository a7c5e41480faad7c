"""The octree on the real program: its line in the start-up output, and its
boxes drawn over the course while 'o' has switched them on."""

import os
import tempfile
import unittest

from harness import Program, split_frames, trace_calls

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


def two_corner_level():
    """45 triangles: 40 in the lowest corner and 5 in the highest, so that the
    root splits into octant 2 (lower x, lower y, lower z) and octant 5 (all
    upper) alone. The reader raises the level by 10, so the root spans
    0..100 on x and z and 10..110 on y."""
    lines = ["start corners 0.5 0.5 0.5 1"]
    for i in range(40):
        lines.append("%g 0 0  %g 0 0  %g 10 10" % (i * 0.25, i * 0.25 + 1, i * 0.25))
    for i in range(5):
        lines.append("100 100 100  %g 100 100  100 %g 90" % (99 - i, 95 - i))
    lines.append("end")
    return "\n".join(lines) + "\n"


def box_calls(low, high):
    """The calls that draw one box's edges, as (name, numbers) pairs."""
    (x0, y0, z0), (x1, y1, z1) = low, high
    edges = [
        ((x0, y0, z0), (x0, y1, z0)), ((x0, y0, z0), (x0, y0, z1)), ((x0, y0, z0), (x1, y0, z0)),
        ((x0, y1, z0), (x1, y1, z0)), ((x0, y1, z0), (x0, y1, z1)), ((x1, y0, z0), (x1, y1, z0)),
        ((x1, y0, z0), (x1, y0, z1)), ((x0, y0, z1), (x0, y1, z1)), ((x0, y0, z1), (x1, y0, z1)),
        ((x1, y0, z1), (x1, y1, z1)), ((x0, y1, z1), (x1, y1, z1)), ((x1, y1, z0), (x1, y1, z1)),
    ]
    calls = [("glBindTexture", [0]), ("glMaterialfv", [0.5, 1, 0.5, 0.6]), ("glMaterialfv", [0.5, 1, 0.5, 0.6])]
    for first, second in edges:
        calls += [("glBegin", []), ("glVertex3f", list(first)), ("glVertex3f", list(second)), ("glEnd", [])]
    return calls


class OctreeCallsTest(unittest.TestCase):
    def test_leaf_boxes_are_drawn_last_in_child_order_with_the_given_calls(self):
        with tempfile.TemporaryDirectory(prefix="brinehollow-trace-") as folder:
            trace = os.path.join(folder, "run.trace")
            with Program(wrapper=["apitrace", "trace", "-o", trace],
                         extra_files={"ship.txt": two_corner_level()}) as program:
                program.wait_for_fps_lines(5)
                program.key("o")
                program.wait_for_more_frames(SETTLE_FRAMES)
                program.key("Escape")
                self.assertEqual(program.wait_exit(), 0)
            frames = [frame for frame in split_frames(trace_calls(trace))
                      if frame and frame[-1].name == "glXSwapBuffers"]
        calls = [call for call in frames[-1] if call.name.startswith("gl") and not call.name.startswith("glX")]
        # The frame may end with a flush after the boxes, but draws nothing more.
        last = max(i for i, call in enumerate(calls) if call.name == "glEnd")
        self.assertTrue(all(call.name in ("glFlush", "glFinish") for call in calls[last + 1:]), calls[last + 1:])
        calls = calls[:last + 1]
        expected = box_calls((0, 10, 0), (50, 60, 50)) + box_calls((50, 60, 50), (100, 110, 100))
        drawn = calls[-len(expected):]
        self.assertEqual([call.name for call in drawn], [name for name, _ in expected])
        for call, (name, numbers) in zip(drawn, expected):
            if name == "glBindTexture":
                self.assertIn("GL_TEXTURE_2D", call.arguments)
            if name == "glBegin":
                self.assertIn("GL_LINES", call.arguments)
            if name == "glMaterialfv":
                self.assertIn("GL_FRONT_AND_BACK", call.arguments)
            # The numbers of the arguments, enum names left out.
            self.assertEqual(call.numbers()[-len(numbers):] if numbers else [], numbers, repr(call))
        materials = [call.arguments for call in drawn if call.name == "glMaterialfv"]
        self.assertEqual(["GL_DIFFUSE" in m for m in materials], [True, False] * 2)
        self.assertEqual(["GL_AMBIENT" in m for m in materials], [False, True] * 2)
        # Only the two leaves draw boxes: no other lines in the frame.
        self.assertEqual(sum(call.name == "glBegin" and "GL_LINES" in call.arguments for call in calls), 24)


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
