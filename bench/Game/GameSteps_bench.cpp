// Whole frames of script games where the runner does its own share of the work, against the same
// games written in Lua 5.4 with tables (bench/lua/steps/): bullets made each frame, moved by speed
// and direction and destroyed at the room's edge; enemies steering by point_direction and
// direction; thousands of alarms; `depth = -y` with draw events; a walk over instances by
// instance_find and instance_nearest; walkers checking the tiles of a global 2-D array by hspeed
// and vspeed; bullets against enemies by a collision event and place_meeting in a room that grows
// with their number; thousands of invisible instances beside a few that draw.
//
// Our side: the game packed by script_pack's library as byte code (and as source text for the
// tree), loaded, its first room started (which makes the instances), then F frames run through
// the runner's frame (Run_Frame: step stages, alarms, motion, collisions, destroy, the depth
// order, the draw walk) on the dropping device of bench/Graphics/BenchDevice.h, so the draw walk
// and the draw events run and no pixels are made. Lua's side runs the same stages in the same
// order over tables: each draw event in depth order, nothing drawn either. An instance with
// nothing to draw costs Lua nothing at the draw, which is where the runner's walk should come.
// Lua finds its collisions through a grid of cells it fills each frame, as a Lua game would.
//
// Every value the checksum takes is exact on both sides (the runner keeps positions and speeds in
// single precision, Lua in double): positions and speeds are whole, directions come from 3-4-5
// and 5-12-13 triangles (whole components once snapped), and a checksum never depends on the
// order in which instances of one stage are visited, where the two interpreters differ. The
// steering enemies are the exception: their moves are fractional and only their whole catches
// and seeds are summed; results_equal checks that too.
//
// Each side is timed around its frames alone (set-up and the final checksum left out), in
// processor seconds. One iteration: byte code, Lua, tree, interleaved. Counters as the script
// suites have them: vm_s, lua_s, tree_s, vm_per_lua, tree_per_lua, results_equal (all three).
// Each game runs at its n and at 2 n (twice the instances, the collision room twice the area);
// VANTOR_SUITE_N="bullets=20" sets a game's n, VANTOR_SUITE_R its frames, VANTOR_SUITE_ONLY
// chooses games, VANTOR_SUITE_NO_TREE leaves the tree out, VANTOR_SUITE_VM_ONLY runs the byte
// code alone (for callgrind), as in the script suites (Code/SuiteGame.h); bench/suite_medians.py
// takes their JSON. The built-in call in a loop (`if (ds_list_find_value(l, i) == k) c += 1`) is
// list_count of the broad suite (Code/ScriptSuiteBroad_bench.cpp).
#include "Game/StepGame.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

namespace
{
struct Shape
{
    const char* name;
    const char* description; // the game: {N} its size, {W} x {H} its room
    const char* finish;      // run after the frames: sets global.result from what the frames left
    const char* lua;         // the port under bench/lua/steps/
    long n;
    long frames;
    long width, height; // the room; 0: a square of `area` pixels per unit of n
    long area;
};

// The sixteen directions of whole 3-4-5 and 5-12-13 moves (speeds 5 and 13), shared by the bullet
// games: a move by any of them snaps to whole pixels on the runner's side.
#define STEPS_DIRECTIONS                                                                                              \
    "var k, a, b;\n"                                                                                                  \
    "a[0] = 3; b[0] = 4; a[1] = 4; b[1] = 3; a[2] = 5; b[2] = 12; a[3] = 12; b[3] = 5;\n"                            \
    "for (k = 0; k < 16; k += 1)\n"                                                                                   \
    "{\n"                                                                                                             \
    "    global.vx[k] = a[k mod 4] * (1 - 2 * ((k div 4) mod 2));\n"                                                 \
    "    global.vy[k] = b[k mod 4] * (1 - 2 * (k div 8));\n"                                                         \
    "    global.vd[k] = point_direction(0, 0, global.vx[k], global.vy[k]);\n"                                        \
    "    global.vs[k] = sqrt(sqr(global.vx[k]) + sqr(global.vy[k]));\n"                                              \
    "}\n"

// {N} bullets a frame from a gun sweeping the room's middle, each given one of the directions and
// its speed, destroyed by its step event once outside the room (its destroy event sums where).
const char* const kBullets = R"(
@object obj_bullet
@event step
if (x < 0 || y < 0 || x > room_width || y > room_height) instance_destroy();
@event destroy
global.gone += 1;
global.edge += x * 3 + y;
@object obj_gun
@event create
)" STEPS_DIRECTIONS R"(
global.seed = 12345;
global.frame = 0;
global.gone = 0;
global.edge = 0;
@event step
var b, k;
x = room_width / 2 - 100 + (global.frame * 7) mod 200;
y = room_height / 2 - 100 + (global.frame * 3) mod 200;
global.frame += 1;
repeat ({N})
{
    global.seed = (global.seed * 48271) mod 2147483647;
    k = global.seed mod 16;
    b = instance_create(x, y, obj_bullet);
    b.direction = global.vd[k];
    b.speed = global.vs[k];
}
@room rm_steps size={W},{H}
@instance obj_gun 0 0
)";
const char* const kBulletsFinish = R"(
var s;
s = 0;
with (obj_bullet) s += x * 7 + y;
global.result = (((global.gone * 1000003 + global.edge) mod 1000000007) * 1000003 + s * 1000 + instance_number(obj_bullet)) mod 1000000007;
)";

// {N} enemies steering towards the player by point_direction and direction at speeds 2 to 4, each
// caught once within 12 pixels (across plus down) and sent back to a place from its own seed.
const char* const kSteer = R"(
@object obj_player
@event create
hspeed = 3;
vspeed = 2;
@event step
if (x + hspeed < 0 || x + hspeed > room_width) hspeed = -hspeed;
if (y + vspeed < 0 || y + vspeed > room_height) vspeed = -vspeed;
@object obj_enemy
@event create
global.made += 1;
seed = global.made;
speed = 2 + global.made mod 3;
@event step
direction = point_direction(x, y, obj_player.x, obj_player.y);
if (abs(x - obj_player.x) + abs(y - obj_player.y) < 12)
{
    global.caught += 1;
    seed = (seed * 48271) mod 2147483647;
    x = 16 + seed mod (room_width - 32);
    seed = (seed * 48271) mod 2147483647;
    y = 16 + seed mod (room_height - 32);
}
@object obj_steer_ctl
@event create
var k, s;
global.made = 0;
global.caught = 0;
instance_create(room_width / 2, room_height / 2, obj_player);
s = 777;
for (k = 0; k < {N}; k += 1)
{
    s = (s * 48271) mod 2147483647;
    instance_create(s mod room_width, (s div 1024) mod room_height, obj_enemy);
}
@room rm_steps size={W},{H}
@instance obj_steer_ctl 0 0
)";
const char* const kSteerFinish = R"(
var s;
s = 0;
with (obj_enemy) s += seed mod 1000003;
global.result = (global.caught * 1000003 + s) mod 1000000007;
)";

// {N} timers, each with alarm 0 re-armed by its own event to its period of 1 to 13 steps.
const char* const kAlarms = R"(
@object obj_timer
@event create
global.made += 1;
period = 1 + global.made mod 13;
fired = 0;
alarm[0] = period;
@event alarm 0
fired += 1;
global.fired += 1;
alarm[0] = period;
@object obj_alarm_ctl
@event create
global.made = 0;
global.fired = 0;
repeat ({N}) instance_create(0, 0, obj_timer);
@room rm_steps size={W},{H}
@instance obj_alarm_ctl 0 0
)";
const char* const kAlarmsFinish = R"(
var s;
s = 0;
with (obj_timer) s += fired * period;
global.result = (global.fired * 1000003 + s) mod 1000000007;
)";

// {N} actors moving up and down, each setting `depth = -y` in its step; the draw event hashes the
// depth, so the hash checks the order and instances of equal depth may come in any order.
const char* const kDepth = R"(
@object obj_actor
@event create
global.made += 1;
x = (global.made * 37) mod 640;
y = (global.made * 91) mod 480;
vspeed = 1 + global.made mod 4;
@event step
depth = -y;
if (y + vspeed < 0 || y + vspeed > 479) vspeed = -vspeed;
@event draw
global.hash = (global.hash * 31 + depth + 1000) mod 1000003;
global.drawn += 1;
@object obj_depth_ctl
@event create
global.made = 0;
global.hash = 0;
global.drawn = 0;
repeat ({N}) instance_create(0, 0, obj_actor);
@room rm_steps size={W},{H}
@instance obj_depth_ctl 0 0
)";
const char* const kDepthFinish = "global.result = (global.hash * 1000003 + global.drawn) mod 1000000007;\n";

// {N} things bouncing in a 1024 x 1024 room; a controller walks them by instance_find each step,
// and sixteen probes ask instance_nearest each step.
const char* const kFind = R"(
@object obj_thing
@event create
global.made += 1;
x = 12 + (global.made * 37) mod 1000;
y = 12 + (global.made * 53) mod 1000;
hspeed = global.made mod 5 - 2;
vspeed = (global.made div 5) mod 5 - 2;
hp = global.made mod 17;
@event step_begin
hp = (hp + 1) mod 17;
@event step
if (x + hspeed < 0 || x + hspeed > 1023) hspeed = -hspeed;
if (y + vspeed < 0 || y + vspeed > 1023) vspeed = -vspeed;
@object obj_probe
@event step
var n;
n = instance_nearest(x, y, obj_thing);
global.near += sqr(n.x - x) + sqr(n.y - y);
@object obj_find_ctl
@event create
var k;
global.made = 0;
global.sum = 0;
global.near = 0;
repeat ({N}) instance_create(0, 0, obj_thing);
for (k = 0; k < 16; k += 1) instance_create(64 + (k mod 4) * 256, 64 + (k div 4) * 256, obj_probe);
@event step
var i, e, s;
s = 0;
for (i = 0; i < instance_number(obj_thing); i += 1)
{
    e = instance_find(obj_thing, i);
    s += e.hp;
}
global.sum += s;
@room rm_steps size={W},{H}
@instance obj_find_ctl 0 0
)";
const char* const kFindFinish = "global.result = ((global.sum mod 1000000007) * 1000003 + global.near) mod 1000000007;\n";

// {N} walkers in a 40 x 30 map of 16-pixel tiles (a border two tiles thick, one tile in eight
// a wall), each turning by hspeed and vspeed where its next tile is a wall.
const char* const kWalkers = R"(
@object obj_walker
@event create
turns = 0;
@event step
if (global.map[(x + hspeed) div 16, y div 16])
{
    hspeed = -hspeed;
    turns += 1;
}
if (global.map[x div 16, (y + vspeed) div 16])
{
    vspeed = -vspeed;
    turns += 1;
}
@object obj_walk_ctl
@event create
var tx, ty, s, w;
s = 4242;
for (tx = 0; tx < 40; tx += 1)
    for (ty = 0; ty < 30; ty += 1)
    {
        s = (s * 48271) mod 2147483647;
        global.map[tx, ty] = tx < 2 || ty < 2 || tx >= 38 || ty >= 28 || s mod 8 == 0;
    }
repeat ({N})
{
    do
    {
        s = (s * 48271) mod 2147483647;
        tx = s mod 40;
        ty = (s div 64) mod 30;
    }
    until (!global.map[tx, ty]);
    w = instance_create(tx * 16 + 8, ty * 16 + 8, obj_walker);
    w.hspeed = (1 + s mod 3) * (1 - 2 * ((s div 8) mod 2));
    w.vspeed = (1 + (s div 16) mod 3) * (1 - 2 * ((s div 256) mod 2));
}
@room rm_steps size={W},{H}
@instance obj_walk_ctl 0 0
)";
const char* const kWalkersFinish = R"(
var s;
s = 0;
with (obj_walker) s += x + y * 7 + turns * 31;
global.result = s;
)";

// {N} enemies of 10 x 10 pixels, one per 64 x 64 pixels of a square room, turning by
// place_meeting against each other and the room's sides; a gun makes {N} div 10 bullets a frame
// anywhere, moving up for 40 steps, each bullet's collision event with an enemy hurting it; an
// enemy without hits left is counted and comes back elsewhere.
const char* const kCollide = R"(
@sprite spr_box ball.png origin=5,5 mask=full
@object obj_enemy mask=spr_box
@event create
global.made += 1;
seed = global.made;
hp = 3;
hspeed = (1 + global.made mod 2) * (1 - 2 * ((global.made div 2) mod 2));
@event step
if (place_meeting(x + hspeed, y, obj_enemy) || x + hspeed < 8 || x + hspeed > room_width - 8) hspeed = -hspeed;
@event step_end
if (hp <= 0)
{
    global.kills += 1;
    hp = 3;
    seed = (seed * 48271) mod 2147483647;
    y = 16 + seed mod (room_height - 32);
}
@object obj_bullet mask=spr_box
@event create
vspeed = -4;
life = 40;
dead = 0;
@event step
life -= 1;
if (life <= 0) instance_destroy();
@event collision obj_enemy
other.hp -= 1;
dead = 1;
@event step_end
if (dead) instance_destroy();
@event destroy
global.spent += 1;
@object obj_collide_ctl
@event create
var s;
global.made = 0;
global.kills = 0;
global.spent = 0;
global.seed = 99;
s = 31337;
repeat ({N})
{
    s = (s * 48271) mod 2147483647;
    instance_create(16 + s mod (room_width - 32), 16 + (s div 4096) mod (room_height - 32), obj_enemy);
}
@event step
repeat ({N} div 10)
{
    global.seed = (global.seed * 48271) mod 2147483647;
    instance_create(8 + global.seed mod (room_width - 16), 160 + (global.seed div 4096) mod (room_height - 160), obj_bullet);
}
@room rm_steps size={W},{H}
@instance obj_collide_ctl 0 0
)";
const char* const kCollideFinish = R"(
var s;
s = 0;
with (obj_enemy) s += x + y * 7 + hp * 31;
global.result = (((global.kills * 1000003 + global.spent) mod 1000000007) * 1000003 + s) mod 1000000007;
)";

// {N} invisible instances with a step event and no draw event beside 100 that move and draw.
const char* const kQuiet = R"(
@object obj_quiet invisible
@event step
t += 1;
if (t >= 100) t = 0;
@object obj_drawer
@event create
global.made += 1;
x = (global.made * 37) mod 640;
hspeed = 1 + global.made mod 3;
@event step
if (x + hspeed > 639) x -= 640;
@event draw
global.hash = (global.hash + x * x + 1) mod 1000003;
@object obj_quiet_ctl
@event create
var k, q;
global.made = 0;
global.hash = 0;
for (k = 0; k < {N}; k += 1)
{
    q = instance_create(0, 0, obj_quiet);
    q.t = k mod 100;
}
repeat (100) instance_create(0, 0, obj_drawer);
@room rm_steps size={W},{H}
@instance obj_quiet_ctl 0 0
)";
const char* const kQuietFinish = R"(
var s;
s = 0;
with (obj_quiet) s += t;
global.result = (global.hash * 1000003 + s) mod 1000000007;
)";

#undef STEPS_DIRECTIONS

// Sizes for about a third of a processor second of Lua at n (the bullets' room keeps about 2,700
// alive at 40 a frame).
const Shape kShapes[] = {
    {"bullets", kBullets, kBulletsFinish, "bullets.lua", 40, 400, 800, 800, 0},
    {"steer", kSteer, kSteerFinish, "steer.lua", 1500, 300, 1024, 1024, 0},
    {"alarms", kAlarms, kAlarmsFinish, "alarms.lua", 4000, 1500, 640, 480, 0},
    {"depth", kDepth, kDepthFinish, "depth.lua", 1000, 400, 640, 480, 0},
    {"find", kFind, kFindFinish, "find.lua", 800, 200, 1024, 1024, 0},
    {"walkers", kWalkers, kWalkersFinish, "walkers.lua", 1500, 1500, 640, 480, 0},
    {"collide", kCollide, kCollideFinish, "collide.lua", 400, 200, 0, 0, 64 * 64},
    {"quiet", kQuiet, kQuietFinish, "quiet.lua", 4000, 1200, 640, 480, 0},
};

void BM_GameSteps(benchmark::State& state)
{
    const Shape& shape = kShapes[state.range(0)];
    const long times = state.range(1);
    const long n = SuiteGame_Figure("VANTOR_SUITE_N", shape.name, shape.n) * times;
    const long frames = SuiteGame_Figure("VANTOR_SUITE_R", shape.name, shape.frames);
    long width = shape.width, height = shape.height;
    if (shape.area > 0)
    {
        width = height = StepGame_Side(n, shape.area);
    }
    // The label's first word names the run for bench/suite_medians.py: "bullets", "bullets_2n".
    state.SetLabel(std::string(shape.name) + (times > 1 ? "_2n" : "") + " n=" + std::to_string(n) +
                   " frames=" + std::to_string(frames));
    if (!SuiteGame_Chosen(shape.name))
    {
        state.SkipWithError("not chosen by VANTOR_SUITE_ONLY");
        return;
    }
    SuiteGame_RegisterBuiltins();
    const std::string description = StepGame_Substituted(shape.description, n, width, height);
    std::vector<uint8_t> byteCode, sourceText;
    std::string error;
    if (!StepGame_Build(description, false, byteCode, error) || !StepGame_Build(description, true, sourceText, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string lua = std::string("lua5.4 ") + VANTOR_BENCH_LUA_DIR + "/steps/" + shape.lua + " " +
                            std::to_string(n) + " " + std::to_string(frames) + " " + std::to_string(width) + " " +
                            std::to_string(height);
    double vm = 0, tree = 0, other = 0, vmResult = 0, treeResult = 0, otherResult = 0;
    const bool vmOnly = std::getenv("VANTOR_SUITE_VM_ONLY") != nullptr;
    const bool skipTree = vmOnly || std::getenv("VANTOR_SUITE_NO_TREE") != nullptr;
    for (auto _ : state)
    {
        vm = StepGame_Run(byteCode, false, frames, shape.finish, vmResult);
        if (!vmOnly) other = RunAnchor(lua, otherResult);
        if (skipTree) treeResult = vmResult;
        else tree = StepGame_Run(sourceText, true, frames, shape.finish, treeResult);
        state.SetIterationTime(vm > 0 ? vm : 0);
    }
    state.counters["vm_s"] = vm;
    state.counters["vm_result"] = vmResult;
    // What the Lua port takes besides the frames (bench/step_instructions.py runs it alone).
    state.counters["n"] = double(n);
    state.counters["width"] = double(width);
    state.counters["height"] = double(height);
    if (vmOnly) return;
    if (vm < 0 || tree < 0 || other < 0)
    {
        state.SkipWithError("a side did not run");
        return;
    }
    state.counters["lua_s"] = other;
    state.counters["tree_s"] = tree;
    state.counters["vm_per_lua"] = vm / other;
    state.counters["tree_per_lua"] = tree / other;
    const bool equal = vmResult == otherResult && treeResult == otherResult;
    state.counters["results_equal"] = equal ? 1 : 0;
    if (!equal)
        std::fprintf(stderr, "%s n=%ld: byte code %.17g, tree %.17g, Lua %.17g\n", shape.name, n, vmResult, treeResult,
                     otherResult);
}
} // namespace

BENCHMARK(BM_GameSteps)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kShapes)) - 1, 1), {1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
