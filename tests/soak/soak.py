#!/usr/bin/env python3
"""Soak run of the headless simulation on one level at one time step: many
balls for a long simulated time, then the figures that brinehollow-sim
--stats prints are checked. Fails on any coordinate that is not finite, any
ball centre that crossed a level triangle from its front to its back, any
centre closer to a face than its radius less 2 epsilon, any two balls closer
than the sum of their radii by more than 0.01 after a step, any centre in
front of a triangle closer than its radius less 0.01 to an edge or corner,
and any step in which a ball ran out of passes. Without kicks (--no-kick) no
ball may leap after the first frame (which places balls made inside one
another); --rest and --energy add the checks of a pile that comes to rest
and of energy that never rises. In a closed room no ball may fall out or be
found outside it at the end. --pile drops 63 balls in layers into a pit of
24 x 24, more than its floor holds; --lattice N stands N balls in touching
layers of 4 x 4 in it. Exits 77 (skipped) when the level file
does not exist."""

import argparse
import math
import os
import subprocess
import sys

EPSILON = 0.001
SKIPPED = 77
RADIUS = 3.0
# The deepest two balls may lie in one another after a step: a contact pass
# moves on by at least epsilon of its motion, a little past the contact.
BALL_OVERLAP = 0.01
PIT_HALF_WIDTH = 12.0
# The reader lifts every level by 10: the pit's floor lies at 10.
PIT_FLOOR = 10.0
PIT_HEIGHT = 150.0


def pile_balls():
    """Four layers of 4 x 4 balls, 8 apart in height, each layer a little
    shifted, kinds alternating: 63 balls for a floor that holds 16."""
    args = []
    count = 0
    for layer in range(4):
        for i, x in enumerate((-9, -3, 3, 9)):
            for j, z in enumerate((-9, -3, 3, 9)):
                if count < 63:
                    kind = 1 + (i + j + layer) % 2
                    args += ["--ball", "%d,%g,%g,%g,0,0,0" %
                             (kind, x + 0.3 * layer, 20 + 8 * layer, z - 0.2 * layer)]
                    count += 1
    return args


def column_balls():
    """Five balls in a column over the middle of the floor, 7 apart."""
    args = []
    for k in range(5):
        args += ["--ball", "%d,0,%g,0,0,0,0" % (1 + k % 2, 13 + 7 * k)]
    return args


def lattice_balls(count):
    """count balls standing still in layers of 4 x 4 over the pit's floor,
    each touching its neighbours and the walls, kinds alternating: a tall
    pile at rest from the start."""
    args = []
    for k in range(count):
        layer, i, j = k // 16, k // 4 % 4, k % 4
        args += ["--ball", "%d,%g,%g,%g,0,0,0" % (1 + (i + j + layer) % 2, 6 * i - 9, 13 + 6 * layer, 6 * j - 9)]
    return args


def last_frames(csv, frames):
    """The rows of the last `frames` frames printed, as lists of floats."""
    rows = [[float(v) for v in line.split(",")] for line in csv.splitlines()[1:]]
    last = max(int(row[0]) for row in rows)
    return [row for row in rows if row[0] > last - frames], last


def rest_faults(csv, dt, places):
    """A pile at rest: mean speed under 1 over the last second, and at least
    three quarters of the places of its bottom layer taken at the end."""
    faults = []
    rows, last = last_frames(csv, round(1.0 / dt))
    mean = sum(math.sqrt(r[6] ** 2 + r[7] ** 2 + r[8] ** 2) for r in rows) / len(rows)
    bottom = sum(1 for r in rows if r[0] == last and r[4] < PIT_FLOOR + RADIUS + 1.0)
    print("  mean speed over the last second: %.3f" % mean)
    print("  bottom layer: %d of %d" % (bottom, places))
    if not mean < 1.0:
        faults.append("the pile is not at rest: mean speed %.3f over the last second" % mean)
    if bottom * 4 < places * 3:
        faults.append("the bottom layer holds %d of %d places" % (bottom, places))
    return faults


def outside_pit(csv):
    """The balls of the last frame whose centre lies outside the pit by more
    than rounding."""
    slack = 2 * EPSILON
    outside = []
    lines = csv.splitlines()[1:]
    last = lines[-1].split(",")[0]
    for line in lines:
        fields = line.split(",")
        if fields[0] != last:
            continue
        x, y, z = (float(v) for v in fields[3:6])
        if (abs(x) > PIT_HALF_WIDTH - RADIUS + slack or abs(z) > PIT_HALF_WIDTH - RADIUS + slack or
                y < PIT_FLOOR + RADIUS - slack or y > PIT_FLOOR + PIT_HEIGHT - RADIUS + slack):
            outside.append("ball %s at %g %g %g" % (fields[1], x, y, z))
    return outside


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sim", required=True, help="the brinehollow-sim program")
    parser.add_argument("--level", required=True)
    parser.add_argument("--dt", type=float, required=True)
    parser.add_argument("--seconds", type=float, default=60.0,
                        help="simulated time; BRINEHOLLOW_SOAK_SECONDS overrides it")
    parser.add_argument("--balls", type=int, default=200, help="half of each kind")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--closed", action="store_true", help="the level is a closed room")
    parser.add_argument("--pile", action="store_true",
                        help="drop the pile of 63 balls into the pit instead of random balls")
    parser.add_argument("--lattice", type=int, metavar="N",
                        help="N balls standing in touching layers of 4 x 4 in the pit instead of random balls")
    parser.add_argument("--column", action="store_true",
                        help="five balls in a column on the floor instead of random balls")
    parser.add_argument("--no-kick", action="store_true",
                        help="never kick a resting ball; then no ball may leap after the first frame")
    parser.add_argument("--rest", type=int, metavar="PLACES",
                        help="the balls must come to rest, with PLACES in the bottom layer three quarters full")
    parser.add_argument("--energy", action="store_true",
                        help="the energy may not rise above its start by 1%%, nor by 0.5%% in a frame")
    args = parser.parse_args()

    if not os.path.exists(args.level):
        print("skipped: no level file %s" % os.path.basename(args.level))
        return SKIPPED
    seconds = float(os.environ.get("BRINEHOLLOW_SOAK_SECONDS", args.seconds))
    frames = max(1, round(seconds / args.dt))
    command = [args.sim, args.level, "--seed", str(args.seed), "--dt", repr(args.dt),
               "--frames", str(frames), "--stats"]
    if args.no_kick:
        command.append("--no-kick")
    if args.rest:
        command += ["--every", "1"]
    if args.pile:
        command += pile_balls()
        args.balls = 63
    elif args.lattice:
        command += lattice_balls(args.lattice)
        args.balls = args.lattice
    elif args.column:
        command += column_balls()
        args.balls = 5
    else:
        command += ["--kind1", str(args.balls // 2), "--kind2", str(args.balls - args.balls // 2)]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        print("brinehollow-sim failed with status %d: %s" % (run.returncode, run.stderr.strip()))
        return 1

    figures = {}
    for line in run.stderr.splitlines():
        key, _, value = line.partition(": ")
        figures[key] = value
    print("%s at dt %.6g for %g s (%d frames), %d balls:" %
          (os.path.basename(args.level), args.dt, seconds, frames, args.balls))
    for key in ("largest passes", "deepest penetration", "deepest ball overlap",
                "ball-frames started overlapped", "kicks", "push-outs", "ball push-outs", "fall put-backs",
                "non-finite put-backs", "passes", "non-finite", "crossings", "pass-limit hits",
                "deepest edge or corner penetration", "leaps", "leaps after the first frame", "largest leap",
                "jumps after the first frame", "largest jump",
                "energy after the first frame", "highest energy after the first frame",
                "largest energy gain in a later frame", "step time"):
        print("  %s: %s" % (key, figures.get(key, "missing")))

    faults = []
    if int(figures["non-finite"]) != 0:
        faults.append("coordinates that are not finite")
    if int(figures["crossings"]) != 0:
        faults.append("a ball crossed the level: " + figures.get("first crossing", ""))
    if float(figures["deepest penetration"]) > 2 * EPSILON:
        faults.append("a ball sank %s into a face (frame %s)" %
                      (figures["deepest penetration"], figures["deepest penetration frame"]))
    if float(figures["deepest ball overlap"]) > BALL_OVERLAP:
        faults.append("two balls lay %s inside one another (frame %s)" %
                      (figures["deepest ball overlap"], figures["deepest ball overlap frame"]))
    if float(figures["deepest edge or corner penetration"]) > BALL_OVERLAP:
        faults.append("a ball sank %s into an edge or a corner (frame %s)" %
                      (figures["deepest edge or corner penetration"],
                       figures["deepest edge or corner penetration frame"]))
    if args.no_kick and int(figures["leaps after the first frame"]) != 0:
        faults.append("balls leapt: %s" % figures.get("largest leap at", ""))
    # With kicks, a struck ball takes the striker's speed and may move
    # farther than its speeds before and after the frame allow; it never
    # moves farther than its passes took it.
    if int(figures["jumps after the first frame"]) != 0:
        faults.append("balls jumped farther than their passes took them, by up to %s" %
                      figures["largest jump"])
    if args.energy:
        placed = float(figures["energy after the first frame"])
        if float(figures["highest energy after the first frame"]) > placed + 0.01 * abs(placed):
            faults.append("the energy rose to %s from %s" %
                          (figures["highest energy after the first frame"], placed))
        if float(figures["largest energy gain in a later frame"]) > 0.005 * abs(placed):
            faults.append("a frame gained %s of energy" % figures["largest energy gain in a later frame"])
    if int(figures["pass-limit hits"]) != 0:
        faults.append("a ball ran out of passes")
    if int(figures["non-finite put-backs"]) != 0:
        faults.append("balls were put back as they were no longer finite")
    if args.closed and int(figures["fall put-backs"]) != 0:
        faults.append("balls fell out of a closed room")
    if args.pile:
        faults += ["out of the pit: " + where for where in outside_pit(run.stdout)]
    if args.rest:
        faults += rest_faults(run.stdout, args.dt, args.rest)
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
