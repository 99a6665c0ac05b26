// Variables by name: n distinct names set through variable_global_set (or variable_local_set on
// one instance) and read back through variable_global_get (variable_local_get), against Lua 5.4
// doing the same through _G (bench/lua/varnames.lua), interleaved, each side timing its own
// loops in processor seconds; run at n and 10 n to show the growth. Names are added to the
// variable-name table by the first iteration and found by the later ones.
#include "Code/Code_Function.h"
#include "Code/LuaSide.h"
#include "Function/Function_Register.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
int32_t Builtin(const char* name)
{
    if (Code_Function_FindBuiltin(name) < 0) MiscFunctions_Register();
    return Code_Function_FindBuiltin(name);
}

// Sets "v0" .. "v<n-1>" to their numbers and reads each back: seconds, and the sum read.
double SetAndRead(int64_t n, CInstance* self, double& sum)
{
    const int32_t set = Builtin(self ? "variable_local_set" : "variable_global_set");
    const int32_t get = Builtin(self ? "variable_local_get" : "variable_global_get");
    Value args[2];
    Value* pointers[2] = {&args[0], &args[1]};
    Value result = Value_MakeUndefined();
    char name[32];
    sum = 0;
    const double start = CpuSeconds();
    for (int64_t i = 0; i < n; ++i)
    {
        std::snprintf(name, sizeof name, "v%lld", static_cast<long long>(i));
        Value_SetString(args[0], name);
        Value_SetReal(args[1], static_cast<double>(i));
        Builtin_CallByIndex(self, self, result, 2, set, pointers);
        Value_Release(args[0]);
        Value_Release(result);
    }
    for (int64_t i = 0; i < n; ++i)
    {
        std::snprintf(name, sizeof name, "v%lld", static_cast<long long>(i));
        Value_SetString(args[0], name);
        Builtin_CallByIndex(self, self, result, 1, get, pointers);
        sum += Value_AsReal(result);
        Value_Release(args[0]);
        Value_Release(result);
    }
    return CpuSeconds() - start;
}

// range(0): n; range(1): 1 for one instance's variables, 0 for globals.
void BM_VariablesByName_VsLua(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const bool local = state.range(1) != 0;
    state.SetLabel(local ? "instance" : "global");
    const std::string lua = "varnames.lua " + std::to_string(n);
    double ours = 0, theirs = 0, sum = 0, luaSum = 0;
    for (auto _ : state)
    {
        Variable_InitGlobals();
        CInstance* self = local ? new CInstance(0, 0, 100001, 0, false) : nullptr;
        ours = SetAndRead(n, self, sum);
        delete self;
        Variable_InitGlobals();
        theirs = RunLua(lua.c_str(), luaSum);
        state.SetIterationTime(ours);
    }
    LuaPair_Report(state, lua.c_str(), ours, theirs, sum, luaSum);
}
} // namespace

BENCHMARK(BM_VariablesByName_VsLua)
    ->Args({20000, 0})
    ->Args({200000, 0})
    ->Args({2000000, 0})
    ->Args({20000, 1})
    ->Args({200000, 1})
    ->Args({2000000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
