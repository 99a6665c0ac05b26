// The anchor side of the script benchmarks: processor seconds as Lua's os.clock (and Python's
// time.process_time) count them, and a port under bench/lua/ run by Debian's lua5.4 (or under
// bench/python/ by python3), which prints its own seconds and its result.
#pragma once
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
