#!/usr/bin/env python3
"""The clicks of tools/quenbo_record.sh, placed on their frames of the recording.

  quenbo_record.py drive SHOTS RECORDING PID   sends each click with xdotool on its frame
  quenbo_record.py check SHOTS RECORDING       checks that the recording holds each click on its frame

The game appends one frame of input to the recording file per step, unbuffered, so the file's
length is the frame clock. When the frame before a click has been written, the game is held
(SIGSTOP) while xdotool sends the click and the X server delivers it, then let go: its next step
reads the click.
"""
import os
import signal
import struct
import subprocess
import sys
import time

FRAME = 3034  # bytes of one recorded frame
# Offsets in a frame: device 0's left button pressed and released flags, the display cursor.
PRESSED, RELEASED, CURSOR = 2968, 2938, FRAME - 16


def read_clicks(path):
    """The clicks as (frame of the press, hold x, y, release x, y); the release is the next frame."""
    marks, shots = {}, []
    for line in open(path):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        if f[0] in ("title", "level", "end"):
            marks[f[0]] = int(f[1])
        else:
            shots.append([int(v) for v in f])
    if len(marks) != 3:
        sys.exit("the shot list needs its title, level and end lines")
    level0 = marks["level"] - 1  # the recording's frame before the level's frame 1
    return ([(marks["title"], 640, 360, 640, 360)] + [(level0 + s[0], *s[1:]) for s in shots] +
            [(marks["end"], 640, 360, 640, 360)])


def drive(shots, recording, pid):
    def frames():
        try:
            return os.path.getsize(recording) // FRAME
        except FileNotFoundError:
            return 0

    def at(frame, *command):
        while frames() < frame:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                sys.exit(f"quenbo ended before frame {frame}")
            time.sleep(0.0005)
        os.kill(pid, signal.SIGSTOP)
        try:
            if frames() > frame:
                sys.exit(f"missed frame {frame}: the game is at {frames()}")
            subprocess.run(["xdotool", *command], check=True)
            time.sleep(0.05)  # for the server to deliver it
        finally:
            os.kill(pid, signal.SIGCONT)

    for press, hx, hy, rx, ry in read_clicks(shots):
        at(press, "mousemove", str(hx), str(hy), "mousedown", "1")
        at(press + 1, "mousemove", str(rx), str(ry), "mouseup", "1")
        print(f"frame {press}: {hx},{hy} -> {rx},{ry}", flush=True)


def check(shots, recording):
    data = open(recording, "rb").read()
    got = []
    for i in range(len(data) // FRAME):
        f = data[i * FRAME:(i + 1) * FRAME]
        x, y = struct.unpack_from("<ii", f, CURSOR)
        if f[PRESSED]:
            got.append((i, "press", x, y))
        if f[RELEASED]:
            got.append((i, "release", x, y))
    want = []
    for press, hx, hy, rx, ry in read_clicks(shots):
        want += [(press, "press", hx, hy), (press + 1, "release", rx, ry)]
    for g, w in zip(got, want):
        if g != w:
            sys.exit(f"the recording has {g} where the list has {w}")
    if len(got) != len(want):
        sys.exit(f"the recording has {len(got) // 2} clicks; the list has {len(want) // 2}")
    print(f"{len(data) // FRAME} frames, {len(got) // 2} clicks, each on its frame")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "drive":
        drive(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
