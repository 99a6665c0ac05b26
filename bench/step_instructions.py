#!/usr/bin/env python3
"""Instructions of the game-step benchmarks' frames (BM_GameSteps), byte code against Lua 5.4, and
where ours go (callgrind); counts repeat exactly on a loaded machine.

Our side is vantor_bench under callgrind with --toggle-collect on Run_Frame (the frames alone:
loading, the room's start and the checksum left out), the game chosen by VANTOR_SUITE_ONLY, its
byte code alone (VANTOR_SUITE_VM_ONLY), at the frames given (VANTOR_SUITE_R). Lua's side is the
whole lua5.4 process on the game's port (bench/lua/steps/<game>.lua) at those frames less the same
at 0 frames (start-up and set-up). Each game at n and at 2 n; the checksums must be equal. With
--top K, the K functions of most instructions of their own in our frames (--inclusive: with what
they call), as shares of the frames.

With --growth, the rows of the growth table (BM_Growth) instead: our frames alone at n and at 2 n
(VANTOR_GROWTH_N, VANTOR_GROWTH_ONE), instructions a frame and their ratio, and each size's result.

    bench/step_instructions.py --bench build/bench/bench/vantor_bench --cpu 5 --jobs 3 --frames 50 --top 8 find collide
    bench/step_instructions.py --growth --jobs 3 --frames 10 --n 1000 instance_find place_meeting
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess

import loop_rounds

HERE = os.path.dirname(os.path.abspath(__file__))
GAMES = ["bullets", "steer", "alarms", "depth", "find", "walkers", "collide", "quiet"]


def short(symbol):
    """A function's name without its file, namespace qualifiers of no name, arguments or object."""
    name = symbol.split(" [")[0]
    name = name.split(":", 1)[1] if re.match(r"[^(:]*(\.\w+|\?\?\?):", name) else name
    name = name.replace("(anonymous namespace)::", "")
    depth, cut = 0, len(name)
    for i, c in enumerate(name):  # the argument list is the last top-level parenthesis
        if c == "(":
            if depth == 0:
                cut = i
            depth += 1
        elif c == ")":
            depth -= 1
    return name[:cut] if cut > 0 else name


def callgrind(command, env, toggle, cpu, top=0, inclusive=False):
    """Instructions callgrind counted (inside `toggle` when given), stdout and the top functions."""
    if not top:
        return loop_rounds.callgrind(command, env, toggle, cpu) + ([],)
    total, stdout, table = loop_rounds.callgrind(command, env, toggle, cpu,
                                                 ["--inclusive=" + ("yes" if inclusive else "no")])
    functions = []
    for text in table.splitlines():
        m = re.match(r"\s*([\d,]+) \(\s*([\d.]+)%\)\s+(?:\*\s+)?(.*)", text)
        if m and "PROGRAM TOTALS" not in text and len(functions) < top:
            functions.append((float(m.group(2)), short(m.group(3))))
    return total, stdout, functions


def ours(args, game, times, cpu):
    env = dict(os.environ, VANTOR_SUITE_ONLY=game, VANTOR_SUITE_VM_ONLY="1", VANTOR_SUITE_R=f"{game}={args.frames}")
    command = [args.bench, f"--benchmark_filter=BM_GameSteps/[0-9]+/{times}/", "--benchmark_format=json"]
    count, stdout, functions = callgrind(command, env, "Run_Frame*", cpu, args.top, args.inclusive)
    for b in json.loads(stdout)["benchmarks"]:
        if not b.get("error_occurred"):
            return count, b, functions
    raise RuntimeError(game + " did not run")


def lua(game, b, frames, cpu):
    port = os.path.join(HERE, "lua", "steps", game + ".lua")
    size = [str(int(b[k])) for k in ("n",)] + [str(frames)] + [str(int(b[k])) for k in ("width", "height")]
    size0 = size[:1] + ["0"] + size[2:]
    count, stdout, _ = callgrind(["lua5.4", port] + size, None, None, cpu)
    start, _, _ = callgrind(["lua5.4", port] + size0, None, None, cpu)
    return count - start, float(stdout.split()[1])


def growth_row(args, row, n, cpu):
    env = dict(os.environ, VANTOR_SUITE_ONLY=row, VANTOR_GROWTH_ONE="1", VANTOR_GROWTH_N=str(n),
               VANTOR_GROWTH_FRAMES=str(args.frames))
    command = [args.bench, "--benchmark_filter=BM_Growth/", "--benchmark_format=json"]
    count, stdout, functions = callgrind(command, env, "Run_Frame*", cpu, args.top, args.inclusive)
    for b in json.loads(stdout)["benchmarks"]:
        if not b.get("error_occurred"):
            return count, b["result_n"], functions
    raise RuntimeError(row + " did not run")


def growth(args):
    rows = args.games or loop_rounds.every_program(args.bench, "BM_Growth/")
    runs = [(row, n) for row in rows for n in (args.n, 2 * args.n)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = {run: pool.submit(growth_row, args, run[0], run[1], None if args.cpu is None else args.cpu + i % args.jobs)
                for i, run in enumerate(runs)}
    print(f"| row | n / frame | 2 n / frame | 2 n / n | results n, 2 n ({args.frames} frames, n = {args.n}) |")
    print("|---|---|---|---|---|")
    for row in rows:
        (a, ra, _), (b, rb, _) = jobs[(row, args.n)].result(), jobs[(row, 2 * args.n)].result()
        print(f"| {row} | {a / args.frames:,.0f} | {b / args.frames:,.0f} | {b / a:.2f} | {ra:.17g}, {rb:.17g} |")
    if args.top:
        print()
        for run in runs:
            shares = ", ".join(f"{name} {share:.1f} %" for share, name in jobs[run].result()[2])
            print(f"- {run[0]} n={run[1]}: {shares}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "bench", "vantor_bench"))
    parser.add_argument("--cpu", type=int, help="first core to pin to (taskset); jobs take the next ones")
    parser.add_argument("--jobs", type=int, default=2, help="callgrind runs at once")
    parser.add_argument("--frames", type=int, default=50)
    parser.add_argument("--top", type=int, default=0, help="our K costliest functions")
    parser.add_argument("--inclusive", action="store_true", help="count what the functions call")
    parser.add_argument("--growth", action="store_true", help="the growth table's rows instead")
    parser.add_argument("--n", type=int, default=1000, help="the growth table's n")
    parser.add_argument("games", nargs="*")
    args = parser.parse_args()
    if args.growth:
        growth(args)
        return
    games = args.games or GAMES
    runs = [(game, times) for game in games for times in (1, 2)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        cpu = lambda i: None if args.cpu is None else args.cpu + i % args.jobs
        mine = {run: pool.submit(ours, args, run[0], run[1], cpu(i)) for i, run in enumerate(runs)}
        theirs = {run: pool.submit(lambda r=run, i=i: lua(r[0], mine[r].result()[1], args.frames, cpu(i)))
                  for i, run in enumerate(runs)}
        print(f"| game | n | ours / frame | Lua / frame | ours / Lua | checksums ({args.frames} frames) |")
        print("|---|---|---|---|---|---|")
        for run in runs:
            count, b, _ = mine[run].result()
            other, anchor = theirs[run].result()
            same = "equal" if b["vm_result"] == anchor else f"DIFFER {b['vm_result']:.17g} / {anchor:.17g}"
            print(f"| {run[0]}{'_2n' if run[1] > 1 else ''} | {int(b['n'])} | {count / args.frames:,.0f} | "
                  f"{other / args.frames:,.0f} | {count / other:.2f} | {same} |")
        if args.top:
            print()
            for run in runs:
                functions = mine[run].result()[2]
                shares = ", ".join(f"{name} {share:.1f} %" for share, name in functions)
                print(f"- {run[0]}{'_2n' if run[1] > 1 else ''}: {shares}")


if __name__ == "__main__":
    main()
