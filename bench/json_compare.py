#!/usr/bin/env python3
"""json_decode / json_encode against Python's json.loads / json.dumps on the same documents,
interleaved, for a number of rounds; prints the medians and the ratios runner / Python (CPU time
per call on both sides, as the machines are shared; below 1 the runner is faster).

Without --shapes: vantor_bench's BM_JsonRecords_* (which writes the document and its own result),
then bench/python/json_records.py (which checks that result equal to Python's before timing).
With --shapes: bench/python/json_shapes.py writes its documents (deep nesting, many small
objects, long strings with escapes, many numbers, a flat object of 50,000 members) to a folder,
then in turn vantor_bench's BM_JsonShapeDecode / BM_JsonShapeEncode (json_decode of each, writing
its result beside it, and the encode of that result) and json_shapes.py time (which checks each
result equal to json.loads' before timing json.loads and json.dumps).
With --first: the first json_decode of a 20 MB document in a fresh process (BM_JsonFirstDecode)
against the first json.loads of a fresh Python (json_shapes.py first), a process each a round.
Usage: bench/json_compare.py [--bench build/bench/bench/vantor_bench] [--rounds 5] [--shapes | --first]"""
import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHAPES = ("deep", "objects", "strings", "numbers", "flat")
SHAPES_FOLDER = "/tmp/vantor_json_shapes"


def runner(bench, pattern):
    """Milliseconds per call by benchmark: the records pair as decode / encode, the shapes by name."""
    out = subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, VANTOR_JSON_SHAPES=SHAPES_FOLDER)).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (b["name"], b.get("error_message")))
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
        name = b["name"]
        if "Shape" in name:
            key = ("encode_" if "Encode" in name else "") + SHAPES[int(name.split("/")[1])]
        elif "First" in name:
            key = "first"
        else:
            key = name.split("_")[-1].lower()
        times[key] = b["cpu_time"] * scale
    return times


def python(args):
    out = subprocess.run([sys.executable] + args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(out.stdout + out.stderr)
    times = {}
    for line in out.stdout.splitlines():
        name, rest = line.split(": ", 1)
        name = name.split(".")[-1] if name.startswith("python") else name
        times[{"loads": "decode", "dumps": "encode"}.get(name, name)] = float(rest.split()[0])
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "bench", "vantor_bench"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--shapes", action="store_true")
    parser.add_argument("--first", action="store_true")
    args = parser.parse_args()
    script = os.path.join(HERE, "python", "json_shapes.py")
    if args.shapes or args.first:
        subprocess.run([sys.executable, script, "write", SHAPES_FOLDER], check=True)
    if args.first:
        pattern, anchor = "JsonFirstDecode", [script, "first", SHAPES_FOLDER]
        rows = [("first", "json.loads", os.path.join(SHAPES_FOLDER, "large.json"))]
    elif args.shapes:
        pattern, anchor = "JsonShape", [script, "time", SHAPES_FOLDER]
        rows = [(k, "json.loads", os.path.join(SHAPES_FOLDER, k + ".json")) for k in SHAPES]
        rows += [("encode_" + k, "json.dumps", os.path.join(SHAPES_FOLDER, k + ".json")) for k in SHAPES]
    else:
        pattern, anchor = "JsonRecords", [os.path.join(HERE, "python", "json_records.py")]
        rows = [(k, a, "/tmp/vantor_json_records.json")
                for k, a in (("decode", "json.loads"), ("encode", "json.dumps"))]
    ours, theirs = {k: [] for k, _, _ in rows}, {k: [] for k, _, _ in rows}
    for _ in range(args.rounds):
        for side, times in ((ours, runner(args.bench, pattern)), (theirs, python(anchor))):
            for k in side:
                side[k].append(times[k])
    checked = "" if args.first else "results checked equal; "
    print("%s%d interleaved rounds, medians" % (checked, args.rounds))
    for k, name, path in rows:
        size = os.path.getsize(path)
        a, b = statistics.median(ours[k]), statistics.median(theirs[k])
        print("%-8s %9d bytes  runner %.3f ms (%.1f MB/s)  Python %s %.3f ms (%.1f MB/s)  time ratio %.2f"
              % (k, size, a, size / a / 1e3, name, b, size / b / 1e3, a / b))


main()
