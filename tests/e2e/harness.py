"""Runs the real brinehollow binary on a virtual X server for end-to-end tests.

Usage (Python 3 standard library plus Xvfb, xdotool and ImageMagick's import):

    from harness import Program

    with Program(files=["ship.txt"]) as program:   # default: all of assets/
        program.wait_for_fps_lines(5)               # waits on output, with a timeout
        program.key("w")                            # X key names, as xdotool takes them
        program.move_pointer(30, -10)               # offset from the window centre
        shot = program.screenshot()                 # shot.pixel(x, y) -> (r, g, b)
        program.key("Escape")
        assert program.wait_exit() == 0
        text = program.output()                     # all of standard output so far

The binary and the assets folder come from the environment variables
BRINEHOLLOW_BINARY and BRINEHOLLOW_ASSETS (CTest sets both). Each Program gets
its own Xvfb on a free display (screen 1024x768x24 by default) and a fresh
temporary working directory; everything is cleaned up on leaving the `with`.

Standard output is read live through a pseudo-terminal set to raw mode, so
the bytes arrive unchanged and line by line as the program writes them.
`wrapper` puts a command in front of the binary, e.g. ["apitrace", "trace",
"-o", path] to trace its OpenGL calls; see `trace_calls` to read such a trace.
"""

import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty

DEFAULT_TIMEOUT = float(os.environ.get("BRINEHOLLOW_E2E_TIMEOUT", "60"))
SCREEN = (1024, 768)
# The simulation advances by the time between frames, but by at most this
# much per frame.
LONGEST_STEP = 0.05


class HarnessError(AssertionError):
    """A wait ran out or a tool failed; the message carries the output so far."""


def binary_path():
    path = os.environ.get("BRINEHOLLOW_BINARY")
    if not path or not os.access(path, os.X_OK):
        raise HarnessError("BRINEHOLLOW_BINARY does not name the built program: %r" % path)
    # The program runs in a working folder of its own, so a relative path is
    # taken from where the harness was started.
    return os.path.abspath(path)


def assets_dir():
    path = os.environ.get("BRINEHOLLOW_ASSETS")
    if not path:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    return os.path.abspath(path)


class Screenshot:
    """An RGB picture of the screen; pixel(x, y) with y growing downwards."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.data[offset:offset + 3])

    def count(self, predicate, step=1):
        """How many pixels (sampled every `step` pixels in x and y) satisfy predicate((r, g, b))."""
        total = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                if predicate(self.pixel(x, y)):
                    total += 1
        return total

    @staticmethod
    def from_ppm(raw):
        # Binary PPM (P6): magic, width, height, maxval, each followed by
        # whitespace; comments start with '#'.
        fields = []
        position = 0
        while len(fields) < 4:
            while raw[position:position + 1].isspace():
                position += 1
            if raw[position:position + 1] == b"#":
                position = raw.index(b"\n", position) + 1
                continue
            end = position
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[position:end])
            position = end
        position += 1
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise HarnessError("unexpected screenshot format: %r" % fields)
        width, height = int(fields[1]), int(fields[2])
        data = raw[position:position + width * height * 3]
        if len(data) != width * height * 3:
            raise HarnessError("screenshot truncated")
        return Screenshot(width, height, data)


def start_xvfb(screen=SCREEN):
    """A virtual X server on a display it chooses itself (it writes the
    number once it accepts clients), so that tests running at the same time
    never meet on one: returns the process and the display name."""
    read_end, write_end = os.pipe()
    width, height = screen
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + DEFAULT_TIMEOUT
    while not number.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
        if not ready:
            os.close(read_end)
            raise HarnessError("Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            os.close(read_end)
            raise HarnessError("Xvfb ended before it chose a display")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


class Program:
    def __init__(self, files=None, screen=SCREEN, wrapper=None, env=None, binary=None,
                 extra_files=None, workdir=None):
        """files: names from the assets folder to copy into the working
        directory (None: all of them). extra_files: {name: bytes or str}
        written there as well. wrapper: command run in front of the binary.
        env: extra environment variables for the program. workdir: run in
        this existing folder as it is (nothing copied, nothing removed)
        instead of a fresh temporary one."""
        self.files = files
        self.extra_files = extra_files or {}
        self.screen = screen
        self.wrapper = list(wrapper or [])
        self.extra_env = dict(env or {})
        self.binary = binary or binary_path()
        self.given_workdir = workdir
        self.workdir = None
        self.display = None
        self.xvfb = None
        self.process = None
        self._master = None
        self._buffer = bytearray()
        self._lines = 0
        self._fps_lines = 0
        self._scan = 0
        self._condition = threading.Condition()
        self._reader = None
        self._finished = False
        self.returncode = None

    # -- life cycle -------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        if self.given_workdir:
            self.workdir = self.given_workdir
        else:
            self.workdir = tempfile.mkdtemp(prefix="brinehollow-e2e-")
            self._copy_files()
        self._start_xvfb()
        self._start_program()

    def _copy_files(self):
        source = assets_dir()
        names = self.files
        if names is None:
            names = sorted(os.listdir(source)) if os.path.isdir(source) else []
        for name in names:
            path = os.path.join(source, name)
            if os.path.isfile(path):
                shutil.copy(path, os.path.join(self.workdir, name))
            elif self.files is not None:
                raise HarnessError("asset %r not found in %s" % (name, source))
        for name, content in self.extra_files.items():
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(os.path.join(self.workdir, name), mode) as out:
                out.write(content)

    def _start_xvfb(self):
        self.xvfb, self.display = start_xvfb(self.screen)

    def _environment(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("XAUTHORITY", None)
        env.update(self.extra_env)
        return env

    def _start_program(self):
        master, slave = pty.openpty()
        # Raw mode: no "\r\n" translation, no echo; the bytes stay as written.
        tty.setraw(slave)
        self._master = master
        self.process = subprocess.Popen(
            self.wrapper + [self.binary], cwd=self.workdir, env=self._environment(),
            stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE,
            start_new_session=True)
        os.close(slave)
        self._reader = threading.Thread(target=self._read_output, daemon=True)
        self._reader.start()
        self._stderr_chunks = []
        self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_reader.start()

    def _read_output(self):
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:  # EIO: the program closed its end
                chunk = b""
            with self._condition:
                if not chunk:
                    self._finished = True
                    self._condition.notify_all()
                    return
                self._buffer += chunk
                # Count the complete lines, and among them the "FPS: " lines.
                while True:
                    end = self._buffer.find(b"\n", self._scan)
                    if end < 0:
                        break
                    self._lines += 1
                    if self._buffer.startswith(b"FPS: ", self._scan):
                        self._fps_lines += 1
                    self._scan = end + 1
                self._condition.notify_all()

    def _read_stderr(self):
        for chunk in iter(lambda: self.process.stderr.read(4096), b""):
            self._stderr_chunks.append(chunk)

    def close(self):
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process is not None:
            try:
                self.returncode = self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if self._reader is not None:
            self._reader.join(timeout=5)
        if self.process is not None and self.process.stderr is not None:
            self._stderr_reader.join(timeout=5)
            self.process.stderr.close()
        if self._master is not None:
            os.close(self._master)
            self._master = None
        if self.xvfb is not None and self.xvfb.poll() is None:
            os.killpg(self.xvfb.pid, signal.SIGTERM)
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.xvfb.pid, signal.SIGKILL)
                self.xvfb.wait()
        if self.workdir is not None and not self.given_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    # -- output -----------------------------------------------------------

    def output(self):
        """Everything written to standard output so far, as text."""
        with self._condition:
            return self._buffer.decode("utf-8", "replace")

    def stderr(self):
        return b"".join(self._stderr_chunks).decode("utf-8", "replace")

    def fps_line_count(self):
        with self._condition:
            return self._fps_lines

    def _wait(self, done, timeout, what):
        deadline = time.monotonic() + timeout
        with self._condition:
            while not done():
                remaining = deadline - time.monotonic()
                if self._finished or remaining <= 0:
                    text = self._buffer.decode("utf-8", "replace")
                    raise HarnessError("waited for %s; %s; output so far ends with:\n%s\nstderr:\n%s" % (
                        what, "the program's output ended" if self._finished else "timed out",
                        text[-2000:], self.stderr()[-2000:]))
                self._condition.wait(min(remaining, 0.5))

    def wait_for(self, predicate, timeout=DEFAULT_TIMEOUT, what="a condition"):
        """Waits until predicate(output text so far) is true; returns the text."""
        self._wait(lambda: predicate(self._buffer.decode("utf-8", "replace")), timeout, what)
        return self.output()

    def wait_for_fps_lines(self, count, timeout=DEFAULT_TIMEOUT):
        """Waits until at least `count` "FPS: " lines have been printed in all."""
        self._wait(lambda: self._fps_lines >= count, timeout, "%d FPS lines" % count)
        return self.fps_line_count()

    def wait_for_more_frames(self, count, timeout=DEFAULT_TIMEOUT):
        """Waits until `count` further "FPS: " lines have been printed."""
        return self.wait_for_fps_lines(self.fps_line_count() + count, timeout)

    def wait_simulated(self, start, seconds):
        """Lets frames pass until the simulation has surely run for `seconds`
        since `start` (a time.monotonic() reading): that much time has gone by,
        and enough frames for it even if each frame's step is cut short."""
        frames = self.fps_line_count() + int(seconds / LONGEST_STEP) + 1
        self.wait_for_more_frames(1)
        while time.monotonic() - start < seconds or self.fps_line_count() < frames:
            self.wait_for_more_frames(1)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The program's exit status (negative: killed by that signal)."""
        try:
            self.returncode = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("the program did not end within %s s" % timeout)
        self._reader.join(timeout=10)
        return self.returncode

    # -- X input and pictures ---------------------------------------------

    def x_command(self, *args, timeout=30):
        """Runs an X client (xdotool, xwininfo, ...) on this program's display."""
        result = subprocess.run(list(args), env=self._environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise HarnessError("%s failed: %s" % (" ".join(args), result.stderr.decode()))
        return result.stdout.decode()

    def window_id(self, timeout=DEFAULT_TIMEOUT):
        """The program's window, waiting until it is mapped."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                out = self.x_command("xdotool", "search", "--onlyvisible", "--name", "brinehollow")
                ids = out.split()
                if ids:
                    return ids[0]
            except HarnessError:
                pass
            if time.monotonic() > deadline:
                raise HarnessError("no visible window")
            time.sleep(0.1)

    def window_geometry(self):
        """(x, y, width, height) of the program's window on the screen."""
        info = self.x_command("xwininfo", "-id", self.window_id())
        values = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                             ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                             ("width", r"Width:\s+(\d+)"), ("height", r"Height:\s+(\d+)")):
            values[key] = int(re.search(pattern, info).group(1))
        return values["x"], values["y"], values["width"], values["height"]

    def key(self, *names):
        """Presses and releases keys (X key names: "w", "W", "space", "Escape", "Right")."""
        self.x_command("xdotool", "key", "--delay", "20", *names)

    def move_pointer(self, dx, dy):
        """Moves the pointer, in one jump, to the given offset from the centre
        of the program's window, where the program keeps putting it back."""
        _, _, width, height = self.window_geometry()
        self.x_command("xdotool", "mousemove", "--window", self.window_id(),
                       str(width // 2 + dx), str(height // 2 + dy))

    def screenshot(self, path=None):
        """The whole screen; also saved as `path` (any format that ImageMagick
        knows by the extension) when given."""
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self._environment(),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if raw.returncode != 0:
            raise HarnessError("import failed: %s" % raw.stderr.decode())
        if path:
            subprocess.run(["convert", "ppm:-", path], input=raw.stdout, check=True, timeout=60)
        return Screenshot.from_ppm(raw.stdout)


# -- the same balls in every run --------------------------------------------------

# The program seeds rand() from the clock. This srand() replaces the C
# library's when preloaded: rand() then runs as after srand(1), so that every
# run makes the same balls in the same places.
_NO_SEED_SOURCE = "void srand(unsigned seed) { (void)seed; }\n"


def no_seed_library(folder):
    """Builds the preload library into folder (with the system's cc) and
    returns its path, for env={"LD_PRELOAD": path}."""
    source = os.path.join(folder, "no_seed.c")
    library = os.path.join(folder, "no_seed.so")
    with open(source, "w") as out:
        out.write(_NO_SEED_SOURCE)
    result = subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise HarnessError("cc failed: %s" % result.stderr.decode()[-2000:])
    return library


# -- OpenGL call traces --------------------------------------------------------

_CALL_START = re.compile(r"^(\d+) (?:@\d+ )?(\w+)\(")


def _parse_call(line):
    """(number, name, arguments, result) of one dumped call, or None."""
    match = _CALL_START.match(line)
    if not match:
        return None
    depth = 1
    position = match.end()
    while position < len(line) and depth:
        if line[position] in "({":
            depth += 1
        elif line[position] in ")}":
            depth -= 1
        position += 1
    if depth:
        return None
    arguments = line[match.end():position - 1]
    rest = line[position:]
    result = rest[3:] if rest.startswith(" = ") else None
    return int(match.group(1)), match.group(2), arguments, result


class Call:
    """One traced call: its number, name, argument text and result text."""

    def __init__(self, number, name, arguments, result):
        self.number = number
        self.name = name
        self.arguments = arguments
        self.result = result

    def numbers(self):
        """Every number in the argument text, in order (enum names are skipped)."""
        return [float(n) for n in re.findall(r"(?<![\w.])-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?(?![\w.])", self.arguments)]

    def __repr__(self):
        return "%s(%s)" % (self.name, self.arguments)


def trace_calls(trace_path, timeout=300):
    """The calls of an apitrace trace file, in order, read with `apitrace dump`."""
    result = subprocess.run(["apitrace", "dump", "--color=never", trace_path], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    if result.returncode != 0:
        raise HarnessError("apitrace dump failed: %s" % result.stderr.decode()[-2000:])
    calls = []
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        parsed = _parse_call(line)
        if parsed:
            calls.append(Call(*parsed))
    return calls


def split_frames(calls, swap_name="glXSwapBuffers"):
    """The calls between buffer swaps: element 0 runs up to the first swap."""
    frames = [[]]
    for call in calls:
        frames[-1].append(call)
        if call.name == swap_name:
            frames.append([])
    return frames


def replayed_frame_digests(trace_path, screen=SCREEN, timeout=300):
    """The MD5 of every frame's picture as `glretrace` replays the trace on a
    virtual X server of its own, in frame order."""
    xvfb, display = start_xvfb(screen)
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("XAUTHORITY", None)
        result = subprocess.run(["glretrace", "-s", "-", "--snapshot-format=MD5", trace_path], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    finally:
        os.killpg(xvfb.pid, signal.SIGTERM)
        xvfb.wait(timeout=30)
    if result.returncode != 0:
        raise HarnessError("glretrace failed: %s" % result.stderr.decode()[-2000:])
    return re.findall(r"^[0-9A-F]{32}$", result.stdout.decode(), re.MULTILINE)
