#!/usr/bin/env python3
"""Writes the soak test's own levels into levels/: a closed box room, a
closed room full of slopes, a V-shaped groove, steps and a pyramid (convex
edges and corners), and a narrow closed pit that holds a pile of balls. Corners are given counter-clockwise seen from the side
that a ball may touch. Run it again after changing a shape; the files are
committed."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Level:
    def __init__(self):
        self.surfaces = []

    def surface(self, label, colour):
        self.surfaces.append((label, colour, []))

    def tri(self, a, b, c):
        self.surfaces[-1][2].append((a, b, c))

    def quad(self, a, b, c, d, cuts=1):
        """The quad a, b, c, d (counter-clockwise from the front), cut into
        cuts x cuts smaller quads of two triangles each."""
        def lerp(p, q, s):
            return tuple(p[i] + (q[i] - p[i]) * s for i in range(3))

        for i in range(cuts):
            for j in range(cuts):
                u0, u1 = i / cuts, (i + 1) / cuts
                v0, v1 = j / cuts, (j + 1) / cuts

                def at(u, v):
                    return lerp(lerp(a, d, u), lerp(b, c, u), v)

                p, q, r, s = at(u0, v0), at(u0, v1), at(u1, v1), at(u1, v0)
                self.tri(p, q, r)
                self.tri(p, r, s)

    def room(self, lo, hi, cuts):
        (x0, y0, z0), (x1, y1, z1) = lo, hi
        self.surface("floor", (0.6, 0.5, 0.3, 1))
        self.quad((x0, y0, z0), (x0, y0, z1), (x1, y0, z1), (x1, y0, z0), cuts)
        self.surface("ceiling", (0.8, 0.8, 0.8, 1))
        self.quad((x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1), cuts)
        self.surface("walls", (0.4, 0.4, 0.7, 1))
        self.quad((x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1), cuts)
        self.quad((x1, y0, z0), (x1, y0, z1), (x1, y1, z1), (x1, y1, z0), cuts)
        self.quad((x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0), cuts)
        self.quad((x0, y0, z1), (x0, y1, z1), (x1, y1, z1), (x1, y0, z1), cuts)

    def write(self, name):
        with open(os.path.join(HERE, "levels", name), "w") as out:
            for label, colour, triangles in self.surfaces:
                out.write("start %s %g %g %g %g\n" % ((label,) + colour))
                for triangle in triangles:
                    out.write(" ".join("%g" % v for corner in triangle for v in corner) + "\n")
            out.write("end\n")


def box_room():
    level = Level()
    level.room((-40, 0, -40), (40, 150, 40), 4)
    level.write("room.txt")


def slopes():
    level = Level()
    level.room((-40, 0, -40), (40, 150, 40), 2)
    level.surface("slopes", (0.3, 0.7, 0.3, 1))
    # A ramp up from the floor towards +x, whose top edge stands free.
    level.quad((0, 0, -40), (0, 0, -10), (30, 20, -10), (30, 20, -40), 3)
    # Its far side, a steep face back down: a convex edge along the top.
    level.quad((30, 20, -40), (30, 20, -10), (40, 0, -10), (40, 0, -40), 1)
    # Its open end, so that no ball gets under it.
    level.tri((0, 0, -10), (40, 0, -10), (30, 20, -10))
    # A V-shaped groove along z: two faces meeting at the bottom, on a solid
    # block with a side and an end face.
    level.quad((-40, 30, 0), (-40, 30, 40), (-25, 5, 40), (-25, 5, 0), 2)
    level.quad((-25, 5, 0), (-25, 5, 40), (-10, 30, 40), (-10, 30, 0), 2)
    level.quad((-10, 0, 0), (-10, 30, 0), (-10, 30, 40), (-10, 0, 40), 1)
    level.quad((-40, 0, 0), (-40, 30, 0), (-25, 5, 0), (-25, 0, 0), 1)
    level.quad((-25, 0, 0), (-25, 5, 0), (-10, 30, 0), (-10, 0, 0), 1)
    # A pyramid: four faces meeting at a corner on top.
    top = (10, 18, 20)
    base = [(0, 0, 10), (0, 0, 30), (20, 0, 30), (20, 0, 10)]
    for i in range(4):
        a, b = base[i], base[(i + 1) % 4]
        level.tri(a, b, top)
    # Steps: boxes of rising height, each a top and a front face.
    for k in range(4):
        x0, x1 = -40 + 8 * k, -32 + 8 * k
        h = 4 + 4 * k
        level.quad((x0, h, -40), (x0, h, -25), (x1, h, -25), (x1, h, -40), 1)
        level.quad((x0, 0, -25), (x1, 0, -25), (x1, h, -25), (x0, h, -25), 1)
        level.quad((x0, 0, -40), (x0, 0, -25), (x0, h, -25), (x0, h, -40), 1)
    # The open side of the highest step.
    level.quad((-8, 0, -40), (-8, 16, -40), (-8, 16, -25), (-8, 0, -25), 1)
    level.write("slopes.txt")


def pit():
    """24 x 24: four balls side by side fill its floor."""
    level = Level()
    level.room((-12, 0, -12), (12, 150, 12), 2)
    level.write("pit.txt")


if __name__ == "__main__":
    box_room()
    slopes()
    pit()
