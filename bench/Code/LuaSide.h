// The anchor side of the script benchmarks: processor seconds as Lua's os.clock (and Python's
// time.process_time) count them, and a port under bench/lua/ run by Debian's lua5.4 (or under
// bench/python/ by python3), which prints its own seconds and its result.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

inline double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Runs an anchor's command line (its interpreter, program and arguments), which prints its own
// seconds and its result: the seconds (-1 when it did not run) and the result.
inline double RunAnchor(const std::string& command, double& result)
{
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    result = 0;
    if (p)
    {
        if (std::fscanf(p, "%lf %lf", &seconds, &result) != 2) seconds = -1;
        pclose(p);
    }
    return seconds;
}

// Runs bench/lua/<file>: the seconds it printed (-1 when it did not run) and its result.
inline double RunLua(const char* file, double& result)
{
    return RunAnchor(std::string("lua5.4 ") + VANTOR_BENCH_LUA_DIR + "/" + file, result);
}

// The counters of a timed pair against Lua (ours_s, lua_s, ours_per_lua, results_equal), or the
// run marked skipped when lua5.4 did not run; a disagreement is printed with the label.
inline void LuaPair_Report(benchmark::State& state, const char* label, double ours, double lua, double result,
                           double luaResult)
{
    if (lua < 0)
    {
        state.SkipWithError("lua5.4 did not run");
        return;
    }
    state.counters["ours_s"] = ours;
    state.counters["lua_s"] = lua;
    state.counters["ours_per_lua"] = ours / lua;
    state.counters["results_equal"] = result == luaResult ? 1 : 0;
    if (result != luaResult) std::fprintf(stderr, "%s: ours %.17g, Lua %.17g\n", label, result, luaResult);
}
