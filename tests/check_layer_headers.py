#!/usr/bin/env python3
"""Checks the floors of the source tree and the seams of the platform layer.

The floors, lowest first: primitives/, platform/, framework/, audio/,
tools/, network/, scope/, app/; a file in a floor's subfolder
(audio/deck/Song.h) belongs to that floor.
- No file of a floor includes a file of a floor above its own; the one
  exception is app/ApplicationInterface.h, which tools/ and network/ may
  include, and which itself includes nothing above audio/.
- No file outside platform/ includes a backend's header (Qt, PortAudio,
  RtMidi, hidapi, FFmpeg, TagLib, ALSA, JACK, xcb); the layer's own tests in
  tests/platform/ drive the toolkit and may.
- The sound libraries' headers (PortAudio, ALSA, JACK) are included by
  implementation files only, never by a header.
- No two source files of different floors share a base name, so that a
  name in an include, a log line or a debugger names one file.
An include is placed by its path from the tree's root ("audio/deck/Song.h"), or,
when it names a file beside the including one ("Tables.h", "../x.h"), by
where that file lies. Prints each offending line and exits with 1."""

import pathlib
import re
import sys

FLOORS = ["primitives", "platform", "framework", "audio", "tools", "network", "scope", "app"]
INTERFACE = "app/ApplicationInterface.h"
INTERFACE_USERS = ("tools", "network")
INTERFACE_CEILING = "audio"

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
BACKEND = re.compile(
    r"^(Q[A-Za-z]*|Qt[A-Za-z]*/.*|qt[a-z]*\.h|portaudio\.h|pa_[a-z_]+\.h|RtMidi\.h|rtmidi/.*|hidapi.*|"
    r"libav[a-z]+/.*|libsw[a-z]+/.*|taglib/.*|alsa/.*|jack/.*|xcb/.*)$"
)
SOUND = re.compile(r"^(portaudio\.h|pa_[a-z_]+\.h|alsa/.*|jack/.*)$")
HEADERS = {".h", ".hpp"}
SOURCES = {".h", ".hpp", ".c", ".cc", ".cpp", ".S", ".s"}


def floor_of(relative):
    """The floor index of a path relative to the root, or None."""
    parts = pathlib.PurePosixPath(relative).parts
    return FLOORS.index(parts[0]) if parts and parts[0] in FLOORS else None


def included_path(root, path, header):
    """Where an include lands, relative to the root: beside the including
    file when such a file exists there, else the written path."""
    beside = (path.parent / header).resolve()
    try:
        if beside.is_file():
            return beside.relative_to(root.resolve()).as_posix()
    except ValueError:
        return None  # outside the tree
    return header


def source_files(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if path.suffix not in SOURCES or not path.is_file():
            continue
        if relative.parts[0] == ".git" or relative.parts[0].startswith("build"):
            continue
        yield path, relative


def check_includes(root, path, relative):
    problems = []
    parts = relative.parts
    own = floor_of(relative)
    in_layer = parts[0] == "platform"
    layer_test = parts[:2] == ("tests", "platform")
    name = relative.as_posix()
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        header = match.group(1)
        where = "%s:%d: " % (name, number)
        if not in_layer and not layer_test and BACKEND.match(header):
            problems.append(where + "backend header outside platform/: " + header)
        if path.suffix in HEADERS and SOUND.match(header):
            problems.append(where + "a header includes a sound library's header: " + header)
        if own is None:
            continue
        target = included_path(root, path, header)
        reached = floor_of(target) if target else None
        if reached is None or reached <= own:
            continue
        if target == INTERFACE and parts[0] in INTERFACE_USERS:
            continue
        problems.append(where + "%s/ includes the floor above it %s/: %s" % (FLOORS[own], FLOORS[reached], header))
    if name == INTERFACE:
        ceiling = FLOORS.index(INTERFACE_CEILING)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            target = included_path(root, path, match.group(1)) if match else None
            reached = floor_of(target) if target else None
            if reached is not None and reached > ceiling and target != INTERFACE:
                problems.append("%s:%d: the application interface includes nothing above %s/: %s"
                                % (name, number, INTERFACE_CEILING, match.group(1)))
    return problems


def check_base_names(files):
    seen = {}
    for _, relative in files:
        floor = floor_of(relative)
        if floor is None:
            continue
        seen.setdefault(relative.stem, {}).setdefault(floor, relative.as_posix())
    problems = []
    for stem, floors in sorted(seen.items()):
        if len(floors) > 1:
            problems.append("files of different floors share the base name %s: %s"
                            % (stem, ", ".join(floors[f] for f in sorted(floors))))
    return problems


def check(root):
    root = pathlib.Path(root)
    files = list(source_files(root))
    problems = []
    for path, relative in files:
        problems += check_includes(root, path, relative)
    return problems + check_base_names(files)


if __name__ == "__main__":
    found = check(sys.argv[1])
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)
