#!/usr/bin/env python3
"""Ours against LÖVE 11.4, interleaved: each round runs every scene on both sides in turn; the
report gives the median of the rounds and the ratio ours / LÖVE (below 1: ours is faster).
Run through bench/love/run.sh, which builds the bench preset and sets the headless environment."""
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = os.path.join(ROOT, "build/bench/bench/vantor_bench")
LIBRARY = os.path.join(ROOT, "build/bench/bench/vantor_dll_test.so")
PARTICLE_FRAMES = {10000: 200, 100000: 40}
CALLS = 20000000


def ours(pattern):
    """{benchmark name: its json record} for the benchmarks matching the pattern."""
    out = subprocess.run([BENCH, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def love(*args):
    """The lines LÖVE printed, split into words."""
    out = subprocess.run(["love", *args], check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.startswith("love_")]


def per_call_ns(record):
    return record["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[record["time_unit"]]


def main():
    rounds = int(next((a for a in sys.argv[1:] if a.isdigit()), "3"))
    quenbo = "--no-quenbo" not in sys.argv
    samples = {}

    def add(key, value):
        samples.setdefault(key, []).append(value)

    for _ in range(rounds):
        for count, frames in PARTICLE_FRAMES.items():
            record = next(iter(ours("BM_ParticlesGL/%d/" % count).values()))
            add(("particles %d, ms per frame" % count, "ours"), per_call_ns(record) / 1e6)
            line = love(os.path.join(ROOT, "bench/love/particles"), str(count), str(frames))[0]
            add(("particles %d, ms per frame" % count, "love"), float(line[2]))
        records = ours("BM_DllCall")
        for name, label in (("BM_DllCallTwoReals", "two_reals"), ("BM_DllCallFourMixed", "four_mixed")):
            add(("native call %s, ns" % label, "ours"), per_call_ns(records[name]))
        for line in love(os.path.join(ROOT, "bench/love/ffi"), LIBRARY, str(CALLS)):
            add(("native call %s, ns" % line[1], "love"), float(line[2]))
        if quenbo:
            records = ours("BM_QuenboLevel")
            for arg, label in ((0, "ours"), (1, "love")):
                add(("QUENBO level, mean ms per frame (profiler off / on)", label),
                    records["BM_QuenboLevel/%d/iterations:1/real_time" % arg]["mean_ms"])

    print("%-55s %12s %12s %8s" % ("scene (median of %d rounds)" % rounds, "ours", "anchor", "ratio"))
    for scene in dict.fromkeys(k[0] for k in samples):
        a = statistics.median(samples[(scene, "ours")])
        b = statistics.median(samples[(scene, "love")])
        print("%-55s %12.3f %12.3f %8.2f" % (scene, a, b, a / b))
    print("(the QUENBO row compares ours with the profiler off against ours with it on)")


if __name__ == "__main__":
    main()
