#!/usr/bin/env python3
"""Soak run of the headless simulation on one level at one time step: many
balls for a long simulated time, then the figures that brinehollow-sim
--stats prints are checked. Fails on any coordinate that is not finite, any
ball centre that crossed a level triangle from its front to its back, any
centre closer to a face than its radius less 2 epsilon, and any step in which
a ball ran out of passes. In a closed room no ball may fall out either.
Exits 77 (skipped) when the level file does not exist."""

import argparse
import os
import subprocess
import sys

EPSILON = 0.001
SKIPPED = 77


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
    args = parser.parse_args()

    if not os.path.exists(args.level):
        print("skipped: no level file %s" % os.path.basename(args.level))
        return SKIPPED
    seconds = float(os.environ.get("BRINEHOLLOW_SOAK_SECONDS", args.seconds))
    frames = max(1, round(seconds / args.dt))
    command = [args.sim, args.level, "--seed", str(args.seed), "--dt", repr(args.dt),
               "--frames", str(frames), "--kind1", str(args.balls // 2),
               "--kind2", str(args.balls - args.balls // 2), "--stats"]
    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        print("brinehollow-sim failed with status %d: %s" % (run.returncode, run.stderr.strip()))
        return 1

    figures = {}
    for line in run.stderr.splitlines():
        key, _, value = line.partition(": ")
        figures[key] = value
    print("%s at dt %.6g for %g s (%d frames), %d balls:" %
          (os.path.basename(args.level), args.dt, seconds, frames, args.balls))
    for key in ("largest passes", "deepest penetration", "kicks", "push-outs", "fall put-backs",
                "passes", "non-finite", "crossings", "pass-limit hits"):
        print("  %s: %s" % (key, figures.get(key, "missing")))

    faults = []
    if int(figures["non-finite"]) != 0:
        faults.append("coordinates that are not finite")
    if int(figures["crossings"]) != 0:
        faults.append("a ball crossed the level: " + figures.get("first crossing", ""))
    if float(figures["deepest penetration"]) > 2 * EPSILON:
        faults.append("a ball sank %s into a face (frame %s)" %
                      (figures["deepest penetration"], figures["deepest penetration frame"]))
    if int(figures["pass-limit hits"]) != 0:
        faults.append("a ball ran out of passes")
    if args.closed and int(figures["fall put-backs"]) != 0:
        faults.append("balls fell out of a closed room")
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
