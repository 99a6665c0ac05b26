#!/usr/bin/env python3
"""The anchor of BM_SteamLeaderboardDownload: builds the same "leaderboard_download" result (a dict
with the "entries" text) from the same 100 entries with Python's json and base64, and prints how
many it builds per second. Usage: steam_entries.py [seconds]"""
import base64
import json
import struct
import sys
import time

FORMS = ["Player %d", 'He said "hi" %d', "back\\slash %d", "Zo\u00eb %d"]
ENTRIES = []
for i in range(100):
    words = 64 if i % 7 == 0 else 2 if i % 3 == 0 else 0
    details = [i * 1000 + w - 50 for w in range(words)]
    ENTRIES.append((FORMS[i % 4] % i, 100000 - 37 * i, i + 1, details))


def build():
    parts = []
    for name, score, rank, details in ENTRIES:
        quoted = json.dumps(name, ensure_ascii=False)
        if details:
            data = base64.b64encode(struct.pack("<%di" % len(details), *details)).decode()
            parts.append('{ "name":%s , "score":%d , "rank":%d, "data":"%s" }' % (quoted, score, rank, data))
        else:
            parts.append('{ "name":%s , "score":%d , "rank":%d }' % (quoted, score, rank))
    text = '{\n"entries": [\n' + ",\n".join(parts) + ("\n" if parts else "") + "]}"
    return {"event_type": "leaderboard_download", "id": 1, "status": 0, "lb_name": "Board",
            "num_entries": len(ENTRIES), "entries": text}


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    built = 0
    start, cpu = time.perf_counter(), time.process_time()
    while time.perf_counter() - start < seconds:
        build()
        built += 1
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    # Wall and CPU time per download, as Google Benchmark's Time and CPU columns.
    print("python steam_entries: %.0f downloads/s, %.1f us wall, %.1f us CPU each"
          % (built / cpu, 1e6 * elapsed / built, 1e6 * cpu / built))


if __name__ == "__main__":
    main()
