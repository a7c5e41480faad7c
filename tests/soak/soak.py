#!/usr/bin/env python3
"""Soak run of the headless simulation on one level at one time step: many
balls for a long simulated time, then the figures that brinehollow-sim
--stats prints are checked. Fails on any coordinate that is not finite, any
ball centre that crossed a level triangle from its front to its back, any
centre closer to a face than its radius less 2 epsilon, any two balls closer
than the sum of their radii by more than 0.01 after a step, and any step in
which a ball ran out of passes. In a closed room no ball may fall out or be
found outside it at the end. --pile drops 63 balls in layers into a pit of
24 x 24, more than its floor holds. Exits 77 (skipped) when the level file
does not exist."""

import argparse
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


def outside_pit(csv):
    """The balls of the last frame whose centre lies outside the pit by more
    than rounding."""
    slack = 2 * EPSILON
    outside = []
    for line in csv.splitlines()[1:]:
        fields = line.split(",")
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
    args = parser.parse_args()

    if not os.path.exists(args.level):
        print("skipped: no level file %s" % os.path.basename(args.level))
        return SKIPPED
    seconds = float(os.environ.get("BRINEHOLLOW_SOAK_SECONDS", args.seconds))
    frames = max(1, round(seconds / args.dt))
    command = [args.sim, args.level, "--seed", str(args.seed), "--dt", repr(args.dt),
               "--frames", str(frames), "--stats"]
    if args.pile:
        command += pile_balls()
        args.balls = 63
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
                "non-finite put-backs", "passes", "non-finite", "crossings", "pass-limit hits", "step time"):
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
    if int(figures["pass-limit hits"]) != 0:
        faults.append("a ball ran out of passes")
    if int(figures["non-finite put-backs"]) != 0:
        faults.append("balls were put back as they were no longer finite")
    if args.closed and int(figures["fall put-backs"]) != 0:
        faults.append("balls fell out of a closed room")
    if args.pile:
        faults += ["out of the pit: " + where for where in outside_pit(run.stdout)]
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
