// Platform services: one round of date work per iteration (create a date-time, add a month, read
// six fields, format it with %c), through the built-ins as compiled code calls them, beside
// bench/python/date_builtins.py doing the same with datetime; and the achievement cache loading
// and saving 2,049 records, beside bench/python/achievement_cache.py with struct and one write.
#include "Code/Code_Function.h"
#include "Function/Function_Achievement.h"
#include "Function/Function_Register.h"
#include "Support/Support_File.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// The id stays -1 when the lookup does not set it.
int32_t Find(const char* name)
{
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

// Calls a built-in with an array of values, passing pointers to them as the call expects. It takes
// at most six arguments, the size of the pointer array, and turns any result that is not a real
// into 0.
double CallReal(int32_t id, int argc, Value* args)
{
    Value* pointers[6];
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
    Value result = Value_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, argc, id, pointers);
    // The number is copied out before the result is released.
    const double d = result.Kind() == VALUE_REAL ? result.real : 0;
    Value_Release(result);
    return d;
}
} // namespace

static void BM_DateBuiltins(benchmark::State& state)
{
    // Pins the time zone before any date is made, so the figures do not depend on the machine's
    // own zone.
    setenv("TZ", "UTC0", 1);
    Code_Function_Free();
    MiscFunctions_Register();
    // Ids are looked up once, after registration has filled the table, which keeps the name search
    // out of the timed loop.
    const int32_t create = Find("date_create_datetime"), incMonth = Find("date_inc_month"),
                  text = Find("date_datetime_string");
    const int32_t getters[6] = {Find("date_get_year"),   Find("date_get_month"),  Find("date_get_day"),
                                Find("date_get_hour"),   Find("date_get_minute"), Find("date_get_second")};
    int day = 0;
    for (auto _ : state)
    {
        // The day cycles through 1 to 28, so adding a month to January 2021 always lands on a real
        // day of February: 28 January becomes 28 February, and the next round starts at 1 again.
        Value fields[6] = {Value_MakeReal(2021), Value_MakeReal(1), Value_MakeReal(1 + day % 28),
                           Value_MakeReal(12),   Value_MakeReal(30), Value_MakeReal(15)};
        double v = CallReal(create, 6, fields);
        Value inc[2] = {Value_MakeReal(v), Value_MakeReal(1)};
        v = CallReal(incMonth, 2, inc);
        double sum = 0;
        for (int32_t g : getters)
        {
            Value arg = Value_MakeReal(v);
            sum += CallReal(g, 1, &arg);
        }
        // Formatting gives a string, which CallReal would drop and report as 0, so this call is
        // made directly and its result released here, once per iteration.
        Value arg = Value_MakeReal(v);
        Value* pointer = &arg;
        Value result = Value_MakeUndefined();
        Builtin_CallByIndex(nullptr, nullptr, result, 1, text, &pointer);
        benchmark::DoNotOptimize(result.str);
        Value_Release(result);
        benchmark::DoNotOptimize(sum);
        ++day;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    Code_Function_Free();
}
BENCHMARK(BM_DateBuiltins);

static void BM_AchievementCacheLoadSave(benchmark::State& state)
{
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("vantor_bench_ach_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    FileArea_SetSaveArea(folder.c_str());
    AchievementCache_Clear();
    for (int k = 0; k < ACHIEVEMENT_CACHE_MAX; ++k)
        AchievementCache_Add(1 + k % 3, ("achievement_" + std::to_string(k)).c_str(), uint32_t(k));
    for (auto _ : state)
    {
        // Empties the cache first, so the load fills it from the file instead of meeting the
        // previous round's records.
        AchievementCache_Clear();
        AchievementCache_Load(); // reads the file and writes it back once
        benchmark::DoNotOptimize(AchievementCache_Count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    AchievementCache_Clear();
    FileArea_SetSaveArea(nullptr);
    fs::remove_all(folder);
}
BENCHMARK(BM_AchievementCacheLoadSave);
