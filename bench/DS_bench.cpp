// ds_* containers against the standard library doing the same work in the same run:
//   map    set N string keys, then find each (CDS_Map vs std::unordered_map)
//   list   add N reals, then find_index of 64 values spread over the list (CDS_List vs std::vector)
//   grid   add over a region, sum a region, search a value in a 256 x 256 grid (CDS_Grid vs
//          std::vector<double> walked the same way)
//   priority  add N pairs, then find the priority of 1,000 values (the first search builds the
//          queue's value index, a treap)
// Read the ratios from pairs of lines with the same N.
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
std::vector<std::string> Keys(int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back("key_" + std::to_string(i * 7919));
    return keys;
}

void BM_DsMap_SetFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> names = Keys(n);
    std::vector<Value> keys(n);
    for (int i = 0; i < n; ++i) Value_SetString(keys[i], names[i].c_str());
    for (auto _ : state)
    {
        CDS_Map map;
        for (int i = 0; i < n; ++i) map.Set(keys[i], Value_MakeReal(i), nullptr);
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += map.Find(keys[i])->value.real;
        benchmark::DoNotOptimize(sum);
    }
    for (Value& k : keys) Value_Release(k);
    state.SetItemsProcessed(state.iterations() * n * 2);
}

void BM_StdUnorderedMap_SetFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> names = Keys(n);
    for (auto _ : state)
    {
        std::unordered_map<std::string, double> map;
        for (int i = 0; i < n; ++i) map[names[i]] = i;
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += map.find(names[i])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

void BM_DsList_AddFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        CDS_List list;
        for (int i = 0; i < n; ++i) list.Add(Value_MakeReal(i));
        int64_t found = 0;
        for (int k = 0; k < 64; ++k) found += list.FindIndex(Value_MakeReal((k * n) / 64));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdVector_AddFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<double> list;
        for (int i = 0; i < n; ++i) list.push_back(i);
        int64_t found = 0;
        for (int k = 0; k < 64; ++k) found += std::find(list.begin(), list.end(), (k * n) / 64) - list.begin();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

constexpr int kGrid = 256;

void BM_DsPriority_AddFindPriority(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        CDS_Priority queue;
        for (int i = 0; i < n; ++i) queue.Add(Value_MakeReal(static_cast<double>(static_cast<int64_t>(i) * 48271 % n)), Value_MakeReal(i));
        double sum = 0;
        for (int k = 0; k < 1000; ++k) sum += queue.FindPriority(Value_MakeReal(k * 7 % n))->real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (n + 1000));
}

void BM_DsGrid_RegionOps(benchmark::State& state)
{
    CDS_Grid grid;
    grid.SetSize(kGrid, kGrid);
    const Value one = Value_MakeReal(1.0), missing = Value_MakeReal(-5.0);
    for (auto _ : state)
    {
        grid.ApplyRegion(DS_GRID_ADD, grid.ClipRect(0, 0, kGrid - 1, kGrid - 1), one);
        Value sum;
        Value_SetUndefined(sum);
        grid.GetSum(sum, grid.ClipRect(0, 0, kGrid - 1, kGrid - 1));
        int32_t x, y;
        bool found = grid.FindValue(grid.ClipRect(0, 0, kGrid - 1, kGrid - 1), missing, &x, &y);
        benchmark::DoNotOptimize(sum.real);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid * 3);
}

void BM_StdVectorGrid_RegionOps(benchmark::State& state)
{
    std::vector<double> grid(kGrid * kGrid, 0.0);
    for (auto _ : state)
    {
        // Same traversal as the grid: column by column.
        for (int x = 0; x < kGrid; ++x)
            for (int y = 0; y < kGrid; ++y) grid[x + y * kGrid] += 1.0;
        double sum = 0;
        for (int x = 0; x < kGrid; ++x)
            for (int y = 0; y < kGrid; ++y) sum += grid[x + y * kGrid];
        bool found = false;
        for (int x = 0; x < kGrid && !found; ++x)
            for (int y = 0; y < kGrid && !found; ++y)
                found = static_cast<float>(grid[x + y * kGrid]) - static_cast<float>(-5.0) == 0.0f;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid * 3);
}
} // namespace

BENCHMARK(BM_DsMap_SetFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_SetFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DsList_AddFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdVector_AddFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DsPriority_AddFindPriority)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DsGrid_RegionOps);
BENCHMARK(BM_StdVectorGrid_RegionOps);
