// The Lua 5.4 side of the script benchmarks: processor seconds as Lua's os.clock counts them, and
// a port under bench/lua/ run by Debian's lua5.4, which prints its own seconds and its result.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

inline double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Runs bench/lua/<file>: the seconds it printed (-1 when it did not run) and its result.
inline double RunLua(const char* file, double& result)
{
    const std::string command = std::string("lua5.4 ") + VANTOR_BENCH_LUA_DIR + "/" + file;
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
