// Draining a priority queue, built in storage order from one shape of priorities, by delete_min or
// delete_max: the time for 4 n pairs over the time for n (16 for removals linear in the queue,
// about 4.5 for O(log n) ones; the goal for NaN and tied priorities is 6 at most). Both sizes
// run three times, interleaved, in process CPU time; the counters are the medians and the
// growth. The building is not timed. VANTOR_DRAIN_N sets n (100,000 by default).
// Shapes (s a fixed shuffle of 0 .. n - 1):
//   half NaN         NaN at every other pair, s at the rest
//   all equal        1 everywhere
//   within precision s * 3e-9: each priority ties with its three nearest neighbours on each side
//   clusters         s / 16 rounded down, plus (s mod 16) * 2e-9: runs of 16 near ties
//   NaN, near ties   NaN at every third pair, s * 3e-9 at the rest
//   distinct         s
#include "Code/LuaSide.h"
#include "Support/DS_Priority.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kShapes[] = {"half NaN", "all equal", "within precision", "clusters", "NaN, near ties", "distinct"};

double PriorityOf(int shape, int64_t i, int64_t n)
{
    const double s = static_cast<double>((i * 48271) % n);
    switch (shape)
    {
    case 0: return i % 2 ? std::nan("") : s;
    case 1: return 1;
    case 2: return s * 3e-9;
    case 3: return std::floor(s / 16) + std::fmod(s, 16) * 2e-9;
    case 4: return i % 3 == 0 ? std::nan("") : s * 3e-9;
    default: return s;
    }
}

// Seconds to drain a queue of n pairs; check gathers the values in the order they come out.
double Drain(int shape, bool max, int64_t n, double& check)
{
    CDS_Priority queue;
    for (int64_t i = 0; i < n; ++i) queue.Add(Value_MakeReal(static_cast<double>(i)), Value_MakeReal(PriorityOf(shape, i, n)));
    Value got = Value_MakeReal(0);
    check = 0;
    const double start = CpuSeconds();
    for (int64_t k = 0; k < n; ++k)
    {
        if (max) queue.DeleteMax(got);
        else queue.DeleteMin(got);
        check += static_cast<double>(k % 7) * got.real;
    }
    const double seconds = CpuSeconds() - start;
    Value_Release(got);
    return seconds;
}

// range(0): shape; range(1): 1 for delete_max.
void BM_DsPriority_DrainGrowth(benchmark::State& state)
{
    constexpr int kRuns = 3;
    const char* text = std::getenv("VANTOR_DRAIN_N");
    const int64_t n = text && std::atoll(text) > 0 ? std::atoll(text) : 100000;
    const int shape = static_cast<int>(state.range(0));
    const bool max = state.range(1) != 0;
    state.SetLabel(std::string(kShapes[shape]) + (max ? ", delete_max" : ", delete_min"));
    double small = 0, large = 0, check = 0;
    for (auto _ : state)
    {
        double a[kRuns], b[kRuns];
        for (int k = 0; k < kRuns; ++k)
        {
            a[k] = Drain(shape, max, n, check);
            b[k] = Drain(shape, max, 4 * n, check);
        }
        std::sort(a, a + kRuns);
        std::sort(b, b + kRuns);
        small = a[kRuns / 2], large = b[kRuns / 2];
        state.SetIterationTime(small + large);
    }
    benchmark::DoNotOptimize(check);
    state.counters["t_n_ms"] = small * 1e3;
    state.counters["t_4n_ms"] = large * 1e3;
    state.counters["growth"] = small > 0 ? large / small : 0;
}
} // namespace

BENCHMARK(BM_DsPriority_DrainGrowth)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
