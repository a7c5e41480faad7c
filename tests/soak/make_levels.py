#!/usr/bin/env python3
"""Writes the soak test's own levels into levels/: a closed box room, a
closed room full of slopes, a V-shaped groove, steps and a pyramid (convex
edges and corners), a narrow closed pit that holds a pile of balls, two wider closed
boxes and a floor that stands free; and the
flat floors that a level author makes most: a green 1,000 units wide (and the
same with one bump, which is not quite flat), and floors 1e6 and 2e6 units
wide, whose octrees are deep. Corners are given counter-clockwise seen from
the side that a ball may touch. Run it again after changing a shape; the
files are committed."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Level:
    def __init__(self):
        self.surfaces = []

    def surface(self, label, colour):
        self.surfaces.append((label, colour, []))

    def tri(self, a, b, c):
        self.surfaces[-1][2].append((a, b, c))

    def quad(self, a, b, c, d, cuts=1, cuts_v=None):
        """The quad a, b, c, d (counter-clockwise from the front), cut into
        cuts x cuts (or cuts x cuts_v) smaller quads of two triangles each."""
        def lerp(p, q, s):
            return tuple(p[i] + (q[i] - p[i]) * s for i in range(3))

        if cuts_v is None:
            cuts_v = cuts
        for i in range(cuts):
            for j in range(cuts_v):
                u0, u1 = i / cuts, (i + 1) / cuts
                v0, v1 = j / cuts_v, (j + 1) / cuts_v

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


def flat_floor(name, width, cells, cell, bump=0.0):
    """A floor at y = 0, width units on a side, from -20 to width - 20 on x
    and z, so that the balls, which fall within 15 units of the origin, all
    land on it near one corner. About the origin lies a tee of cells x cells
    quads of two triangles, each cell units wide; four large quads cover
    the rest (the tee's corners on their sides make joints, which leave no
    gap). The octree follows the tee down into the corner, a level for each
    halving of the width. A bump lifts the tee corner nearest the origin, so
    that the level is not quite flat."""
    a = cells * cell / 2
    low, high = -20.0, width - 20.0
    assert a < -low
    level = Level()
    level.surface("tee", (0.2, 0.6, 0.2, 1))
    level.quad((-a, 0, -a), (-a, 0, a), (a, 0, a), (a, 0, -a), cells)
    if bump:
        triangles = level.surfaces[-1][2]
        top = min((p for t in triangles for p in t), key=lambda p: p[0] ** 2 + p[2] ** 2)
        triangles[:] = [tuple((p[0], bump, p[2]) if p == top else p for p in t) for t in triangles]
    level.surface("green", (0.3, 0.5, 0.2, 1))
    level.quad((low, 0, low), (low, 0, high), (-a, 0, high), (-a, 0, low))
    level.quad((a, 0, low), (a, 0, high), (high, 0, high), (high, 0, low))
    level.quad((-a, 0, low), (-a, 0, -a), (a, 0, -a), (a, 0, low))
    level.quad((-a, 0, a), (-a, 0, high), (a, 0, high), (a, 0, a))
    level.write(name)


def flat_greens():
    flat_floor("flat_green.txt", 1000, 7, 5.0)
    flat_floor("bumped_green.txt", 1000, 7, 5.0, bump=1.0)
    flat_floor("flat_floor_1e6.txt", 1e6, 7, 1.0)
    flat_floor("flat_floor_2e6.txt", 2e6, 22, 0.5)


def pit():
    """24 x 24: four balls side by side fill its floor."""
    level = Level()
    level.room((-12, 0, -12), (12, 150, 12), 2)
    level.write("pit.txt")


def boxes():
    """Closed boxes wider than the pit: 30 x 30, whose floor holds 25 balls
    only in rows that touch from wall to wall, and 45 x 45, whose floor
    holds 7 x 7 with room to spare."""
    for name, half in (("box30.txt", 15), ("box45.txt", 22.5)):
        level = Level()
        level.room((-half, 0, -half), (half, 150, half), 2)
        level.write(name)


def open_floor():
    """A floor 88 x 88 that stands free: balls beside it meet its open edges
    and corners."""
    level = Level()
    level.surface("floor", (0.3, 0.5, 0.2, 1))
    level.quad((-44, 0, -44), (-44, 0, 44), (44, 0, 44), (44, 0, -44), 4)
    level.write("open_floor.txt")


if __name__ == "__main__":
    box_room()
    slopes()
    flat_greens()
    pit()
    boxes()
    open_floor()
