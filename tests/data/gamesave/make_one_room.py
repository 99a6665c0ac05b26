#!/usr/bin/env python3
"""Lays out one_room.sav item by item with struct, apart from the runner's own writer: a saved game
of a two-room game whose current room 0 holds one tile and one instance (one variable slot)."""
import struct

out = bytearray()
def s32(v): out.extend(struct.pack('<i', v))
def u32(v): out.extend(struct.pack('<I', v))
def f32(v): out.extend(struct.pack('<f', v))
def f64(v): out.extend(struct.pack('<d', v))
def text(t):
    out.extend(b'\x04' if t is None else t.encode())
    out.append(0)

# Header.
s32(851); s32(0); s32(0); s32(-1); s32(0)          # version, game id, room, room change, transition
s32(1234); s32(1); s32(0); text('Score: ')          # score, show_score, ShowScoreSet, caption
s32(2); s32(0); text(None)                          # lives, show_lives, caption
f64(75.5); s32(0); text('Health: ')                 # health, show_health, caption
s32(-1); s32(10); s32(1)                            # cursor sprite, step counter, drawing on
# Globals: no variables, no declarations.
s32(0); s32(0)
# Rooms.
s32(2); s32(100077); s32(10000050)
s32(1)                                              # slot 0 present
text('Saved'); s32(320); s32(240); s32(30); s32(0); u32(0x112233); s32(1); text(None)
for _ in range(8):
    s32(0); s32(0); s32(-1); f32(0); f32(0); s32(1); s32(1)
    f32(0); f32(0); f32(1); f32(1); s32(0xFFFFFF); f32(1)
s32(0)                                              # views off
for v in range(8):
    s32(0); s32(16 if v == 0 else 0); s32(0); s32(640); s32(480)
    s32(0); s32(0); s32(640); s32(480); f32(0)
    for w in (32, 32, -1, -1, -1, -1): s32(w)
s32(1)                                              # one tile
f32(8); f32(8); s32(0); s32(0); s32(0); s32(16); s32(16); f32(0); s32(10000042)
f32(1); f32(1); s32(0xFFFFFF); f32(1); s32(1)
s32(1)                                              # one active instance
s32(100077); s32(0); s32(0); s32(-1)                # id, deactivated, object, sprite
for f in (0, 1, 1, 1, 0, 1): f32(f)                 # image index, speed, scales, angle, alpha
u32(0xFFFFFF); s32(-1); f32(0); s32(0)              # blend, mask, depth, precise
for f in (64, 32, 64, 32, 64, 32, 0, 0, 0, 270, 0, 0, 0): f32(f)
for b in (0, 0, 0, 0): s32(b)                       # bounding box
s32(1); s32(0); s32(0)                              # visible, solid, persistent
for a in range(12): s32(9 if a == 3 else -1)
s32(0); s32(-1)                                     # marked, path
for f in (0, 0, 1, 1, 0): f32(f)
s32(0); f32(0); f32(0)
s32(-1); f32(0); f32(0); f32(1); s32(0); s32(0); s32(0)
s32(1); s32(0); f64(3.0)                            # one slot: the real 3
s32(0)                                              # no deactivated instances
s32(0)                                              # slot 1 empty
# Virtual keys.
s32(851); s32(0)

with open(__file__.replace('make_one_room.py', 'one_room.sav'), 'wb') as f:
    f.write(out)
