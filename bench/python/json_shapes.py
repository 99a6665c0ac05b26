#!/usr/bin/env python3
"""Five JSON documents of different shapes for the json_decode and json_encode benchmarks
(BM_JsonShapeDecode, BM_JsonShapeEncode in bench/Support/Json_bench.cpp) and their anchors,
Python's json.loads and json.dumps; and a 20 MB document for the first decode of a process
(BM_JsonFirstDecode). bench/json_compare.py --shapes / --first runs both sides interleaved.

  json_shapes.py write DIR      writes DIR/deep.json, objects.json, strings.json, numbers.json,
                                flat.json (about 2 MB each) and large.json (about 20 MB), the same
                                bytes on every run (a seeded generator)
  json_shapes.py time DIR [N]   checks the runner's result of each document (DIR/<name>.encoded.json,
                                written by the benchmark) equal to json.loads' result, then times
                                json.loads, and json.dumps of what it loaded, over N rounds of at
                                least half a second and prints the median milliseconds per call,
                                one line per document and work
  json_shapes.py first DIR      the CPU time of one json.loads of DIR/large.json, the first of
                                this process

The shapes: deep nesting (trees of objects and arrays 10 to 90 levels deep); many small objects
(records in an array and in a keyed object); long strings with escapes, non-ASCII letters and
surrogate pairs; many numbers with fractions and exponents; one flat object of 50,000 members
(numbers, short texts, booleans). json.dumps writes non-ASCII letters as they are
(ensure_ascii=False), as the runner does."""
import json
import os
import random
import sys
import time

from json_records import per_call

NAMES = ("deep", "objects", "strings", "numbers", "flat")
TARGET = 2_000_000  # bytes per document, roughly
LARGE = 20_000_000


def word(rng):
    return "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))


def number(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return str(rng.randint(-10**9, 10**9))
    if kind == 1:
        return "%.*f" % (rng.randint(1, 6), rng.uniform(-1e4, 1e4))
    if kind == 2:
        return "%.*e" % (rng.randint(1, 16), rng.uniform(-10, 10) * 10.0 ** rng.randint(-300, 300))
    if kind == 3:
        return "%d.%dE%+d" % (rng.randint(0, 99), rng.randint(0, 9999), rng.randint(-30, 30))
    if kind == 4:
        return repr(rng.random())
    return "%de%d" % (rng.randint(1, 9), rng.randint(0, 20))


def deep(rng):
    def tree(depth):
        if depth == 0:
            return rng.choice(['"leaf"', "1", "2.5", "true", "[]", "{}"])
        inner = tree(depth - 1)
        if depth % 2:
            return '{"n": %d, "%s": %s}' % (depth, word(rng), inner)
        return '[%s, "%s", %s]' % (number(rng), word(rng), inner)

    parts, size = [], 0
    while size < TARGET:
        t = tree(rng.randint(10, 90))
        parts.append(t)
        size += len(t) + 2
    return '{"trees": [%s]}' % ", ".join(parts)


def record(rng, i):
    return ('{"id": %d, "name": "%s", "x": %s, "y": %s, "on": %s, "tags": ["%s", "%s"], "at": {"room": %d, "z": %d}}'
            % (i, word(rng), number(rng), number(rng), rng.choice(["true", "false"]), word(rng), word(rng),
               rng.randint(0, 99), rng.randint(-5, 5)))


def objects(rng, target=TARGET):
    items, keyed, size, i = [], [], 0, 0
    while size < target:
        r = record(rng, i)
        if i % 4 == 3:
            keyed.append('"%s_%d": %s' % (word(rng), i, r))
        else:
            items.append(r)
        size += len(r) + 2
        i += 1
    return '{"items": [%s], "byName": {%s}}' % (", ".join(items), ", ".join(keyed))


# Escapes, raw UTF-8 (2, 3 and 4 bytes), \u escapes of 2 and 3 byte letters and surrogate pairs.
PIECES = ("\\n", "\\t", '\\"', "\\\\", "\\/", "\\u00e9", "\\u4e2d", "\\ud83d\\ude00", "\\ud834\\udd1e",
          "\u00e9t\u00e9", "\u4e2d\u6587", "\U0001f600", "\\r\\n", "\\b\\f")


def text(rng, length):
    out, n = [], 0
    while n < length:
        if rng.random() < 0.2:
            p = rng.choice(PIECES)
        else:
            p = " ".join(word(rng) for _ in range(rng.randint(1, 6))) + " "
        out.append(p)
        n += len(p)
    return '"%s"' % "".join(out)


def strings(rng):
    parts, size, i = [], 0, 0
    while size < TARGET:
        t = text(rng, rng.randint(500, 12000))
        parts.append('"t%d": %s' % (i, t) if i % 2 else t)
        size += len(t) + 8
        i += 1
    texts = [p for k, p in enumerate(parts) if k % 2 == 0]
    members = [p for k, p in enumerate(parts) if k % 2]
    return '{"texts": [%s], %s}' % (", ".join(texts), ", ".join(members))


def numbers(rng):
    rows, size = [], 0
    while size < TARGET:
        row = "[%s]" % ", ".join(number(rng) for _ in range(rng.randint(5, 200)))
        rows.append(row)
        size += len(row) + 2
    return '{"series": [%s], "scale": 1e-3}' % ", ".join(rows)


def flat(rng):
    members = []
    for i in range(50_000):
        kind = i % 3
        value = number(rng) if kind == 0 else '"%s"' % word(rng) if kind == 1 else rng.choice(["true", "false"])
        members.append('"%s_%d": %s' % (word(rng), i, value))
    return "{%s}" % ", ".join(members)


def large(rng):
    return objects(rng, LARGE)


def write(folder):
    os.makedirs(folder, exist_ok=True)
    makers = (deep, objects, strings, numbers, flat, large)
    for seed, (name, make) in enumerate(zip(NAMES + ("large",), makers)):
        doc = make(random.Random(20261216 + seed))
        json.loads(doc)  # well formed
        with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as f:
            f.write(doc)


def normal(v):
    """The document as json_decode keeps it: null members left out, null elements read as 0."""
    if isinstance(v, dict):
        return {k: normal(x) for k, x in v.items() if x is not None}
    if isinstance(v, list):
        return [0 if x is None else normal(x) for x in v]
    return v


def timing(folder, rounds):
    for name in NAMES:
        with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
            doc = f.read()
        with open(os.path.join(folder, name + ".encoded.json"), encoding="utf-8") as f:
            ours = json.load(f)
        if ours != normal(json.loads(doc)):
            print("python json_shapes: the runner's result of %s differs from Python's" % name)
            sys.exit(1)
        t = per_call(lambda: json.loads(doc), rounds)
        print("%s: %.3f ms (%.1f MB/s)" % (name, t * 1e3, len(doc.encode("utf-8")) / t / 1e6))
        data = json.loads(doc)
        t = per_call(lambda: json.dumps(data, ensure_ascii=False), rounds)
        print("encode_%s: %.3f ms (%.1f MB/s of the document)" % (name, t * 1e3, len(doc.encode("utf-8")) / t / 1e6))


def first(folder):
    with open(os.path.join(folder, "large.json"), encoding="utf-8") as f:
        doc = f.read()
    start = time.process_time()
    json.loads(doc)
    print("first: %.3f ms" % ((time.process_time() - start) * 1e3))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("write", "time", "first"):
        sys.exit(__doc__)
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "first":
        first(sys.argv[2])
    else:
        timing(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 3)


main()
