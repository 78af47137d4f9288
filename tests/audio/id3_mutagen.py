#!/usr/bin/python3
"""Writes ID3v2 tags with python3-mutagen and prints mutagen's own reading.

    id3_mutagen.py PATH VERSION CASE

PATH is an MP3 file that gets the tag; VERSION is 3 or 4. CASE "latin1":
Latin-1 title, artist, album, year and two comments; "utf16title": a
UTF-16 title followed by a Latin-1 artist; "unsync-picture" (version 3): a
title, a JPEG picture, then artist, album, a UTF-16 comment and a year, the
whole tag unsynchronised afterwards; "plain-sizes" (version 4): a long
comment, title, artist and a recording time, every frame size then
rewritten as a plain number; "frame-unsync" (version 4): a UTF-16 title
whose frame is unsynchronised on its own, then an artist; "read": the tag
is left as it is. Prints one "field=value" line per text as mutagen reads it
back (the first comment only; the year from TYER, else TDRC's year), in
UTF-8.
"""
import struct
import sys

from mutagen.id3 import APIC, COMM, ID3, TALB, TDRC, TIT2, TPE1, TYER
from mutagen.id3._util import unsynch

sys.stdout.reconfigure(encoding="utf-8")
path, version, case = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def syncsafe(value):
    return bytes(((value >> 21) & 0x7F, (value >> 14) & 0x7F, (value >> 7) & 0x7F, value & 0x7F))


def unsyncsafe(data):
    return (data[0] << 21) | (data[1] << 14) | (data[2] << 7) | data[3]


def rewrite_tag(transform):
    """Replaces the tag at the file's start by transform(header, body)."""
    with open(path, "rb") as f:
        data = f.read()
    size = unsyncsafe(data[6:10])
    header, body, rest = data[:10], data[10:10 + size], data[10 + size:]
    header, body = transform(header, body)
    with open(path, "wb") as f:
        f.write(header[:6] + syncsafe(len(body)) + body + rest)


def frames_of(body):
    """(id, flags, payload) of each frame of a version 4 body, then the padding."""
    at, out = 0, []
    while at + 10 <= len(body) and body[at] != 0:
        size = unsyncsafe(body[at + 4:at + 8])
        out.append((body[at:at + 4], body[at + 8:at + 10], body[at + 10:at + 10 + size]))
        at += 10 + size
    return out, body[at:]


jpeg = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"\xff\xe2\x12\x34\xff\xfb\x90\x44\xff\x00" * 200 + b"\xff\xd9"
tags = ID3()
if case == "latin1":
    tags.add(TIT2(encoding=0, text="Caf\xe9 Title"))
    tags.add(TPE1(encoding=0, text="The Artist"))
    tags.add(TALB(encoding=0, text="Album Name"))
    tags.add(TYER(encoding=0, text="1999"))
    tags.add(COMM(encoding=0, lang="eng", desc="", text="First comment"))
    tags.add(COMM(encoding=0, lang="eng", desc="second", text="Second comment"))
elif case == "utf16title":
    tags.add(TIT2(encoding=1, text="Wide Title"))
    tags.add(TPE1(encoding=0, text="After Wide"))
elif case == "unsync-picture":
    tags.add(TIT2(encoding=0, text="Before the picture \xff"))
    tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=jpeg))
    tags.add(TPE1(encoding=0, text="After the picture"))
    tags.add(TALB(encoding=1, text="Wide \u00c5lbum"))
    tags.add(COMM(encoding=1, lang="eng", desc="d", text="Wide comment \u2013 dashed"))
    tags.add(TYER(encoding=0, text="2003"))
elif case == "plain-sizes":
    tags.add(COMM(encoding=3, lang="eng", desc="", text="Long comment " + "x" * 300))
    tags.add(TIT2(encoding=3, text="Plain Sizes \u00e9"))
    tags.add(TPE1(encoding=3, text="Artist \u03a9"))
    tags.add(TDRC(encoding=3, text="2021-03-04"))
elif case == "frame-unsync":
    tags.add(TIT2(encoding=1, text="Unsynced Wide Title"))
    tags.add(TPE1(encoding=0, text="Plain Artist"))
elif case != "read":
    sys.exit("unknown case " + case)
if case != "read":
    # The frames stay as written: no conversion of TYER for version 4.
    tags.save(path, v2_version=version, v23_sep="/", padding=lambda info: 40)

if case == "unsync-picture":
    def unsync_whole(header, body):
        return header[:5] + bytes((header[5] | 0x80,)) + header[6:], unsynch.encode(body)
    rewrite_tag(unsync_whole)
elif case == "plain-sizes":
    def plain_sizes(header, body):
        frames, padding = frames_of(body)
        out = b"".join(fid + struct.pack(">I", len(payload)) + flags + payload for fid, flags, payload in frames)
        return header, out + padding
    rewrite_tag(plain_sizes)
elif case == "frame-unsync":
    def unsync_title(header, body):
        frames, padding = frames_of(body)
        out = b""
        for fid, flags, payload in frames:
            if fid == b"TIT2":
                payload = unsynch.encode(payload)
                flags = bytes((flags[0], flags[1] | 0x02))
            out += fid + syncsafe(len(payload)) + flags + payload
        return header, out + padding
    rewrite_tag(unsync_title)

back = ID3(path, translate=False)
print("version=%d" % back.version[1])
for frame_id, field in (("TIT2", "title"), ("TPE1", "artist"), ("TALB", "album"), ("TYER", "year")):
    if frame_id in back:
        frame = back[frame_id]
        print("%s=%s;encoding=%d" % (field, frame.text[0], frame.encoding))
if "TYER" not in back and "TDRC" in back:
    print("year=%s;encoding=%d" % (str(back["TDRC"].text[0]).split("-")[0], back["TDRC"].encoding))
comments = back.getall("COMM")
if comments:
    print("comment=%s;encoding=%d" % (comments[0].text[0], comments[0].encoding))
print("comments=%d" % len(comments))
