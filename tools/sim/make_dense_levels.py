#!/usr/bin/env python3
"""Writes levels whose triangles the octree's split cannot separate, and a
plain level of the same size beside each, to time the step on them:

  fan N      N thin triangles, all meeting at the level's centre, on a disc
             at y = 0 of radius 160 about (80, 0, 80): the balls, which fall
             within 15 units of the origin, land about 110 units from the
             common corner
  grid N     about N triangles in a square grid over the fan's square
  copies N   N / 2 copies each of two tall walls at x = -60 and x = 60, one
             triangle each: the balls fall between them and out of the
             level, are put back, and fall again
  walls N    the same two walls, each cut into a grid of about N / 2
             triangles
  surfaces N the grid's triangles, about N of them, each a surface of its
             own with a colour of its own, to time the drawing of many
             surfaces

  make_dense_levels.py KIND N OUTPUT

Corners are counter-clockwise seen from the side a ball may come from (the
floor from above, the walls from between them)."""

import math
import sys

FAN_CENTRE = (80.0, 80.0)
FAN_RADIUS = 160.0
WALL_X = 60.0
WALL_LOW, WALL_HIGH = -20.0, 140.0
WALL_DEPTH = 60.0


def write(path, surfaces):
    with open(path, "w") as out:
        for label, colour, triangles in surfaces:
            out.write("start %s %g %g %g %g\n" % ((label,) + colour))
            for triangle in triangles:
                out.write(" ".join("%.9g" % v for corner in triangle for v in corner) + "\n")
        out.write("end\n")


def fan(count):
    cx, cz = FAN_CENTRE
    triangles = []
    for k in range(count):
        a0 = 2 * math.pi * k / count
        a1 = 2 * math.pi * (k + 1) / count
        p = (cx + FAN_RADIUS * math.cos(a0), 0.0, cz + FAN_RADIUS * math.sin(a0))
        q = (cx + FAN_RADIUS * math.cos(a1), 0.0, cz + FAN_RADIUS * math.sin(a1))
        # Counter-clockwise from above (+y) is clockwise in x, z.
        triangles.append(((cx, 0.0, cz), q, p))
    return [("fan", (0.3, 0.5, 0.2, 1), triangles)]


def grid_quads(corner, u, v, cells_u, cells_v):
    """The parallelogram from corner along u and v, cut into cells_u x cells_v
    quads of two triangles, counter-clockwise seen from u x v."""
    triangles = []
    for i in range(cells_u):
        for j in range(cells_v):
            def at(s, t):
                return tuple(corner[n] + u[n] * s / cells_u + v[n] * t / cells_v for n in range(3))

            p, q, r, s = at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)
            triangles.append((p, q, r))
            triangles.append((p, r, s))
    return triangles


def grid(count):
    cx, cz = FAN_CENTRE
    cells = max(1, round(math.sqrt(count / 2)))
    side = 2 * FAN_RADIUS
    corner = (cx - FAN_RADIUS, 0.0, cz - FAN_RADIUS)
    # u x v points up: u along z, v along x.
    triangles = grid_quads(corner, (0.0, 0.0, side), (side, 0.0, 0.0), cells, cells)
    return [("grid", (0.3, 0.5, 0.2, 1), triangles)]


def wall_corners(x, facing):
    """A wall at x that faces +x (facing 1) or -x (facing -1): the corner
    and the two sides, counter-clockwise seen from where it faces."""
    corner = (x, WALL_LOW, -WALL_DEPTH)
    up = (0.0, WALL_HIGH - WALL_LOW, 0.0)
    along = (0.0, 0.0, 2 * WALL_DEPTH)
    # up x along points to +x.
    return (corner, up, along) if facing > 0 else (corner, along, up)


def copies(count):
    surfaces = []
    for x, facing in ((-WALL_X, 1), (WALL_X, -1)):
        corner, u, v = wall_corners(x, facing)
        tip = tuple(corner[n] + u[n] + v[n] for n in range(3))
        one = (corner, tuple(corner[n] + u[n] for n in range(3)), tip)
        surfaces.append(("wall", (0.4, 0.4, 0.7, 1), [one] * (count // 2)))
    return surfaces


def walls(count):
    cells = max(1, round(math.sqrt(count / 4)))
    surfaces = []
    for x, facing in ((-WALL_X, 1), (WALL_X, -1)):
        corner, u, v = wall_corners(x, facing)
        surfaces.append(("wall", (0.4, 0.4, 0.7, 1), grid_quads(corner, u, v, cells, cells)))
    return surfaces


def surfaces(count):
    (_, _, triangles), = grid(count)
    out = []
    for k, triangle in enumerate(triangles):
        # Neighbours differ in colour, so that a surface drawn in the wrong
        # material or not at all shows in the picture.
        colour = (0.2 + 0.6 * (k % 7) / 6, 0.2 + 0.6 * (k % 5) / 4, 0.2 + 0.6 * (k % 3) / 2, 1)
        out.append(("s%d" % k, colour, [triangle]))
    return out


def main(argv):
    kinds = {"fan": fan, "grid": grid, "copies": copies, "walls": walls, "surfaces": surfaces}
    if len(argv) != 4 or argv[1] not in kinds or not argv[2].isdigit() or int(argv[2]) < 2:
        sys.stderr.write("usage: make_dense_levels.py fan|grid|copies|walls|surfaces COUNT OUTPUT (COUNT at least 2)\n")
        return 2
    write(argv[3], kinds[argv[1]](int(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
