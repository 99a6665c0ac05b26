// Script-runtime core scenes: array growth by element writes, reads by encoded index, and a
// built-in call by index with copied arguments.
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"

#include <benchmark/benchmark.h>

// The timed part covers the whole life of one array: creation, n writes at ascending indexes and
// the release. Each iteration therefore pays for the growth again, and the item count is the
// elements written.
static void ArrayFill(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        Value a = Value_MakeUndefined();
        for (int i = 0; i < n; ++i)
        {
            Value r = Value_MakeReal(i);
            Value_SetElement(a, r, i);
        }
        benchmark::DoNotOptimize(a.arr);
        Value_Release(a);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ArrayFill)->Arg(1000)->Arg(10000);

static void ArrayRead(benchmark::State& state)
{
    Value a = Value_MakeUndefined();
    for (int i = 0; i < 1000; ++i)
    {
        Value r = Value_MakeReal(i);
        Value_SetElement(a, r, i);
    }
    // The sum runs on across iterations without a reset, since its value is not checked; it only
    // gives the reads a result the compiler must keep.
    double sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i) sum += Array_ElementForRead(a, i)->real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    Value_Release(a);
}
BENCHMARK(ArrayRead);

static void BuiltinCall(benchmark::State& state)
{
    // Emptying the registry first makes bench_add its first entry, which the timed loop relies on
    // when it passes the literal index 0. Each call then adds 1, 2 and 3 into the same result
    // value.
    Code_Function_Free();
    Code_Function_Add("bench_add", [](Value& result, CInstance*, CInstance*, int, Value* args) {
        Value_SetReal(result, Arg_GetReal(args, 0) + Arg_GetReal(args, 1) + Arg_GetReal(args, 2));
    }, 3);
    Value x = Value_MakeReal(1), y = Value_MakeReal(2), z = Value_MakeReal(3);
    Value* args[3] = {&x, &y, &z};
    Value result = Value_MakeUndefined();
    for (auto _ : state)
    {
        Builtin_CallByIndex(nullptr, nullptr, result, 3, 0, args);
        benchmark::DoNotOptimize(result.real);
    }
    Code_Function_Free();
}
BENCHMARK(BuiltinCall);
