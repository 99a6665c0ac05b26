#!/usr/bin/env python3
"""The anchor of BM_JsonRecords_Decode / BM_JsonRecords_Encode (bench/Support/Json_bench.cpp):
json.loads and json.dumps on the document that benchmark writes. First checks that the runner's
results equal Python's: the runner's json_encode text of its json_decode result (written beside
the document) must load to the same data as the document itself (its booleans read as 1 and 0,
which Python compares equal to True and False). Then json.loads (the result dropped each time, as
the runner destroys its map) and json.dumps, each timed over rounds of at least half a second;
prints the median milliseconds per call. Usage: json_records.py [rounds]"""
import json
import statistics
import sys
import time

DOCUMENT = "/tmp/vantor_json_records.json"
ENCODED = "/tmp/vantor_json_records.encoded.json"


def per_call(fn, rounds):
    """Median CPU seconds per call (the process's own time: the machines are shared)."""
    times = []
    for _ in range(rounds):
        n, start = 0, time.process_time()
        while True:
            fn()
            n += 1
            elapsed = time.process_time() - start
            if elapsed >= 0.5:
                break
        times.append(elapsed / n)
    return statistics.median(times)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    text = open(DOCUMENT, encoding="utf-8").read()
    data = json.loads(text)
    if json.loads(open(ENCODED, encoding="utf-8").read()) != data:
        print("python json_records: the runner's result differs from Python's")
        sys.exit(1)
    loads = per_call(lambda: json.loads(text), rounds)
    dumps = per_call(lambda: json.dumps(data), rounds)
    size = len(text.encode("utf-8"))
    print("python json.loads: %.3f ms (%.1f MB/s)" % (loads * 1e3, size / loads / 1e6))
    print("python json.dumps: %.3f ms (%.1f MB/s of the document)" % (dumps * 1e3, size / dumps / 1e6))


if __name__ == "__main__":
    main()
