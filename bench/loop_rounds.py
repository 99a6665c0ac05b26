#!/usr/bin/env python3
"""Instructions a round of the script suites' loop programs, byte code against Lua 5.4 (callgrind).

Rounds mode (the default): each program runs at r and at 2r repeats on both sides, and the
difference divided by r times the rounds of one repeat is what one round costs, with the start-up,
the loading and the program's set-up taken out. Our side is vantor_bench under callgrind with
--toggle-collect on RunRecords (the byte-code interpreter and everything it calls), the program
chosen by VANTOR_SUITE_ONLY and run without its anchor and the tree (VANTOR_SUITE_VM_ONLY); Lua's
side is the whole lua5.4 process on the program's port.

Totals mode (--totals): the RunRecords instructions of one whole run of each program named (or of
every program of both suites), for a before / after comparison of two binaries; cut the sizes with
VANTOR_SUITE_N / VANTOR_SUITE_R in the environment as the suites document.

    bench/loop_rounds.py --bench build/bench/vantor_bench --cpu 5 movers_xy list_count
    VANTOR_SUITE_N=textstate=200000 bench/loop_rounds.py --totals --bench /tmp/base/vantor_bench
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (Lua port under bench/lua/suite, n, repeats r, rounds of one repeat per n)
PROGRAMS = {
    "movers_xy": ("moversxy.lua", 200, 100, 1),
    "movers": ("movers.lua", 200, 100, 1),
    "countloop_const": ("countloop.lua", 10000, 5, 4),
    "countloop_local": ("countloop.lua", 10000, 5, 4),
    "countloop_var": ("countloop.lua", 10000, 5, 4),
    "countloop_arg": ("countloop.lua", 10000, 5, 4),
    "grid_clear": ("gridclear.lua", 10000, 20, 1),
    "array_sum": ("arraysum.lua", 10000, 20, 1),
    "array_copy": ("arraycopy.lua", 10000, 20, 1),
    "list_count": ("listcount.lua", 10000, 20, 1),
    "ids_walk": ("idswalk.lua", 1000, 100, 1),
    "const_local": ("constlocal.lua", 10000, 20, 1),
}


def callgrind(command, env, toggle, cpu, annotate=None):
    """Instructions callgrind counted for a command (inside `toggle` when given) and its stdout;
    with `annotate` (callgrind_annotate's options) also what callgrind_annotate prints."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        line = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
        if toggle:
            line.append("--toggle-collect=" + toggle)
        if cpu is not None:
            line = ["taskset", "-c", str(cpu)] + line
        run = subprocess.run(line + command, env=env, capture_output=True, text=True, check=True)
        with open(out) as f:
            for text in f:
                m = re.match(r"(?:totals|summary): (\d+)", text)
                if m and annotate is None:
                    return int(m.group(1)), run.stdout
                if m:
                    table = subprocess.run(["callgrind_annotate"] + annotate + [out], capture_output=True, text=True,
                                           check=True).stdout
                    return int(m.group(1)), run.stdout, table
    raise RuntimeError("no totals in callgrind's output for " + " ".join(command))


def ours(bench, name, n, r, cpu):
    """RunRecords instructions of one byte-code run of a program, and the result it left."""
    env = dict(os.environ, VANTOR_SUITE_ONLY=name, VANTOR_SUITE_VM_ONLY="1")
    if n is not None:
        env["VANTOR_SUITE_N"] = f"{name}={n}"
        env["VANTOR_SUITE_R"] = f"{name}={r}"
    command = [bench, "--benchmark_filter=BM_ScriptSuite", "--benchmark_format=json"]
    count, stdout = callgrind(command, env, "*RunRecords*", cpu)
    for b in json.loads(stdout)["benchmarks"]:
        if not b.get("error_occurred"):
            return count, b.get("vm_result")
    raise RuntimeError(name + " did not run")


def lua(file, n, r, cpu):
    count, stdout = callgrind(["lua5.4", os.path.join(HERE, "lua", "suite", file), str(n), str(r)], None, None, cpu)
    return count, float(stdout.split()[1])


def rounds(args):
    names = args.programs or list(PROGRAMS)
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for i, name in enumerate(names):
            file, n, r, per = PROGRAMS[name]
            cpu = None if args.cpu is None else args.cpu + i % args.jobs
            for k in (1, 2):
                jobs[(name, "ours", k)] = pool.submit(ours, args.bench, name, n, r * k, cpu)
                if not args.no_lua:
                    jobs[(name, "lua", k)] = pool.submit(lua, file, n, r * k, cpu)
    print("| program | rounds (n x r) | byte code / round | Lua / round | ratio | results (2r) |")
    print("|---|---|---|---|---|---|")
    for name in names:
        file, n, r, per = PROGRAMS[name]
        count = n * r * per
        (a1, _), (a2, result) = jobs[(name, "ours", 1)].result(), jobs[(name, "ours", 2)].result()
        mine = (a2 - a1) / count
        if args.no_lua:
            print(f"| {name} | {count:,} | {mine:.1f} | | | {result:.17g} |")
            continue
        (l1, _), (l2, anchor) = jobs[(name, "lua", 1)].result(), jobs[(name, "lua", 2)].result()
        theirs = (l2 - l1) / count
        same = "equal" if result == anchor else f"DIFFER {result:.17g} / {anchor:.17g}"
        print(f"| {name} | {count:,} | {mine:.1f} | {theirs:.1f} | {mine / theirs:.2f} | {same} |")


def every_program(bench, benchmark="BM_ScriptSuite"):
    """The names of both suites' programs (or of another benchmark's runs chosen by
    VANTOR_SUITE_ONLY), from their labels (none of them run)."""
    env = dict(os.environ, VANTOR_SUITE_ONLY="-")
    out = subprocess.run([bench, "--benchmark_filter=" + benchmark, "--benchmark_format=json"], env=env,
                         capture_output=True, text=True, check=True).stdout
    return [b["label"].split()[0] for b in json.loads(out)["benchmarks"] if b.get("label")]


def totals(args):
    names = args.programs or every_program(args.bench)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(ours, args.bench, name, None, None, None if args.cpu is None else args.cpu + i % args.jobs)
                for i, name in enumerate(names)]
    print("| program | RunRecords instructions | result |")
    print("|---|---|---|")
    for name, job in zip(names, jobs):
        count, result = job.result()
        print(f"| {name} | {count / 1e6:,.1f} M | {result:.17g} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "vantor_bench"))
    parser.add_argument("--cpu", type=int, help="first core to pin to (taskset); jobs take the next ones")
    parser.add_argument("--jobs", type=int, default=2, help="callgrind runs at once")
    parser.add_argument("--totals", action="store_true", help="whole runs of any suite program instead")
    parser.add_argument("--no-lua", action="store_true", help="our side alone")
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    (totals if args.totals else rounds)(args)


if __name__ == "__main__":
    main()
