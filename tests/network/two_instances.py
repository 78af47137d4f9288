#!/usr/bin/env python3
"""Two velkarn processes linked end to end, each on its own X server (Xvfb)
with its own data directory, the null sound device running in real time,
the status file and one free port. Input is xdotool clicks and typing.

A chooses the network tab and "server", B the tab and "client" (default
address 127.0.0.1). Once B is synchronised and its beats are the server's,
a 10-second sample is taken: B's time offset is compared with the true
offset of the two sample clocks, and each beat's start at B with the start
of A's beat nearest to it, moved onto B's clock by the true offset. Both
stay within one output block + 441 samples; the two beats' numbers differ
by B's beat offset, and B's beats run on from its own grid to the
server's, each starting where the one before it ends.

The true offset comes from the null device, which pulls a block (2205
frames) every 50,000,000 ns exactly: each clock steps by a block after each
pull, never before its deadline, so the status lines (monotonic time and
sample time at each display refresh) give the time at which each clock
would have shown 0 had every step come at its deadline, within a ms or two
(see clock_origin); the difference of the two is the offset, whatever the
load makes late. Both instances refresh 23 times a second (every 43 ms,
where the steps come every 50 ms) so that some lines come soon after a
step. The origins are those from the link-up on, when B measured its
offset: a block a clock loses for good afterwards (a render that missed
its turn under load) does not count against B. A sample that holds too
few lines or beats is made longer.

Then chat lines go both ways through the Talk dialog (typed), A's sent
while a silent raw peer is also connected to A (accepted by A), the
hostile peer of malicious_peer.py runs against A, and afterwards A answers
a fresh TIME, B still holds its connection and is synchronised, and its
chat line still reaches A. Both windows close with WM_DELETE_WINDOW (the
quit question answered by the UI script), each with exit status 0 and no
fatal line.

usage: two_instances.py <velkarn> <work directory> [<screenshot directory>]
"""
import bisect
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

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import malicious_peer  # noqa: E402

BLOCK = 2205          # the main output's block at its default 50 ms latency
BOUND = BLOCK + 441   # samples
BLOCK_NS = 50000000   # the block's length
NETWORK_TAB = (610, 460)
MODE_BUTTONS = {"standAlone": (106, 586), "server": (206, 586), "client": (306, 586)}
TALK_BUTTON = (754, 529)
REFRESH_RATE = 23.0   # display refreshes per second: every 43 ms, prime to the block's 50 ms
SAMPLE_NS = 10 * 10**9            # the sample, made longer while it holds too few lines or beats
LONGEST_SAMPLE_NS = 60 * 10**9
STRETCH_LINES = 20                # status lines to a stretch that gives its clock's origin


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def sockets():
    """(local port, remote port, state, inode) of every IPv4 TCP socket, read
    from the kernel's table, so that the look itself connects to nobody.
    The inode is 0 until a process holds the socket: a connection waiting
    to be accepted has none."""
    with open("/proc/net/tcp", encoding="ascii") as table:
        return [(int(fields[1].split(":")[1], 16), int(fields[2].split(":")[1], 16), fields[3], int(fields[9]))
                for fields in (line.split() for line in table.readlines()[1:])]


def listening(port):
    """Whether an IPv4 socket listens on the port."""
    return any(local == port and state == "0A" for local, _, state, _ in sockets())


def accepted(port, peer_port):
    """Whether the server on the port has accepted the connection from the
    peer's port."""
    return any(local == port and remote == peer_port and inode != 0 for local, remote, _, inode in sockets())


def connected(pid, port):
    """Whether the process holds a connection to the port that is still
    open both ways (ESTABLISHED)."""
    held = set()
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            held.add(int(target[8:-1]))
    return any(remote == port and state == "01" and inode in held for _, remote, state, inode in sockets())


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


def clock_origin(rows):
    """Where an instance's sample clock stood against its device at the
    first of the lines: the time (monotonic ns) at which it would have
    shown 0 had every step come at its deadline; and how much later than
    that the latest stretch of lines puts it.

    The null device pulls a block every 50,000,000 ns exactly, and the clock
    steps by the block after each pull, never before its deadline: a line
    that shows v at ns says that the step to v had come, so origin + v x
    50 ms / BLOCK <= ns. Each stretch of STRETCH_LINES lines gives the
    second smallest ns - v x 50 ms / BLOCK of its lines (a line whose time
    was read just before a step its value shows does not count); the lines
    written soon after steps that came on time, which the 43-ms refreshes
    bring at every place of the steps, put that within a ms or two of the
    origin. Steps that come late only raise a stretch's value, and so does
    a block the clock lost for good (a render that missed its turn under
    load), by the block, in every later stretch: the smallest value is the
    origin from the first lines on."""
    values = [row[0] - row[1] * BLOCK_NS / BLOCK for row in rows]
    count = max(1, len(values) // STRETCH_LINES)
    edges = []
    for i in range(count):
        stretch = sorted(values[len(values) * i // count:len(values) * (i + 1) // count])
        edges.append(stretch[min(1, len(stretch) - 1)])
    return min(edges), max(edges) - min(edges)


def beat_matches(a_rows, b_rows, true_offset):
    """For each of B's lines whose beat starts inside the sample (the one in
    progress at its start may still be the local grid's, stretched onto
    the server's): A's beat that starts nearest to it on the true clocks
    (beats lie a tempo's beat apart, twenty times the bound), as (B's index,
    A's index, B's beat offset, B's start minus that beat's start moved
    onto B's clock). Lines whose nearest beat A did not show are left out."""
    shown = {}
    for row in a_rows:
        shown[row[2]] = row[3]
        shown.setdefault(row[2] + 1, row[3] + row[4])  # the next beat, should no line show it
    a_beats = sorted((start, index) for index, start in shown.items())
    starts = [start for start, _ in a_beats]
    matches = []
    for row in b_rows:
        if row[3] < b_rows[0][1]:
            continue
        on_a = row[3] - true_offset
        at = bisect.bisect_left(starts, on_a)
        near = min((i for i in (at - 1, at) if 0 <= i < len(starts)), key=lambda i: abs(starts[i] - on_a))
        if 0 < near < len(starts) - 1 or abs(starts[near] - on_a) <= BOUND:
            matches.append((row[2], a_beats[near][1], row[7], row[3] - (starts[near] + true_offset)))
    return matches


def grid_breaks(rows):
    """Where the beats that the lines show do not run on: a beat numbered one
    more than the one before it that does not start where that one ends, or
    one numbered further on that starts no later (a number skipped). Lines
    that miss a beat (a refresh late under load) leave a number out, and
    time for its beat."""
    beats = {}
    for row in rows:
        beats[row[2]] = (row[3], row[4])
    indices = sorted(beats)
    breaks = []
    for i, j in zip(indices, indices[1:]):
        end = beats[i][0] + beats[i][1]
        runs_on = beats[j][0] == end if j == i + 1 else beats[j][0] > end
        if not runs_on:
            breaks.append((i, beats[i], j, beats[j]))
    return breaks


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


def link_up(b, instances, since):
    """B chooses "client" and synchronises: a status line written after
    `since` (monotonic ns) says so."""
    synchronised = lambda: any(row[0] > since and row[5] == 1 for row in b.lines())  # noqa: E731
    b.click(MODE_BUTTONS["client"])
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
        link_start = time.monotonic_ns()
        link_up(b, instances, link_start)
        first = next(row for row in b.lines() if row[0] > link_start and row[5] == 1)
        # The first synchronised beat is the next or the one after; the
        # grid is the server's from the beat after it.
        wait_for(lambda: b.last()[2] >= first[2] + 3, 30, "B's beats on the server's grid")
        sample_start = time.monotonic_ns()
        sample_end = sample_start + SAMPLE_NS
        # Measured longer while the sample holds too few lines or beats to
        # judge (a loaded machine refreshes late).
        while True:
            time.sleep(max(0.0, (sample_end - time.monotonic_ns()) / 1e9))
            a_rows = [row for row in a.lines() if sample_start <= row[0] <= sample_end]
            b_rows = [row for row in b.lines() if sample_start <= row[0] <= sample_end]
            beats = len({row[3] for row in b_rows if row[3] >= b_rows[0][1]}) if b_rows else 0
            enough = min(len(a_rows), len(b_rows)) >= 50 and beats >= 10
            if enough or sample_end - sample_start >= LONGEST_SAMPLE_NS:
                break
            sample_end += SAMPLE_NS // 2
        check(enough, "in %d s: %d and %d status lines, %d beats"
              % ((sample_end - sample_start) // 10**9, len(a_rows), len(b_rows), beats))
        if enough:
            check(all(row[5] == 1 for row in b_rows), "B lost its synchronisation during the sample")
            # The clocks as they stood when B measured its offset: from
            # the link-up on.
            origins = {}
            for instance in instances:
                origins[instance.name], later = clock_origin([row for row in instance.lines()
                                                              if link_start <= row[0] <= sample_end])
                print("%s's clock: origin from the link-up on; its latest stretch %.1f ms later"
                      % (instance.name, later / 1e6))
            true_offset = (origins["A"] - origins["B"]) * BLOCK / BLOCK_NS
            print("true offset %.1f samples; B's measured offset %d" % (true_offset, b_rows[-1][6]))
            offset_errors = [row[6] - true_offset for row in b_rows]
            check(summary("time offset", offset_errors) <= BOUND, "time offset error beyond one block + 441")
            matches = beat_matches(a_rows, b_rows, true_offset)
            compared = len({match[0] for match in matches})
            check(compared >= 10, "too few beats compared: %d" % compared)
            if matches:
                check(summary("beat starts", [match[3] for match in matches]) <= BOUND,
                      "beat start error beyond one block + 441")
            # B numbers each beat as A does, moved by its beat offset.
            misnumbered = sorted({(b_index, a_index, offset) for b_index, a_index, offset, _ in matches
                                  if b_index - a_index != offset})
            check(not misnumbered, "B's beats (index, A's index, B's beat offset): %s" % misnumbered[:5])
            # From its own grid to the server's, B's beats run on.
            breaks = grid_breaks([row for row in b.lines() if first[0] <= row[0] <= sample_end])
            check(not breaks, "B's grid breaks (index, (start, length)) to the next: %s" % breaks[:3])

        # A's line goes out while a silent peer is connected to A: the
        # broadcast waits at most a second for it. The peer connects just
        # before the line is sent, as A closes a connection silent for 5 s
        # (typing in a dialog on a loaded machine takes that long), and
        # leaves before B's line, as its close shows in A's chat line.
        silent = []

        def connect_silent_peer():
            peer = socket.create_connection(("127.0.0.1", port), timeout=5)
            silent.append(peer)
            peer_port = peer.getsockname()[1]
            wait_for(lambda: accepted(port, peer_port), 10, "A to accept the silent peer")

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
        # B's link held through the attack: its connection to A is open
        # both ways, and a status line B wrote afterwards is synchronised.
        check(connected(b.process.pid, port), "B's connection to A is closed")
        after = time.monotonic_ns()
        fresh = wait_for(lambda: next((row for row in b.lines() if row[0] > after), None), 10, "a fresh line of B")
        check(fresh[5] == 1, "B is no longer synchronised")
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
