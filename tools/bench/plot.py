#!/usr/bin/env python3
"""Plots time per frame against ball count from brinehollow-bench --csv.

    brinehollow-bench --csv > bench.csv
    python3 tools/bench/plot.py bench.csv bench.png

One panel per time step; lines for our octree, brute force and Bullet, both
axes logarithmic.
"""

import argparse
import csv
import sys
from collections import defaultdict

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    sys.exit("plot.py needs matplotlib: apt-get install python3-matplotlib, then run it with that python3")

SERIES = [
    ("ours_ms", "Brinehollow (octree)", "tab:blue", "o"),
    ("brute_ms", "brute force (every triangle)", "tab:red", "s"),
    ("bullet_ms", "Bullet", "tab:green", "^"),
]


def read_rows(path):
    """Returns {step: {metric: [(balls, ms), ...]}} for the per-frame metrics."""
    table = defaultdict(lambda: defaultdict(list))
    with open(path, newline="") as handle:
        reader = csv.DictReader(handle)
        if reader.fieldnames is None or set(reader.fieldnames) < {"metric", "balls", "step", "value"}:
            raise ValueError(f"{path}: not the benchmark's CSV (metric,balls,step,value)")
        for row in reader:
            if row["metric"] not in dict((s[0], s) for s in SERIES) or not row["balls"]:
                continue
            table[float(row["step"])][row["metric"]].append((int(row["balls"]), float(row["value"])))
    return table


def plot(table, out_path):
    steps = sorted(table)
    figure, axes = plt.subplots(1, len(steps), figsize=(6 * len(steps), 4.5), squeeze=False)
    for axis, step in zip(axes[0], steps):
        for metric, label, colour, marker in SERIES:
            points = sorted(table[step].get(metric, []))
            if points:
                axis.plot([p[0] for p in points], [p[1] for p in points], marker=marker, color=colour, label=label)
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_xlabel("balls")
        axis.set_ylabel("simulation time per frame (ms)")
        axis.set_title(f"step {step:.4g} s")
        axis.grid(True, which="both", alpha=0.3)
        axis.legend()
    figure.tight_layout()
    figure.savefig(out_path, dpi=100)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("csv", help="output of brinehollow-bench --csv")
    parser.add_argument("png", help="picture to write")
    args = parser.parse_args(argv)
    try:
        table = read_rows(args.csv)
    except (OSError, ValueError) as error:
        print(f"plot.py: {error}", file=sys.stderr)
        return 1
    if not table:
        print(f"plot.py: {args.csv} holds no per-frame times", file=sys.stderr)
        return 1
    plot(table, args.png)
    print(args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
