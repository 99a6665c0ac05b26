#!/usr/bin/env python3
"""Writes the fixtures of the ds_* container tests with Python's struct and zlib (outside
references, independent of the runner's own encoder):
  containers.txt  NAME HEX lines: container texts laid out byte by byte with struct.pack
  map_order.txt   ds_map iteration orders computed from zlib's CRC-32 with the final inversion
                  undone (crc32(k) ^ 0xFFFFFFFF), for 4,096 and for 8 buckets."""
import os, struct, sys, zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "ds")
os.makedirs(out, exist_ok=True)

i32 = lambda v: struct.pack("<i", v)
u32 = lambda v: struct.pack("<I", v)
def real(d): return u32(0) + struct.pack("<d", d)
def string(s): return u32(1) + i32(len(s)) + s.encode()
def array(rows): return u32(2) + i32(len(rows)) + b"".join(i32(len(r)) + b"".join(r) for r in rows)
def kind(k): return u32(k)
def legacy(k, d, s): return u32(k) + struct.pack("<d", d) + i32(len(s)) + s.encode()

cases = {
    # Well-formed texts: what the writer must produce and the reader must accept.
    "stack_real1": i32(101) + i32(1) + real(1.0),
    "list_empty": i32(301) + i32(0),
    "list_mixed": i32(301) + i32(5) + real(0.1) + string("abc")
                  + array([[real(1.5), string("x")], [real(-2.0)]]) + kind(3) + kind(5),
    "queue_3_head1": i32(201) + i32(3) + i32(1) + i32(16) + real(1) + real(2) + real(3) + real(0) * 13,
    "priority_a2": i32(501) + i32(1) + real(2.0) + string("a"),
    "grid_2x2": i32(601) + i32(2) + i32(2) + real(1) + real(2.5) + string("b") + real(0),
    # Arrays nest without a limit: 200 levels, each one row of one element, and 1.0 innermost.
    "list_deep_arrays": i32(301) + i32(1) + (u32(2) + i32(1) + i32(1)) * 200 + real(1),
    # Read-only forms.
    "legacy_list": i32(301) + i32(2) + legacy(0, 0.1, "") + legacy(1, 7.0, "abc"),
    "flagged_list": i32(301) + i32(1) + kind(0x40000000),
    "short_list": i32(301) + i32(2) + real(5.0),
    # Malformed: every reader must leave its container unchanged.
    "bad_list_negative_count": i32(301) + i32(-1),
    "bad_list_count_too_large": i32(301) + i32(0x10000000) + real(1),
    "bad_list_string_negative": i32(301) + i32(1) + u32(1) + i32(-5),
    "bad_list_string_too_long": i32(301) + i32(1) + u32(1) + i32(1000) + b"abc",
    "bad_list_rows_negative": i32(301) + i32(1) + u32(2) + i32(-3),
    "bad_list_row_too_long": i32(301) + i32(1) + u32(2) + i32(1) + i32(0x7FFFFFFF),
    "bad_list_wrong_version": i32(101) + i32(1) + real(1.0),
    "bad_queue_head_past_tail": i32(201) + i32(1) + i32(2) + i32(2) + real(1) + real(2),
    "bad_queue_tail_past_slots": i32(201) + i32(5) + i32(0) + i32(1) + real(1),
    "bad_priority_count_too_large": i32(501) + i32(2) + real(1) + string("a"),
    "bad_grid_negative": i32(601) + i32(-1) + i32(4) + real(1),
    "bad_grid_overflow": i32(601) + i32(0x10000) + i32(0x10000) + real(1),
    "bad_stack_count_too_large": i32(101) + i32(4) + real(1),
}
with open(os.path.join(out, "containers.txt"), "w") as f:
    for name, data in cases.items():
        f.write("%s %s\n" % (name, data.hex().upper()))

def register(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF

keys = [("s", "k%d" % i) for i in range(300)] + [("s", w) for w in ("alpha", "beta", "", "a b", "\u00e9t\u00e9")]
keys += [("r", v) for v in (0.0, -0.0, 1.0, 2.5, -7.25, 1e10, 123456789.0)]
def key_bytes(k):
    return k[1].encode() if k[0] == "s" else struct.pack("<d", k[1])
def fmt(k):
    return "s x%s" % k[1].encode().hex().upper() if k[0] == "s" else "r x%s" % struct.pack("<d", k[1]).hex().upper()
with open(os.path.join(out, "map_order.txt"), "w") as f:
    f.write("insert\n" + "".join(fmt(k) + "\n" for k in keys))
    for buckets in (4096, 8):
        # Stable sort: keys of one bucket keep their insertion order.
        order = sorted(keys, key=lambda k: register(key_bytes(k)) & (buckets - 1))
        f.write("order %d\n" % buckets + "".join(fmt(k) + "\n" for k in order))
