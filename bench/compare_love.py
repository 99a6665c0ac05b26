#!/usr/bin/env python3
"""The runner against LOVE 11.4 on the same work, side by side, interleaved.

  bench/compare_love.py [--build build/bench] [--rounds 3] [--frames 3000] [--parts level,sprites,startup]

Parts (each run interleaved: runner, LOVE, runner, LOVE, ...; medians of the rounds):
  level    QUENBO's level timedemo (BM_QuenboLevel on the committed recording, unpaced, frame skip
           off) against bench/love/quenbo replaying the same level and ball path (exported by a
           first runner run), with llvmpipe's default threads and with LP_NUM_THREADS=0.
  sprites  N moving copies of one sprite drawn and presented (BM_Sprites) against bench/love/sprites,
           N = 10,000 and 100,000, both llvmpipe modes.
  startup  process start to the first presented frame: quenbo against LOVE running the port
           (7 rounds).
Prints wall ms per frame, main-thread CPU ms per frame, draw calls and the ratios runner / LOVE.
Needs the bench preset built (cmake --preset bench && cmake --build --preset bench). Installs
Debian's love package when it is missing. Headless (SDL's offscreen driver) unless
SDL_VIDEODRIVER says otherwise.
"""
import argparse
import gzip
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODES = [("default threads", {}), ("LP_NUM_THREADS=0", {"LP_NUM_THREADS": "0"})]
SPRITE_FRAMES = {10000: 200, 100000: 40}  # as BM_Sprites registers them


def ensure_love():
    if shutil.which("love"):
        return
    install = ["apt-get", "install", "-y", "love"]
    if shutil.which("flock"):
        install = ["flock", "/tmp/vantor-apt.lock"] + install
    subprocess.run(install, check=True, stdout=subprocess.DEVNULL)


def environment(extra):
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("ALSOFT_DRIVERS", "null")
    env["VANTOR_UNATTENDED"] = "1"
    env.update(extra)
    return env


def runner_bench(bench, pattern, env):
    """Runs one benchmark of vantor_bench; its counters (and real time per iteration in ms)."""
    out = subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         env=env, capture_output=True, text=True, check=True).stdout
    result = json.loads(out)["benchmarks"][0]
    if result.get("error_occurred"):
        sys.exit("runner benchmark failed: " + result.get("error_message", "?"))
    return result


def love_run(args, env):
    out = subprocess.run(["love"] + args, env=env, capture_output=True, text=True).stdout
    m = re.search(r"RESULT frames=(\d+) wall_ms=([\d.]+) main_cpu_ms=([\d.]+) draws=([\d.]+)", out)
    if not m:
        sys.exit("the LOVE run printed no result:\n" + out[-2000:])
    return {"wall": float(m.group(2)), "cpu": float(m.group(3)), "draws": float(m.group(4))}


def median(values):
    return statistics.median(values)


def row(name, ours, theirs):
    """One table row from lists of per-round dicts (wall, cpu, draws)."""
    w, c = median([r["wall"] for r in ours]), median([r["cpu"] for r in ours])
    lw, lc = median([r["wall"] for r in theirs]), median([r["cpu"] for r in theirs])
    d, ld = median([r["draws"] for r in ours]), median([r["draws"] for r in theirs])
    print(f"| {name} | {w:.1f} | {lw:.1f} | {w / lw:.2f} | {c:.1f} | {lc:.1f} | {c / lc:.2f} | {d:.0f} | {ld:.0f} |")
    sys.stdout.flush()


def header(title):
    print(f"\n{title}\n")
    print("| run | runner wall ms/frame | LOVE wall ms/frame | wall ratio | runner main CPU ms/frame "
          "| LOVE main CPU ms/frame | CPU ratio | runner draws | LOVE draws |")
    print("|---|---|---|---|---|---|---|---|---|")


def level(bench, rounds, frames, work):
    recording = os.path.join(work, "playthrough.rec")
    with gzip.open(os.path.join(ROOT, "game", "recordings", "playthrough.rec.gz"), "rb") as src, \
            open(recording, "wb") as dst:
        shutil.copyfileobj(src, dst)
    exported = os.path.join(work, "level.lua")
    base = {"VANTOR_BENCH_RECORDING": recording, "VANTOR_BENCH_LEVEL_FRAMES": str(frames)}
    runner_bench(bench, "BM_QuenboLevel", environment(dict(base, VANTOR_BENCH_EXPORT=exported)))
    if rounds == 0:
        return
    header(f"QUENBO's level, {frames} frames, medians of {rounds} interleaved rounds")
    for name, extra in MODES:
        ours, theirs = [], []
        for _ in range(rounds):
            c = runner_bench(bench, "BM_QuenboLevel", environment(dict(base, **extra)))
            ours.append({"wall": c["mean_ms"], "cpu": c["main_cpu_ms_per_frame"], "draws": c["draws_per_frame"]})
            theirs.append(love_run([os.path.join(ROOT, "bench", "love", "quenbo"), exported, str(frames)],
                                   environment(extra)))
        row(name, ours, theirs)


def sprites(bench, rounds):
    header(f"Sprite throughput, medians of {rounds} interleaved rounds")
    for count, frames in SPRITE_FRAMES.items():
        for name, extra in MODES:
            ours, theirs = [], []
            for _ in range(rounds):
                c = runner_bench(bench, f"BM_Sprites/{count}/", environment(extra))
                ours.append({"wall": c["real_time"], "cpu": c["main_cpu_ms_per_frame"], "draws": c["draws_per_frame"]})
                theirs.append(love_run([os.path.join(ROOT, "bench", "love", "sprites"), str(count), str(frames)],
                                       environment(extra)))
            row(f"{count} sprites, {name}", ours, theirs)


def first_frame(command, env):
    """Milliseconds from just before the start to the "First frame presented" line."""
    pattern = re.compile(rb"First frame presented at monotonic (\d+) us")
    start = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    presented = None
    for line in proc.stdout:
        m = pattern.search(line)
        if m:
            presented = int(m.group(1))
            break
    proc.kill()
    proc.wait()
    if presented is None:
        sys.exit("no first frame from " + " ".join(command))
    return (presented - start) / 1000.0


def startup(build, work, rounds=7):
    exported = os.path.join(work, "level.lua")
    quenbo = os.path.join(build, "quenbo")
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(first_frame([quenbo], environment({})))
        theirs.append(first_frame(["love", os.path.join(ROOT, "bench", "love", "quenbo"), exported, "1",
                                   "--startup"], environment({})))
    o, t = median(ours), median(theirs)
    print(f"\nStart-up to the first presented frame, medians of {rounds} interleaved runs\n")
    print("| runner (quenbo) | LOVE (the port) | ratio |\n|---|---|---|")
    print(f"| {o:.1f} ms | {t:.1f} ms | {o / t:.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--parts", default="level,sprites,startup")
    options = parser.parse_args()
    bench = os.path.join(options.build, "bench", "vantor_bench")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the bench preset first")
    ensure_love()
    parts = options.parts.split(",")
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the start")
    with tempfile.TemporaryDirectory(prefix="vantor-love-") as work:
        if "level" in parts or "startup" in parts:
            level(bench, options.rounds if "level" in parts else 0, options.frames, work)
        if "sprites" in parts:
            sprites(bench, options.rounds)
        if "startup" in parts:
            startup(options.build, work)
    print(f"\nload average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
