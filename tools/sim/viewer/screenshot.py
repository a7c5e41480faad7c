#!/usr/bin/env python3
"""A still of a run's glTF file in a real browser: serves the viewer page,
three.js and the file on localhost, and has headless Chromium save the
page as a PNG.

  python3 tools/sim/viewer/screenshot.py RUN.glb --three DIR --out PICTURE.png [--time SECONDS]

DIR is the npm package three (npm install --prefix build/viewer three).
Chromium is the one on PATH unless --chromium names another."""

import argparse
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("glb")
    parser.add_argument("--three", required=True, help="the folder of the npm package three")
    parser.add_argument("--out", required=True)
    parser.add_argument("--time", type=float, default=0.0, help="the moment of the run to show, in seconds")
    parser.add_argument("--size", default="1280,800")
    parser.add_argument("--chromium", default=shutil.which("chromium") or shutil.which("chromium-browser"))
    args = parser.parse_args()
    if not args.chromium:
        sys.exit("screenshot: no chromium on PATH; name one with --chromium")
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as site, tempfile.TemporaryDirectory() as profile:
        shutil.copy(os.path.join(here, "index.html"), site)
        os.symlink(os.path.abspath(args.three), os.path.join(site, "three"))
        os.symlink(os.path.abspath(args.glb), os.path.join(site, "run.glb"))
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
        handler.log_message = lambda *a: None
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        width, height = args.size.split(",")
        url = "http://127.0.0.1:%d/index.html?t=%g&w=%s&h=%s" % (server.server_address[1], args.time, width, height)
        command = [args.chromium, "--headless", "--disable-gpu", "--enable-unsafe-swiftshader",
                   "--use-angle=swiftshader", "--disable-quic", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                   "--hide-scrollbars", "--window-size=" + args.size, "--virtual-time-budget=30000",
                   "--screenshot=" + os.path.abspath(args.out), url]
        # Chromium refuses to start as root with its sandbox on.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        try:
            result = subprocess.run(command, capture_output=True, text=True, timeout=300)
        finally:
            server.shutdown()
        if result.returncode != 0 or not os.path.exists(args.out):
            sys.exit("screenshot: chromium failed (%d): %s" % (result.returncode, result.stderr[-2000:]))
    print(args.out)


if __name__ == "__main__":
    main()
