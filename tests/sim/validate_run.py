#!/usr/bin/env python3
"""The Khronos glTF validator on a run of the shipped course with 100 balls
for 10 s: the test fails on any error or warning. Skipped (status 77) where
the validator is not installed; scripts/test installs it."""

import argparse
import os
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--ship", required=True)
    parser.add_argument("--validator", required=True, help="the folder of the gltf-validator package")
    parser.add_argument("--node", default="node")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.validator, "index.js")):
        print("gltf-validator is not installed at %s; scripts/test installs it" % args.validator)
        return SKIP
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as folder:
        glb = os.path.join(folder, "ship_100.glb")
        sim = subprocess.run([args.sim, args.ship, "--kind1", "50", "--kind2", "50", "--frames", "600", "--gltf",
                              glb], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=600)
        if sim.returncode != 0:
            print(sim.stderr, end="")
            return 1
        check = subprocess.run([args.node, os.path.join(here, "validate_gltf.mjs"), args.validator, glb],
                               timeout=600)
        return check.returncode


if __name__ == "__main__":
    sys.exit(main())
