#!/usr/bin/env python3
"""Start-up time of quenbo: from just before the process is started to its first presented frame.

The runner prints "First frame presented at monotonic N us" (CLOCK_MONOTONIC) at its first
present; this script notes the same clock before it starts the process and prints the difference.
Usage: tools/quenbo_startup.py [runner] [runs]   (default build/play/quenbo, 5 runs)
Needs a display (run it under xvfb-run) or SDL_VIDEODRIVER=offscreen.
"""
import os
import re
import subprocess
import sys
import time

runner = sys.argv[1] if len(sys.argv) > 1 else "build/play/quenbo"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
pattern = re.compile(rb"First frame presented at monotonic (\d+) us")
env = dict(os.environ, VANTOR_UNATTENDED="1")
env.setdefault("ALSOFT_DRIVERS", "null")
figures = []
for _ in range(runs):
    start = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    proc = subprocess.Popen([runner], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    presented = None
    for line in proc.stdout:
        m = pattern.search(line)
        if m:
            presented = int(m.group(1))
            break
    proc.kill()
    proc.wait()
    if presented is None:
        sys.exit("the runner ended without presenting a frame")
    figures.append((presented - start) / 1000.0)
figures.sort()
print("start-up to first presented frame (ms): " + ", ".join(f"{f:.1f}" for f in figures))
print(f"median {figures[len(figures) // 2]:.1f} ms, best {figures[0]:.1f} ms")
