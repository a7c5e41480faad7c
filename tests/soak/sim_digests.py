#!/usr/bin/env python3
"""The results of brinehollow-sim, guarded: each scenario below is run and
the SHA-256 of what it gives (its status, its CSV, and its --stats figures
less the wall time) is compared with the digest checked in beside this file.

A change that must keep every result passes as it is. A change that alters
results on purpose renews the digests in the same commit and says in its
body which scenarios changed and why:

    sim_digests.py --sim build/tools/sim/brinehollow-sim --renew

--compare OTHER_SIM runs both builds over the same scenarios and says which
give different bytes, for a change in progress."""

import argparse
import concurrent.futures
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DIGESTS = os.path.join(HERE, "sim_digests.txt")

SHIP = os.path.join(REPO, "assets", "ship.txt")
ROOM = os.path.join(HERE, "levels", "room.txt")
SLOPES = os.path.join(HERE, "levels", "slopes.txt")
PIT = os.path.join(HERE, "levels", "pit.txt")

EXPLICIT = ["--ball", "1,0,40,0,5,0,3", "--ball", "2,1,60,0.5,-5,0,-3",
            "--ball", "1,-20,30,10,40,-10,0", "--ball", "2,-20,30,10,-40,10,0"]


def pile():
    """The soak pile: four layers of 4 x 4 balls dropped into the pit."""
    args = []
    for layer in range(4):
        for i, x in enumerate((-9, -3, 3, 9)):
            for j, z in enumerate((-9, -3, 3, 9)):
                if len(args) < 2 * 63:
                    kind = 1 + (i + j + layer) % 2
                    args += ["--ball", "%d,%g,%g,%g,0,0,0" %
                             (kind, x + 0.3 * layer, 20 + 8 * layer, z - 0.2 * layer)]
    return args


# name, level, arguments. Names are the keys of the digest file: renaming a
# scenario is renewing its digest.
SCENARIOS = [
    ("ship-600-seed3", SHIP, ["--kind1", "300", "--kind2", "300", "--seed", "3", "--stats"]),
    ("ship-600-seed3-nocull", SHIP, ["--kind1", "300", "--kind2", "300", "--seed", "3", "--no-cull"]),
    ("ship-20-dt20th-every50", SHIP, ["--kind1", "10", "--kind2", "10", "--dt", "0.05", "--every", "50",
                                      "--stats"]),
    ("ship-10-dt60th-every50", SHIP, ["--kind1", "5", "--kind2", "5", "--seed", "7",
                                      "--dt", "0.016666666666666666", "--frames", "600", "--every", "50"]),
    ("ship-1000-dt20th", SHIP, ["--kind1", "500", "--kind2", "500", "--dt", "0.05", "--frames", "200",
                                "--seed", "5", "--stats"]),
    ("ship-one-ball-dt300th", SHIP, ["--kind1", "1", "--dt", "0.0033333333333333335", "--frames", "3000",
                                     "--every", "100", "--stats"]),
    ("ship-explicit", SHIP, ["--frames", "600", "--every", "50", "--stats"] + EXPLICIT),
    ("ship-explicit-nocull", SHIP, ["--frames", "300", "--no-cull"] + EXPLICIT),
    ("room-200-dt20th", ROOM, ["--kind1", "100", "--kind2", "100", "--dt", "0.05", "--seed", "11",
                               "--stats", "--every", "50"]),
    ("room-200-dt20th-nocull", ROOM, ["--kind1", "100", "--kind2", "100", "--dt", "0.05", "--seed", "11",
                                      "--no-cull"]),
    ("slopes-200", SLOPES, ["--kind1", "100", "--kind2", "100", "--seed", "13", "--stats", "--every", "50"]),
    ("slopes-50-dt20th-nocull", SLOPES, ["--kind1", "25", "--kind2", "25", "--dt", "0.05", "--no-cull"]),
    ("slopes-20-dt300th", SLOPES, ["--kind1", "10", "--kind2", "10", "--seed", "17",
                                   "--dt", "0.0033333333333333335", "--frames", "1500", "--every", "100",
                                   "--stats"]),
    ("pit-pile-dt60th", PIT, ["--frames", "600", "--every", "60", "--stats"] + pile()),
    ("pit-pile-dt20th-nocull", PIT, ["--frames", "200", "--dt", "0.05", "--no-cull"] + pile()),
]


def digest(sim, level, args):
    """Runs one scenario; the digest covers its status, its standard output
    and its figures, but not the wall time, which differs from run to run."""
    result = subprocess.run([sim, level] + args, capture_output=True, timeout=1800)
    figures = b"".join(line for line in result.stderr.splitlines(keepends=True)
                       if not line.startswith(b"step time: "))
    hashed = hashlib.sha256()
    hashed.update(b"status %d\n" % result.returncode)
    hashed.update(result.stdout)
    hashed.update(b"--\n")
    hashed.update(figures)
    return hashed.hexdigest()


def run_all(sim):
    """The digest of every scenario by name; the scenarios run side by side."""
    workers = max(1, min(4, (os.cpu_count() or 2) // 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        futures = {name: pool.submit(digest, sim, level, args) for name, level, args in SCENARIOS}
        return {name: future.result() for name, future in futures.items()}


def read_digests():
    digests = {}
    with open(DIGESTS, encoding="utf-8") as file:
        for line in file:
            line = line.strip()
            if line and not line.startswith("#"):
                value, name = line.split()
                digests[name] = value
    return digests


def write_digests(found):
    with open(DIGESTS, "w", encoding="utf-8") as file:
        file.write("# SHA-256 of each scenario of sim_digests.py (status, CSV, --stats less the wall time).\n")
        file.write("# Renewed only by a commit that changes results on purpose and says why.\n")
        for name, _, _ in SCENARIOS:
            file.write("%s %s\n" % (found[name], name))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sim", required=True, help="the brinehollow-sim to run")
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--renew", action="store_true", help="write the digests this build gives")
    action.add_argument("--compare", metavar="OTHER_SIM", help="compare with another build instead")
    args = parser.parse_args()

    found = run_all(args.sim)
    if args.compare:
        other = run_all(args.compare)
        differ = [name for name in found if found[name] != other[name]]
        for name, _, _ in SCENARIOS:
            print("%s: %s" % ("DIFFERENT" if name in differ else "same", name))
        print("%d of %d scenarios differ" % (len(differ), len(found)))
        return 1 if differ else 0

    if args.renew:
        write_digests(found)
        print("renewed %d digests in %s" % (len(found), os.path.relpath(DIGESTS, REPO)))
        return 0

    expected = read_digests()
    changed = [name for name in found if expected.get(name) != found[name]]
    for name in changed:
        print("%s: the results changed (digest %s, checked in %s)" % (name, found[name], expected.get(name, "none")))
    stale = sorted(set(expected) - set(found))
    for name in stale:
        print("%s: checked in, but no such scenario" % name)
    if changed or stale:
        print("If the change is meant, renew the digests in the same commit (sim_digests.py --sim SIM --renew)"
              " and say in its body which runs changed and why.")
        return 1
    print("%d of %d scenarios give their checked-in results" % (len(found), len(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
