// Native calls per second through DLL_Call: the test library's exports of two reals and of four
// mixed arguments (real, text, real, text), both returning a real; the same exports that LuaJIT's
// FFI calls in bench/love/ffi. The library is loaded from its build folder as the program area.
#include "Support/Support_DLL.h"
#include "Support/Support_File.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

namespace
{
// Defines the export from the library's folder; -1 when it cannot be defined.
int32_t Define(const char* name, int32_t count, const bool* texts)
{
    const std::string path = VANTOR_DLL_TEST_LIBRARY;
    const std::string folder = path.substr(0, path.rfind('/'));
    FileArea_SetProgramArea(folder.c_str());
    if (chdir(folder.c_str()) != 0) return -1;
    return DLL_Define(path.c_str() + folder.size() + 1, name, DLL_CDECL, count, texts, false);
}

void Calls(benchmark::State& state, const char* name, int32_t count, const bool* texts, Value* args)
{
    const int32_t id = Define(name, count, texts);
    if (id < 0)
    {
        state.SkipWithError("the test library could not be loaded");
        return;
    }
    Value result{};
    for (auto _ : state)
    {
        DLL_Call(id, count, args, result);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations());
    DllTable_Resize(0);
    FileArea_SetProgramArea(nullptr);
}

void BM_DllCallTwoReals(benchmark::State& state)
{
    const bool texts[2] = {};
    Value args[2] = {Value_MakeReal(1.5), Value_MakeReal(2.5)};
    Calls(state, "vt_rr_r", 2, texts, args);
}

void BM_DllCallFourMixed(benchmark::State& state)
{
    const bool texts[4] = {false, true, false, true};
    Value args[4] = {Value_MakeReal(1.5), {}, Value_MakeReal(2.5), {}};
    Value_SetString(args[1], "ab");
    Value_SetString(args[3], "cd");
    Calls(state, "vt_rsrs_r", 4, texts, args);
    Value_Release(args[1]);
    Value_Release(args[3]);
}
} // namespace

BENCHMARK(BM_DllCallTwoReals);
BENCHMARK(BM_DllCallFourMixed);
