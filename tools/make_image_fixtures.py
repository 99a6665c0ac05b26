#!/usr/bin/python3
"""Makes the image decoder fixtures in tests/data/images and, beside each image, the reference
decode by Pillow: NAME.ref = u32 width, u32 height (little-endian), then the pixels as bytes blue,
green, red, alpha, rows from the top. PNG files are written here by hand (every colour type, bit
depth, interlacing and transparency chunk), JPEG and GIF files by Pillow. Sixteen-bit channels are
compared by their high byte, the reduction the runner makes."""
import io, os, struct, sys, zlib
from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'images')
W, H = 13, 7


def chunk(tag, body):
    return struct.pack('>I', len(body)) + tag + body + struct.pack('>I', zlib.crc32(tag + body) & 0xffffffff)


def pack_row(samples, depth):
    if depth >= 8:
        return b''.join(s.to_bytes(depth // 8, 'big') for s in samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc); acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(ctype, depth, pixel, interlace=False, plte=None, trns=None):
    """pixel(x, y) -> tuple of samples."""
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for (x0, y0, dx, dy) in passes:
        xs = list(range(x0, W, dx))
        if not xs:
            continue
        for y in range(y0, H, dy):
            raw.append(0)
            raw += pack_row([s for x in xs for s in pixel(x, y)], depth)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, depth, ctype, 0, 0, 1 if interlace else 0))
    if plte:
        data += chunk(b'PLTE', plte)
    if trns is not None:
        data += chunk(b'tRNS', trns)
    return data + chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b'')


def reference(data):
    im = Image.open(io.BytesIO(data))
    im.load()
    if im.mode in ('I;16', 'I;16B', 'I'):  # sixteen-bit grey: the high byte
        grey = Image.frombytes('L', im.size, bytes(min(255, v >> 8) for v in im.getdata()))
        if 'transparency' in im.info:
            grey.info['transparency'] = im.info['transparency'] >> 8
        im = grey
    rgba = im.convert('RGBA')
    w, h = rgba.size
    px = bytearray()
    for r, g, b, a in rgba.getdata():
        px += bytes((b, g, r, a))
    return struct.pack('<II', w, h) + bytes(px)


def save(name, data, ref=True):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)
    if ref:
        with open(os.path.join(OUT, name + '.ref'), 'wb') as f:
            f.write(reference(data))


def main():
    os.makedirs(OUT, exist_ok=True)
    for depth in (1, 2, 4, 8, 16):
        m = (1 << depth) - 1
        save('grey%d.png' % depth, png(0, depth, lambda x, y: ((x * 3 + y * 5) % (m + 1),)))
    save('grey8_trns.png', png(0, 8, lambda x, y: ((x * 20) % 256,), trns=struct.pack('>H', 40)))
    for depth in (8, 16):
        m = (1 << depth) - 1
        save('rgb%d.png' % depth, png(2, depth, lambda x, y: (x * m // W, y * m // H, (x * y * 997) % (m + 1))))
        save('greyalpha%d.png' % depth, png(4, depth, lambda x, y: (x * m // W, y * m // H)))
        save('rgba%d.png' % depth, png(6, depth, lambda x, y: (x * m // W, y * m // H, (x + y) * 211 % (m + 1), (x * 37 + y * 11) % (m + 1))))
    save('rgb8_trns.png', png(2, 8, lambda x, y: ((x % 2) * 255, 0, 0), trns=struct.pack('>HHH', 255, 0, 0)))
    for depth in (1, 2, 4, 8):
        n = 1 << depth
        plte = b''.join(bytes(((i * 53) % 256, (i * 101) % 256, (i * 29) % 256)) for i in range(n))
        save('palette%d.png' % depth, png(3, depth, lambda x, y: ((x + y * 2) % n,), plte=plte))
    plte = b''.join(bytes((i * 60, 255 - i * 60, 7)) for i in range(4))
    save('palette2_trns.png', png(3, 2, lambda x, y: ((x + y) % 4,), plte=plte, trns=bytes((0, 128))))
    save('rgba8_interlaced.png', png(6, 8, lambda x, y: (x * 19, y * 36, 200, 255 - x * 7), interlace=True))
    save('grey1_interlaced.png', png(0, 1, lambda x, y: ((x ^ y) & 1,), interlace=True))
    save('palette4_interlaced.png', png(3, 4, lambda x, y: ((x * y) % 16,), interlace=True,
                                        plte=b''.join(bytes((i * 16, i * 8, 255 - i * 16)) for i in range(16))))

    photo = Image.new('RGB', (W * 2, H * 2))
    photo.putdata([(x * 9, y * 18, (x * y) % 256) for y in range(H * 2) for x in range(W * 2)])
    for name, kw in (('baseline.jpg', {}), ('progressive.jpg', {'progressive': True})):
        b = io.BytesIO(); photo.save(b, 'JPEG', quality=90, **kw); save(name, b.getvalue())
    b = io.BytesIO(); photo.convert('L').save(b, 'JPEG', quality=90); save('grey.jpg', b.getvalue())

    # GIF: transparent index 2; and a 5 x 3 first frame at (4, 2) of a 13 x 7 screen.
    pal = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [0] * (256 * 3 - 12)
    g = Image.new('P', (W, H)); g.putpalette(pal); g.putdata([(x + y) % 4 for y in range(H) for x in range(W)])
    b = io.BytesIO(); g.save(b, 'GIF', transparency=2); save('transparent.gif', b.getvalue())
    b = io.BytesIO(); g.save(b, 'GIF'); save('opaque.gif', b.getvalue())
    # Pillow fills the screen around a smaller first frame with the background colour; the
    # runner leaves it transparent, so the reference clears what lies outside the frame.
    data = small_frame_gif()
    save('small_frame.gif', data)
    ref = bytearray(reference(data))
    for y in range(H):
        for x in range(W):
            if not (4 <= x < 9 and 2 <= y < 5):
                ref[8 + (y * W + x) * 4: 12 + (y * W + x) * 4] = bytes(4)
    with open(os.path.join(OUT, 'small_frame.gif.ref'), 'wb') as f:
        f.write(bytes(ref))


def small_frame_gif():
    """A hand-made GIF: 13 x 7 screen, global map of 4 colours, one 5 x 3 frame at (4, 2)."""
    out = b'GIF89a' + struct.pack('<HHBBB', W, H, 0x81, 0, 0)
    out += bytes((10, 20, 30, 200, 100, 50, 0, 255, 0, 255, 255, 255))
    out += b'\x2c' + struct.pack('<HHHHB', 4, 2, 5, 3, 0)
    idx = bytes((i % 4) for i in range(15))
    out += bytes((2,)) + lzw(idx, 2) + b'\x3b'
    return out


def lzw(data, min_size):
    """Uncompressed-style LZW: a clear code before every code so the code size never grows."""
    clear, end, size = 1 << min_size, (1 << min_size) + 1, min_size + 1
    bits, nbits, out = 0, 0, bytearray()
    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits; nbits += size
        while nbits >= 8:
            out.append(bits & 255); bits >>= 8; nbits -= 8
    for v in data:
        emit(clear); emit(v)
    emit(end)
    if nbits:
        out.append(bits & 255)
    blocks = b''
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes((len(part),)) + bytes(part)
    return blocks + b'\x00'


if __name__ == '__main__':
    main()
