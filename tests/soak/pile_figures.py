#!/usr/bin/env python3
"""The figures of balls in heaps, worked out from the CSV of every frame of
brinehollow-sim, so that any build can be measured, also one without the
newer --stats figures: one-frame leaps (a move longer than the larger of the
ball's speeds before and after the frame times dt, the fall of gravity over
dt, and one unit), the balls' energy (half the squared speed and gravity
times the height, per ball) at the start, at its highest and its largest
rise in a frame, the mean speed over the last second, and the balls of the
bottom layer at the end (centre less than one unit above its resting
height on the floor).

    pile_figures.py SIM [SCENE ...] [--steps 0.05,1/60,1/300] [--no-kick]

Scenes: column, pit, box30, box45, box30drop, box45drop, pit320, pit368,
ship100 (run `--list` for what each is). The places of a bottom layer are the
most balls its floor holds: 16 in the pit and 25 in the 30 x 30 box (square
rows of 6), 56 in the 45 x 45 box (eight offset rows of seven).
A build without --no-kick is run without it and says so."""

import argparse
import math
import os
import random
import subprocess
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
LEVELS = os.path.join(HERE, "levels")
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from soak import pile_balls  # noqa: E402

GRAVITY = 98.0
RADIUS = 3.0
FLOOR = 10.0
PUT_BACK_HEIGHT = 120.0


def lattice(count, per_side, spacing, height, first=20.0, shift=0.3):
    """Layers of per_side x per_side balls `spacing` apart, `height` apart in
    y from `first`, each layer shifted a little, kinds alternating."""
    args = []
    offset = (per_side - 1) * spacing / 2
    for layer in range(count // (per_side * per_side) + 1):
        for i in range(per_side):
            for j in range(per_side):
                if len(args) // 2 < count:
                    kind = 1 + (i + j + layer) % 2
                    x = i * spacing - offset + shift * (layer % 2)
                    z = j * spacing - offset - shift * (layer % 2)
                    args += ["--ball", "%d,%g,%g,%g,0,0,0" % (kind, x, first + height * layer, z)]
    return args


def drop(count, half_width, per_layer, seed, height=8.0, first=20.0):
    """Layers of per_layer balls at random places in a box (a seeded draw, the
    same every run), no two of a layer closer than 6.4, layers `height` apart
    in y from `first`, kinds alternating: a heap without the columns a
    lattice stacks."""
    draw = random.Random(seed)
    room = half_width - RADIUS - 0.5
    args = []
    layer = []
    while len(args) // 2 < count:
        if len(layer) == per_layer:
            layer = []
            first += height
        x, z = draw.uniform(-room, room), draw.uniform(-room, room)
        if all((x - a) ** 2 + (z - b) ** 2 >= 6.4 ** 2 for a, b in layer):
            layer.append((x, z))
            args += ["--ball", "%d,%.3f,%g,%.3f,0,0,0" % (1 + len(args) // 2 % 2, x, first, z)]
    return args


def column():
    args = []
    for k in range(5):
        args += ["--ball", "%d,0,%g,0,0,0,0" % (1 + k % 2, 13 + 7 * k)]
    return args


SCENES = {
    # name: (what, level, arguments, seconds, places in the bottom layer)
    "column": ("five balls in a column on the floor of the closed room, 7 apart", "room.txt", column(),
               10, None),
    "pit": ("the soak pile: 63 balls in four layers into the closed 24 x 24 pit", "pit.txt", pile_balls(),
            20, 16),
    "box30": ("90 balls in layers of 4 x 4, 7 apart, into a closed 30 x 30 box", "box30.txt",
              lattice(90, 4, 7.0, 8.0), 20, 25),
    "box45": ("144 balls in layers of 6 x 6, 7 apart, into a closed 45 x 45 box", "box45.txt",
              lattice(144, 6, 7.0, 8.0), 20, 56),
    "box30drop": ("90 balls dropped at random places, 9 a layer, into a closed 30 x 30 box", "box30.txt",
                  drop(90, 15.0, 9, 30), 20, 25),
    "box45drop": ("144 balls dropped at random places, 16 a layer, into a closed 45 x 45 box", "box45.txt",
                  drop(144, 22.5, 16, 45), 20, 56),
    "pit320": ("a lattice of 320 balls at rest, 20 layers of 4 x 4 touching, in the closed pit", "pit.txt",
               lattice(320, 4, 6.0, 6.0, first=13.0, shift=0.0), 20, 16),
    "pit368": ("a lattice of 368 balls at rest, 23 layers of 4 x 4 touching, in the closed pit", "pit.txt",
               lattice(368, 4, 6.0, 6.0, first=13.0, shift=0.0), 20, 16),
    "ship100": ("the shipped course with 100 random balls, seed 3", None,
                ["--kind1", "50", "--kind2", "50", "--seed", "3"], 60, None),
}


def has_option(sim, option):
    result = subprocess.run([sim, "--help"], capture_output=True, text=True)
    return option in result.stdout


def figures(sim, scene, dt, no_kick, seconds=None):
    what, level, args, scene_seconds, places = SCENES[scene]
    seconds = seconds or scene_seconds
    level_file = os.path.join(REPOSITORY, "assets", "ship.txt") if level is None else os.path.join(
        LEVELS, level)
    frames = max(1, round(seconds / dt))
    command = [sim, level_file, "--dt", repr(dt), "--frames", str(frames), "--every", "1"] + args
    if no_kick:
        command.append("--no-kick")
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("%s failed: %s" % (" ".join(command), run.stderr.strip()))
    # frame -> list of (x, y, z, speed)
    states = {}
    for line in run.stdout.splitlines()[1:]:
        f = line.split(",")
        frame = int(f[0])
        x, y, z, vx, vy, vz = (float(v) for v in f[3:9])
        states.setdefault(frame, []).append((x, y, z, math.sqrt(vx * vx + vy * vy + vz * vz), vx, vy, vz))
    # Frame 0: the balls as given (explicit balls only; random ones are not
    # printed before the first frame, so their first frame is the start).
    start = []
    given = [a for i, a in enumerate(args) if i > 0 and args[i - 1] == "--ball"]
    for text in given:
        values = [float(v) for v in text.split(",")]
        speed = math.sqrt(sum(v * v for v in values[4:7]))
        start.append((values[1], values[2], values[3], speed) + tuple(values[4:7]))
    first_frame = 0 if len(start) == len(states[1]) else 1
    if first_frame == 0:
        states[0] = start

    def energy(balls):
        return sum(0.5 * b[3] * b[3] + GRAVITY * b[1] for b in balls)

    leaps = 0
    later_leaps = 0
    largest = (0.0, None)
    start_energy = energy(states[first_frame])
    # The first frame also places balls made inside one another (or inside
    # the level); the figures after it start from where it leaves them.
    placed_energy = energy(states[first_frame + 1])
    later_highest = placed_energy
    later_gain = 0.0
    highest = start_energy
    largest_gain = 0.0
    last = start_energy
    reach_fall = 0.5 * GRAVITY * dt * dt + 1.0
    for frame in range(first_frame + 1, frames + 1):
        before, after = states[frame - 1], states[frame]
        for i, (a, b) in enumerate(zip(before, after)):
            move = math.sqrt((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2 + (b[2] - a[2]) ** 2)
            put_back = b[1] > PUT_BACK_HEIGHT - 20 and b[1] - a[1] > 100
            if not put_back and move > max(a[3], b[3]) * dt + reach_fall:
                leaps += 1
                later_leaps += frame > first_frame + 1
                if move > largest[0]:
                    largest = (move, "frame %d ball %d y %.2f -> %.2f" % (frame, i, a[1], b[1]))
        now = energy(after)
        highest = max(highest, now)
        largest_gain = max(largest_gain, now - last)
        if frame > first_frame + 1:
            later_highest = max(later_highest, now)
            later_gain = max(later_gain, now - last)
        last = now
    last_second = [frame for frame in range(1, frames + 1) if frame > frames - round(1.0 / dt)]
    speeds = [b[3] for frame in last_second for b in states[frame]]
    mean_speed = sum(speeds) / len(speeds)
    bottom = sum(1 for b in states[frames] if b[1] < FLOOR + RADIUS + 1.0)
    return {
        "leaps": leaps,
        "largest leap": "%.2f (%s)" % largest if largest[1] else "0",
        "energy highest / start": "%.4f" % (highest / start_energy),
        "largest gain / start": "%.4f" % (largest_gain / abs(start_energy)),
        "after the first frame: leaps": later_leaps,
        "after the first frame: energy highest / start": "%.4f" % (later_highest / placed_energy),
        "after the first frame: largest gain / start": "%.5f" % (later_gain / abs(placed_energy)),
        "mean speed, last second": "%.3f" % mean_speed,
        "bottom layer": "%d of %d" % (bottom, places) if places else "%d" % bottom,
        "run": "%s --dt %r --frames %d%s, %s" % (os.path.relpath(level_file, REPOSITORY), dt, frames,
                                                  " --no-kick" if no_kick else "", what),
    }


def parse_step(text):
    return float(Fraction(text))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("sim", help="the brinehollow-sim program")
    parser.add_argument("scenes", nargs="*", default=["column", "pit", "box30"])
    parser.add_argument("--steps", default="1/20,1/60,1/300")
    parser.add_argument("--no-kick", action="store_true", help="run the balls without kicks")
    parser.add_argument("--seconds", type=float, help="instead of each scene's own time")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        for name, scene in SCENES.items():
            print("%s: %s, %g s" % (name, scene[0], scene[3]))
        return 0
    no_kick = args.no_kick
    if no_kick and not has_option(args.sim, "--no-kick"):
        print("this build has no --no-kick: run with its kicks")
        no_kick = False
    for scene in args.scenes:
        for step in args.steps.split(","):
            result = figures(args.sim, scene, parse_step(step), no_kick, args.seconds)
            print("%s at %s%s:" % (scene, step, ", no kicks" if no_kick else ""))
            for key, value in result.items():
                print("  %s: %s" % (key, value))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
