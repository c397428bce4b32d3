"""One session of the real program for a journey test: a private X server, a private session bus with the
stand-in desktop portal answering the file dialogs, the program started with a private home, and the input a
user gives it (xdotool), with ways to wait for what the program does: a line in its log, a file, a picture
that settles.

A journey is a Python script run by /usr/bin/python3 (Debian's modules: ezdxf, meshio, shapely, numpy import
only there). It exits 0 when every check held, 1 on a failed check and 77 when something it needs is missing
(CTest counts that as skipped). Screenshots are kept under the build folder's test-artifacts/journeys/NAME.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile
from pathlib import Path

SKIP = 77
SOURCE_DIR = Path(os.environ.get("VANTRIC_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BUILD_DIR = Path(os.environ.get("VANTRIC_BUILD_DIR", SOURCE_DIR / "build"))
PROGRAM = BUILD_DIR / "src" / "vantric"
SCREEN = (1600, 1000)


class Skip(Exception):
    pass


class CheckFailed(Exception):
    pass


def require_programs(*names):
    for name in names:
        if shutil.which(name) is None:
            raise Skip(f"{name} is not installed (scripts/setup installs it)")


def require_modules(*names):
    for name in names:
        try:
            __import__(name)
        except ImportError:
            raise Skip(f"/usr/bin/python3 cannot import {name} (scripts/setup installs it)")


def file_uri(path):
    from urllib.parse import quote
    return "file://" + quote(str(path), safe="/-._~")


class Journey:
    """The context of one journey: its work folder, its checks and its screenshots."""

    def __init__(self, name):
        self.name = name
        self.failures = []
        self.shots = []
        self.started = time.monotonic()
        self.dir = Path(tempfile.mkdtemp(prefix=f"journey-{name}-"))
        self.artifacts = BUILD_DIR / "test-artifacts" / "journeys" / name
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True, exist_ok=True)

    def check(self, condition, message):
        """A check that goes on after a failure, so that one run reports every broken outcome."""
        if not condition:
            self.failures.append(message)
            print(f"FAILED: {message}", flush=True)
        return condition

    def require(self, condition, message):
        """A check the rest of the journey cannot do without."""
        if not condition:
            raise CheckFailed(message)

    def note(self, text):
        print(f"[{time.monotonic() - self.started:6.1f}s] {text}", flush=True)


def run(name, body):
    """Runs `body(journey)` and exits with the journey's outcome."""
    journey = Journey(name)
    status = 0
    try:
        require_programs("Xvfb", "xdotool", "import", "convert", "dbus-daemon")
        require_modules("dbus", "gi", "numpy", "PIL")
        if not PROGRAM.exists():
            raise Skip(f"the program is not built ({PROGRAM})")
        body(journey)
        if journey.failures:
            status = 1
    except Skip as skip:
        print(f"skipped: {skip}", flush=True)
        status = SKIP
    except CheckFailed as failed:
        print(f"FAILED: {failed}", flush=True)
        status = 1
    except Exception:
        traceback.print_exc()
        status = 1
    finally:
        for session in list(Session.running):
            session.kill()
    if status == 1:
        for line in journey.failures:
            print(f"  - {line}", flush=True)
        print(f"work folder kept: {journey.dir}", flush=True)
    else:
        shutil.rmtree(journey.dir, ignore_errors=True)
    journey.note(f"{name}: {'passed' if status == 0 else 'skipped' if status == SKIP else 'failed'}; "
                 f"screenshots in {journey.artifacts}")
    sys.exit(status)


class Session:
    """The program running once, with its X server, bus and portal. Positions are window pixels."""

    running = []

    def __init__(self, journey, home="home"):
        self.journey = journey
        self.work = journey.dir
        self.home = self.work / home
        self.logs = self.home / ".config" / "vantric" / "logs"
        self.answers = self.work / "portal_answers.jsonl"
        self.processes = []
        self.log_mark = 0
        Session.running.append(self)
        try:
            self._start()
        except Exception:
            self.kill()
            raise

    # --- start and end -------------------------------------------------------------------------------------

    def _spawn(self, args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def _start(self):
        read_end, write_end = os.pipe()
        self.xvfb = self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                                pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise CheckFailed("Xvfb did not start")
        self.display = f":{number}"
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display}

        desktop = self.work / "desktop"
        desktop.mkdir(exist_ok=True)
        socket = desktop / f"bus-{number}"
        config = desktop / f"bus-{number}.conf"
        config.write_text(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        self._spawn(["dbus-daemon", "--nofork", f"--config-file={config}"], stderr=subprocess.DEVNULL)
        self.bus = f"unix:path={socket}"
        self._wait(lambda: socket.exists(), 10, "the private session bus did not start")

        self.portal_log = desktop / "portal.jsonl"
        ready = desktop / "portal.ready"
        ready.unlink(missing_ok=True)
        scenario = desktop / "scenario.json"
        scenario.write_text(json.dumps({"answers_file": str(self.answers)}))
        self._spawn(["/usr/bin/python3", str(SOURCE_DIR / "tools" / "dialogs" / "fake_portal.py"), str(scenario),
                     str(self.portal_log), str(ready)],
                    env={**self.env, "DBUS_SESSION_BUS_ADDRESS": self.bus})
        self._wait(lambda: ready.exists(), 20, "the stand-in portal did not start")

        runtime = self.work / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.home.mkdir(exist_ok=True)
        program_env = {**self.env, "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.home / ".config"),
                       "XDG_RUNTIME_DIR": str(runtime), "XDG_CURRENT_DESKTOP": "GNOME", "LANG": "C.UTF-8",
                       "DBUS_SESSION_BUS_ADDRESS": self.bus}
        self.stdout = open(self.work / "stdout.txt", "ab")
        self.stderr = open(self.work / "stderr.txt", "ab")
        self.program = self._spawn([str(PROGRAM)], env=program_env, stdout=self.stdout, stderr=self.stderr)
        self.window = None

        def find():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "io.vantric.Vantric"],
                                 env=self.env, capture_output=True, text=True).stdout.split()
            if out:
                self.window = out[0]
            return self.window is not None or self.program.poll() is not None

        self._wait(find, 90, "the program's window did not appear")
        if self.window is None:
            raise CheckFailed(f"the program ended before its window showed: {self.stderr_text()}")
        # The first frame is presented a while after the window maps.
        self._wait(lambda: self._drawn(), 90, "the window never showed a drawn frame")

    def _drawn(self):
        shot = self.grab()
        return shot is not None and shot.getextrema() != ((0, 0), (0, 0), (0, 0))

    def fill_screen(self):
        """The window moved to the screen's corner at the screen's size, as a user maximises it."""
        self.xdo("windowmove", self.window, "0", "0")
        self.xdo("windowsize", self.window, str(SCREEN[0]), str(SCREEN[1]))
        self._wait(lambda: self.geometry()[2:] == SCREEN, 20, "the window did not take the screen's size")
        self.settle()

    def geometry(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window], env=self.env,
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return (int(values.get("X", 0)), int(values.get("Y", 0)), int(values.get("WIDTH", 0)),
                int(values.get("HEIGHT", 0)))

    def alive(self):
        return self.program.poll() is None

    def close_window(self):
        """One close request, as a window manager's close button sends it."""
        subprocess.run(["/usr/bin/python3", str(SOURCE_DIR / "tools" / "close_window.py"), self.window],
                       env=self.env, capture_output=True)

    def title(self):
        out = subprocess.run(["xprop", "-id", self.window, "WM_NAME"], env=self.env, capture_output=True,
                             text=True).stdout
        return out.split("=", 1)[1].strip().strip('"') if "=" in out else ""

    def close(self, timeout=60):
        """Close requests until the program ends (a first one right after start-up can be lost); its status."""
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            self.close_window()
            for _ in range(20):
                if not self.alive():
                    break
                time.sleep(0.1)
        status = self.program.poll()
        self.kill()
        return status

    def kill(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        self.processes = []
        for f in (getattr(self, "stdout", None), getattr(self, "stderr", None)):
            if f:
                f.close()
        if self in Session.running:
            Session.running.remove(self)

    def stderr_text(self):
        path = self.work / "stderr.txt"
        return path.read_text(errors="replace") if path.exists() else ""

    # --- waiting ------------------------------------------------------------------------------------------

    def _wait(self, condition, seconds, message):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        raise CheckFailed(message() if callable(message) else message)

    def log_text(self):
        if not self.logs.is_dir():
            return ""
        return "".join(p.read_text(errors="replace") for p in sorted(self.logs.iterdir()) if p.is_file())

    def mark(self):
        """From here on, waits for log text look only at lines written after this point."""
        self.log_mark = len(self.log_text())

    def new_log(self):
        return self.log_text()[self.log_mark:]

    def logged(self, text):
        return text in self.new_log()

    def wait_log(self, text, seconds=120, fail=None):
        """Waits until the log written since the mark holds `text`; fails early when it holds `fail`."""
        def seen():
            log = self.new_log()
            if fail and fail in log:
                raise CheckFailed(f"the log says {fail!r} while waiting for {text!r}: "
                                  + self.line_with(fail, log))
            return text in log
        self._wait(seen, seconds, lambda: f"the log never said {text!r}; last messages:\n" + "\n".join(
            self.messages()[-8:]))
        return self.line_with(text)

    def line_with(self, text, log=None):
        for line in (log if log is not None else self.new_log()).splitlines():
            if text in line:
                return line
        return ""

    def records(self):
        """The log lines written since the mark, as the JSON records the program writes."""
        out = []
        for line in self.new_log().splitlines():
            try:
                out.append(json.loads(line))
            except ValueError:
                pass
        return out

    def messages(self):
        return [r.get("fields", {}).get("message", "") for r in self.records()]

    def finished(self, title):
        for record in self.records():
            fields = record.get("fields", {})
            if fields.get("message") == "Activity completed" and fields.get("title") == title:
                return fields
        return None

    def wait_activity(self, title, seconds=180):
        """Waits for the activity of that title, started since the mark, to end; returns its closing record
        (outcome, summary). A journey checks the outcome itself."""
        found = []
        self._wait(lambda: found.append(self.finished(title)) or found[-1] is not None, seconds,
                   lambda: f"the activity {title!r} never ended; last messages:\n" + "\n".join(self.messages()[-8:]))
        return found[-1]

    def wait_file(self, path, seconds=120):
        self._wait(lambda: Path(path).exists(), seconds, f"{path} was never written")

    # --- input --------------------------------------------------------------------------------------------

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=False, capture_output=True)

    def move(self, x, y):
        wx, wy, _, _ = self.geometry()
        self.xdo("mousemove", str(wx + x), str(wy + y))
        # The interface sees the pointer over its target for a few frames before anything else happens.
        time.sleep(0.6)

    def click(self, x, y, button=1, count=1, until=None, tries=8, seconds=8):
        """Clicks at (x, y); with `until`, again every few seconds until it holds. A loaded machine draws the
        software-rendered frames slowly enough to miss a click now and then."""
        for attempt in range(tries if until else 1):
            self.move(x, y)
            self.xdo("click", "--repeat", str(count), "--delay", "120", str(button))
            if until is None:
                time.sleep(0.4)
                return True
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                if until():
                    return True
                time.sleep(0.1)
        raise CheckFailed(f"a click at {x},{y} never had its outcome")

    def drag(self, x0, y0, x1, y1, button=1, steps=12):
        self.move(x0, y0)
        self.xdo("mousedown", str(button))
        wx, wy, _, _ = self.geometry()
        for i in range(1, steps + 1):
            self.xdo("mousemove", str(wx + x0 + (x1 - x0) * i // steps), str(wy + y0 + (y1 - y0) * i // steps))
            time.sleep(0.05)
        time.sleep(0.3)
        self.xdo("mouseup", str(button))
        time.sleep(0.4)

    def wheel(self, x, y, steps):
        """Wheel steps at (x, y): positive scrolls down, negative up."""
        self.move(x, y)
        self.xdo("click", "--repeat", str(abs(steps)), "--delay", "80", "5" if steps > 0 else "4")
        time.sleep(0.4)

    def key(self, *names):
        for name in names:
            self.xdo("key", "--clearmodifiers", name)
            time.sleep(0.3)

    def type(self, text):
        self.xdo("type", "--delay", "60", text)
        time.sleep(0.3)

    def select_all_and_type(self, text):
        """Replaces a focused text field's content, as a user selects all and types."""
        self.key("ctrl+a")
        self.type(text)

    def answer_dialog(self, *paths, cancel=False):
        """The answer the desktop's file chooser will give to the program's next file dialog."""
        answer = {"code": 1} if cancel else {"code": 0, "uris": [file_uri(p) for p in paths]}
        with open(self.answers, "a") as f:
            f.write(json.dumps(answer) + "\n")

    def portal_calls(self):
        if not self.portal_log.exists():
            return []
        return [json.loads(line) for line in self.portal_log.read_text().splitlines() if line.strip()]

    # --- pictures -----------------------------------------------------------------------------------------

    def grab(self, path=None):
        from PIL import Image
        target = Path(path) if path else self.work / "grab.png"
        done = subprocess.run(["import", "-window", self.window, str(target)], env=self.env, capture_output=True)
        if done.returncode != 0 or not target.exists():
            return None
        with Image.open(target) as image:
            return image.convert("RGB")

    def settle(self, seconds=30, still=1.0):
        """Waits until the picture has stayed the same for `still` seconds (the program draws only while
        something changes); returns the settled picture."""
        import numpy
        deadline = time.monotonic() + seconds
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            shot = self.grab()
            if shot is not None:
                pixels = numpy.asarray(shot)
                if last is not None and pixels.shape == last.shape and (pixels == last).all():
                    if time.monotonic() - since >= still:
                        return shot
                else:
                    last, since = pixels, time.monotonic()
            time.sleep(0.2)
        return self.grab()

    def shot(self, name, what):
        """A screenshot once the picture has settled, kept with the journey's artifacts; `what` says what a
        person looking at it should see."""
        self.settle()
        path = self.journey.artifacts / f"{name}.png"
        image = self.grab(path)
        self.journey.check(image is not None, f"screenshot {name} was taken")
        self.journey.shots.append((name, what))
        self.journey.note(f"screenshot {name}: {what}")
        return image


# --- where things are in the window at the screen's size (1600 x 1000), in window pixels ------------------
# Taken from the program's layout at that size: the menu bar's titles and the entries of their menus (one
# row 15 px, a separator 3 px more), the start screen's tiles and, as offsets from the window's centre where
# the dialogs are centred, the Import and Export dialogs' format lists and buttons.

MENU_TITLES = {"File": 26, "Design": 108, "Triangulation": 166, "Point Cloud": 278, "Block Model": 342}
MENU_ENTRY_X = {"File": 40, "Design": 122, "Triangulation": 180, "Point Cloud": 300, "Block Model": 370}
MENU_ENTRIES = {
    "File": {"Save Project": 32, "Save Project As...": 47, "New project...": 65, "Open project...": 80,
             "Close Project": 95, "Import...": 113, "Export...": 128, "Export Viewport Image...": 143,
             "Export Engineering Drawing...": 158, "About Vantric...": 176, "Exit Vantric": 191},
    "Triangulation": {"Create Triangulation...": 32, "Clip Surface by Polyline...": 50,
                      "Slice Triangulation by Z Range...": 65, "Trim to Topology...": 80,
                      "Cut Topology with Pit Shell...": 98, "Merge Shell into Topology...": 113,
                      "Generate Contour Lines...": 131},
    "Point Cloud": {"Generate Terrain TIN...": 32},
    "Block Model": {"Create Block Model...": 32, "Create Ore Triangulation...": 47},
}
START_NEW_PROJECT = (639, 488)
START_CLOSE = (872, 514)
CENTRE = (SCREEN[0] // 2, SCREEN[1] // 2)


def centred(dx, dy):
    return (CENTRE[0] + dx, CENTRE[1] + dy)


# The Import dialog: its format entries (those below "Drill Holes" once the list is scrolled down), the source
# row's "Choose..." and the "Import" button. The Export dialog's list and button stand at the same places.
IMPORT_FORMATS = {"dxf": centred(-347, -104), "obj": centred(-347, -43), "stl": centred(-347, -12),
                  "las": centred(-347, 80), "csv_block_model": centred(-347, 202)}
IMPORT_FORMATS_BELOW = {"drill_holes": centred(-347, 169), "geotiff": centred(-347, 230)}
IMPORT_FORMAT_LIST = centred(-347, 100)
IMPORT_CHOOSE = centred(420, -172)
IMPORT_BUTTON = centred(426, 235)
EXPORT_FORMATS = {"obj": (457, 457), "stl": (457, 488), "ply": (457, 519)}
EXPORT_BUTTON = centred(430, 235)


# The progress strip at the right end of the cursor toolbar (its bar, inside the outer ring), the console's
# column of status icons and its rows' area, and the rectangle of the window where the confirmations, centred,
# stand.
PROGRESS_BAR = (1272, 741, 1588, 768)
CONSOLE_ICONS = (378, 778, 394, 985)
CENTRE_DIALOG = (500, 300, 1100, 700)


def progress_fill(image):
    """The share of the progress bar that its fill covers. In the light theme the empty track is grey 236 and
    the fill's gradient, with its stripes, stays below 230: a column counts as filled where the row just above
    the bar's bottom, below the texts, is darker than the track."""
    import numpy
    x0, y0, x1, y1 = PROGRESS_BAR
    grey = numpy.asarray(image.convert("L")).astype(int)
    return float((grey[y1 - 4, x0:x1] < 231).mean())


def newest_console_icon(image):
    """The colour class of the lowest status icon in the console ("green", "yellow", "red", "blue"), or None."""
    import numpy
    x0, y0, x1, y1 = CONSOLE_ICONS
    pixels = numpy.asarray(image.convert("RGB")).astype(int)[y0:y1, x0:x1]
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    coloured = (numpy.max(pixels, axis=2) - numpy.min(pixels, axis=2)) > 80
    rows = numpy.nonzero(coloured.any(axis=1))[0]
    if len(rows) == 0:
        return None
    # The lowest icon: the run of coloured rows that ends at the last one.
    end = rows[-1]
    start = end
    while start - 1 in set(rows.tolist()):
        start -= 1
    mask = coloured[start:end + 1]
    mr, mg, mb = (c[start:end + 1][mask].mean() for c in (r, g, b))
    if mg > mr + 30 and mg > mb:
        return "green"
    if mr > 150 and mg > 110 and mb < 100:
        return "yellow"
    if mr > 150 and mg < 100:
        return "red"
    if mb > mr:
        return "blue"
    return None


def danger_button(image, area=CENTRE_DIALOG):
    """The centre of the red-filled button of a confirmation (the one that loses work), when one is drawn in
    the area: the largest block of the theme's danger red there."""
    import numpy
    x0, y0, x1, y1 = area
    pixels = numpy.asarray(image.convert("RGB")).astype(int)[y0:y1, x0:x1]
    red = (pixels[..., 0] > 150) & (pixels[..., 1] < 80) & (pixels[..., 2] < 80)
    # Solid fill only: a pixel whose whole 5 x 5 neighbourhood is red (lines and markers of that colour in
    # the view are thinner).
    k = 5
    sums = numpy.pad(red.astype(int), ((1, 0), (1, 0))).cumsum(0).cumsum(1)
    solid = (sums[k:, k:] - sums[:-k, k:] - sums[k:, :-k] + sums[:-k, :-k]) == k * k
    ys, xs = numpy.nonzero(solid)
    if len(ys) < 200:  # a button of at least 72 x 20 points, less its border and text
        return None
    return (x0 + int(numpy.median(xs)) + k // 2, y0 + int(numpy.median(ys)) + k // 2)


def open_menu_entry(session, title, entry):
    session.click(MENU_TITLES[title], 10)
    session.click(MENU_ENTRY_X[title], MENU_ENTRIES[title][entry])


def file_dialogs(session):
    return len([c for c in session.portal_calls() if c.get("call") in ("OpenFile", "SaveFile")])


def choose_files(session, button, *paths):
    """A click on a button that opens the desktop's file chooser, answered with `paths` (clicked again until
    the chooser was asked, as a click can be lost on a loaded machine)."""
    asked = file_dialogs(session)
    session.answer_dialog(*paths)
    session.click(*button, until=lambda: file_dialogs(session) > asked)


def import_files(session, kind, *paths, mapping=None):
    """File > Import..., the format, Choose... answered with the paths, then `mapping` (the column roles a
    user picks, if any) and Import; returns once the import's activity ended."""
    open_menu_entry(session, "File", "Import...")
    session.settle()
    if kind in IMPORT_FORMATS_BELOW:
        session.wheel(*IMPORT_FORMAT_LIST, 5)
        session.click(*IMPORT_FORMATS_BELOW[kind])
    else:
        session.click(*IMPORT_FORMATS[kind])
    choose_files(session, IMPORT_CHOOSE, *paths)
    session.settle()
    if mapping:
        mapping()
    session.mark()
    session.click(*IMPORT_BUTTON, until=lambda: any(
        r.get("fields", {}).get("message") == "Activity started" for r in session.records()))


# --- the saved project, read with outside tools -----------------------------------------------------------

def omf_parquet_columns(path, members, work):
    """The named Parquet members of the archive as DuckDB reads them: {member: {column: values}}."""
    node = shutil.which("node")
    tool = SOURCE_DIR / "tools" / "node" / "parquet-interop" / "parquet_tool.mjs"
    if node is None or not (tool.parent / "node_modules" / "@duckdb").exists():
        raise Skip("node or the pinned DuckDB under tools/node is missing (scripts/setup installs them)")
    out_dir = Path(work) / ("parquet-" + Path(path).stem.replace(" ", "_"))
    out_dir.mkdir(exist_ok=True)
    files = []
    with zipfile.ZipFile(path) as archive:
        for i, member in enumerate(members):
            target = out_dir / f"{i}.parquet"
            target.write_bytes(archive.read(member))
            files.append(str(target))
    if not files:
        return {}
    done = subprocess.run([node, str(tool), "duckdb-read-each", *files], capture_output=True, text=True)
    if done.returncode != 0:
        raise CheckFailed(f"DuckDB could not read the project's Parquet members: {done.stderr[-2000:]}")
    tables = json.loads(done.stdout)
    return {member: {c["name"]: c["values"] for c in table["columns"]} for member, table in zip(members, tables)}


class Project:
    """A saved project as outside readers see it: the archive's index (gzip-compressed JSON in a zip) with
    every Parquet member it names replaced by the columns DuckDB reads from it."""

    def __init__(self, path, work):
        import gzip
        self.path = Path(path)
        with zipfile.ZipFile(path) as archive:
            names = archive.namelist()
            index_name = next((n for n in names if n.startswith("index.json")), None)
            if index_name is None:
                raise CheckFailed(f"{path} has no index: {names[:5]}")
            raw = archive.read(index_name)
        self.index = json.loads(gzip.decompress(raw) if index_name.endswith(".gz") else raw)
        members = [n for n in names if n.endswith(".parquet")]
        self.columns = omf_parquet_columns(path, members, work)
        self.resolved = self._resolve(self.index)

    def _resolve(self, node):
        if isinstance(node, dict):
            out = {}
            for key, value in node.items():
                if key == "filename" and isinstance(value, str) and value in self.columns:
                    out["data"] = self.columns[value]
                else:
                    out[key] = self._resolve(value)
            return out
        if isinstance(node, list):
            return [self._resolve(item) for item in node]
        return node

    def content(self):
        """Everything saved but the project's own name and the time of the save."""
        return {k: v for k, v in self.resolved.items() if k not in ("name", "date")}

    def elements(self, kind):
        return [e for e in self.resolved["elements"] if e.get("metadata", {}).get("vantric:kind") == kind]

    def design_layers(self):
        layers = []
        for designs in self.elements("designs"):
            for layer in designs["geometry"]["elements"]:
                objects = []
                for element in layer["geometry"]["elements"]:
                    record = element["metadata"]["vantric:object"]
                    kind, fields = next(iter(record.items()))
                    fields = dict(fields, kind=kind)
                    if "verts" in fields:
                        fields["verts"] = [tuple(v["pos"]) for v in fields["verts"]]
                    objects.append(fields)
                layers.append({"name": layer["name"], "style": layer["metadata"]["vantric:layer"],
                               "objects": objects})
        return layers

    def surfaces(self):
        out = {}
        for e in self.elements("triangulation"):
            v, t = e["geometry"]["vertices"]["data"], e["geometry"]["triangles"]["data"]
            out[e["name"]] = {"vertices": list(zip(v["x"], v["y"], v["z"])),
                              "triangles": [tuple(int(i) for i in row) for row in zip(t["a"], t["b"], t["c"])],
                              "style": e["metadata"].get("vantric:style")}
        return out

    def block_models(self):
        """name -> {"centres": [(x, y, z)], "sizes": [(dx, dy, dz)], "values": {attribute: [...]}}"""
        out = {}
        for e in self.elements("block_model"):
            geometry = e["geometry"]
            origin, size = geometry["orient"]["origin"], geometry["grid"]["size"]
            count = geometry["grid"]["count"]
            parent = list(size)  # a regular grid gives the size of one parent block
            centres, sizes = [], []
            if "subblocks" not in geometry:
                # A regular grid without sub-blocks: one block per cell, u fastest, then v, then w.
                for k in range(count[2]):
                    for j in range(count[1]):
                        for i in range(count[0]):
                            centres.append(tuple(origin[a] + parent[a] * ((i, j, k)[a] + 0.5) for a in range(3)))
                            sizes.append(tuple(parent))
            cells = geometry.get("subblocks", {}).get("subblocks", {}).get("data", {"parent_u": []})
            for i in range(len(cells["parent_u"])):
                lo = [cells[f"corner_min_{a}"][i] for a in "uvw"]
                hi = [cells[f"corner_max_{a}"][i] for a in "uvw"]
                p = [int(cells[f"parent_{a}"][i]) for a in "uvw"]
                centres.append(tuple(origin[a] + parent[a] * (p[a] + (lo[a] + hi[a]) / 2) for a in range(3)))
                sizes.append(tuple(parent[a] * (hi[a] - lo[a]) for a in range(3)))
            values = {}
            for attribute in e.get("attributes", []):
                data = attribute["data"]
                if data["type"] == "Number":
                    values[attribute["name"]] = data["values"]["data"]["number"]
                elif data["type"] == "Category":
                    names = data["names"]["data"]["name"]
                    values[attribute["name"]] = [names[int(i)] if i is not None else None
                                                 for i in data["values"]["data"]["index"]]
            out[e["name"]] = {"centres": centres, "sizes": sizes, "values": values}
        return out


def first_difference(a, b, path=""):
    """Where two decoded documents first differ, for a failure message; empty when they are equal."""
    if type(a) != type(b):
        return f"{path}: {type(a).__name__} against {type(b).__name__}"
    if isinstance(a, dict):
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b:
                return f"{path}/{key}: only in {'the first' if key in a else 'the second'}"
            found = first_difference(a[key], b[key], f"{path}/{key}")
            if found:
                return found
        return ""
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{path}: {len(a)} items against {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            found = first_difference(x, y, f"{path}[{i}]")
            if found:
                return found
        return ""
    return "" if a == b else f"{path}: {str(a)[:60]} against {str(b)[:60]}"


def save_reopen_and_save_as(j, s, project, copy, reopened_shot, what):
    """Ctrl+S, the program closed; started again, the project opened through File > Open project..., a
    screenshot of it, and written out under a new name by Save Project As; the program closed again."""
    s.mark()
    s.move(900, 400)
    s.key("ctrl+s")
    s.wait_log("Saved project: ")
    j.check(s.close() == 0, "the program ends on a close request once the project is saved")
    s = Session(j)
    s.fill_screen()
    s.click(*START_CLOSE)
    s.mark()
    s.answer_dialog(project)
    open_menu_entry(s, "File", "Open project...")
    done = s.wait_activity("Open Project")
    j.require(done["outcome"] == "success", f"the saved project did not open: {done}")
    s.shot(reopened_shot, what)
    s.mark()
    s.answer_dialog(copy)
    open_menu_entry(s, "File", "Save Project As...")
    done = s.wait_activity("Save Project As")
    j.require(done["outcome"] == "success", f"Save As failed: {done}")
    j.check(s.close() == 0, "the program ends on a close request after Save As")
