#!/usr/bin/env python3
"""Runs brinehollow-levelcheck on a table of small level files and checks the
status and the line and column it names. Usage: levelcheck_test.py TOOL [SHIP]"""
import os
import shutil
import subprocess
import sys
import tempfile

RECORD = "0 0 0 1 0 0 0 0 1\n"
SURFACE = "start deck 0.6 0.4 0.2 1\n" + RECORD + RECORD

# name, text, status, a line the output must hold
CASES = [
    ("only end", "end", 0, "triangles: 0"),
    ("one surface", SURFACE + "end\n", 0, "triangles: 2"),
    ("bounds", "start a 1 1 1 1\n-1 0 2 3 5 -4 0 1 0\nend\n", 0, "bounds: (-1, 10, -4) to (3, 15, 2)"),
    ("degenerate triangle", SURFACE + "0 0 0 0 0 0 1 1 1\nend\n", 0,
     "line 4: triangle 3 is degenerate (two corners are equal)"),
    ("corners on a line", SURFACE + "0 0 0 1 1 1 2 2 2\nend\n", 0,
     "line 4: triangle 3 is degenerate (its corners lie on a line)"),
    ("corners on a line but for rounding", SURFACE + "0.1 0 0.3 0.3 0 0.9 0.7 0 2.1\nend\n", 0,
     "(its corners lie on a line within the rounding of their coordinates)"),
    ("corners too close together", SURFACE + "0 0 0 1e-30 0 0 0 0 1e-30\nend\n", 0,
     "(its corners are too close together for a float to give its normal)"),
    # The sine at its corner 0 is 2e-7, but its cross product is exact.
    ("hair-thin triangle", "start a 1 1 1 1\n0 0 0 50 0 1e-5 100 0 0\nend\n", 0, "degenerate triangles: 0"),
    ("edges longer than a float holds", SURFACE + "-3e38 0 0 0 0 1e38 3e38 0 0\nend\n", 0,
     "(an edge is longer, or a corner farther out, than a float can hold)"),
    # Half-size 1e10: the normal is sound, but floats there are coarse.
    ("far corners", "start a 1 1 1 1\n-1e10 0 -1e10 -1e10 0 1e10 1e10 0 0\nend\n", 0,
     "warning: 1 triangles have coordinates beyond +/-16384"),
    ("near enough", "start a 1 1 1 1\n-16383 0 0 0 0 16383 16383 0 0\nend\n", 0, "degenerate triangles: 0"),
    ("end without white space after it", SURFACE + "end", 1,
     'line 4, column 4: expected white space after "end", found the end of the file'),
    ("capitalised marker", "Start a 1 1 1 1\nend\n", 1,
     'line 1, column 1: expected "start" or "end", found "Start"'),
    ("word in a record", "start a 1 1 1 1\n\n\n\n\n\n\n\n\n\n\n    banana\nend\n", 1,
     'line 12, column 5: expected a number, "start" or "end", found "banana"'),
    ("no end marker", SURFACE, 1,
     'line 4, column 1: expected a number, "start" or "end", found the end of the file'),
    ("not a multiple of nine", "start a 1 1 1 1\n0 0 0 1 0 0 0 0\nend\n", 1,
     'line 3, column 1: expected a number, found "end"'),
    ("truncated", "start a 1 1 1 1\n0 0 0 1 0", 1,
     "line 2, column 10: expected a number, found the end of the file"),
    ("out of range", "start a 1 1 1 1e39\nend\n", 1, 'line 1, column 15: expected a number, found "1e39"'),
    ("control codes", "start a 1 1 1 \x1b]0;x\x07\nend\n", 1, 'found "\\x1b]0;x\\x07"'),
]


def drop_root():
    nobody = 65534
    os.setgid(nobody)
    os.setuid(nobody)


def run(tool, path):
    result = subprocess.run([tool, path], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout + result.stderr


def main():
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, text, status, expected in CASES:
            path = os.path.join(folder, "level.txt")
            with open(path, "w", newline="") as f:
                f.write(text)
            code, output = run(tool, path)
            if code != status or expected not in output:
                failures.append(f"{name}: status {code}, output:\n{output}")
            if name == "near enough" and "warning" in output:
                failures.append(f"{name}: a warning within the range:\n{output}")
            if "\x1b" in output:
                failures.append(f"{name}: raw control codes in the output")

        code, output = run(tool, os.path.join(folder, "missing.txt"))
        if code != 2 or "cannot read the file" not in output:
            failures.append(f"missing file: status {code}, output:\n{output}")
        # Only regular files are read; the rest are refused at once, in the
        # words the program prints.
        os.mkfifo(os.path.join(folder, "pipe.txt"))
        os.symlink("loop.txt", os.path.join(folder, "loop.txt"))
        secret = os.path.join(folder, "secret.txt")
        with open(secret, "w") as f:
            f.write("end\n")
        os.chmod(secret, 0o200)
        os.chmod(folder, 0o755)
        unreadable = [
            ("a folder", folder, "a directory, not a regular file", None),
            ("a named pipe", os.path.join(folder, "pipe.txt"), "a named pipe, not a regular file", None),
            ("a device", "/dev/zero", "a device, not a regular file", None),
            ("a link to itself", os.path.join(folder, "loop.txt"), "Too many levels of symbolic links", None),
            # Root reads any file: the tool then runs as the user nobody.
            ("no read permission", secret, "Permission denied", drop_root if os.geteuid() == 0 else None),
        ]
        # The user nobody may not reach the build folder (a checkout in a
        # private folder), so it runs a copy of the tool from this folder.
        own_copy = os.path.join(folder, "levelcheck")
        shutil.copy(tool, own_copy)
        for name, path, reason, before in unreadable:
            result = subprocess.run([own_copy if before else tool, path], capture_output=True, text=True,
                                    timeout=60, preexec_fn=before)
            if result.returncode != 2 or result.stderr != f"{path}: cannot read the file: {reason}\n":
                failures.append(f"{name}: status {result.returncode}, output:\n{result.stderr}")
        code, output = subprocess.run([tool], capture_output=True, text=True).returncode, ""
        if code != 2:
            failures.append(f"no file named: status {code}")

    if len(sys.argv) > 2 and os.path.exists(sys.argv[2]):
        code, output = run(tool, sys.argv[2])
        if code != 0 or "degenerate triangles: 0" not in output or "warning" in output:
            failures.append(f"shipped level: status {code}, output:\n{output}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(CASES) + 7 - len(failures)} checks passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
