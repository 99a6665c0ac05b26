#!/usr/bin/python3
"""Makes tests/data/vector/fills.ref, the reference for the vector sprite fill test: a set of
overlapping triangles of solid colours rasterised by Pillow on a 64 x 64 black canvas, in draw order.
Layout (little-endian): u32 triangle count; per triangle six f32 corners in pixels (x0, y0, x1, y1,
x2, y2) and a u32 ARGB colour; then 64 x 64 u32 ARGB reference pixels, rows from the top; then
64 x 64 bytes, 1 where a pixel lies within 1.5 pixels of a triangle edge (the rasterisers may
differ there, so the test skips those)."""
import math, os, random, struct
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'vector')
SIZE = 64


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def main():
    rng = random.Random(7)
    triangles = []
    for _ in range(12):
        pts = [(rng.uniform(2, 62), rng.uniform(2, 62)) for _ in range(3)]
        colour = 0xFF000000 | rng.randrange(0x40, 0x100) << 16 | rng.randrange(0x40, 0x100) << 8 | rng.randrange(0x40, 0x100)
        triangles.append((pts, colour))
    image = Image.new('RGB', (SIZE, SIZE), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    for pts, colour in triangles:
        draw.polygon(pts, fill=((colour >> 16) & 255, (colour >> 8) & 255, colour & 255))
    near = bytearray(SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            cx, cy = x + 0.5, y + 0.5
            for pts, _ in triangles:
                for i in range(3):
                    (ax, ay), (bx, by) = pts[i], pts[(i + 1) % 3]
                    if segment_distance(cx, cy, ax, ay, bx, by) < 1.5:
                        near[y * SIZE + x] = 1
    out = bytearray(struct.pack('<I', len(triangles)))
    for pts, colour in triangles:
        out += struct.pack('<6f', *[c for p in pts for c in p]) + struct.pack('<I', colour)
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b = image.getpixel((x, y))
            out += struct.pack('<I', 0xFF000000 | r << 16 | g << 8 | b)
    out += near
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, 'fills.ref'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
