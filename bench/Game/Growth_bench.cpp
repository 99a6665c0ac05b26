// How the runner's own work grows with the instances: each frame stage and each instance built-in
// in a game of n and of 2 n instances, frames timed in processor seconds, the ratio printed
// (growth: 2.0 is linear, 4.0 quadratic). The instances stand one per 32 x 32 pixels of a square
// room (twice the instances, twice the area), so collisions meet as often at both sizes. A row's
// game is the common one below with the row's events and the controller's step written in; each
// row's result (result_n, result_2n: its counts, and where its instances stand and at what depth)
// must stay what it is through a change to the runner.
//
// One iteration: the row at n and at 2 n alternating, VANTOR_GROWTH_ROUNDS times (3), medians.
// VANTOR_GROWTH_N sets n (1000), VANTOR_GROWTH_FRAMES the frames (50), VANTOR_SUITE_ONLY chooses
// rows by name. VANTOR_GROWTH_ONE runs n alone, once (for callgrind at n and again at 2 n:
// `--toggle-collect='Run_Frame*'` counts the frames alone).
#include "Game/StepGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Row
{
    const char* name;
    const char* rowCreate; // more of the row object's create event
    const char* rowEvents; // the row object's other events
    const char* ctlStep;   // the controller's step
};

// {ROW_CREATE}, {ROW_EVENTS} and {CTL_STEP} are the row's; {N}, {W} and {H} its size and room.
// make_row places an instance of obj_row from the global seed; the controller keeps their ids.
const char* const kGrowthGame = R"(
@sprite spr_box ball.png origin=5,5 mask=full
@script make_row
global.seed = (global.seed * 48271) mod 2147483647;
return instance_create(8 + global.seed mod (room_width - 16), 8 + (global.seed div 4096) mod (room_height - 16), obj_row);
@object obj_row mask=spr_box
@event create
global.made += 1;
v = 0;
life = 1 + global.made mod 8;
{ROW_CREATE}
{ROW_EVENTS}
@object obj_other mask=spr_box
@object obj_ctl
@event create
var k;
global.made = 0;
global.frame = 0;
global.c = 0;
global.k = 0;
global.seed = 7;
for (k = 0; k < {N}; k += 1) global.ids[k] = make_row();
@event step
global.frame += 1;
{CTL_STEP}
@room rm_growth size={W},{H}
@instance obj_ctl 0 0
)";

// What the frames left: the counts, and where the instances stand and at what depth.
const char* const kGrowthFinish = R"(
var s;
s = global.c + global.made * 1000;
with (obj_row) s += v + x + y * 3 + depth * 7;
with (obj_other) s += v + x * 5 + y;
global.result = s;
)";

const Row kRows[] = {
    // No event at all: what every frame pays for each instance.
    {"idle", "", "", ""},
    {"begin_step", "", "@event step_begin\nv += 1;", ""},
    {"alarms", "alarm[0] = 1;", "@event alarm 0\nv += 1;\nalarm[0] = 1;", ""},
    {"step", "", "@event step\nv += 1;", ""},
    {"motion", "hspeed = 1 - 2 * (global.made mod 2);\nvspeed = 1 - (global.made mod 3);", "", ""},
    {"collisions", "", "@event collision obj_row\nv += 1;", ""},
    {"end_step", "", "@event step_end\nv += 1;", ""},
    {"draw", "", "@event draw\nv += 1;", ""},
    // Each instance to another depth every step.
    {"depth", "depth = global.made mod 1009;", "@event step\ndepth = (depth * 7 + 13) mod 1009;", ""},
    // Every instance deactivated on odd frames and activated on even ones.
    {"activation", "", "",
     "if (global.frame mod 2) instance_deactivate_object(obj_row); else instance_activate_object(obj_row);"},
    // An eighth of the instances destroy themselves each step and are replaced.
    {"destroy", "", "@event step\nlife -= 1;\nif (life <= 0)\n{\n    instance_destroy();\n    make_row();\n}", ""},
    // n / 8 instances of a second object made each step, destroyed the next by `with`.
    {"instance_create", "", "",
     "with (obj_other) instance_destroy();\nrepeat ({N} div 8) instance_create(x, y, obj_other);"},
    // n / 8 instances destroyed by id each step, chosen by the seed wherever they stand, and replaced.
    {"instance_destroy", "", "",
     "repeat ({N} div 8)\n{\n    global.k = global.seed mod {N};\n    with (global.ids[global.k]) instance_destroy();\n"
     "    global.ids[global.k] = make_row();\n}"},
    {"instance_find", "", "",
     "var i, c, e;\nc = instance_number(obj_row);\nfor (i = 0; i < c; i += 1)\n{\n    e = instance_find(obj_row, i);\n"
     "    global.c += e.life;\n}"},
    {"instance_number", "", "", "repeat ({N}) global.c += instance_number(obj_row);"},
    // By object and by id, n of each.
    {"instance_exists", "", "",
     "var k;\nfor (k = 0; k < {N}; k += 1) global.c += instance_exists(obj_row) + instance_exists(global.ids[k]);"},
    // 64 calls, each looking at every instance.
    {"instance_nearest", "", "",
     "var n;\nrepeat (64)\n{\n    global.seed = (global.seed * 48271) mod 2147483647;\n"
     "    n = instance_nearest(global.seed mod room_width, (global.seed div 4096) mod room_height, obj_row);\n"
     "    global.c += n.life;\n}"},
    // Every instance to the other object and back on alternate steps.
    {"instance_change", "", "",
     "if (global.frame mod 2) with (obj_row) instance_change(obj_other, false);\n"
     "else with (obj_other) instance_change(obj_row, false);"},
    {"with", "", "", "with (obj_row) v += 1;"},
    {"place_meeting", "", "@event step\nif (place_meeting(x + 1, y, obj_row)) v += 1;", ""},
    {"instance_place", "", "@event step\nif (instance_place(x + 1, y, obj_row) != noone) v += 1;", ""},
    {"collision_point", "", "@event step\nif (collision_point(x + 6, y, obj_row, false, true) != noone) v += 1;", ""},
    {"collision_rectangle", "",
     "@event step\nif (collision_rectangle(x - 8, y - 8, x + 8, y + 8, obj_row, false, true) != noone) v += 1;", ""},
    {"collision_circle", "", "@event step\nif (collision_circle(x, y, 12, obj_row, false, true) != noone) v += 1;", ""},
    {"collision_line", "", "@event step\nif (collision_line(x, y, x + 16, y + 16, obj_row, false, true) != noone) v += 1;",
     ""},
};

std::string RowDescription(const Row& row)
{
    std::string text = kGrowthGame;
    const std::pair<const char*, const char*> fields[] = {
        {"{ROW_CREATE}", row.rowCreate}, {"{ROW_EVENTS}", row.rowEvents}, {"{CTL_STEP}", row.ctlStep}};
    for (const auto& [key, value] : fields)
        text.replace(text.find(key), std::strlen(key), value);
    return text;
}

long EnvFigure(const char* name, long otherwise)
{
    const char* given = std::getenv(name);
    const long figure = given ? std::strtol(given, nullptr, 10) : 0;
    return figure > 0 ? figure : otherwise;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The row's game at n instances, its byte code; empty with `error` set when it did not build.
std::vector<uint8_t> RowGame(const Row& row, long n, std::string& error)
{
    const long side = StepGame_Side(n, 32 * 32);
    std::vector<uint8_t> game;
    if (!StepGame_Build(StepGame_Substituted(RowDescription(row).c_str(), n, side, side), false, game, error))
        game.clear();
    return game;
}

void BM_Growth(benchmark::State& state)
{
    const Row& row = kRows[state.range(0)];
    const long n = EnvFigure("VANTOR_GROWTH_N", 1000);
    const long frames = EnvFigure("VANTOR_GROWTH_FRAMES", 50);
    const bool one = std::getenv("VANTOR_GROWTH_ONE") != nullptr;
    const long rounds = one ? 1 : EnvFigure("VANTOR_GROWTH_ROUNDS", 3);
    state.SetLabel(std::string(row.name) + " n=" + std::to_string(n) + " frames=" + std::to_string(frames));
    if (!SuiteGame_Chosen(row.name))
    {
        state.SkipWithError("not chosen by VANTOR_SUITE_ONLY");
        return;
    }
    SuiteGame_RegisterBuiltins();
    std::string error;
    const std::vector<uint8_t> small = RowGame(row, n, error);
    std::vector<uint8_t> large;
    if (!small.empty() && !one) large = RowGame(row, 2 * n, error);
    if (small.empty() || (!one && large.empty()))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> timesN, times2N;
    double resultN = 0, result2N = 0;
    for (auto _ : state)
        for (long r = 0; r < rounds; ++r)
        {
            timesN.push_back(StepGame_Run(small, false, frames, kGrowthFinish, resultN));
            if (!one) times2N.push_back(StepGame_Run(large, false, frames, kGrowthFinish, result2N));
        }
    const double tN = Median(timesN), t2N = Median(times2N);
    if (tN < 0 || (!one && t2N < 0))
    {
        state.SkipWithError("a run did not finish its frames");
        return;
    }
    state.SetIterationTime(tN + t2N);
    state.counters["ms_per_frame_n"] = tN * 1000 / double(frames);
    state.counters["result_n"] = resultN;
    if (one) return;
    state.counters["ms_per_frame_2n"] = t2N * 1000 / double(frames);
    state.counters["growth"] = t2N / tN;
    state.counters["result_2n"] = result2N;
}
} // namespace

BENCHMARK(BM_Growth)
    ->DenseRange(0, static_cast<int>(std::size(kRows)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
