// A broad suite of script programs against their Lua 5.4 ports (bench/lua/suite/, Debian's
// lua5.4), each of a different shape: float arrays, a sieve, nested loops, map counting, calls of
// many arguments, string building, instance variables, `with`, a 2-D grid, recursion, sorting, a
// state machine, an interpreter's dispatch, a state machine whose states are texts, a walk by
// character over a 64 K-character UTF-8 text (16 times; the ASCII walks are in the broad suite),
// vector maths on arrays returned from scripts, a plain sieve over one array, binary trees of
// nested arrays, colours as three-element arrays (returned, held in an array of arrays, and
// changed through a script's own copy), flood fills over a 2-D grid with their stacks in local
// arrays, a histogram with its prefix sums in instance variables, a tokenizer whose states are
// texts, counting its words in a map and its other tokens in a second instance's variables, a
// counting sort with a sliding-window sum over arrays held in locals, edit distances by the full
// table of a local 2-D array, 2x2 matrices as four-element arrays (products and transposes
// returned, a rescale that changes its own copy of the matrix it is given and returns it), and an
// evaluator of postfix expressions read from token arrays onto a value stack in an array.
// Each program runs in a game of its own scripts and objects, as a byte-code game on the
// byte-code interpreter and as a source-text game on the tree interpreter (`-oldexec`), loaded
// afresh for each run, in a room with one instance that is self. One run of each side per
// iteration, interleaved, each timed around its work in processor seconds; the program leaves its
// checksum in the global "result", and the Lua port prints the same checksum. Counters: seconds
// per side, the ratios to Lua, and whether all the checksums agree exactly.
#include "Code/SuiteGame.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

namespace
{
// One row of kPrograms: a script program and the Lua port it is timed against. The four members
// share one type and the rows are filled by position, so two swapped texts would still compile;
// keep the order name, declarations, code, lua. The pointers refer to string literals, which live
// as long as the process, so a row owns nothing and needs no clean-up. Sizes have no member here,
// unlike in the Program of the broad suite: loop counts stand as plain numbers in the code text.
// Both files can define a Program because the unnamed namespace keeps the two types apart.
struct Program
{
    // Serves both as the benchmark's label and as the name handed to SuiteGame_Measure, so keep it
    // distinct within the table. Close names stand for different work: sieve is the segmented
    // sieve up to 3000000, taken 30000 numbers at a time, while sieve1 is the plain sieve up to
    // 30000, repeated 60 times. textstate4 has six text states like the broad suite's textstate,
    // but it picks its moves by seed mod 4 rather than seed mod 8 and runs a fixed 20000000 steps.
    const char* name;
    // Text in the form of kUnit: a line with @script or @object opens an entry that runs to the
    // next such line, and a script reads its arguments as argument0, argument1 and so on. kUnit
    // serves fields, with and lexer, so its starting values enter three checksums: lexer, for
    // example, adds unit.vel, which counts up from 1, not from 0. The matrices program relies on
    // an array changing as a copy: mat_rescale writes to its own m, so the caller's m[0] - n[0] is
    // the old value minus the new one. If the write reached the caller, that term would be 0.
    const char* declarations; // scripts and objects the program uses, as a game description
    // Names declared with var are locals; a name assigned without it, such as hp in fields,
    // becomes a variable of the running instance. Moving a name into the var line therefore
    // changes what is timed: buckets keeps its arrays in locals, histogram keeps them in instance
    // variables. The random steps stay exact in a double: seed is below 2147483647, so seed *
    // 48271 is at most about 1.04e14, well under 2^53 (about 9.0e15). That lets the sides be
    // compared digit for digit. A packed result has to fit as well: lexer's stays below 1000000007
    // * 1000000, about 1.0e15.
    const char* code;         // run by the room's one instance; leaves its checksum in global.result
    // Path below VANTOR_BENCH_LUA_DIR, without a leading slash, as the command adds one. The port
    // gets no arguments, so a size changed in the script text has to be changed in the port too,
    // or the checksums part. The result of trees can be worked out by hand to test both:
    // tree_check returns 2^(d+1) - 1 for depth d, and 2^(16-d) trees are made, which gives 2^17 -
    // 2^(16-d) per depth. At d = 4 that is 4096 * 31 = 126976, and the six depths from 4 to 14 add
    // up to 780972.
    const char* lua;          // its Lua port, under bench/lua/
};

// The object whose instances the instance-variable and `with` programs make.
const char* const kUnit = R"(
@object suite_unit
@event create
pos = 0;
vel = 1;
hits = 0;
energy = 0;
)";

// Rows are picked by position: one added at the end needs no other registration, one inserted
// renumbers those after it. Some texts hold numbers tied together. In interp the jump operands are
// absolute places in code[]: 35 is the emit of opcode 10, so an emit added at the front shifts 2,
// 8, 22, 24, 30 and 35. In sieve 1732 covers the limit, as 1732 * 1732 = 2999824 and 1733 * 1733
// passes 3000000. In flood a cell is marked when pushed, so it enters the stack once, and the
// border of -1 keeps neighbour reads inside the grid.
const Program kPrograms[] = {
    {"nbody", "", R"(
var n, i, j, dx, dy, d2, f, e;
n = 60;
for (i = 0; i < n; i += 1)
{
    px[i] = (i mod 7) * 1.5 + i * 0.25;
    py[i] = (i mod 5) * 2.25 - i * 0.125;
    vx[i] = 0;
    vy[i] = 0;
    m[i] = 1 + (i mod 3) * 0.5;
}
repeat (600)
{
    for (i = 0; i < n; i += 1)
        for (j = i + 1; j < n; j += 1)
        {
            dx = px[j] - px[i];
            dy = py[j] - py[i];
            d2 = dx * dx + dy * dy + 0.01;
            f = 0.001 / (d2 * sqrt(d2));
            vx[i] += dx * m[j] * f;
            vy[i] += dy * m[j] * f;
            vx[j] -= dx * m[i] * f;
            vy[j] -= dy * m[i] * f;
        }
    for (i = 0; i < n; i += 1)
    {
        px[i] += vx[i] * 0.01;
        py[i] += vy[i] * 0.01;
    }
}
e = 0;
for (i = 0; i < n; i += 1) e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i]);
global.result = e;
)",
     "suite/nbody.lua"},
    {"sieve", "", R"(
var limit, seg, nbase, i, j, k, p, lo, hi, count, sum;
limit = 3000000;
seg = 30000;
nbase = 0;
for (i = 0; i <= 1732; i += 1) small[i] = 1;
for (i = 2; i <= 1732; i += 1)
    if (small[i] == 1)
    {
        primes[nbase] = i;
        nbase += 1;
        j = i * i;
        while (j <= 1732) { small[j] = 0; j += i; }
    }
count = 0;
sum = 0;
lo = 2;
while (lo < limit)
{
    hi = lo + seg;
    if (hi > limit) hi = limit;
    for (i = 0; i < hi - lo; i += 1) flag[i] = 1;
    for (k = 0; k < nbase; k += 1)
    {
        p = primes[k];
        if (p * p >= hi) break;
        j = ((lo + p - 1) div p) * p;
        if (j < p * p) j = p * p;
        while (j < hi) { flag[j - lo] = 0; j += p; }
    }
    for (i = 0; i < hi - lo; i += 1)
        if (flag[i] == 1) { count += 1; sum += lo + i; }
    lo = hi;
}
global.result = sum * 1000 + count;
)",
     "suite/sieve.lua"},
    {"nested", "", R"(
var total, a, b, c, hits, i, j;
total = 0;
a = 0.5;
repeat (2000)
{
    b = a;
    repeat (200)
    {
        c = b * 0.75 + 0.125;
        repeat (10)
        {
            c = c * 0.5 + b * 0.25;
            total += c;
        }
        b += 0.001;
    }
    a = a * 0.999 + 0.0005;
}
hits = 0;
for (i = 0; i < 3000; i += 1)
    for (j = i; j < 3000; j += 1)
        if ((i + j) mod 3 == 0) hits += i - j * 0.5;
global.result = total + hits;
)",
     "suite/nested.lua"},
    {"tak", R"(
@script tak
if (argument1 < argument0)
    return tak(tak(argument0 - 1, argument1, argument2), tak(argument1 - 1, argument2, argument0),
               tak(argument2 - 1, argument0, argument1));
return argument2;
)",
     "global.result = tak(26, 18, 9);", "suite/tak.lua"},
    {"words", "", R"(
var seed, k, len, w, map, line, cur, p, c, sum;
seed = 12345;
for (k = 0; k < 400; k += 1)
{
    seed = (seed * 48271) mod 2147483647;
    len = 3 + seed mod 6;
    w = "";
    repeat (len)
    {
        seed = (seed * 48271) mod 2147483647;
        w += chr(97 + seed mod 26);
    }
    words[k] = w;
}
map = ds_map_create();
repeat (3000)
{
    line = "";
    repeat (60)
    {
        seed = (seed * 48271) mod 2147483647;
        line += words[seed mod 400] + " ";
    }
    cur = "";
    len = string_length(line);
    for (p = 1; p <= len; p += 1)
    {
        c = string_char_at(line, p);
        if (c == " ")
        {
            if (ds_map_exists(map, cur)) ds_map_replace(map, cur, ds_map_find_value(map, cur) + 1);
            else ds_map_add(map, cur, 1);
            cur = "";
        }
        else cur += c;
    }
}
sum = 0;
for (k = 0; k < 400; k += 1) sum += ds_map_find_value(map, words[k]) * (k + 1);
global.result = sum * 1000 + ds_map_size(map);
ds_map_destroy(map);
)",
     "suite/words.lua"},
    {"calls", R"(
@script mix5
return (argument0 * 3 + argument1 * 5 + argument2 * 7 + argument3 * 11 + argument4) mod 65521;
)",
     R"(
var i, h;
h = 1;
for (i = 0; i < 3000000; i += 1) h = mix5(h, i, h mod 13, i mod 7, 17);
global.result = h;
)",
     "suite/calls.lua"},
    {"digits", "", R"(
var digits, total, i, n, s, r, k;
digits = "0123456789abcdefghijklmnopqrstuvwxyz";
total = 0;
for (i = 1; i <= 150000; i += 1)
{
    n = i * 7919;
    s = "";
    while (n > 0)
    {
        s = string_char_at(digits, n mod 36 + 1) + s;
        n = n div 36;
    }
    r = "";
    for (k = string_length(s); k >= 1; k -= 1) r += string_char_at(s, k);
    total += string_length(r) * 1000 + string_byte_at(r, 1);
    if (string_copy(r, 1, 2) == string_copy(s, 1, 2)) total += 1;
}
global.result = total;
)",
     "suite/digits.lua"},
    {"fields", kUnit, R"(
var i;
hp = 100;
armor = 3;
gold = 0;
kills = 0;
buddy = instance_create(0, 0, suite_unit);
for (i = 0; i < 3000000; i += 1)
{
    hp -= (i mod 11) - armor;
    buddy.energy += 1;
    if (buddy.energy >= 7)
    {
        buddy.energy = 0;
        hp += 1;
    }
    if (hp <= 0)
    {
        kills += 1;
        hp = 100 + kills mod 50;
        gold += kills * 2;
        buddy.hits += 1;
        if (buddy.hits mod 10 == 0) armor = 2 + (armor - 1) mod 3;
    }
}
global.result = hp + gold * 1000 + kills + buddy.hits * 7 + armor;
)",
     "suite/fields.lua"},
    {"with", kUnit, R"(
var i, k;
for (i = 0; i < 300; i += 1)
{
    k = instance_create(0, 0, suite_unit);
    k.pos = i * 3;
    k.vel = (i mod 5) + 1;
}
global.bounces = 0;
repeat (15000)
    with (suite_unit)
    {
        pos += vel;
        if (pos > 1000)
        {
            pos -= 1000;
            hits += 1;
            global.bounces += 1;
        }
    }
global.total = 0;
with (suite_unit) global.total += pos + hits * 7;
global.result = global.total * 1000 + global.bounces;
)",
     "suite/with.lua"},
    {"life", "", R"(
var w, h, seed, i, j, im, ip, jm, jp, n, alive, sum;
w = 100;
h = 100;
seed = 4242;
for (i = 0; i < w; i += 1)
    for (j = 0; j < h; j += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        if (seed mod 3 == 0) cell[i, j] = 1; else cell[i, j] = 0;
    }
repeat (120)
{
    for (i = 0; i < w; i += 1)
    {
        im = (i + w - 1) mod w;
        ip = (i + 1) mod w;
        for (j = 0; j < h; j += 1)
        {
            jm = (j + h - 1) mod h;
            jp = (j + 1) mod h;
            n = cell[im, jm] + cell[im, j] + cell[im, jp] + cell[i, jm] + cell[i, jp] + cell[ip, jm] +
                cell[ip, j] + cell[ip, jp];
            if (n == 3 || (n == 2 && cell[i, j] == 1)) nxt[i, j] = 1; else nxt[i, j] = 0;
        }
    }
    for (i = 0; i < w; i += 1)
        for (j = 0; j < h; j += 1) cell[i, j] = nxt[i, j];
}
alive = 0;
sum = 0;
for (i = 0; i < w; i += 1)
    for (j = 0; j < h; j += 1)
        if (cell[i, j] == 1)
        {
            alive += 1;
            sum += i * w + j;
        }
global.result = sum * 100000 + alive;
)",
     "suite/life.lua"},
    {"perms", R"(
@script heap
var k, i, t;
k = argument0;
if (k == 1)
{
    global.count += 1;
    global.check = (global.check * 31 + global.perm[0] * 10 + global.perm[global.n - 1]) mod 1000003;
    exit;
}
heap(k - 1);
for (i = 0; i < k - 1; i += 1)
{
    if (k mod 2 == 0)
    {
        t = global.perm[i];
        global.perm[i] = global.perm[k - 1];
        global.perm[k - 1] = t;
    }
    else
    {
        t = global.perm[0];
        global.perm[0] = global.perm[k - 1];
        global.perm[k - 1] = t;
    }
    heap(k - 1);
}
)",
     R"(
var r, i;
global.n = 9;
global.count = 0;
global.check = 0;
for (r = 1; r <= 4; r += 1)
{
    for (i = 0; i < global.n; i += 1) global.perm[i] = i + r;
    heap(global.n);
}
global.result = global.check * 1000000 + global.count;
)",
     "suite/perms.lua"},
    {"quicksort", R"(
@script qsort
var lo, hi, p, i, j, t;
lo = argument0;
hi = argument1;
while (lo < hi)
{
    p = global.arr[(lo + hi) div 2];
    i = lo;
    j = hi;
    while (i <= j)
    {
        while (global.arr[i] < p) i += 1;
        while (global.arr[j] > p) j -= 1;
        if (i <= j)
        {
            t = global.arr[i];
            global.arr[i] = global.arr[j];
            global.arr[j] = t;
            i += 1;
            j -= 1;
        }
    }
    if (j - lo < hi - i)
    {
        qsort(lo, j);
        lo = i;
    }
    else
    {
        qsort(i, hi);
        hi = j;
    }
}
)",
     R"(
var n, seed, check, bad, i;
n = 30000;
seed = 777;
check = 0;
bad = 0;
repeat (12)
{
    for (i = 0; i < n; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        global.arr[i] = seed mod 1000000;
    }
    qsort(0, n - 1);
    for (i = 1; i < n; i += 1)
    {
        check += global.arr[i] * (i mod 7);
        if (global.arr[i - 1] > global.arr[i]) bad += 1;
    }
}
global.result = check * 10 + bad;
)",
     "suite/quicksort.lua"},
    {"tokens", "", R"(
var seed, tokens, numsum, idhash, ops, src, r, len, state, num, idh, p, c;
seed = 99;
tokens = 0;
numsum = 0;
idhash = 0;
ops = 0;
repeat (3000)
{
    src = "";
    repeat (80)
    {
        seed = (seed * 48271) mod 2147483647;
        r = seed mod 10;
        if (r < 4)
            repeat (1 + seed mod 4)
            {
                seed = (seed * 48271) mod 2147483647;
                src += chr(48 + seed mod 10);
            }
        else if (r < 7)
            repeat (1 + seed mod 6)
            {
                seed = (seed * 48271) mod 2147483647;
                src += chr(97 + seed mod 26);
            }
        else src += string_char_at("+-*/()=;", 1 + seed mod 8);
        if (seed mod 3 == 0) src += " ";
    }
    src += " "; // ends the last token
    len = string_length(src);
    state = 0;
    num = 0;
    idh = 0;
    p = 1;
    while (p <= len)
    {
        c = string_byte_at(src, p);
        switch (state)
        {
        case 0:
            if (c >= 48 && c <= 57)
            {
                state = 1;
                num = c - 48;
            }
            else if (c >= 97 && c <= 122)
            {
                state = 2;
                idh = c;
            }
            else if (c != 32)
            {
                ops += c;
                tokens += 1;
            }
            p += 1;
            break;
        case 1:
            if (c >= 48 && c <= 57)
            {
                num = (num * 10 + c - 48) mod 1000003;
                p += 1;
            }
            else
            {
                numsum += num;
                tokens += 1;
                state = 0;
            }
            break;
        case 2:
            if (c >= 97 && c <= 122)
            {
                idh = (idh * 31 + c) mod 1000003;
                p += 1;
            }
            else
            {
                idhash = (idhash + idh) mod 1000003;
                tokens += 1;
                state = 0;
            }
            break;
        }
    }
}
global.result = ((numsum * 1000003 + idhash * 7 + ops) mod 1000000007) * 1000000 + tokens;
)",
     "suite/tokens.lua"},
    {"interp", R"(
@script emit
code[size] = argument0;
arg[size] = argument1;
size += 1;
)",
     R"(
var pc, sp, running, executed, op, a;
size = 0;
// 0 push, 1 load, 2 store, 3 add, 4 multiply, 5 mod, 6 less, 7 jump if zero, 8 jump, 9 halve,
// 10 halt; registers: 0 n, 1 x, 2 steps, 3 the limit.
emit(0, 1); emit(2, 0);                                 // n = 1
emit(1, 0); emit(1, 3); emit(6, 0); emit(7, 35);        // 2: while n < limit
emit(1, 0); emit(2, 1);                                 // x = n
emit(0, 1); emit(1, 1); emit(6, 0); emit(7, 30);        // 8: while 1 < x
emit(1, 1); emit(0, 2); emit(5, 0); emit(7, 22);        // if x mod 2 is 1
emit(1, 1); emit(0, 3); emit(4, 0); emit(0, 1); emit(3, 0); emit(8, 24); // x * 3 + 1
emit(1, 1); emit(9, 0);                                 // 22: else x div 2
emit(2, 1);                                             // 24: into x
emit(1, 2); emit(0, 1); emit(3, 0); emit(2, 2);         // steps += 1
emit(8, 8);
emit(1, 0); emit(0, 1); emit(3, 0); emit(2, 0);         // 30: n += 1
emit(8, 2);
emit(10, 0);                                            // 35
reg[0] = 0;
reg[1] = 0;
reg[2] = 0;
reg[3] = 5000;
pc = 0;
sp = 0;
running = true;
executed = 0;
while (running)
{
    op = code[pc];
    a = arg[pc];
    pc += 1;
    executed += 1;
    switch (op)
    {
    case 0:
        stack[sp] = a;
        sp += 1;
        break;
    case 1:
        stack[sp] = reg[a];
        sp += 1;
        break;
    case 2:
        sp -= 1;
        reg[a] = stack[sp];
        break;
    case 3:
        sp -= 1;
        stack[sp - 1] += stack[sp];
        break;
    case 4:
        sp -= 1;
        stack[sp - 1] *= stack[sp];
        break;
    case 5:
        sp -= 1;
        stack[sp - 1] = stack[sp - 1] mod stack[sp];
        break;
    case 6:
        sp -= 1;
        if (stack[sp - 1] < stack[sp]) stack[sp - 1] = 1; else stack[sp - 1] = 0;
        break;
    case 7:
        sp -= 1;
        if (stack[sp] == 0) pc = a;
        break;
    case 8:
        pc = a;
        break;
    case 9:
        stack[sp - 1] = stack[sp - 1] div 2;
        break;
    case 10:
        running = false;
        break;
    }
}
global.result = reg[2] * 100000000 + executed;
)",
     "suite/interp.lua"},
    {"mergesort", "", R"(
var n, seed, check, i, width, lo, mid, hi, a, b, k;
n = 20000;
seed = 31337;
check = 0;
repeat (10)
{
    for (i = 0; i < n; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        src[i] = seed mod 100000;
    }
    width = 1;
    while (width < n)
    {
        lo = 0;
        while (lo < n)
        {
            mid = min(lo + width, n);
            hi = min(lo + 2 * width, n);
            a = lo;
            b = mid;
            k = lo;
            while (a < mid && b < hi)
            {
                if (src[a] <= src[b])
                {
                    dst[k] = src[a];
                    a += 1;
                }
                else
                {
                    dst[k] = src[b];
                    b += 1;
                }
                k += 1;
            }
            while (a < mid)
            {
                dst[k] = src[a];
                a += 1;
                k += 1;
            }
            while (b < hi)
            {
                dst[k] = src[b];
                b += 1;
                k += 1;
            }
            lo += 2 * width;
        }
        for (i = 0; i < n; i += 1) src[i] = dst[i];
        width *= 2;
    }
    for (i = 0; i < n; i += 1) check += src[i] * (i mod 5 + 1);
}
global.result = check;
)",
     "suite/mergesort.lua"},
    {"textstate4", "", R"(
var seed, st, e, total;
seed = 7;
st = "idle";
total = 0;
repeat (20000000)
{
    seed = (seed * 48271) mod 2147483647;
    e = seed mod 4;
    switch (st)
    {
    case "idle":
        if (e == 0) st = "walk";
        else if (e == 1) st = "jump";
        total += 1;
        break;
    case "walk":
        if (e < 2) st = "run";
        else if (e == 3) st = "idle";
        total += 2;
        break;
    case "run":
        if (e == 0) st = "jump";
        else if (e == 1) st = "walk";
        total += 3;
        break;
    case "jump":
        st = "fall";
        total += 5;
        break;
    case "fall":
        if (e == 0) st = "land";
        total += 7;
        break;
    case "land":
        st = "idle";
        total += 11;
        break;
    }
}
global.result = total * 10 + string_length(st);
)",
     "suite/textstate4.lua"},
    {"walkutf8", "", R"(
var s, n, i, c, h, k;
s = string_repeat("aé€b cü☃d eñλf gå❤h", 4096);
n = string_length(s);
h = 0;
k = 0;
repeat (16)
    for (i = 1; i <= n; i += 1)
    {
        c = string_char_at(s, i);
        h = (h * 31 + ord(c)) mod 1000003;
        if (string_ord_at(s, i) > 127) k += 1;
    }
global.result = h * 1000000 + k;
)",
     "suite/walkutf8.lua"},
    {"vecmath", R"(
@script vec_add
var r;
r[0] = argument0 + argument2;
r[1] = argument1 + argument3;
return r;
@script vec_scale
var r;
r[0] = argument0 * argument2;
r[1] = argument1 * argument2;
return r;
@script vec_rot
var r;
r[0] = argument0 * argument2 - argument1 * argument3;
r[1] = argument0 * argument3 + argument1 * argument2;
return r;
@script vec_perp
var r;
r[0] = -argument1;
r[1] = argument0;
return r;
)",
     R"(
var i, p, q, d, acc, c, s, e, k;
// Powers of two made by division: exact on every side, whatever reads decimal literals.
c = 1 - 1 / 2048;
s = 1 / 32;
e = 1 / 8192;
k = 1 - 1 / 8388608;
p = vec_add(1, 0, 0, 0);
acc = 0;
for (i = 0; i < 400000; i += 1)
{
    q = vec_rot(p[0], p[1], c, s);
    d = vec_perp(q[0], q[1]);
    q = vec_add(q[0], q[1], d[0] * e, d[1] * e);
    p = vec_scale(q[0], q[1], k);
    acc += p[0] * 0.5 - p[1] * 0.25;
}
global.result = acc;
)",
     "suite/vecmath.lua"},
    {"sieve1", "", R"(
var n, i, j, count;
n = 30000;
count = 0;
repeat (60)
{
    for (i = 0; i < n; i += 1) s[i] = 1;
    for (i = 2; i * i < n; i += 1)
        if (s[i] == 1)
            for (j = i * i; j < n; j += i) s[j] = 0;
    for (i = 2; i < n; i += 1) count += s[i];
}
global.result = count;
)",
     "suite/sieve1.lua"},
    {"trees", R"(
@script tree_make
var t;
if (argument0 == 0)
{
    t[0] = 0;
    t[1] = 0;
    return t;
}
t[0] = tree_make(argument0 - 1);
t[1] = tree_make(argument0 - 1);
return t;
@script tree_check
var t;
if (argument1 == 0) return 1;
t = argument0;
return 1 + tree_check(t[0], argument1 - 1) + tree_check(t[1], argument1 - 1);
)",
     R"(
var d, total, t;
total = 0;
for (d = 4; d <= 14; d += 2)
    repeat (1 << (16 - d))
    {
        t = tree_make(d);
        total += tree_check(t, d);
    }
global.result = total;
)",
     "suite/trees.lua"},
    {"colours", R"(
@script col_make
var c;
c[0] = argument0;
c[1] = argument1;
c[2] = argument2;
return c;
@script col_mix
var a, b, t, r;
a = argument0;
b = argument1;
t = argument2;
r[0] = a[0] + (b[0] - a[0]) * t;
r[1] = a[1] + (b[1] - a[1]) * t;
r[2] = a[2] + (b[2] - a[2]) * t;
return r;
@script col_clamp
var c;
c = argument0;
if (c[0] > 1) c[0] = 1;
if (c[1] > 1) c[1] = 1;
if (c[2] > 1) c[2] = 1;
return c;
@script col_ramp
var g, k;
for (k = 0; k < 4; k += 1) g[k] = col_make(k / 4, 1 - k / 4, 0.5);
return g;
@script col_luma
var c;
c = argument0;
return c[0] * 0.25 + c[1] * 0.5 + c[2] * 0.25;
)",
     R"(
var i, k, ramp, s, c, d, total;
total = 0;
for (i = 0; i < 300000; i += 1)
{
    if (i mod 16 == 0) ramp = col_ramp();
    k = i mod 4;
    s = ramp[k];
    c = col_mix(s, ramp[(k + 1) mod 4], (i mod 8) / 8);
    d = col_clamp(col_mix(c, col_make(1.5, 0.25, 2), 1 / 4));
    total += col_luma(d) + d[2] - c[0];
}
global.result = total;
)",
     "suite/colours.lua"},
    {"flood", "", R"(
var w, h, seed, i, j, cx, cy, sp, size, mark, regions, total, sx, sy;
w = 160;
h = 160;
seed = 2024;
regions = 0;
total = 0;
repeat (48)
{
    for (i = 0; i <= w + 1; i += 1)
        for (j = 0; j <= h + 1; j += 1)
        {
            seed = (seed * 48271) mod 2147483647;
            if (i == 0 || j == 0 || i > w || j > h || seed mod 5 >= 3) grid[i, j] = -1; else grid[i, j] = 0;
        }
    mark = 0;
    for (i = 1; i <= w; i += 1)
        for (j = 1; j <= h; j += 1)
            if (grid[i, j] == 0)
            {
                mark += 1;
                grid[i, j] = mark;
                sx[0] = i;
                sy[0] = j;
                sp = 1;
                size = 0;
                while (sp > 0)
                {
                    sp -= 1;
                    cx = sx[sp];
                    cy = sy[sp];
                    size += 1;
                    if (grid[cx - 1, cy] == 0) { grid[cx - 1, cy] = mark; sx[sp] = cx - 1; sy[sp] = cy; sp += 1; }
                    if (grid[cx + 1, cy] == 0) { grid[cx + 1, cy] = mark; sx[sp] = cx + 1; sy[sp] = cy; sp += 1; }
                    if (grid[cx, cy - 1] == 0) { grid[cx, cy - 1] = mark; sx[sp] = cx; sy[sp] = cy - 1; sp += 1; }
                    if (grid[cx, cy + 1] == 0) { grid[cx, cy + 1] = mark; sx[sp] = cx; sy[sp] = cy + 1; sp += 1; }
                }
                total += size * size;
            }
    regions += mark;
}
global.result = total * 100000 + regions;
)",
     "suite/flood.lua"},
    {"histogram", "", R"(
var n, seed, check, i, k, s;
n = 30000;
seed = 99;
check = 0;
repeat (80)
{
    for (k = 0; k < 1024; k += 1) hist[k] = 0;
    for (i = 0; i < n; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        data[i] = seed mod 1024;
    }
    for (i = 0; i < n; i += 1) hist[data[i]] += 1;
    pre[0] = hist[0];
    for (k = 1; k < 1024; k += 1) pre[k] = pre[k - 1] + hist[k];
    s = 0;
    for (i = 0; i < n; i += 1)
    {
        s += data[i];
        if (i >= 64) s -= data[i - 64];
        check = (check + s) mod 1000003;
    }
    for (k = 0; k < 1024; k += 8) check = (check + pre[k + 7] - pre[k]) mod 1000003;
}
global.result = check * 100000 + pre[1023];
)",
     "suite/histogram.lua"},
    {"lexer", kUnit, R"(
var seed, map, unit, src, k, len, p, c, b, st, tok, probe, a, key, size;
seed = 4711;
map = ds_map_create();
unit = instance_create(0, 0, suite_unit);
repeat (8000)
{
    src = "";
    repeat (60)
    {
        seed = (seed * 48271) mod 2147483647;
        k = seed mod 10;
        if (k < 5) src += chr(97 + seed mod 6);
        else if (k < 8) src += chr(48 + seed mod 10);
        else src += " ";
    }
    src += " ";
    len = string_length(src);
    st = "gap";
    tok = "";
    for (p = 1; p <= len; p += 1)
    {
        c = string_char_at(src, p);
        b = ord(c);
        switch (st)
        {
        case "gap":
            if (b >= 97)
            {
                st = "word";
                tok = c;
            }
            else if (b >= 48)
            {
                st = "number";
                unit.pos += b - 48;
            }
            break;
        case "word":
            if (b >= 48) tok += c;
            else
            {
                if (ds_map_exists(map, tok)) ds_map_replace(map, tok, ds_map_find_value(map, tok) + 1);
                else ds_map_add(map, tok, 1);
                unit.hits += 1;
                st = "gap";
            }
            break;
        case "number":
            if (b >= 97)
            {
                st = "word";
                tok = c;
                unit.energy += 1;
            }
            else if (b >= 48) unit.pos = (unit.pos * 10 + b - 48) mod 1000003;
            else
            {
                unit.vel += 1;
                st = "gap";
            }
            break;
        }
    }
}
// The counts of every word of one or two letters, each by its place in that list.
probe = 0;
k = 0;
for (a = 0; a < 42; a += 1)
{
    if (a < 6) key = chr(97 + a); else key = chr(97 + (a - 6) div 6) + chr(97 + (a - 6) mod 6);
    k += 1;
    if (ds_map_exists(map, key)) probe += ds_map_find_value(map, key) * k;
}
size = ds_map_size(map);
ds_map_destroy(map);
global.result = ((probe * 1000003 + size) mod 1000000007) * 1000000 +
                (unit.pos * 7 + unit.hits * 11 + unit.energy * 13 + unit.vel) mod 1000000;
)",
     "suite/lexer.lua"},
    {"buckets", "", R"(
var n, m, seed, check, d, cnt, sorted, i, k, pos, w, s;
n = 20000;
m = 256;
seed = 7;
check = 0;
repeat (40)
{
    for (k = 0; k < m; k += 1) cnt[k] = 0;
    for (i = 0; i < n; i += 1)
    {
        seed = (seed * 16807) mod 2147483647;
        d[i] = seed mod m;
    }
    for (i = 0; i < n; i += 1) cnt[d[i]] += 1;
    pos = n;
    for (k = m - 1; k >= 0; k -= 1)
    {
        pos -= cnt[k];
        cnt[k] = pos;
    }
    for (i = 0; i < n; i += 1)
    {
        k = d[i];
        sorted[cnt[k]] = k;
        cnt[k] += 1;
    }
    w = 50;
    s = 0;
    for (i = 0; i < w; i += 1) s += sorted[i];
    for (i = w; i < n; i += 1)
    {
        s += sorted[i] - sorted[i - w];
        check = (check + s) mod 1000003;
    }
    for (i = 0; i < n; i += w) check = (check + sorted[i] * 3) mod 1000003;
}
global.result = check;
)",
     "suite/buckets.lua"},
    {"editdist", "", R"(
var n, seed, check, i, j, a, b, d, cost, best, alt;
n = 240;
seed = 777;
check = 0;
repeat (30)
{
    for (i = 1; i <= n; i += 1)
    {
        seed = (seed * 48271) mod 2147483647;
        a[i] = seed mod 4;
        seed = (seed * 48271) mod 2147483647;
        b[i] = seed mod 4;
    }
    for (i = 0; i <= n; i += 1)
    {
        d[i, 0] = i;
        d[0, i] = i;
    }
    for (i = 1; i <= n; i += 1)
        for (j = 1; j <= n; j += 1)
        {
            cost = 1;
            if (a[i] == b[j]) cost = 0;
            best = d[i - 1, j - 1] + cost;
            alt = d[i - 1, j] + 1;
            if (alt < best) best = alt;
            alt = d[i, j - 1] + 1;
            if (alt < best) best = alt;
            d[i, j] = best;
        }
    check = (check * 31 + d[n, n]) mod 1000003;
}
global.result = check * 1000 + d[n div 2, n div 3];
)",
     "suite/editdist.lua"},
    {"matrices", R"(
@script mat_make
var m;
m[0] = argument0;
m[1] = argument1;
m[2] = argument2;
m[3] = argument3;
return m;
@script mat_mul
var a, b, r;
a = argument0;
b = argument1;
r[0] = a[0] * b[0] + a[1] * b[2];
r[1] = a[0] * b[1] + a[1] * b[3];
r[2] = a[2] * b[0] + a[3] * b[2];
r[3] = a[2] * b[1] + a[3] * b[3];
return r;
@script mat_transpose
var a, r;
a = argument0;
r[0] = a[0];
r[1] = a[2];
r[2] = a[1];
r[3] = a[3];
return r;
@script mat_rescale
var m, s;
m = argument0;
s = sqrt(m[0] * m[3] - m[1] * m[2]);
m[0] = m[0] / s;
m[1] = m[1] / s;
m[2] = m[2] / s;
m[3] = m[3] / s;
return m;
@script mat_trace
var a;
a = argument0;
return a[0] + a[3];
)",
     R"(
var i, c, s, r, m, n, q, acc;
c = 1 - 1 / 1024;
s = 1 / 64;
r = mat_make(c, s, -s, c);
m = mat_make(1, 0, 0, 1);
acc = 0;
for (i = 0; i < 500000; i += 1)
{
    m = mat_mul(m, r);
    if (i mod 64 == 63)
    {
        n = mat_rescale(m);
        acc += m[0] - n[0];
        m = n;
    }
    q = mat_transpose(m);
    acc += m[1] * q[1] - m[3] * 0.5 + mat_trace(q) * 0.25;
}
global.result = acc;
)",
     "suite/matrices.lua"},
    {"rpn", "", R"(
var seed, n, level, count, r, e, total, turn, pos, sp, going, kind, u, w;
seed = 4711;
n = 0;
for (e = 0; e < 1000; e += 1)
{
    level = 0;
    count = 0;
    while (count < 15 || level > 1)
    {
        seed = (seed * 48271) mod 2147483647;
        r = seed mod 7;
        if (level < 2 || (level < 8 && r < 3))
        {
            kinds[n] = 0;
            nums[n] = seed mod 100;
            level += 1;
        }
        else
        {
            kinds[n] = r mod 3 + 1;
            nums[n] = 0;
            level -= 1;
        }
        n += 1;
        count += 1;
    }
    kinds[n] = 4;
    nums[n] = 0;
    n += 1;
}
kinds[n] = 5;
nums[n] = 0;
total = 0;
for (turn = 1; turn <= 120; turn += 1)
{
    pos = 0;
    sp = 0;
    going = true;
    while (going)
    {
        kind = kinds[pos];
        switch (kind)
        {
        case 0:
            stack[sp] = nums[pos];
            sp += 1;
            break;
        case 1:
            sp -= 1;
            u = stack[sp];
            w = stack[sp - 1];
            stack[sp - 1] = (w + u) mod 10007;
            break;
        case 2:
            sp -= 1;
            u = stack[sp];
            w = stack[sp - 1];
            if (w < u) w += 10007;
            stack[sp - 1] = w - u;
            break;
        case 3:
            sp -= 1;
            u = stack[sp];
            w = stack[sp - 1];
            stack[sp - 1] = (w * u) mod 10007;
            break;
        case 4:
            total = (total * 31 + stack[0] + turn) mod 1000000007;
            sp = 0;
            break;
        default:
            going = false;
        }
        pos += 1;
    }
}
global.result = total * 1000000 + n;
)",
     "suite/rpn.lua"},
};

// The index given by the registration picks a row, and the row's texts and the command for its
// port go to SuiteGame_Measure together with state. Nothing here loops over state or sets an
// iteration time: both are that call's part, and a loop added here would compete with it for the
// single iteration. What differs between programs lies in the table, so a new one needs no change
// to this function. Index 3, for example, gives tak, whose code is the one call tak(26, 18, 9) and
// whose recursive script comes in through declarations.
void BM_ScriptSuite(benchmark::State& state)
{
    // The registration takes its upper bound from the table itself, and that is what keeps this
    // index in range; a bound written as a number would have to be kept in step by hand. The
    // reference copies nothing, and the table, being static, outlasts the run. Index 0 gives nbody
    // and index 27 gives rpn.
    const Program& p = kPrograms[state.range(0)];
    // The registered name carries the index, as in BM_ScriptSuite/11, so it takes this label to
    // tell a reader of the results that the row is quicksort. The name alone is enough because the
    // sizes are fixed in the texts; the broad suite adds n= to its label since its sizes can be
    // set through the environment.
    state.SetLabel(p.name);
    // Declarations and code go on as written: no step replaces {N} or {R} here, so a text taken
    // over from the broad suite needs its numbers put in first. The leading std::string is needed
    // because two C strings cannot be joined with +. For tak the command becomes lua5.4, a space,
    // the directory, a slash and suite/tak.lua, with no arguments after it. The temporary strings
    // live until the call returns, so they hold for the whole measurement. The last argument names
    // the side compared against, for which the broad suite passes "anchor".
    SuiteGame_Measure(state, p.name, p.declarations, p.code, std::string("lua5.4 ") + VANTOR_BENCH_LUA_DIR + "/" + p.lua,
                      "lua");
}
} // namespace

// DenseRange includes both its ends, hence the - 1: the 28 rows give the indexes 0 to 27.
// std::size yields an unsigned value, so it is cast first and the subtraction is done in int.
// Iterations(1) fixes the count; without it the library would choose one itself and could repeat
// runs that are long already. For more samples ask the library for repetitions, which run the
// benchmark anew. UseManualTime reports the time handed over for the iteration instead of the
// library's own clock, so loading the games can stay out of it. The millisecond unit applies to
// that time, not to the counters.
BENCHMARK(BM_ScriptSuite)
    ->DenseRange(0, static_cast<int>(std::size(kPrograms)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
