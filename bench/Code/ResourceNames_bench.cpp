// Resource names at scale: a generated game of N objects, each with a create and a step event,
// packed by script_pack and played by vantor, both as whole processes (process start included):
//   pack_s  script_pack making the byte-code data file (every event compiled against the names),
//   load_s  vantor loading the source-text data file, which compiles every event while it loads,
//           through to the end of its first frame (the room's creation code ends the game).
// With naming=1 the events' code names other objects, so the compiler finds objects by name;
// with naming=0 it names none, but every name it resolves is still tried as a resource first.
// Times are medians over the rounds. Name lookups that cost O(1) keep the time per object flat
// from 2,000 to 20,000 objects (us_per_object); a scan of the table per name makes it grow tenfold.
// The descriptions and data files stay in <temp>/vantor_names_bench/ for timing by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The description of a game of `objects` objects (obj_0 ...) and one room that ends the game.
std::string GenerateNamesGame(int objects, bool naming)
{
    std::string d = "@game names_bench window=320,240\n";
    d.reserve(static_cast<size_t>(objects) * (naming ? 330 : 230));
    for (int i = 0; i < objects; ++i)
    {
        const std::string self = "obj_" + std::to_string(i);
        d += "@object " + self + "\n@event create\n";
        d += "hp = " + std::to_string(10 + i % 97) + ";\nspeed_bonus = hp div 4;\n";
        d += "if (hp > 50) { direction = 90; } else { direction = 270; }\n";
        if (naming)
        {
            d += "target = obj_" + std::to_string((i * 7919 + 1) % objects) + ";\n";
            d += "kind = obj_" + std::to_string(i / 2) + ";\n";
        }
        d += "@event step\nx += speed_bonus;\nif (x > room_width) x = 0;\n";
        if (naming)
            d += "if (instance_exists(target) && instance_number(obj_" + std::to_string((i + 1) % objects) +
                 ") > 0) hp -= 1;\n";
    }
    d += "@room rm_main size=320,240\ngame_end();\n";
    return d;
}

// Seconds a command took, or -1 when it failed.
double TimeCommand(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ResourceNames(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const bool naming = state.range(1) != 0;
    const fs::path dir = fs::temp_directory_path() / "vantor_names_bench";
    fs::create_directories(dir);
    const std::string stem =
        (dir / ("objects" + std::to_string(objects) + (naming ? "_naming" : ""))).string();
    std::ofstream(stem + ".txt") << GenerateNamesGame(objects, naming);
    const std::string pack = std::string(SCRIPT_PACK_EXE) + " ";
    if (TimeCommand(pack + "--source " + stem + ".txt " + stem + "_source.win") < 0)
    {
        state.SkipWithError("script_pack --source failed");
        return;
    }
    const std::string play = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VANTOR_UNATTENDED=1 " +
                             std::string(VANTOR_EXE) + " -noaudio -game " + stem + "_source.win >" + stem +
                             "_run.log 2>&1";
    std::vector<double> packed, loaded;
    for (auto _ : state)
    {
        packed.push_back(TimeCommand(pack + stem + ".txt " + stem + ".win"));
        loaded.push_back(TimeCommand(play));
        if (packed.back() < 0 || loaded.back() < 0)
        {
            state.SkipWithError(packed.back() < 0 ? "script_pack failed"
                                                  : "vantor failed (see the _run.log)");
            return;
        }
        state.SetIterationTime(packed.back() + loaded.back());
    }
    state.counters["objects"] = objects;
    state.counters["pack_s"] = Median(packed);
    state.counters["load_s"] = Median(loaded);
    state.counters["us_per_object"] = (Median(packed) + Median(loaded)) * 1e6 / objects;
}
} // namespace

BENCHMARK(BM_ResourceNames)
    ->ArgNames({"objects", "naming"})
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
