#!/usr/bin/env python3
"""The runner against LOVE 11.4 on the same work, side by side, interleaved.

  bench/compare_love.py [--build build/bench] [--rounds 3] [--frames 3000] [--cores 0-7]
                        [--parts level,sprites,moving,vector,skeleton,particles,mesh,startup,game]

Parts (each run interleaved: runner, LOVE, runner, LOVE, ...; medians of the rounds):
  level     QUENBO's level timedemo (BM_QuenboLevel on the committed recording, unpaced, frame skip
            off) against bench/love/quenbo replaying the same level, ball path and active set
            (exported by a first runner run), with llvmpipe's default threads and with
            LP_NUM_THREADS=0. Also the peak resident memory of both processes. Beside it, as a
            second anchor, bench/love/quenbo-plain: the same frames drawn the plain way (its own
            columns; it must make the port's GL draws frame by frame).
  sprites   N moving copies of one sprite drawn and presented in a 1280 x 720 window (BM_Sprites)
            against bench/love/sprites, N = 10,000 and 100,000, both llvmpipe modes.
  moving    N copies of the box sprite at a quarter of its size (8 x 8), each moved by a fractional
            step every frame and drawn with draw_sprite_ext, in a 640 x 360 window, straight into
            the window and through a 640 x 360 surface (BM_MovingSprites) against
            bench/love/moving (one love.graphics.draw a sprite, into the window or a canvas),
            N = 10,000 and 100,000, both modes.
  vector    a 2,000-triangle vector sprite drawn 500 times a frame, plain and under a clip shape
            (BM_VectorSprite*GL) against bench/love/vector, both modes.
  skeleton  1,000 posed 20-bone skeletons (BM_SkeletonGL) against bench/love/skeleton, both modes.
  particles N live particles updated and drawn into a 512 x 512 target, a one-pixel read each frame
            (BM_ParticlesGL) against bench/love/particles (a ParticleSystem into a 512 x 512 canvas),
            N = 10,000 and 100,000, both modes.
  mesh      a frozen 10,000-triangle mesh drawn 100 times, that mesh rewritten and drawn once, a
            12-triangle model drawn 1,000 times, and the same under a shader whose uniform changes
            before every draw (BM_Mesh*GL, BM_ModelGL, BM_ShaderUniformModelGL) against
            bench/love/mesh, 256 x 256, each frame presented, both modes.
  startup   process start to the first presented frame: quenbo against LOVE running the port
            (7 rounds).
  game      the whole game (quenbo on the committed recording, paced, music and sounds on
            OpenAL's null device) for 60 s of game time from its start: title, menu, level. Against
            the port replaying the level frames those 60 s reach. Peak resident memory of each
            process, interleaved, and the runner's memory sampled along its last round.
Each pair prints what both sides did (frames drawn, objects per frame, drawing size and the size
of the surface drawn into before the window) and stops with an error when they differ; then wall
ms per frame, main-thread CPU ms per frame, GL draw calls per frame and the ratios runner / LOVE.
Every row is measured twice on the runner's side, with its GL device's renderer-specific paths on
and off (VANTOR_GL_GENERIC=1), against the same LOVE run: each round runs the runner with the
paths, LOVE, then the runner without them. Both sides run pinned to the same cores (--cores,
default: the cores this script may use).

GL draw calls (and GL state calls, printed beside them) are counted in a pass of their own (a frame ends at its present; for particles, which
present nothing, at its one-pixel read) before a scene's timed rounds (the counting
stand-in, bench/gl_draw_count.c, built here with cc and put in front of both processes with
LD_PRELOAD, sees every glDraw* call whichever way the process loads GL), with llvmpipe's default
threads: how many threads rasterise changes no GL call. The runner is counted with its paths on
and off. Its count with the paths off must equal LOVE's frame by frame, past each side's first
two frames (LOVE's vertex streams grow there, which flushes a batch early), or the comparison
stops; the level's frames may differ by DRAW_SLACK_LEVEL draws (see there).
With the paths on the runner may cut one draw into several (indexRangePieces cuts a draw of more
than 682 quads into 4,092-index pieces), so that count is printed, not held to LOVE's.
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
GENERIC = {"VANTOR_GL_GENERIC": "1"}  # the runner's GL device without its renderer-specific paths
# The level's port redraws every box, the trail, the backdrop and the GUI as the runner does, but
# does not break its batches in every place the runner does: over the committed recording's first
# 3,000 level frames the runner made 3 GL draws more than the port in most frames, 5 to 13 more in
# a fifth of them and 1 fewer in a few (where from is not traced), of 65 to 700 a frame. Frames
# further apart than this are no longer the same level.
DRAW_SLACK_LEVEL = 16
DRAW_LEAD_IN = 2  # frames at the start of a run whose draw calls are not compared (see the top)
SPRITE_FRAMES = {10000: 200, 100000: 40}  # as BM_Sprites registers them
VECTOR_FRAMES = 20  # as BM_VectorSprite*GL register them
SKELETON_FRAMES = 200  # as BM_SkeletonGL registers it
PARTICLE_FRAMES = {10000: 200, 100000: 40}  # as BM_ParticlesGL registers it
MESH_FRAMES = 100  # as the mesh benchmarks register them
PIN = []  # the taskset prefix both sides run under
SHIM = []  # the built counting stand-in
# What both sides of a pair must have done alike: (key, what it is, exact).
SAME_WORK = [("drawn", "frames drawn", True), ("objects", "objects per frame", False),
             ("width", "drawing width", True), ("height", "drawing height", True),
             ("surface_width", "surface width", True), ("surface_height", "surface height", True)]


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


def run(command, env):
    """Runs a command pinned to the chosen cores; its output and its peak resident memory (MiB)."""
    proc = subprocess.Popen(PIN + command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return out, usage.ru_maxrss / 1024.0, proc.returncode


def runner_bench(bench, pattern, env):
    """Runs one benchmark of vantor_bench: its counters (and real time per iteration in ms)."""
    out, rss, code = run([bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"], env)
    if code != 0:
        sys.exit(f"runner benchmark {pattern} exited with {code}")
    result = json.loads(out)["benchmarks"][0]
    if result.get("error_occurred"):
        sys.exit("runner benchmark failed: " + result.get("error_message", "?"))
    result["rss"] = rss
    return result


def runner_record(c, wall):
    """The comparison's record of a runner benchmark's counters."""
    width, height = c.get("width", 0), c.get("height", 0)
    return {"wall": wall, "cpu": c["main_cpu_ms_per_frame"], "drawn": c.get("frames_drawn", 0), "objects": c.get("objects_per_frame", 0),
            "width": width, "height": height, "surface_width": c.get("surface_width", width),
            "surface_height": c.get("surface_height", height), "rss": c["rss"]}


def love_run(args, env):
    out, rss, _ = run(["love"] + args, env)
    m = re.search(r"RESULT frames=(\d+) wall_ms=([\d.]+) main_cpu_ms=([\d.]+) draws=([\d.]+) drawn=(\d+) "
                  r"objects=([\d.]+) width=(\d+) height=(\d+) surface_width=(\d+) surface_height=(\d+)", out)
    if not m:
        sys.exit("the LOVE run printed no result:\n" + out[-2000:])
    keys = ["frames", "wall", "cpu", "batches", "drawn", "objects", "width", "height", "surface_width",
            "surface_height"]
    record = {k: float(v) for k, v in zip(keys, m.groups())}
    record["rss"] = rss
    return record


def median(values):
    return statistics.median(values)


def check_same_work(name, ours, theirs):
    """Stops the comparison when a round's two sides did not do the same work."""
    for a, b in zip(ours, theirs):
        for key, what, exact in SAME_WORK:
            x, y = float(a[key]), float(b[key])
            if (x != y) if exact else abs(x - y) > 0.01:
                sys.exit(f"UNEQUAL PAIR ({name}): {what} {x:g} (runner) against {y:g} (LOVE)")


def row(name, paths, ours, theirs, draws, rss=False, second=None):
    """One table row from lists of per-round dicts, after checking that the work was the same;
    draws: the runner's and LOVE's GL draw calls per frame, as the counting pass found them;
    second: the rounds of a second LOVE anchor, whose wall and main CPU end the row."""
    check_same_work(name, ours, theirs)
    o = {k: median([r[k] for r in ours]) for k in ours[0]}
    t = {k: median([r[k] for r in theirs]) for k in theirs[0]}
    line = (f"| {name} | {paths} | {o['drawn']:.0f} | {o['objects']:.1f} | {o['width']:.0f}x{o['height']:.0f} "
            f"({o['surface_width']:.0f}x{o['surface_height']:.0f}) | {o['wall']:.2f} | {t['wall']:.2f} | "
            f"{o['wall'] / t['wall']:.2f} | {o['cpu']:.2f} | {t['cpu']:.2f} | {o['cpu'] / t['cpu']:.2f} | "
            f"{draws[0]:.1f} | {draws[1]:.1f} |")
    if rss:
        line += f" {o['rss']:.0f} | {t['rss']:.0f} | {o['rss'] / t['rss']:.2f} |"
    if second:
        check_same_work(name, ours, second)
        s = {k: median([r[k] for r in second]) for k in ("wall", "cpu")}
        line += f" {s['wall']:.2f} | {o['wall'] / s['wall']:.2f} | {s['cpu']:.2f} | {o['cpu'] / s['cpu']:.2f} |"
    print(line)
    sys.stdout.flush()


def header(title, rss=False, second=None):
    print(f"\n{title} (load average {os.getloadavg()[0]:.1f})\n")
    extra = " runner peak RSS MiB | LOVE peak RSS MiB | RSS ratio |" if rss else ""
    if second:
        extra += (f" {second} wall ms/frame | wall ratio to it | {second} main CPU ms/frame "
                  "| CPU ratio to it |")
    print("| run | runner's renderer paths | frames drawn (both) | objects per frame (both) | size (surface) (both) "
          "| runner wall ms/frame | LOVE wall ms/frame | wall ratio | runner main CPU ms/frame "
          "| LOVE main CPU ms/frame | CPU ratio | runner GL draws/frame | LOVE GL draws/frame |" + extra)
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|" + ("---|---|---|" if rss else "")
          + ("---|---|---|---|" if second else ""))


def build_shim(work):
    """Builds the GL draw-counting stand-in into work (once)."""
    if SHIM:
        return SHIM[0]
    compiler = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    if not compiler:
        sys.exit("no C compiler (cc) to build the GL draw counter with")
    shim = os.path.join(work, "libgl_draw_count.so")
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", shim, os.path.join(ROOT, "bench", "gl_draw_count.c"),
                    "-ldl"], check=True)
    SHIM.append(shim)
    return shim


def frame_draws(work, command_once, frame_end):
    """GL draw calls and GL state calls per frame of one counted run: command_once(extra environment)
    runs the process; the counts are (draws, state calls) of its frames, oldest first. frame_end:
    what ends a frame, "present" or "read" (a one-pixel read, for scenes that present nothing)."""
    log = os.path.join(work, "gl_draws.log")
    if os.path.exists(log):
        os.remove(log)
    command_once({"LD_PRELOAD": build_shim(work), "VANTOR_GL_DRAW_LOG": log, "VANTOR_GL_FRAME_END": frame_end})
    if not os.path.exists(log):
        sys.exit("the GL draw counter wrote nothing: did the process load GL through SDL?")
    with open(log) as f:
        return [tuple(int(n) for n in line.split()) for line in f if not line.startswith("end")]


def draw_counts(name, work, ours_once, love_args, frames, slack=0, frame_end="present"):
    """The counting pass of one scene: the runner's GL draw calls per frame with its renderer paths on
    and off and LOVE's, over the last `frames` presented frames of each (earlier ones start the scene
    up). Stops when, in a frame past DRAW_LEAD_IN, the runner's without the paths and LOVE's are more
    than `slack` apart. Returns the mean per frame: (runner with the paths, runner without, LOVE)."""
    on = frame_draws(work, lambda extra: ours_once(extra), frame_end)[-frames:]
    off = frame_draws(work, lambda extra: ours_once(dict(GENERIC, **extra)), frame_end)[-frames:]
    theirs = frame_draws(work, lambda extra: love_run(love_args, environment(extra)), frame_end)[-frames:]
    if not (len(on) == len(off) == len(theirs) == frames):
        sys.exit(f"UNEQUAL PAIR ({name}): counted {len(on)}, {len(off)} (runner) and {len(theirs)} (LOVE) "
                 f"presented frames where {frames} were drawn")
    states = [sum(c[1] for c in counts) / frames for counts in (on, off, theirs)]
    on, off, theirs = ([c[0] for c in counts] for counts in (on, off, theirs))
    means = [sum(c) / frames for c in (on, off, theirs)]
    print(f"GL draws per frame, {name}: runner {means[0]:.1f} ({min(on)}..{max(on)}) with its renderer paths, "
          f"{means[1]:.1f} ({min(off)}..{max(off)}) without; LOVE {means[2]:.1f} ({min(theirs)}..{max(theirs)})")
    print(f"GL state calls per frame, {name}: runner {states[0]:.1f} with its renderer paths, {states[1]:.1f} "
          f"without; LOVE {states[2]:.1f}; ratios {states[0] / max(states[2], 1e-9):.2f} and "
          f"{states[1] / max(states[2], 1e-9):.2f}")
    for frame, (a, b) in enumerate(zip(off, theirs)):
        if frame >= DRAW_LEAD_IN and abs(a - b) > slack:
            sys.exit(f"UNEQUAL PAIR ({name}): frame {frame + 1} made {a} GL draw calls (runner) against {b} (LOVE)")
    return means


def unpack_recording(work):
    """The committed playthrough, unpacked into work (once); its path."""
    recording = os.path.join(work, "playthrough.rec")
    if not os.path.exists(recording):
        with gzip.open(os.path.join(ROOT, "game", "recordings", "playthrough.rec.gz"), "rb") as src, \
                open(recording, "wb") as dst:
            shutil.copyfileobj(src, dst)
    return recording


def level(bench, rounds, frames, work):
    recording = unpack_recording(work)
    exported = os.path.join(work, "level.lua")
    base = {"VANTOR_BENCH_RECORDING": recording, "VANTOR_BENCH_LEVEL_FRAMES": str(frames)}
    runner_bench(bench, "BM_QuenboLevel/0", environment(dict(base, VANTOR_BENCH_EXPORT=exported)))
    if rounds == 0:
        return
    love_args = [os.path.join(ROOT, "bench", "love", "quenbo"), exported, str(frames)]
    plain_args = [os.path.join(ROOT, "bench", "love", "quenbo-plain"), exported, str(frames)]
    ours_once = lambda extra: runner_bench(bench, "BM_QuenboLevel/0", environment(dict(base, **extra)))
    draws = draw_counts("level", work, ours_once, love_args, frames, DRAW_SLACK_LEVEL)
    same_draws("level", work, love_args, plain_args, frames)
    header(f"QUENBO's level, {frames} frames, medians of {rounds} interleaved rounds", rss=True,
           second="plain port")
    for name, extra in MODES:
        interleave(name, rounds, ours_once, "mean_ms", love_args, extra, draws, rss=True, second=plain_args)


def same_draws(name, work, love_args, second_args, frames):
    """Stops when a second LOVE anchor does not make the first one's GL draw calls, frame by frame."""
    counted = [[c[0] for c in frame_draws(work, lambda extra: love_run(args, environment(extra)), "present")[-frames:]]
               for args in (love_args, second_args)]
    for frame, (a, b) in enumerate(zip(*counted)):
        if a != b:
            sys.exit(f"UNEQUAL PAIR ({name}): frame {frame + 1} made {a} GL draw calls (port) against {b} (plain port)")
    print(f"GL draws per frame, {name}: the plain port's equal the port's in each of {len(counted[1])} frames")


def interleave(name, rounds, ours_once, time_key, love_args, extra, draws, rss=False, second=None):
    """Two table rows, the runner with its renderer paths and without: ours_once(environment) and LOVE
    in turn, `rounds` times (runner with the paths, LOVE, the second anchor's LOVE arguments if any,
    runner without)."""
    ours, generic, theirs, seconds = [], [], [], []
    for _ in range(rounds):
        c = ours_once(extra)
        ours.append(runner_record(c, c[time_key]))
        theirs.append(love_run(love_args, environment(extra)))
        if second:
            seconds.append(love_run(second, environment(extra)))
        c = ours_once(dict(GENERIC, **extra))
        generic.append(runner_record(c, c[time_key]))
    row(name, "on", ours, theirs, (draws[0], draws[2]), rss=rss, second=seconds)
    row(name, "off", generic, theirs, (draws[1], draws[2]), rss=rss, second=seconds)


def pairs(bench, rounds, work, title, scenes, frame_end="present"):
    """scenes: (row name, runner benchmark pattern, LOVE arguments, frames drawn)."""
    header(f"{title}, medians of {rounds} interleaved rounds")
    for label, pattern, love_args, frames in scenes:
        ours_once = lambda extra: runner_bench(bench, pattern, environment(extra))
        draws = draw_counts(label, work, ours_once, love_args, frames, frame_end=frame_end)
        for name, extra in MODES:
            interleave(f"{label}, {name}", rounds, ours_once, "real_time", love_args, extra, draws)


def sprites(bench, rounds, work):
    love = os.path.join(ROOT, "bench", "love", "sprites")
    pairs(bench, rounds, work, "Sprite throughput",
          [(f"{n} sprites", f"BM_Sprites/{n}/", [love, str(n), str(f)], f) for n, f in SPRITE_FRAMES.items()])


def moving(bench, rounds, work):
    love = os.path.join(ROOT, "bench", "love", "moving")
    pairs(bench, rounds, work, "Moving sprites (8 x 8, fractional positions)",
          [(f"{n} sprites, {target}", f"BM_MovingSprites/{n}/{k}/", [love, str(n), target, str(f)], f)
           for n, f in SPRITE_FRAMES.items() for k, target in enumerate(["window", "surface"])])


def vector(bench, rounds, work):
    love = os.path.join(ROOT, "bench", "love", "vector")
    pairs(bench, rounds, work, "Vector sprites (500 draws of a 2,000-triangle sprite)",
          [("plain", "BM_VectorSpriteGL", [love, "plain", str(VECTOR_FRAMES)], VECTOR_FRAMES),
           ("clipped", "BM_VectorSpriteClippedGL", [love, "clipped", str(VECTOR_FRAMES)], VECTOR_FRAMES)])


def skeleton(bench, rounds, work):
    love = os.path.join(ROOT, "bench", "love", "skeleton")
    pairs(bench, rounds, work, "Skeletons (1,000 posed instances)",
          [("1,000 skeletons", "BM_SkeletonGL", [love, str(SKELETON_FRAMES)], SKELETON_FRAMES)])


def particles(bench, rounds, work):
    love = os.path.join(ROOT, "bench", "love", "particles")
    pairs(bench, rounds, work, "Particles (one update and one draw a frame)",
          [(f"{n} particles", f"BM_ParticlesGL/{n}/", [love, str(n), str(f)], f) for n, f in PARTICLE_FRAMES.items()],
          frame_end="read")  # neither side presents: each frame ends in its one-pixel read


def mesh(bench, rounds, work):
    love = os.path.join(ROOT, "bench", "love", "mesh")
    scenes = [("frozen mesh x 100", "BM_MeshFrozenGL", "frozen"), ("rewritten mesh", "BM_MeshRewrittenGL", "rewrite"),
              ("model x 1,000", "BM_ModelGL", "model"), ("model x 1,000, uniform each", "BM_ShaderUniformModelGL", "shader")]
    pairs(bench, rounds, work, "Meshes and models",
          [(label, pattern + "/", [love, scene, str(MESH_FRAMES)], MESH_FRAMES) for label, pattern, scene in scenes])


def first_frame(command, env):
    """Milliseconds from just before the start to the "First frame presented" line."""
    pattern = re.compile(rb"First frame presented at monotonic (\d+) us")
    start = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    proc = subprocess.Popen(PIN + command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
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


GAME_SECONDS = 60
GAME_SPEED = 60  # every QUENBO room runs 60 steps a second
GAME_LEVEL_FROM = 341  # the recording's frame of the level's first step (game/recordings/shots.txt)
RECORD_FRAME_BYTES = 3034  # one frame of an input recording (IO_RECORD_FRAME_BYTES)
PLAYBACK_BUFFER = 64 * 1024  # playback reads the recording this much at a time


def proc_fields(pid, name):
    """The "key: value kB" lines of /proc/PID/<name> as MiB; empty once the process is gone."""
    try:
        with open(f"/proc/{pid}/{name}") as f:
            lines = f.read().splitlines()
    except OSError:
        return {}
    fields = {}
    for line in lines:
        parts = line.split()
        if len(parts) == 3 and parts[2] == "kB":
            fields[parts[0].rstrip(":")] = int(parts[1]) / 1024.0
    return fields


def recording_position(pid, recording):
    """How many bytes of the recording the process has read (its file offset), or None."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            if os.readlink(f"/proc/{pid}/fd/{fd}") == recording:
                with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                    return int(f.readline().split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None


def game_run(quenbo, recording, frames, samples):
    """Runs the whole game from its start on the recording until it has stepped `frames` frames of
    game time (the process's offset in the recording: once it has read a buffer past the frame, the
    game is within one buffer, about 21 frames, past it), then ends it. Its peak resident memory
    (VmHWM, MiB, read before the end) and the wall seconds it took (more than the game time when
    the machine cannot keep the game's pace); its memory every half second into samples."""
    proc = subprocess.Popen(PIN + [quenbo, "-playback", recording], env=environment({}),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    target = frames * RECORD_FRAME_BYTES + PLAYBACK_BUFFER
    start = time.monotonic()
    next_sample, peak = start, 0.0
    while proc.poll() is None:
        position = recording_position(proc.pid, recording)
        status = proc_fields(proc.pid, "status")
        peak = max(peak, status.get("VmHWM", 0.0))
        if time.monotonic() >= next_sample:
            rollup = proc_fields(proc.pid, "smaps_rollup")
            samples.append(((position or 0) // RECORD_FRAME_BYTES, status.get("VmRSS", 0.0),
                            status.get("RssAnon", 0.0), status.get("RssFile", 0.0), rollup.get("Private_Dirty", 0.0)))
            next_sample += 0.5
        if position is not None and position >= target:
            break
        time.sleep(0.02)
    else:
        sys.exit(f"quenbo ended (exit code {proc.returncode}) before {frames} frames of the recording")
    wall = time.monotonic() - start
    proc.terminate()
    proc.wait()
    return peak, wall


def game(build, rounds, work, seconds=GAME_SECONDS):
    """The whole game for `seconds` of game time from its start (title, menu, level, music and
    sounds) against the LOVE port over the level frames those seconds reach; peak RSS of each."""
    frames = seconds * GAME_SPEED
    level_frames = frames - GAME_LEVEL_FROM
    recording = unpack_recording(work)
    exported = os.path.join(work, "game-level.lua")
    runner_bench(os.path.join(build, "bench", "vantor_bench"), "BM_QuenboLevel/0",
                 environment({"VANTOR_BENCH_RECORDING": recording, "VANTOR_BENCH_LEVEL_FRAMES": str(level_frames),
                              "VANTOR_BENCH_EXPORT": exported}))
    love_args = [os.path.join(ROOT, "bench", "love", "quenbo"), exported, str(level_frames)]
    ours, theirs, walls = [], [], []
    print(f"\nThe whole game, {seconds} s of game time ({frames} frames; the port: the {level_frames} level "
          f"frames among them), {rounds} interleaved rounds (load average {os.getloadavg()[0]:.1f})\n")
    print("| round | runner peak RSS MiB | LOVE peak RSS MiB | RSS ratio | runner wall s | load average |\n"
          "|---|---|---|---|---|---|")
    for n in range(rounds):
        samples = []
        peak, wall = game_run(os.path.join(build, "quenbo"), recording, frames, samples)
        ours.append(peak)
        walls.append(wall)
        record = love_run(love_args, environment({}))
        if record["drawn"] != level_frames:
            sys.exit(f"UNEQUAL PAIR (game): the port drew {record['drawn']:g} frames of {level_frames}")
        theirs.append(record["rss"])
        print(f"| {n + 1} | {ours[-1]:.1f} | {theirs[-1]:.1f} | {ours[-1] / theirs[-1]:.3f} | {wall:.1f} | "
              f"{os.getloadavg()[0]:.1f} |")
        sys.stdout.flush()
    o, t = median(ours), median(theirs)
    print(f"| median | {o:.1f} | {t:.1f} | {o / t:.3f} | {median(walls):.1f} | |")
    print("\nThe runner's memory over its last round (MiB; frame of the recording, resident, anonymous, file, "
          "private dirty):\n")
    for frame, rss, anon, file, dirty in samples[::max(1, len(samples) // 24)]:
        print(f"  frame {frame:5d}: {rss:6.1f} resident, {anon:6.1f} anonymous, {file:5.1f} file, {dirty:6.1f} private dirty")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--cores", default=",".join(str(c) for c in sorted(os.sched_getaffinity(0))))
    parser.add_argument("--parts", default="level,sprites,moving,vector,skeleton,particles,mesh,startup,game")
    options = parser.parse_args()
    bench = os.path.join(options.build, "bench", "vantor_bench")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the bench preset first")
    ensure_love()
    if shutil.which("taskset"):
        PIN.extend(["taskset", "-c", options.cores])
    parts = options.parts.split(",")
    print(f"machine: {os.cpu_count()} cores, both sides pinned to cores {options.cores}, "
          f"load average {os.getloadavg()[0]:.1f} at the start")
    with tempfile.TemporaryDirectory(prefix="vantor-love-") as work:
        if "level" in parts or "startup" in parts:
            level(bench, options.rounds if "level" in parts else 0, options.frames, work)
        for name, part in [("sprites", sprites), ("moving", moving), ("vector", vector), ("skeleton", skeleton),
                           ("particles", particles), ("mesh", mesh)]:
            if name in parts:
                part(bench, options.rounds, work)
        if "startup" in parts:
            startup(options.build, work)
        if "game" in parts:
            game(options.build, options.rounds, work)
    print(f"\nload average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
