#!/usr/bin/env python3
"""The anchor of the JSON programs of the broad script suite (bench/Code/ScriptSuiteBroad_bench.cpp):
the same document text built the same way, json.loads of it `reps` times, a walk of the last
result, then json.dumps of it `reps` times, each text's colons and commas counted. Prints the
process's seconds and the checksum, as the Lua ports do.
Usage: json_suite.py SHAPE N REPS, SHAPE one of records, numbers, strings, deep."""
import json
import sys
import time


class Seed:
    def __init__(self, value):
        self.value = value

    def next(self):
        self.value = (self.value * 48271) % 2147483647
        return self.value


def in_lines(first, end, per_line, item):
    """The items first..end - 1 as text, added to it a line of per_line items at a time, as the
    scripts do: a text grown an item at a time would time the building more than the JSON."""
    text = ""
    for k in range(first, end, per_line):
        line = ""
        for i in range(k, k + per_line):
            line += item(i)
        text += line
    return text


def build_records(n, g):
    def record(i):
        s = g.next()
        return ((", " if i > 0 else "") + '{"id": ' + str(i) + ', "name": "unit_' + str(s % 97) + '", "hp": '
                + str(s % 1000) + "." + str(100 + s % 900) + ', "pos": {"x": ' + str(s % 640) + ', "y": '
                + str(s % 480) + '}, "tags": ["a", "bb", "ccc"]}')
    return '{"records": [' + in_lines(0, n, 100, record) + "]}"


def walk_records(data, n):
    check = 0.0
    records = data["records"]
    for i in range(n):
        r = records[i]
        check += r["id"] + r["hp"] * (i % 7 + 1) + r["pos"]["x"] - r["pos"]["y"] + len(r["name"]) + len(r["tags"])
    return check


def build_numbers(n, g):
    def number(i):
        s = g.next()
        return (", " if i > 0 else "") + ("-" if s % 3 == 0 else "") + str(s % 100000) + "." + str(s % 997)
    return '{"values": [' + in_lines(0, n, 100, number) + "]}"


def walk_numbers(data, n):
    check = 0.0
    values = data["values"]
    for i in range(n):
        check += values[i] * (i % 7 + 1)
    return check


def build_strings(n, g):
    # n names with an escaped newline and a non-ASCII letter, then n / 10 keyed texts (n a
    # multiple of 1,000).
    def name(i):
        s = g.next()
        return (", " if i > 0 else "") + '"w' + str(s % 10007) + " " + chr(233) + "\\n" + "x" * (s % 9) + '"'

    def keyed(i):
        return (", " if i > 0 else "") + '"k' + str(i) + '": "v' + str(g.next() % 1000) + '"'
    return '{"names": [' + in_lines(0, n, 100, name) + '], "dict": {' + in_lines(0, n // 10, 100, keyed) + "}}"


def walk_strings(data, n):
    check = 0.0
    names = data["names"]
    for i in range(n):
        check += len(names[i]) * (i % 7 + 1)
    d = data["dict"]
    for i in range(n // 10):
        check += len(d["k" + str(i)])
    return check


def build_deep(n, g):
    # n trees in lines of 10, each a chain of 40 objects, every one holding a list of the next.
    def tree(t):
        text = ", " if t > 0 else ""
        for level in range(40):
            text += '{"v": ' + str(g.next() % 100) + ', "c": ['
        return text + '{"v": 0, "c": []}' + "]}" * 40
    return '{"trees": [' + in_lines(0, n, 10, tree) + "]}"


def walk_deep(data, n):
    check = 0.0
    trees = data["trees"]
    for t in range(n):
        node = trees[t]
        level = 0
        while True:
            check += node["v"] * (level % 5 + 1)
            c = node["c"]
            if len(c) == 0:
                break
            node = c[0]
            level += 1
    return check


SHAPES = {
    "records": (build_records, walk_records),
    "numbers": (build_numbers, walk_numbers),
    "strings": (build_strings, walk_strings),
    "deep": (build_deep, walk_deep),
}


def main():
    shape, n, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    build, walk = SHAPES[shape]
    start = time.process_time()
    doc = build(n, Seed(1234))
    data = None
    for _ in range(reps):
        data = json.loads(doc)
    check = walk(data, n)
    for _ in range(reps):
        text = json.dumps(data)
        check += text.count(":") * 1000 + text.count(",")
    print("%.17g %.17g" % (time.process_time() - start, check))


main()
