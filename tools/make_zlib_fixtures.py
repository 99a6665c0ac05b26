#!/usr/bin/env python3
"""Writes the zlib fixtures of the byte-stream tests with Python's own zlib (an outside reference):
each NAME.z holds a zlib stream and NAME.raw the bytes it must inflate to."""
import os, random, sys, zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "zlib")
os.makedirs(out, exist_ok=True)
rng = random.Random(2101988)
cases = {
    "text": (b"The quick brown fox jumps over the lazy dog.\n" * 300, 9),
    # Larger than two 16 KB chunks in and out, barely compressible, so every loop path runs.
    "noise": (bytes(rng.getrandbits(8) for _ in range(70000)), 1),
    "zeros": (bytes(200000), 6),
    "empty": (b"", 6),
}
for name, (raw, level) in cases.items():
    if name != "zeros":  # the test knows this one: 200000 zero bytes
        open(os.path.join(out, name + ".raw"), "wb").write(raw)
    open(os.path.join(out, name + ".z"), "wb").write(zlib.compress(raw, level))
# A stream that needs a preset dictionary: inflate must refuse it.
c = zlib.compressobj(zdict=b"dictionary words")
open(os.path.join(out, "dict.z"), "wb").write(c.compress(b"dictionary words words") + c.flush())
