// ds_list_sort against Lua 5.4's table.sort (bench/lua/sort.lua) on the same n integers below 2^24
// from the same generator, interleaved, each side timing its sort alone in processor seconds.
// Counters: seconds per side, ours per Lua, and whether the weighted sums of the sorted lists
// agree. The texts rows sort the same numbers as decimal texts (byte order on both sides).
// BM_DsListSort_NearTies sorts the same numbers times 3e-9, each within the comparison precision
// of its neighbours, which the sort orders by replaying its insertions in a treap (no anchor).
#include "Code/LuaSide.h"
#include "Support/DS_List.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The generator of sort.lua.
template <class F> void Numbers(int64_t n, F f)
{
    uint64_t x = 12345;
    for (int64_t i = 0; i < n; ++i)
    {
        x = (x * 1103515245u + 12345u) % 2147483648u;
        f(static_cast<double>(x % 16777216u));
    }
}

double SortList(int64_t n, bool texts, double& check)
{
    CDS_List list;
    Numbers(n, [&](double v) {
        Value item = Value_MakeReal(v);
        if (texts) Value_SetString(item, std::to_string(static_cast<int64_t>(v)).c_str());
        list.AddTaken(item);
    });
    const double start = CpuSeconds();
    list.Sort(true);
    const double seconds = CpuSeconds() - start;
    check = 0;
    for (int32_t i = 0; i < list.Size(); ++i)
    {
        const Value& item = *list.GetItem(i);
        check += (i % 7) * (texts ? std::strtod(item.str, nullptr) : item.real);
    }
    return seconds;
}

// range(0): n; range(1): 1 for texts.
void BM_DsListSort_VsLua(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const bool texts = state.range(1) != 0;
    state.SetLabel(texts ? "texts" : "reals");
    const std::string lua = "sort.lua " + std::to_string(n) + (texts ? " texts" : "");
    double ours = 0, theirs = 0, check = 0, luaCheck = 0;
    for (auto _ : state)
    {
        ours = SortList(n, texts, check);
        theirs = RunLua(lua.c_str(), luaCheck);
        state.SetIterationTime(ours);
    }
    LuaPair_Report(state, lua.c_str(), ours, theirs, check, luaCheck);
}

// range(0): n.
void BM_DsListSort_NearTies(benchmark::State& state)
{
    const int64_t n = state.range(0);
    for (auto _ : state)
    {
        CDS_List list;
        Numbers(n, [&](double v) {
            Value item = Value_MakeReal(v * 3e-9);
            list.AddTaken(item);
        });
        const double start = CpuSeconds();
        list.Sort(true);
        state.SetIterationTime(CpuSeconds() - start);
    }
}
} // namespace

BENCHMARK(BM_DsListSort_VsLua)
    ->Args({10000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({1000000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DsListSort_NearTies)->Arg(10000)->Arg(200000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
