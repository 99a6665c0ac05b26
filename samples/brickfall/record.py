#!/usr/bin/env python3
"""Plays Brickfall through once and writes the input recording that CI plays back.

  record.py <vantor> <brickfall.win> <output.rec.gz>

The runner reads its input from a pipe ("-playback" on a FIFO), one frame per step, so this
script decides each frame's input from what the game has done so far: it turns the game's trace
on (F1: a line a step with the ball and the bat), clicks the title, nudges the bat with the arrow
keys, serves with space, and moves the mouse to where the ball will come down, hitting it at a
different point each time so that it reaches every brick. Back on the title it saves a
screenshot (F12) and ends the game (Escape). Every frame it sends is also written to the
recording, which is then gzipped.
"""
import gzip
import os
import subprocess
import sys
import tempfile

FRAME = 3034
KEYS_AT, TEXT_CHARS, KEY_COUNT = 2 + 1025 * 2 + 8, 1025, 256
MOUSE_AT = KEYS_AT + 3 * KEY_COUNT + 8 * 10  # mouse down, released, pressed (10 devices x 3 buttons)
VK_LEFT, VK_RIGHT, VK_SPACE, VK_ESCAPE, VK_F1, VK_F12 = 37, 39, 32, 27, 112, 123
BAT_Y, BALL_R, ROOM_W = 440, 5, 640


class Input:
    """The input state of one frame, encoded as the runner records it."""

    def __init__(self):
        self.down, self.mouse_down = set(), False
        self.prev_down, self.prev_mouse = set(), False
        self.x, self.y, self.lastkey = 320, 240, 0

    def frame(self):
        b = bytearray(FRAME)
        pressed, released = self.down - self.prev_down, self.prev_down - self.down
        if pressed:
            self.lastkey = max(pressed)
        key = max(self.down) if self.down else 0
        b[2 + TEXT_CHARS * 2:KEYS_AT] = self.lastkey.to_bytes(4, "little") + key.to_bytes(4, "little")
        for k in self.down:
            b[KEYS_AT + k] = 1
        for k in released:
            b[KEYS_AT + KEY_COUNT + k] = 1
        for k in pressed:
            b[KEYS_AT + 2 * KEY_COUNT + k] = 1
        lastbutton_at = KEYS_AT + 3 * KEY_COUNT
        b[lastbutton_at:lastbutton_at + 4] = (1 if self.mouse_down or self.prev_mouse else 0).to_bytes(4, "little")
        b[lastbutton_at + 40:lastbutton_at + 44] = (1 if self.mouse_down else 0).to_bytes(4, "little")
        b[MOUSE_AT] = 1 if self.mouse_down else 0
        b[MOUSE_AT + 30] = 1 if self.prev_mouse and not self.mouse_down else 0
        b[MOUSE_AT + 60] = 1 if self.mouse_down and not self.prev_mouse else 0
        for i, v in enumerate((self.x, self.y, self.x, self.y)):
            at = FRAME - 16 + 4 * i
            b[at:at + 4] = v.to_bytes(4, "little", signed=True)
        self.prev_down, self.prev_mouse = set(self.down), self.mouse_down
        return bytes(b)


def landing_x(x, y, dx, dy):
    """Where the ball's centre crosses the bat's top, the side walls reflecting it."""
    top = BAT_Y - 6 - BALL_R
    steps = max(0.0, (top - y) / dy)
    x += dx * steps
    span = ROOM_W - 2 * BALL_R
    x = (x - BALL_R) % (2 * span)
    return BALL_R + (x if x <= span else 2 * span - x)


def main():
    vantor, game, out = sys.argv[1:4]
    work = tempfile.mkdtemp()
    fifo = os.path.join(work, "input")
    os.mkfifo(fifo)
    env = dict(os.environ, HOME=work, VANTOR_UNATTENDED="1", SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null")
    env.pop("XDG_DATA_HOME", None)
    runner = subprocess.Popen([vantor, "-game", game, "-playback", fifo], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, text=True)
    pipe = open(fifo, "wb", buffering=0)
    frames, inp = [], Input()

    def send():
        f = inp.frame()
        frames.append(f)
        try:
            pipe.write(f)
        except BrokenPipeError:
            pass

    # F1 on the third frame turns the trace on; from then on every step prints one line.
    for i in range(4):
        if i == 2:
            inp.down.add(VK_F1)
        send()
        inp.down.discard(VK_F1)
    plan = []        # input changes queued for the next frames: (action, argument)
    title_steps = 0
    serves = 0
    hits, prev_dy = 0, 0.0
    done = False
    for line in runner.stdout:
        if not line.startswith("T "):
            continue
        f = line.split()
        room = int(f[1])
        if plan:
            action, arg = plan.pop(0)
            if action == "key":
                inp.down.add(arg)
            elif action == "keyup":
                inp.down.discard(arg)
            elif action == "mouse":
                inp.mouse_down = arg
            elif action == "move":
                inp.x = arg
        elif room == 0:
            title_steps += 1
            if serves == 0 and title_steps == 30:
                plan += [("move", 320), ("mouse", True), ("mouse", False)]
            elif serves > 0 and not done and title_steps == 60:
                # The end: a screenshot of the title with the score, then Escape.
                plan += [("key", VK_F12), ("keyup", VK_F12)] + [("wait", 0)] * 5 + [("key", VK_ESCAPE)]
                done = True
        elif len(f) > 2:
            title_steps = 0
            x, y, dx, dy, stuck = float(f[2]), float(f[3]), float(f[4]), float(f[5]), float(f[6])
            if stuck >= 0.5:
                if serves == 0:
                    # The arrow keys first: the bat walks right, then back left.
                    plan += [("key", VK_RIGHT)] + [("wait", 0)] * 8 + [("keyup", VK_RIGHT), ("key", VK_LEFT)]
                    plan += [("wait", 0)] * 8 + [("keyup", VK_LEFT)]
                plan += [("wait", 0)] * 10 + [("key", VK_SPACE), ("keyup", VK_SPACE)] + [("wait", 0)] * 3
                serves += 1
            elif dy > 0:
                # Meet the ball off centre, by an amount that cycles, so its angle keeps changing.
                offsets = (-14, 9, -5, 16, 2, -18, 12, -9)
                target = landing_x(x, y, dx, dy) - offsets[hits % len(offsets)]
                inp.x = int(max(32, min(ROOM_W - 32, round(target))))
            if prev_dy > 0 and dy < 0 and y > BAT_Y - 60:
                hits += 1
            prev_dy = dy
        send()
    runner.wait()
    pipe.close()
    if runner.returncode != 0:
        sys.exit(f"the game ended with exit code {runner.returncode}")
    with gzip.open(out, "wb", compresslevel=9, mtime=0) as g:
        g.write(b"".join(frames))
    print(f"wrote {out}: {len(frames)} frames")


if __name__ == "__main__":
    main()
