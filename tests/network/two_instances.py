#!/usr/bin/env python3
"""Two velkarn processes linked end to end, each on its own X server (Xvfb)
with its own data directory, the null sound device running in real time,
the status file and one free port. Input is xdotool clicks and typing.

A chooses the network tab and "server", B the tab and "client" (default
address 127.0.0.1). Once B is synchronised a 10-second sample is taken:
a line (sample time against monotonic time) is fitted to each instance's
status lines; the true offset is the difference of the two fits; the
error is B's time offset minus the true offset, and for each beat B's
start minus A's start of the same beat moved onto B's clock. Both stay
within one output block + 441 samples.

A sample clock moves a whole output block (50 ms) at a time, and a status
line is written at each display refresh, which by default also comes every
50 ms: the lines would then catch each clock at one place of its step, any
place from its start to its end, and the fitted lines would stand up to a
block above or below the clocks (seen: 2790 samples of error on two loaded
cores, where the instances' own offset was 1.3 blocks closer). Both
instances therefore refresh 23 times a second (every 43 ms), so that the
lines fall on every place of the steps and the fits go through their
middles; the run checks that each clock's lines do fall on every quarter
of its steps (the step times follow from the null device's exact 50-ms
deadlines). The offset the client measures is read from the same stepped
clocks, so its own error stays within a block.

Then chat lines go both ways through the Talk dialog (typed), A's sent
while a silent raw peer is also connected to A, the hostile peer of
malicious_peer.py runs against A, and afterwards A answers a fresh TIME,
B is still synchronised and its chat line still reaches A. Both windows
close with WM_DELETE_WINDOW (the quit question answered by the UI
script), each with exit status 0 and no fatal line.

usage: two_instances.py <velkarn> <work directory> [<screenshot directory>]
"""
import ctypes
import os
import random
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import malicious_peer  # noqa: E402

BLOCK = 2205          # the main output's block at its default 50 ms latency
BOUND = BLOCK + 441   # samples
BLOCK_NS = 50000000   # the block's length
NETWORK_TAB = (610, 460)
MODE_BUTTONS = {"standAlone": (106, 586), "server": (206, 586), "client": (306, 586)}
TALK_BUTTON = (754, 529)
REFRESH_RATE = 23.0   # display refreshes per second: every 43 ms, prime to the block's 50 ms


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def listening(port):
    """Whether an IPv4 socket listens on the port (read from the kernel's
    table, so that the check itself connects to nobody)."""
    with open("/proc/net/tcp", encoding="ascii") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port and fields[3] == "0A":
                return True
    return False


def free_port():
    """A port nobody holds, for a server that binds it seconds later. It
    comes from below the range the kernel hands out to sockets bound to port
    0 and to outgoing connections (ip_local_port_range), where every other
    test of a parallel run takes its ports: a port probed there can be given
    to one of them before the server binds it ("Address already in use")."""
    with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as file:
        first_handed_out = int(file.read().split()[0])
    for _ in range(200):
        port = random.randrange(max(1024, first_handed_out - 12000), first_handed_out)
        with socket.socket() as probe:
            try:
                probe.bind(("0.0.0.0", port))
            except OSError:
                continue
        return port
    raise AssertionError("no free port below %d" % first_handed_out)


class XServer:
    def __init__(self):
        # Another program may take the display number it reported (one that
        # starts an X server on a fixed number): then try again.
        for _ in range(3):
            self.start()
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=self.display),
                                   capture_output=True)
            if probe.returncode == 0:
                return
            self.stop()
        raise AssertionError("no usable X server")

    def start(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise AssertionError("Xvfb gave no display")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def close_window(display, window):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open " + display)
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def write_settings(home, refresh_rate):
    """The settings store with the "StartUp" record at its defaults but the
    display refresh rate; the program fills in the other records."""
    start_up = struct.pack("<fifif i128sf", 75.0, 2, 10.0, 0, refresh_rate, 0, b"", 50.0)
    with open(os.path.join(home, "registry.dat"), "w", encoding="ascii") as store:
        store.write("VelkarnRegistry 1\n[Software\\Pelgrave Software\\Velkarn\\1]\n")
        store.write('"StartUp"=3:%s\n' % start_up.hex())


class Instance:
    def __init__(self, name, velkarn, work, port, script="yes\n", refresh_rate=None):
        self.name = name
        self.x = XServer()
        self.home = os.path.join(work, name)
        os.makedirs(self.home)
        if refresh_rate is not None:
            write_settings(self.home, refresh_rate)
        self.status = os.path.join(work, name + "-status.txt")
        self.record = os.path.join(work, name + "-ui.txt")
        self.log_path = os.path.join(work, name + ".log")
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(DISPLAY=self.x.display, VELKARN_HOME=self.home, VELKARN_AUDIO="null",
                   VELKARN_TEST_STATUS=self.status, VELKARN_NET_PORT=str(port),
                   VELKARN_UI_SCRIPT=script, VELKARN_UI_RECORD=self.record)
        # An X server whose display another program took away makes the
        # program stop before its window shows: start both again then.
        for attempt in range(3):
            self.log = open(self.log_path, "w")
            self.process = subprocess.Popen([velkarn], env=env, stdout=self.log, stderr=subprocess.STDOUT)
            try:
                self.window = wait_for(self.main_window, 60, name + "'s main window")
                return
            except AssertionError:
                self.log.close()
                with open(self.log_path, encoding="utf-8", errors="replace") as file:
                    transcript = file.read()
                if "could not connect to display" not in transcript or attempt == 2:
                    raise AssertionError("%s did not show its window; its output:\n%s" % (name, transcript[-3000:]))
                self.x.stop()
                self.x = XServer()
                env["DISPLAY"] = self.x.display

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *map(str, arguments)], env=dict(os.environ, DISPLAY=self.x.display),
                                capture_output=True, text=True)
        return result.stdout

    def main_window(self):
        if self.process.poll() is not None:
            raise AssertionError("%s ended with %s before its window showed" % (self.name, self.process.returncode))
        for window in self.xdotool("search", "--name", "Velkarn").split():
            if "Geometry: 1000x665" in self.xdotool("getwindowgeometry", window):
                return int(window)
        return None

    def click(self, point):
        self.xdotool("mousemove", "--window", self.window, point[0], point[1], "click", "1")
        time.sleep(0.3)

    def talk(self, text, before_sending=None):
        self.click(TALK_BUTTON)
        dialog = wait_for(lambda: self.xdotool("search", "--name", "Talk Dialog").split(), 10, "the Talk dialog")[0]
        self.xdotool("mousemove", "--window", dialog, 20, 20)
        self.xdotool("type", "--delay", "10", text)
        if before_sending:
            before_sending()
        self.xdotool("key", "Return")
        time.sleep(0.3)
        self.xdotool("key", "Escape")
        wait_for(lambda: not self.xdotool("search", "--name", "Talk Dialog").split(), 10, "the dialog to close")

    def lines(self):
        rows = []
        if not os.path.exists(self.status):
            return rows
        with open(self.status, encoding="utf-8", errors="replace") as file:
            for line in file:
                fields = line.rstrip("\n").split(" ", 8)
                if len(fields) < 8:
                    continue
                numbers = [int(value) for value in fields[:8]]
                rows.append(numbers + [fields[8] if len(fields) > 8 else ""])
        return rows

    def shown(self, chat, since):
        """Whether the chat line showed this text at a refresh after the
        first `since` status lines (a later close of another peer may have
        replaced it since)."""
        return any(row[8] == chat for row in self.lines()[since:])

    def last(self):
        rows = self.lines()
        return rows[-1] if rows else None

    def screenshot(self, path):
        geometry = self.xdotool("getwindowgeometry", self.window)
        position = geometry.split("Position: ")[1].split(" ")[0]
        x, y = position.split(",")
        subprocess.run(["import", "-display", self.x.display, "-window", "root", "-crop",
                        "1000x665+%s+%s" % (x, y), "+repage", path], check=True)

    def close(self):
        close_window(self.x.display, self.window)
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        self.x.stop()


def fit(rows):
    """Least squares: sample time = a + b * ns."""
    xs = [row[0] for row in rows]
    ys = [row[1] for row in rows]
    mx = statistics.fmean(xs)
    my = statistics.fmean(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    slope = sxy / sxx
    return my - slope * mx, slope


def step_phases(rows):
    """How long after its clock's step each status line came, in ms. The
    null device pulls a block every 50,000,000 ns exactly, so a line that
    shows sample time v at ns lies ns - c - v x 50 ms / BLOCK after the step
    to v, where c, the same for every line, is taken from the line closest
    after its step."""
    ns_per_sample = BLOCK_NS / BLOCK
    after = [row[0] - row[1] * ns_per_sample for row in rows]
    first = min(after)
    return [(x - first) / 1e6 for x in after]


def steps_covered(phases):
    """Whether the lines fall on every quarter of the steps (a tenth of them
    at least in each; a step's late part counts in its last quarter). A fit
    through lines that miss part of the steps stands above or below the
    clock by up to a block."""
    quarter = BLOCK_NS / 4e6
    counts = [0, 0, 0, 0]
    for phase in phases:
        counts[min(int(phase // quarter), 3)] += 1
    return min(counts) >= len(phases) / 10, counts


def measure(a_rows, b_rows):
    start = max(a_rows[0][0], b_rows[0][0])
    end = min(a_rows[-1][0], b_rows[-1][0])
    a_rows = [row for row in a_rows if start <= row[0] <= end]
    b_rows = [row for row in b_rows if start <= row[0] <= end]
    a_fit = fit(a_rows)
    b_fit = fit(b_rows)
    middle = (start + end) / 2
    true_offset = (b_fit[0] + b_fit[1] * middle) - (a_fit[0] + a_fit[1] * middle)
    offset_errors = [row[6] - true_offset for row in b_rows]
    a_beats = {row[2]: row[3] for row in a_rows}
    beat_errors = []
    # Beats that start inside the sample (the one in progress at its start
    # may still be the local grid's, stretched onto the server's).
    for row in (row for row in b_rows if row[3] >= b_rows[0][1]):
        remote = row[2] - row[7]
        if remote in a_beats:
            beat_errors.append(row[3] - (a_beats[remote] + true_offset))
    return true_offset, offset_errors, beat_errors


def summary(name, errors):
    magnitudes = sorted(abs(error) for error in errors)
    median = statistics.median(magnitudes)
    largest = magnitudes[-1]
    print("%s: %d values, median |error| %.1f samples (%.3f ms), largest %.1f samples (%.3f ms)"
          % (name, len(errors), median, median / 44.1, largest, largest / 44.1))
    return largest


def boxes(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as file:
        return [line.split("\t")[1] + "|" + line.split("\t")[2] for line in file if line.startswith("box\t")]


def report(instances):
    """What each instance showed and printed, for a run that went wrong."""
    for instance in instances:
        print(instance.name, "boxes:", boxes(instance.record), "last status:", instance.last())
        with open(instance.log_path, encoding="utf-8", errors="replace") as log:
            print(instance.name, "output:", log.read()[-2000:])


def run(velkarn, work, shots):
    problems = []

    def check(condition, what):
        if not condition:
            problems.append(what)
            print("problem:", what)

    port = free_port()
    instances = []
    try:
        a = Instance("A", velkarn, work, port, refresh_rate=REFRESH_RATE)
        instances.append(a)
        b = Instance("B", velkarn, work, port, refresh_rate=REFRESH_RATE)
        instances.append(b)
        for instance in instances:
            instance.click(NETWORK_TAB)
        a.click(MODE_BUTTONS["server"])
        # Under load A may take the click late; B connects once A listens.
        try:
            wait_for(lambda: listening(port), 30, "A to listen")
        except AssertionError:
            report(instances)
            raise
        b.click(MODE_BUTTONS["client"])
        synchronised = lambda: b.last() and b.last()[5] == 1  # noqa: E731
        try:
            wait_for(synchronised, 30, "B to synchronise")
        except AssertionError:
            report(instances)
            # A box would say why B refused or failed; without one, B never
            # took the clicks (seen once under a full parallel test run), so
            # they are made again, as a user would.
            if boxes(b.record):
                raise
            print("B took no client choice in 30 s; the tab and the choice are clicked again")
            b.click(NETWORK_TAB)
            b.click(MODE_BUTTONS["client"])
            try:
                wait_for(synchronised, 30, "B to synchronise after the second click")
            except AssertionError:
                report(instances)
                raise
        # From two beats ahead the grid is the server's.
        time.sleep(3.0)
        sample_start = time.monotonic_ns()
        time.sleep(10.0)
        sample_end = time.monotonic_ns()
        a_rows = [row for row in a.lines() if sample_start <= row[0] <= sample_end]
        b_rows = [row for row in b.lines() if sample_start <= row[0] <= sample_end]
        check(len(a_rows) > 50 and len(b_rows) > 50, "too few status lines: %d, %d" % (len(a_rows), len(b_rows)))
        check(all(row[5] == 1 for row in b_rows), "B lost its synchronisation during the sample")
        for instance, rows in ((a, a_rows), (b, b_rows)):
            covered, counts = steps_covered(step_phases(rows))
            check(covered, "%s's status lines by quarter of the clock's step: %s" % (instance.name, counts))
        true_offset, offset_errors, beat_errors = measure(a_rows, b_rows)
        print("true offset %.1f samples; B's measured offset %d" % (true_offset, b_rows[-1][6]))
        check(summary("time offset", offset_errors) <= BOUND, "time offset error beyond one block + 441")
        check(len(beat_errors) >= 10, "too few beats compared: %d" % len(beat_errors))
        if beat_errors:
            check(summary("beat starts", beat_errors) <= BOUND, "beat start error beyond one block + 441")

        # A's line goes out while a silent peer is connected to A: the
        # broadcast waits at most a second for it. The peer connects just
        # before the line is sent, as A closes a connection silent for 5 s
        # (typing in a dialog on a loaded machine takes that long), and
        # leaves before B's line, as its close shows in A's chat line.
        silent = []

        def connect_silent_peer():
            silent.append(socket.create_connection(("127.0.0.1", port), timeout=5))
            time.sleep(0.5)  # accepted before the line goes out

        try:
            since = len(b.lines())
            a.talk("hello from A", connect_silent_peer)
            check(wait_for(lambda: b.shown("[server]: hello from A", since), 10, "A's line at B"), "A's line")
        finally:
            for peer in silent:
                peer.close()
        wait_for(lambda: a.last()[8] == "127.0.0.1 [client] <closed>", 10, "the silent peer's close at A")
        since = len(a.lines())
        b.talk("hello from B")
        check(wait_for(lambda: a.shown("127.0.0.1 [client]: hello from B", since), 10, "B's line at A"), "B's line")
        if shots:
            os.makedirs(shots, exist_ok=True)
            a.screenshot(os.path.join(shots, "two-instances-server.png"))
            b.screenshot(os.path.join(shots, "two-instances-client.png"))

        for problem in malicious_peer.run(port):
            check(False, "hostile peer: " + problem)
        check(a.process.poll() is None and b.process.poll() is None, "an instance stopped")
        check(malicious_peer.fresh_time(port), "A does not answer a fresh TIME")
        time.sleep(1.0)
        check(b.last()[5] == 1, "B is no longer synchronised")
        since = len(a.lines())
        b.talk("still here")
        check(wait_for(lambda: a.shown("127.0.0.1 [client]: still here", since), 10, "B's last line at A"),
              "B's last line")

        for instance in instances:
            code = instance.close()
            check(code == 0, "%s ended with %s" % (instance.name, code))
            check(boxes(instance.record) == ["Closing Velkarn|Do you want to quit Velkarn?"],
                  "%s's boxes: %s" % (instance.name, boxes(instance.record)))
            lines = []
            for path in (instance.log_path, os.path.join(instance.home, "MRT.log")):
                if os.path.exists(path):
                    with open(path, encoding="utf-8", errors="replace") as log:
                        lines += log.readlines()
            fatal = [line for line in lines if "fatal" in line.lower()]
            check(not fatal, "%s logged %s" % (instance.name, fatal[:3]))
            # A hostile peer cannot flood the log: a broken connection
            # logs once, not once per request it had sent.
            trouble = [line for line in lines if "Socket trouble" in line]
            check(len(trouble) <= 10, "%s logged %d socket troubles" % (instance.name, len(trouble)))
    finally:
        for instance in instances:
            instance.stop()
    return problems


def main():
    velkarn, work = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    problems = run(velkarn, work, shots)
    print("PASSED" if not problems else "FAILED: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
