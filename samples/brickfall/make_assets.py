#!/usr/bin/env python3
"""Paints Brickfall's images and synthesises its sounds into assets/ (the files are committed;
run this again after changing it). PNG and WAV are written by hand; the jingle is encoded to Ogg
Vorbis with oggenc (a fixed serial number keeps the file the same on every run)."""
import math
import os
import struct
import subprocess
import wave
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "assets")
RATE = 22050


def png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def bat(x, y):
    # A rounded bar, lighter along its top edge.
    w, h = 64, 12
    if (x < 3 or x > w - 4) and (y < 3 or y > h - 4) and math.hypot(min(x, w - 1 - x) - 3, min(y, h - 1 - y) - 3) > 3:
        return (0, 0, 0, 0)
    return (120, 200, 255, 255) if y < 3 else (40, 120, 220, 255)


def ball(x, y):
    d = math.hypot(x - 4.5, y - 4.5)
    return (255, 255, 255, 255) if d <= 4.6 else (0, 0, 0, 0)


BRICK_COLOURS = [(230, 60, 60), (240, 150, 40), (230, 220, 60), (80, 200, 90)]


def brick(x, y):
    # Four frames of 40 x 16 side by side, one colour each, with a dark edge.
    r, g, b = BRICK_COLOURS[x // 40]
    fx = x % 40
    if fx == 0 or fx == 39 or y == 0 or y == 15:
        return (r // 3, g // 3, b // 3, 255)
    return (r, g, b, 255)


def tile(x, y):
    return (24, 28, 56, 255) if (x // 16 + y // 16) % 2 else (30, 36, 70, 255)


def tone(name, start, end, seconds, wave_kind="square", volume=0.5):
    n = int(RATE * seconds)
    phase, out = 0.0, []
    for i in range(n):
        f = start + (end - start) * i / n
        phase = (phase + f / RATE) % 1.0
        s = (1.0 if phase < 0.5 else -1.0) if wave_kind == "square" else math.sin(2 * math.pi * phase)
        env = min(1.0, i / 50.0) * (1.0 - i / n)
        out.append(int(max(-1.0, min(1.0, s * env * volume)) * 32767))
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(out), *out))


def jingle():
    # Four rising notes, encoded to Ogg Vorbis.
    notes, out = [523.25, 659.25, 783.99, 1046.5], []
    for f in notes:
        n = int(RATE * 0.12)
        for i in range(n):
            out.append(int(math.sin(2 * math.pi * f * i / RATE) * (1.0 - i / n) * 0.4 * 32767))
    raw = os.path.join(HERE, "jingle.wav")
    with wave.open(raw, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(out), *out))
    subprocess.run(["oggenc", "-Q", "-q", "0", "-s", "1", "-o", os.path.join(HERE, "jingle.ogg"), raw], check=True)
    os.remove(raw)


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    png("bat.png", 64, 12, bat)
    png("ball.png", 10, 10, ball)
    png("brick.png", 160, 16, brick)
    png("tile.png", 32, 32, tile)
    tone("hit.wav", 880, 990, 0.06)
    tone("bat.wav", 440, 440, 0.05, "sine", 0.6)
    tone("lose.wav", 300, 90, 0.25)
    jingle()
