// Collisions at the same density: n instances of one object, 10 x 10 balls, in a square room
// whose area grows with n (1,024 square pixels an instance), each moving by its hspeed and
// bouncing off the others, played 300 frames unpaced. Three forms: `place_meeting(x + hspeed, y,
// obj)` in the step event, a collision event with the instance's own object, and both. Reports
// the seconds of the 300 frames (processor time) and a checksum of the instances' places, which
// any change of the collision path must keep. Twice the instances should cost about twice the
// time.
#include "Code/LuaSide.h"
#include "Code/SuiteGame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
constexpr int kFrames = 300;

std::string Description(int count, bool meeting, bool event)
{
    const int side = int(std::lround(std::sqrt(double(count) * 1024.0)));
    std::string d = "@sprite spr_ball assets/ball.png origin=5,5\n"
                    "@object obj_mover sprite=spr_ball\n"
                    "@event create\nhits = 0;\n";
    if (meeting)
        d += "@event step\n"
             "if (place_meeting(x + hspeed, y, obj_mover)) { hspeed = -hspeed; hits += 1; }\n"
             "if (x < 0 || x > room_width) hspeed = -hspeed;\n";
    else
        d += "@event step\nif (x < 0 || x > room_width) hspeed = -hspeed;\n";
    if (event) d += "@event collision obj_mover\nhits += 1;\nhspeed = -hspeed;\n";
    d += "@room rm size=" + std::to_string(side) + "," + std::to_string(side) + "\n";
    d += "var i, k, seed;\nseed = 7;\nfor (i = 0; i < " + std::to_string(count) +
         "; i += 1)\n{\n"
         "    seed = (seed * 75 + 74) mod 65537;\n"
         "    k = instance_create(seed mod " +
         std::to_string(side) +
         ", 0, obj_mover);\n"
         "    seed = (seed * 75 + 74) mod 65537;\n"
         "    k.y = seed mod " +
         std::to_string(side) +
         ";\n"
         "    k.hspeed = (1 + i mod 3) * (1 - 2 * (i mod 2));\n"
         "}\n";
    return d;
}

void BM_CollideSameDensity(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool meeting = state.range(1) != 1, event = state.range(1) != 0;
    SuiteGame_RegisterBuiltins();
    ScriptPackGame game;
    std::string error;
    game.folder = std::string(VANTOR_BENCH_LUA_DIR) + "/../../samples/brickfall";
    std::vector<uint8_t> data;
    if (!ScriptPack_Parse(Description(count, meeting, event), game, error) ||
        !ScriptPack_Build(game, data, error))
        return state.SkipWithError(error.c_str());
    double seconds = 0, checksum = 0;
    for (auto _ : state)
    {
        Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
        if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame()))
            return state.SkipWithError("the game did not load");
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        const double start = CpuSeconds();
        for (int f = 0; f < kFrames; ++f)
            Run_Frame();
        seconds = CpuSeconds() - start;
        checksum = 0;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            checksum += double(i->x) * 7.0 + double(i->y) + double(i->hspeed) * 131.0;
        SuiteGame_Stop();
    }
    state.counters["seconds"] = seconds;
    state.counters["checksum"] = checksum;
    static const char* const kForms[] = {"place_meeting", "collision event", "both"};
    state.SetLabel(kForms[state.range(1)]);
}
} // namespace

BENCHMARK(BM_CollideSameDensity)
    ->ArgsProduct({{250, 500, 1000, 2000, 4000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
