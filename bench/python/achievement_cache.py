#!/usr/bin/env python3
"""The anchor of BM_AchievementCacheLoadSave: reads a cache file of 2,049 records with struct
(type, NUL-terminated name, value), packs them again and writes the file once, as the runner's
load does. Usage: achievement_cache.py [seconds]"""
import os
import struct
import sys
import tempfile
import time


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "playerachievementcache.dat")
    with open(path, "wb") as f:
        for k in range(2049):
            f.write(struct.pack("<i", 1 + k % 3) + b"achievement_%d\0" % k + struct.pack("<I", k))
    done = 0
    start, cpu = time.perf_counter(), time.process_time()
    while time.perf_counter() - start < seconds:
        data = open(path, "rb").read()
        records, i = [], 0
        while i < len(data) and len(records) < 2049:
            kind, = struct.unpack_from("<i", data, i)
            j = data.index(b"\0", i + 4)
            value, = struct.unpack_from("<I", data, j + 1)
            records.append((kind, data[i + 4:j], value))
            i = j + 5
        out = b"".join(struct.pack("<i", t) + n + b"\0" + struct.pack("<I", v) for t, n, v in records)
        # Replaced whole, as the runner writes it: a temporary file renamed over the old one.
        with open(path + ".tmp", "wb") as f:
            f.write(out)
        os.replace(path + ".tmp", path)
        done += 1
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    print("python achievement_cache: %.0f loads/s, %.1f us wall, %.1f us CPU each"
          % (done / cpu, 1e6 * elapsed / done, 1e6 * cpu / done))
    os.remove(path)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
