// More script programs against their anchors, each of a shape the first suite
// (ScriptSuite_bench.cpp) lacks: texts as the state of a state machine, vector maths through
// scripts that return new two-element arrays, character walks over long texts, ds_list_sort of
// many reals, json_decode / json_encode of documents of four shapes, and `with` over thousands of
// instances of one object updating their own variables, the same moving by the built-in x and y,
// counted loops against bounds of four sources, and light loop bodies (a 2-D grid cleared, an
// array summed and copied, matches counted through a built-in, instances walked by id, constants
// taken into locals). The Lua 5.4 ports are
// under bench/lua/suite/, the JSON programs' Python anchor is bench/python/suite/json_suite.py
// (Lua has no JSON of its own); each side prints the same checksum.
//
// Each program has a size n (and a repeat count) written into its code where it says {N} ({R})
// and passed to its anchor as arguments, so the same program runs at other sizes:
// VANTOR_SUITE_N="walk_1m=131072,sort_1m=100000" runs those two at that n (for a build on which
// the full size would take minutes), VANTOR_SUITE_R the same for the repeat count. The label
// shows the n (and a repeat count other than the default) that ran. VANTOR_SUITE_ONLY and
// VANTOR_SUITE_VM_ONLY choose programs and sides (Code/SuiteGame.h); bench/loop_rounds.py counts
// the instructions a round of the light loops takes on both sides from them.
//
// As in the first suite: one run of each side per iteration, byte code, anchor and tree
// interleaved, each timed around its work in processor seconds; counters vm_s, anchor_s, tree_s,
// the ratios to the anchor, and results_equal (all three checksums exactly equal).
#include "Code/SuiteGame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <string>

namespace
{
struct Program
{
    const char* name;
    const char* declarations; // scripts the program calls, as a game description
    const char* code;         // its checksum goes to global.result; {N} and {R} are its size and repeats
    const char* anchor;       // the anchor's interpreter and program under bench/
    long n;
    long reps;
};

// The six-state machine of textstate in three pieces around its loop's bound and the statement
// that hands on its checksum: the program compiled at run time and the data file's script share it.
const char* const kTextStateHead = R"(
var state, seed, i, ev, points, moves, jumps;
state = "idle";
seed = 2024;
points = 0;
moves = 0;
jumps = 0;
for (i = 0; i < )";
const char* const kTextStateLoop = R"(; i += 1)
{
    seed = (seed * 48271) mod 2147483647;
    ev = seed mod 8;
    switch (state)
    {
    case "idle":
        if (ev < 3) state = "walk"; else if (ev == 7) state = "jump";
        points += 1;
        break;
    case "walk":
        if (ev < 2) state = "run"; else if (ev < 4) state = "idle"; else if (ev == 7) state = "jump";
        moves += 1;
        break;
    case "run":
        if (ev < 3) state = "walk"; else if (ev == 6) state = "fall";
        moves += 2;
        break;
    case "jump":
        state = "fall";
        jumps += 1;
        break;
    case "fall":
        if (ev < 5) state = "land";
        points += 3;
        break;
    case "land":
        if (ev < 4) state = "idle"; else state = "walk";
        points += ev;
        break;
    }
}
)";
const char* const kTextStateSum = R"( (((points * 1000003 + moves) mod 1000000007) * 1000 + jumps mod 1000) * 10 + string_length(state);
)";

std::string TextStateMachine(const char* prefix, const char* bound, const char* finish)
{
    return std::string(prefix) + kTextStateHead + bound + kTextStateLoop + finish + kTextStateSum;
}

const std::string kTextState = TextStateMachine("", "{N}", "global.result =");

const char* const kVecScripts = R"(
@script vec_make
var r;
r[0] = argument0;
r[1] = argument1;
return r;
@script vec_add
var a, b, r;
a = argument0;
b = argument1;
r[0] = a[0] + b[0];
r[1] = a[1] + b[1];
return r;
@script vec_scale
var a, r;
a = argument0;
r[0] = a[0] * argument1;
r[1] = a[1] * argument1;
return r;
@script vec_rot
var a, r;
a = argument0;
r[0] = a[0] * argument1 - a[1] * argument2;
r[1] = a[0] * argument2 + a[1] * argument1;
return r;
@script vec_len
var a;
a = argument0;
return sqrt(a[0] * a[0] + a[1] * a[1]);
)";

const char* const kVecArrays = R"(
var p, v, g, total, i, rc, rs;
p = vec_make(0, 0);
v = vec_make(1, 0.5);
g = vec_make(0, -1 / 128);
// A turn whose cosine and sine are quotients, the same double on every side (a decimal constant
// of more digits may be read differently).
rc = 24 / 25;
rs = 7 / 25;
total = 0;
for (i = 0; i < {N}; i += 1)
{
    v = vec_add(v, g);
    v = vec_rot(v, rc, rs);
    p = vec_add(p, vec_scale(v, 0.5));
    if (vec_len(p) > 100) p = vec_scale(p, 0.5);
    total = total + p[0] - p[1];
}
global.result = total;
)";

const char* const kWalk = R"(
var s, len, h, up, p, c, o;
s = string_repeat("The quick brown fox jumps over the lazy dog, 0123456789; ABCDEFG", {N} div 64);
len = string_length(s);
h = 0;
up = 0;
repeat ({R})
    for (p = 1; p <= len; p += 1)
    {
        c = string_char_at(s, p);
        o = ord(c);
        if (chr(o + 1) == "f") up += 1;
        h = (h * 31 + o) mod 1000003;
    }
global.result = h * 1000000 + up;
)";

const char* const kSort = R"(
var seed, check, list, i;
seed = 4711;
check = 0;
repeat ({R})
{
    list = ds_list_create();
    for (i = 0; i < {N}; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        ds_list_add(list, (seed mod 1000000) / 16);
    }
    ds_list_sort(list, true);
    for (i = 0; i < {N}; i += 1) check += ds_list_find_value(list, i) * (i mod 7 + 1);
    ds_list_destroy(list);
}
global.result = check;
)";

// The game data's own code (scripts in the data file, their texts in its string table), as
// most of a game's code runs: the state machine above held in a script's local, words built by
// `+` and counted in a map, and a text constant of 10 bytes or {R} x 10 bytes pushed again and
// again.
const std::string kTextStateScript = TextStateMachine("\n@script text_machine", "argument0", "return");

const char* const kMapWordsScript = R"(
@script count_words
var syl, m, seed, i, w, a, b, total, size;
syl[0] = "ka"; syl[1] = "lo"; syl[2] = "mi"; syl[3] = "nu"; syl[4] = "pe"; syl[5] = "ra"; syl[6] = "so";
syl[7] = "ti"; syl[8] = "ve"; syl[9] = "wo"; syl[10] = "xa"; syl[11] = "yu"; syl[12] = "ze"; syl[13] = "bo";
syl[14] = "da"; syl[15] = "fi";
m = ds_map_create();
seed = 99;
for (i = 0; i < argument0; i += 1)
{
    seed = (seed * 48271) mod 2147483647;
    w = syl[seed mod 16] + syl[(seed div 16) mod 16];
    if ((seed div 256) mod 4 == 0) w = w + syl[(seed div 1024) mod 16];
    if (ds_map_exists(m, w)) ds_map_replace(m, w, ds_map_find_value(m, w) + 1);
    else ds_map_replace(m, w, 1);
}
total = 0;
for (a = 0; a < 16; a += 1)
    for (b = 0; b < 16; b += 1)
    {
        w = syl[a] + syl[b];
        if (ds_map_exists(m, w)) total = (total * 31 + ds_map_find_value(m, w) * (a + 1)) mod 1000000007;
    }
size = ds_map_size(m);
ds_map_destroy(m);
return total * 10000 + size;
)";

const char* const kConstPushScript = R"(
@script push_constant
var s, total, i;
total = 0;
for (i = 0; i < argument0; i += 1)
{
    s = "{TEXT_R}";
    total += string_length(s);
}
return total;
)";

// The JSON programs: the document is built in lines of 100 items added to it (a text grown an
// item at a time would time the building more than the JSON), decoded {R} times, the last result
// walked, then encoded {R} times with each text's colons and commas counted (json_encode writes
// numbers with six decimals, Python as short as they read back: the counts agree, the texts not).
#define SUITE_JSON_DECODE_ENCODE(walk)                                                                      \
    "map = -1;\n"                                                                                          \
    "repeat ({R})\n"                                                                                       \
    "{\n"                                                                                                  \
    "    if (map >= 0) ds_map_destroy(map);\n"                                                             \
    "    map = json_decode(doc);\n"                                                                        \
    "}\n"                                                                                                  \
    "check = 0;\n" walk "repeat ({R})\n"                                                                   \
    "{\n"                                                                                                  \
    "    text = json_encode(map);\n"                                                                       \
    "    check += string_count(\":\", text) * 1000 + string_count(\",\", text);\n"                         \
    "}\n"                                                                                                  \
    "ds_map_destroy(map);\n"                                                                               \
    "global.result = check;\n"

const char* const kJsonRecords = R"(
var seed, doc, line, k, i, s, map, check, text, recs, r, pos;
seed = 1234;
doc = '{"records": [';
for (k = 0; k < {N}; k += 100)
{
    line = "";
    for (i = k; i < k + 100; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        s = seed;
        if (i > 0) line += ", ";
        line += '{"id": ' + string(i) + ', "name": "unit_' + string(s mod 97) + '", "hp": ' + string(s mod 1000) + "."
            + string(100 + s mod 900) + ', "pos": {"x": ' + string(s mod 640) + ', "y": ' + string(s mod 480)
            + '}, "tags": ["a", "bb", "ccc"]}';
    }
    doc += line;
}
doc += "]}";
)" SUITE_JSON_DECODE_ENCODE(R"(
recs = ds_map_find_value(map, "records");
for (i = 0; i < {N}; i += 1)
{
    r = ds_list_find_value(recs, i);
    pos = ds_map_find_value(r, "pos");
    check += ds_map_find_value(r, "id") + ds_map_find_value(r, "hp") * (i mod 7 + 1) + ds_map_find_value(pos, "x")
        - ds_map_find_value(pos, "y") + string_length(ds_map_find_value(r, "name"))
        + ds_list_size(ds_map_find_value(r, "tags"));
}
)");

const char* const kJsonNumbers = R"(
var seed, doc, line, k, i, s, map, check, text, values;
seed = 1234;
doc = '{"values": [';
for (k = 0; k < {N}; k += 100)
{
    line = "";
    for (i = k; i < k + 100; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        s = seed;
        if (i > 0) line += ", ";
        if (s mod 3 == 0) line += "-";
        line += string(s mod 100000) + "." + string(s mod 997);
    }
    doc += line;
}
doc += "]}";
)" SUITE_JSON_DECODE_ENCODE(R"(
values = ds_map_find_value(map, "values");
for (i = 0; i < {N}; i += 1) check += ds_list_find_value(values, i) * (i mod 7 + 1);
)");

const char* const kJsonStrings = R"(
var seed, doc, line, k, i, s, map, check, text, names, dict;
seed = 1234;
doc = '{"names": [';
for (k = 0; k < {N}; k += 100)
{
    line = "";
    for (i = k; i < k + 100; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        s = seed;
        if (i > 0) line += ", ";
        line += '"w' + string(s mod 10007) + " " + chr(233) + chr(92) + "n" + string_repeat("x", s mod 9) + '"';
    }
    doc += line;
}
doc += '], "dict": {';
for (k = 0; k < {N} div 10; k += 100)
{
    line = "";
    for (i = k; i < k + 100; i += 1)
    {
        if (i > 0) line += ", ";
        seed = (seed * 48271) mod 2147483647;
        line += '"k' + string(i) + '": "v' + string(seed mod 1000) + '"';
    }
    doc += line;
}
doc += "}}";
)" SUITE_JSON_DECODE_ENCODE(R"(
names = ds_map_find_value(map, "names");
for (i = 0; i < {N}; i += 1) check += string_length(ds_list_find_value(names, i)) * (i mod 7 + 1);
dict = ds_map_find_value(map, "dict");
for (i = 0; i < {N} div 10; i += 1) check += string_length(ds_map_find_value(dict, "k" + string(i)));
)");

const char* const kJsonDeep = R"(
var seed, doc, line, k, t, i, map, check, text, trees, node, level, c;
seed = 1234;
doc = '{"trees": [';
for (k = 0; k < {N}; k += 10)
{
    line = "";
    for (t = k; t < k + 10; t += 1)
    {
        if (t > 0) line += ", ";
        repeat (40)
        {
            seed = (seed * 48271) mod 2147483647;
            line += '{"v": ' + string(seed mod 100) + ', "c": [';
        }
        line += '{"v": 0, "c": []}' + string_repeat("]}", 40);
    }
    doc += line;
}
doc += "]}";
)" SUITE_JSON_DECODE_ENCODE(R"(
trees = ds_map_find_value(map, "trees");
for (t = 0; t < {N}; t += 1)
{
    node = ds_list_find_value(trees, t);
    level = 0;
    while (true)
    {
        check += ds_map_find_value(node, "v") * (level mod 5 + 1);
        c = ds_map_find_value(node, "c");
        if (ds_list_size(c) == 0) break;
        node = ds_list_find_value(c, 0);
        level += 1;
    }
}
)");

#undef SUITE_JSON_DECODE_ENCODE

// The object whose {N} instances the movers program walks with `with` (six variables each).
const char* const kMover = R"(
@object suite_mover
@event create
px = 0;
py = 0;
vx = 0;
vy = 0;
hits = 0;
age = 0;
)";

const char* const kMovers = R"(
var i, k;
for (i = 0; i < {N}; i += 1)
{
    k = instance_create(0, 0, suite_mover);
    k.px = i mod 640;
    k.py = (i * 7) mod 480;
    k.vx = i mod 9 - 4;
    k.vy = i mod 5;
}
repeat ({R})
    with (suite_mover)
    {
        px += vx;
        if (px < 0 || px >= 640) vx = -vx;
        py += vy;
        vy += 1;
        if (py >= 480)
        {
            py -= vy;
            vy = -(vy div 2);
            hits += 1;
        }
        age += 1;
    }
global.total = 0;
with (suite_mover) global.total += px + py * 7 + vx * 31 + vy * 127 + hits * 1009 + age;
global.result = global.total;
)";

// The instances of movers_xy move by the built-in x and y and keep three variables of their own.
const char* const kWalker = R"(
@object suite_walker
@event create
vx = 0;
vy = 0;
hits = 0;
)";

const char* const kMoversXY = R"(
var i, k;
for (i = 0; i < {N}; i += 1)
{
    k = instance_create(i mod 640, (i * 7) mod 480, suite_walker);
    k.vx = i mod 9 - 4;
    k.vy = i mod 5;
}
repeat ({R})
    with (suite_walker)
    {
        x += vx;
        if (x < 0 || x >= 640) vx = -vx;
        y += vy;
        vy += 1;
        if (y >= 480)
        {
            y -= vy;
            vy = -(vy div 2);
            hits += 1;
        }
    }
global.total = 0;
with (suite_walker) global.total += x + y * 7 + vx * 31 + vy * 127 + hits * 1009;
global.result = global.total;
)";

// Four counted loops of n rounds each ({R} times), against a bound the caller gives in place of
// {B}: a constant, a local, the instance's variable or a script's argument. Their bodies are
// empty, so a round is the loop's own step; the counter is summed where each loop ends. The four
// programs take the same rounds whatever the bound's source and compare round for round.
std::string CountedLoops(const char* head, const char* bound, const char* repeats)
{
    std::string text = std::string(head) + R"(
s = 0;
repeat ({R2})
{
    for (i = 0; i < {B}; i += 1) {}
    s += i;
    for (i = 1; i <= {B}; i += 1) {}
    s += i;
    for (i = 0; i != {B}; i += 1) {}
    s += i;
    for (i = {B} + {B} - 1; i >= {B}; i -= 1) {}
    s += i;
}
)";
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{B}", bound}, {"{R2}", repeats}})
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

const std::string kCountConst = CountedLoops("var i, s;", "{N}", "{R}") + "global.result = s;\n";
const std::string kCountLocal = CountedLoops("var i, s, n;\nn = {N};", "n", "{R}") + "global.result = s;\n";
const std::string kCountVariable =
    CountedLoops("var i, s;\nbound = {N};", "bound", "{R}") + "global.result = s;\n";
const std::string kCountArgument =
    CountedLoops("\n@script count_rounds\nvar i, s;", "argument0", "argument1") + "return s;\n";

// Light loop bodies, each {R} times over n items: a 2-D grid cleared (its rows of 100), an array
// summed, an array copied, matches counted through a built-in, instances walked by id, constants
// taken into locals.
const char* const kGridClear = R"(
var g, i, j, w, h, r, s;
w = 100;
h = {N} div 100;
for (r = 1; r <= {R}; r += 1)
{
    for (i = 0; i < w; i += 1)
        for (j = 0; j < h; j += 1)
            g[i, j] = 0;
    g[r mod w, r mod h] = r;
}
s = 0;
for (i = 0; i < w; i += 1)
    for (j = 0; j < h; j += 1)
        s = (s * 3 + g[i, j]) mod 1000003;
global.result = s;
)";

const char* const kArraySum = R"(
var a, i, n, s;
n = {N};
for (i = 0; i < n; i += 1) a[i] = i mod 17;
s = 0;
repeat ({R})
    for (i = 0; i < n; i += 1) s += a[i];
global.result = s;
)";

const char* const kArrayCopy = R"(
var a, b, i, n, k, s;
n = {N};
for (i = 0; i < n; i += 1) a[i] = i mod 17;
for (k = 0; k < {R}; k += 1)
{
    for (i = 0; i < n; i += 1) b[i] = a[i];
    a[k mod n] = k;
}
s = 0;
for (i = 0; i < n; i += 1) s = (s * 31 + b[i]) mod 1000003;
global.result = s;
)";

const char* const kListCount = R"(
var l, i, n, r, k, c, seed;
n = {N};
l = ds_list_create();
seed = 7;
for (i = 0; i < n; i += 1)
{
    seed = (seed * 48271) mod 2147483647;
    ds_list_add(l, seed mod 10);
}
c = 0;
for (r = 0; r < {R}; r += 1)
{
    k = r mod 7;
    for (i = 0; i < n; i += 1)
        if (ds_list_find_value(l, i) == k) c += 1;
}
ds_list_destroy(l);
global.result = c;
)";

const char* const kHolder = R"(
@object suite_holder
@event create
hp = 0;
)";

const char* const kIdsWalk = R"(
var ids, i, n, s, k;
n = {N};
for (i = 0; i < n; i += 1)
{
    k = instance_create(0, 0, suite_holder);
    k.hp = i mod 13;
    ids[i] = k;
}
s = 0;
repeat ({R})
    for (i = 0; i < n; i += 1) s += ids[i].hp;
global.result = s;
)";

const char* const kConstLocal = R"(
var a, b, c, i, n, s;
n = {N};
s = 0;
repeat ({R})
    for (i = 0; i < n; i += 1)
    {
        a = 3;
        b = 0.5;
        c = -2;
        s += a;
    }
global.result = s + b + c;
)";

// Sizes for a processor second or so of the anchor each (the walks and sorts at the sizes they
// are named after).
const Program kPrograms[] = {
    {"textstate", "", kTextState.c_str(), "lua suite/textstate.lua", 20000000, 1},
    {"vecarrays", kVecScripts, kVecArrays, "lua suite/vecarrays.lua", 2000000, 1},
    {"walk_64k", "", kWalk, "lua suite/walk.lua", 65536, 64},
    {"walk_1m", "", kWalk, "lua suite/walk.lua", 1048576, 4},
    {"sort_10k", "", kSort, "lua suite/listsort.lua", 10000, 100},
    {"sort_1m", "", kSort, "lua suite/listsort.lua", 1000000, 1},
    {"json_records", "", kJsonRecords, "python suite/json_suite.py records", 20000, 4},
    {"json_numbers", "", kJsonNumbers, "python suite/json_suite.py numbers", 100000, 4},
    {"json_strings", "", kJsonStrings, "python suite/json_suite.py strings", 50000, 4},
    {"json_deep", "", kJsonDeep, "python suite/json_suite.py deep", 1000, 4},
    {"movers", kMover, kMovers, "lua suite/movers.lua", 2000, 3000},
    {"textstate_data", kTextStateScript.c_str(), "global.result = text_machine({N});", "lua suite/textstate.lua", 20000000,
     1},
    {"mapwords", kMapWordsScript, "global.result = count_words({N});", "lua suite/mapwords.lua", 2000000, 1},
    {"constpush_10", kConstPushScript, "global.result = push_constant({N});", "lua suite/constpush.lua", 20000000, 1},
    {"constpush_10k", kConstPushScript, "global.result = push_constant({N});", "lua suite/constpush.lua", 20000000,
     1024},
    {"movers_xy", kWalker, kMoversXY, "lua suite/moversxy.lua", 2000, 2000},
    {"countloop_const", "", kCountConst.c_str(), "lua suite/countloop.lua", 1000000, 90},
    {"countloop_local", "", kCountLocal.c_str(), "lua suite/countloop.lua", 1000000, 90},
    {"countloop_var", "", kCountVariable.c_str(), "lua suite/countloop.lua", 1000000, 90},
    {"countloop_arg", kCountArgument.c_str(), "global.result = count_rounds({N}, {R});", "lua suite/countloop.lua",
     1000000, 90},
    {"grid_clear", "", kGridClear, "lua suite/gridclear.lua", 10000, 12000},
    {"array_sum", "", kArraySum, "lua suite/arraysum.lua", 10000, 9000},
    {"array_copy", "", kArrayCopy, "lua suite/arraycopy.lua", 10000, 14000},
    {"list_count", "", kListCount, "lua suite/listcount.lua", 10000, 9000},
    {"ids_walk", kHolder, kIdsWalk, "lua suite/idswalk.lua", 1000, 100000},
    {"const_local", "", kConstLocal, "lua suite/constlocal.lua", 10000, 5000},
};

std::string Substituted(const char* code, long n, long reps)
{
    std::string text = code;
    std::string repeated;
    for (long k = 0; k < reps; ++k) repeated += "0123456789";
    const std::pair<const char*, std::string> fields[] = {
        {"{N}", std::to_string(n)}, {"{R}", std::to_string(reps)}, {"{TEXT_R}", repeated}};
    for (const auto& [key, value] : fields)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, std::strlen(key), value);
    return text;
}

std::string AnchorCommand(const Program& p, long n, long reps)
{
    const bool lua = std::strncmp(p.anchor, "lua ", 4) == 0;
    const std::string file = std::strchr(p.anchor, ' ') + 1;
    return (lua ? std::string("lua5.4 ") + VANTOR_BENCH_LUA_DIR : std::string("python3 ") + VANTOR_BENCH_PYTHON_DIR) +
           "/" + file + " " + std::to_string(n) + " " + std::to_string(reps);
}

void BM_ScriptSuiteBroad(benchmark::State& state)
{
    const Program& p = kPrograms[state.range(0)];
    const long n = SuiteGame_Figure("VANTOR_SUITE_N", p.name, p.n);
    const long reps = SuiteGame_Figure("VANTOR_SUITE_R", p.name, p.reps);
    const std::string repeats = reps != p.reps ? " r=" + std::to_string(reps) : "";
    state.SetLabel(std::string(p.name) + " n=" + std::to_string(n) + repeats);
    SuiteGame_Measure(state, p.name, Substituted(p.declarations, n, reps).c_str(), Substituted(p.code, n, reps).c_str(),
                      AnchorCommand(p, n, reps), "anchor");
}
} // namespace

BENCHMARK(BM_ScriptSuiteBroad)
    ->DenseRange(0, static_cast<int>(std::size(kPrograms)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
