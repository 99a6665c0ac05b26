#!/usr/bin/env python3
"""Medians of the script suites' rounds: byte code / anchor (range), tree / anchor, milliseconds and
whether every run printed equal results, from JSON files vantor_bench wrote
(--benchmark_format=json), one file a round; several binaries' rounds side by side when each
file's name starts with the binary's tag and a colon on the command line (base:r1.json new:r1.json).

    for r in 1 2 3; do for b in base new; do
      VANTOR_SUITE_ONLY=sieve,movers_xy taskset -c 6-7 /tmp/$b/vantor_bench \\
        --benchmark_filter=BM_ScriptSuite --benchmark_format=json > $b-$r.json; done; done
    bench/suite_medians.py base:base-1.json base:base-2.json base:base-3.json new:new-1.json ...
"""
import json
import statistics
import sys


def runs(files):
    """{tag: {program: [counters, ...]}} in the order the programs first appear."""
    out, order = {}, []
    for arg in files:
        tag, _, name = arg.rpartition(":")
        with open(name) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("error_occurred") or "vm_s" not in b:
                    continue
                program = b["label"].split()[0]
                if program not in order:
                    order.append(program)
                out.setdefault(tag, {}).setdefault(program, []).append(b)
    return out, order


def ratio(b, side):
    anchor = next(k for k in b if k.startswith(side + "_per_"))
    return b[anchor]


def main():
    found, order = runs(sys.argv[1:])
    tags = list(found)
    head = "| program | " + " | ".join(f"{t} byte code / anchor | {t} tree / anchor | {t} ms byte code / anchor" for t in tags)
    print(head + " | equal |")
    print("|---" * (1 + 3 * len(tags)) + "|---|")
    for program in order:
        cells, equal = [], ""
        for tag in tags:
            bs = found[tag].get(program, [])
            if not bs:
                cells += ["", "", ""]
                continue
            vm = [ratio(b, "vm") for b in bs]
            tree = [ratio(b, "tree") for b in bs]
            anchor = next(k for k in bs[0] if k.endswith("_s") and k not in ("vm_s", "tree_s"))
            cells.append(f"{statistics.median(vm):.2f} ({min(vm):.2f}–{max(vm):.2f})")
            cells.append(f"{statistics.median(tree):.1f}")
            cells.append(f"{statistics.median(b['vm_s'] for b in bs) * 1000:.0f} / "
                         f"{statistics.median(b[anchor] for b in bs) * 1000:.0f}")
            equal += "".join(str(int(b["results_equal"])) for b in bs)
        print(f"| {program} | " + " | ".join(cells) + f" | {equal} |")


if __name__ == "__main__":
    main()
