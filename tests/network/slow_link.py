#!/usr/bin/env python3
"""Two velkarn processes linked through a relay that delays each direction
(delay_relay.py), each on its own X server as in two_instances.py, to see
whether a distant server slows the client's display or starves its sound.

The client (B) first plays two songs time-scaled and records: a song of
126 and one of 114 beats per minute (steady tones with a click on every
beat, written here with their beat meta-data), dropped on its two decks,
the decks panel's key lock on (time scaling), the recorder panel's record
button pressed. A (the server) plays its empty decks. Then B connects to A
through the relay and stays linked for the given time; with a flood rate
the relay also sends B requests of its own from then on.

Printed: B's display refreshes in each second while linked (its status file
gets one line a refresh), and the gaps in B's recording while linked
(stretches of 10 ms with no sample above 0.001, where the two tones never
fall silent), with the same for the stretch recorded before the link.

usage: slow_link.py <velkarn> <work directory> <delay ms each way>
                    [--flood <requests per second>] [--linked <seconds>]
                    [--shots <directory>]
"""
import argparse
import math
import os
import shutil
import statistics
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audio"))
import delay_relay  # noqa: E402
import two_instances  # noqa: E402
from qrt_golden import qrt_bytes, text  # noqa: E402

RATE = 44100
TABS_Y = 460
DECKS_TAB = (10 + 800 * 1 // 12, TABS_Y)
RECORDER_TAB = (10 + 800 * 5 // 12, TABS_Y)
KEY_LOCK = (389 + 25, 588 + 12)
RECORD_BUTTON = (34 + 46, 504 + 18)
LOAD_BUTTON = (912 + 32, 25 + 14)
STRIP_X, STRIP_MIDDLE_Y, DECK_STEP = 10, 40, 65
SAMPLES_PER_PIXEL, GRID_BEAT = 2756.0, 22050.0
ALIGNMENT_REPLIES = 14


def write_song(path, bpm, tone, seconds, title):
    """A 16-bit stereo WAV of a steady tone with a 20 ms click a little
    after every beat, and its beat meta-data beside it."""
    frames = int(seconds * RATE)
    beat = RATE * 60.0 / bpm
    first = 2000
    click = int(0.02 * RATE)
    samples = bytearray()
    pack = struct.Struct("<hh")
    next_beat = first
    for i in range(frames):
        value = 0.2 * math.sin(2 * math.pi * tone * i / RATE)
        offset = i - int(next_beat) - 400
        if 0 <= offset < click:
            value += 0.2 * math.sin(2 * math.pi * 1000 * offset / RATE) * math.sin(math.pi * offset / click)
        if offset >= click:
            next_beat += beat
        level = int(value * 32767)
        samples += pack.pack(level, level)
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16) + b"data" + struct.pack("<I", len(samples))
    with open(path, "wb") as file:
        file.write(header + samples)
    beats = []
    position = float(first)
    while position < frames:
        beats.append(int(position))
        position += beat
    levels = bytes([51] * (frames // 100 + 1))
    levels_field = levels.ljust((len(levels) + 3) // 4 * 4, b"\0")
    chunks = [
        ("Markers Beat", struct.pack("<ii", RATE, len(beats)) + b"".join(struct.pack("<ii", p, 0) for p in beats)),
        ("BT Tempo Fixed", struct.pack("<f", bpm)),
        ("BT Tempo Fixed 2", struct.pack("<i", 1)),
        ("BT Strip", struct.pack("<4i", 1, 4, 1, 0)),
        ("BT Strip 2", struct.pack("<2i", 1, 0)),
        ("BT Strip 3", struct.pack("<i", 0)),
        ("ID", b"".join(text(t) for t in (title, "slow link", "", "", "")) + struct.pack("<f", bpm)),
        ("Points", struct.pack("<ii", 100, len(levels)) + levels_field + struct.pack("<i", 0)),
        ("End", b""),
    ]
    with open(os.path.splitext(path)[0] + ".qrt", "wb") as file:
        file.write(qrt_bytes(chunks))


def drop(instance, deck, ahead_seconds):
    """Loads the next song of the UI script and drops it on the deck a few
    seconds ahead of the play position (row 0 starts at beat 0 after the
    start)."""
    instance.click(LOAD_BUTTON)
    time.sleep(1.0)
    now = instance.last()[1]
    beat = math.ceil((now + ahead_seconds * RATE) / GRID_BEAT)
    column = STRIP_X + int((beat + 0.5) * GRID_BEAT / SAMPLES_PER_PIXEL)
    if column >= STRIP_X + 800:
        raise AssertionError("the program took too long to start")
    instance.click((column, STRIP_MIDDLE_Y + DECK_STEP * deck))


def recording_samples(path):
    """The left channel of a 16-bit stereo WAV as written so far (the
    header's sizes may not be final when the program was ended)."""
    with open(path, "rb") as file:
        data = file.read()
    at = data.find(b"data") + 8
    count = (len(data) - at) // 4
    return struct.unpack_from("<%dh" % (2 * count), data, at)[0::2]


def gaps(samples, first, last):
    """Runs of silent 10 ms windows between two frames: (count, seconds in
    all, longest in seconds)."""
    window = RATE // 100
    runs = []
    run = 0
    for start in range(max(first, 0), min(last, len(samples)) - window + 1, window):
        if max(abs(v) for v in samples[start:start + window]) < 33:  # 0.001 of full scale
            run += 1
        elif run:
            runs.append(run)
            run = 0
    if run:
        runs.append(run)
    return len(runs), sum(runs) / 100.0, (max(runs) / 100.0 if runs else 0.0)


def frame_at(rows, ns):
    """The client's sample time at a monotonic time, from its status lines."""
    before = [row for row in rows if row[0] <= ns]
    row = before[-1] if before else rows[0]
    return row[1] + (ns - row[0]) * RATE // 1_000_000_000


def run(arguments):
    work = arguments.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    songs = [os.path.join(work, "fast.wav"), os.path.join(work, "slow.wav")]
    write_song(songs[0], 126.0, 110.0, 150.0, "Fast")
    write_song(songs[1], 114.0, 165.0, 150.0, "Slow")

    server_port = two_instances.free_port()
    relay = None
    instances = []
    try:
        a = two_instances.Instance("A", arguments.velkarn, work, server_port)
        instances.append(a)
        relay = delay_relay.Relay(server_port, arguments.delay / 1000.0, arguments.flood)
        b = two_instances.Instance("B", arguments.velkarn, work, relay.port,
                                   script="".join("path %s\n" % song for song in songs) + "yes\n")
        instances.append(b)
        two_instances.wait_for(b.last, 30, "B's first status line")

        drop(b, 0, 6.0)
        drop(b, 1, 8.0)
        # Deck two's song plays from some eight seconds on.
        both_ns = time.monotonic_ns() + 9 * 10 ** 9
        b.click(DECKS_TAB)
        b.click(KEY_LOCK)
        b.click(RECORDER_TAB)
        b.click(RECORD_BUTTON)
        record_ns = time.monotonic_ns()

        a.click(two_instances.NETWORK_TAB)
        a.click(two_instances.MODE_BUTTONS["server"])
        two_instances.wait_for(lambda: two_instances.listening(server_port), 30, "A to listen")
        # Both songs play (and are recorded) before the link.
        time.sleep(max(0.0, (both_ns - time.monotonic_ns()) / 1e9 + 4.0))
        b.click(two_instances.NETWORK_TAB)
        clicked_ns = time.monotonic_ns()
        b.click(two_instances.MODE_BUTTONS["client"])
        # The alignment asks 14 questions (11 "TIME", a "PIB" and two "GB";
        # a third "GB" at times): the link counts from the 14th reply, which
        # a client whose display is held up never shows in its status file.
        two_instances.wait_for(lambda: len(relay.reply_times) >= ALIGNMENT_REPLIES, 120, "B to align")
        linked_ns = relay.reply_times[ALIGNMENT_REPLIES - 1]
        relay.start_flood()
        time.sleep(max(0.0, (linked_ns + arguments.linked * 1e9 - time.monotonic_ns()) / 1e9))
        # Taken after the measured time: a picture of the screen takes the X
        # server away from the program for a moment.
        if arguments.shots:
            os.makedirs(arguments.shots, exist_ok=True)
            b.screenshot(os.path.join(arguments.shots, "slow-link-client-%dms%s.png"
                                      % (arguments.delay, "-flood" if arguments.flood else "")))
        end_ns = linked_ns + int(arguments.linked * 1e9)

        rows = b.lines()
        counts = [0] * int(arguments.linked)
        for row in rows:
            second = (row[0] - linked_ns) // 1_000_000_000
            if 0 <= second < len(counts):
                counts[second] += 1
        recording = os.path.join(b.home, "Velkarn.wav")
        samples = recording_samples(recording)
        start_frame = frame_at(rows, record_ns)
        linked_from = frame_at(rows, linked_ns) - start_frame
        linked_to = frame_at(rows, end_ns) - start_frame
        control_from = frame_at(rows, max(record_ns, both_ns)) - start_frame
        control_to = frame_at(rows, clicked_ns) - start_frame
        synchronised = [row for row in rows if row[5] == 1]
        print("B's status file shows it synchronised: %s" % (
            "%.1f s after the alignment's 14th reply" % ((synchronised[0][0] - linked_ns) / 1e9) if synchronised
            else "never"))
        print("delay %d ms each way%s, linked %d s; aligned %.1f s after the click; relay flooded %d requests"
              % (arguments.delay, ", flood %g/s" % arguments.flood if arguments.flood else "", arguments.linked,
                 (linked_ns - clicked_ns) / 1e9, relay.sent))
        print("display refreshes per second while linked: min %d, median %g, max %d; seconds without one: %d"
              % (min(counts), statistics.median(counts), max(counts), counts.count(0)))
        print("per second:", " ".join(str(c) for c in counts))
        print("recording before the link (%.1f s): %d gaps, %.2f s silent, longest %.2f s"
              % (((control_to - control_from) / RATE,) + gaps(samples, control_from, control_to)))
        print("recording while linked (%.1f s of %.1f s recorded): %d gaps, %.2f s silent, longest %.2f s"
              % (((min(linked_to, len(samples)) - linked_from) / RATE, (linked_to - linked_from) / RATE)
                 + gaps(samples, linked_from, linked_to)))
        boxes = two_instances.boxes(b.record)
        if boxes:
            print("B's boxes:", boxes)
    finally:
        for instance in instances:
            code = instance.close()
            print("%s ended with %s" % (instance.name, code))
        if relay:
            relay.close()
        for instance in instances:
            instance.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velkarn")
    parser.add_argument("work")
    parser.add_argument("delay", type=int)
    parser.add_argument("--flood", type=float, default=0)
    parser.add_argument("--linked", type=float, default=40)
    parser.add_argument("--shots", help="a directory for a picture of B's window at the end")
    run(parser.parse_args())


if __name__ == "__main__":
    main()
