#!/usr/bin/env python3
"""json_decode / json_encode against Python's json.loads / json.dumps on the same document,
interleaved: vantor_bench's BM_JsonRecords_* (which writes the document and its own result), then
bench/python/json_records.py (which checks that result equal to Python's before timing), in turn,
for a number of rounds; prints the medians and the ratios runner / Python (time per call; below 1
the runner is faster).
Usage: bench/json_compare.py [--bench build/bench/bench/vantor_bench] [--rounds 5]"""
import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def runner(bench):
    out = subprocess.run([bench, "--benchmark_filter=JsonRecords", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
        times[b["name"].split("_")[-1].lower()] = b["real_time"] * scale
    return times


def python():
    out = subprocess.run([sys.executable, os.path.join(HERE, "python", "json_records.py")],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(out.stdout + out.stderr)
    times = {}
    for line in out.stdout.splitlines():
        name, rest = line.split(": ", 1)
        times["decode" if name.endswith("loads") else "encode"] = float(rest.split()[0])
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "bench", "vantor_bench"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    ours, theirs = {"decode": [], "encode": []}, {"decode": [], "encode": []}
    for _ in range(args.rounds):
        for side, times in ((ours, runner(args.bench)), (theirs, python())):
            for k in side:
                side[k].append(times[k])
    size = os.path.getsize("/tmp/vantor_json_records.json")
    print("document: %d bytes; results checked equal; %d interleaved rounds, medians" % (size, args.rounds))
    for k, anchor in (("decode", "json.loads"), ("encode", "json.dumps")):
        a, b = statistics.median(ours[k]), statistics.median(theirs[k])
        print("json_%s %.3f ms (%.1f MB/s)  Python %s %.3f ms (%.1f MB/s)  ratio %.2f"
              % (k, a, size / a / 1e3, anchor, b, size / b / 1e3, a / b))


main()
