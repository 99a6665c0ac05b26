// Walks over nested arrays: the text string() makes, the error report's dump of a value, the
// remote debugger's search for an array some variable still holds, and the saved-value layout
// written and read back (a saved game's buffer, a ds_* text's byte stream; against Lua 5.4 doing
// the same with tables). Each on data that shares one sub-array at two places per level (a tree of
// `levels` arrays, 2^levels paths), on a chain n and 10 n deep, and on n and 10 n distinct arrays,
// so the growth shows: a walk should cost its arrays and its output, not its paths. Labels give
// the text's length (0: refused at the bound), the bytes the dump printed or the bytes written.
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Code/Code_Variable.h"
#include "Code/LuaSide.h"
#include "Debug/Debug_Readout.h"
#include "Function/Function_Math.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Common.h"
#include "Support/Support_Stream.h"
#include "Variable/Variable_Main.h"
#include "../../tests/Code/ValueShapes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
Value Chain(int64_t depth)
{
    Value a = Value_MakeReal(7);
    for (int64_t k = 0; k < depth; ++k)
    {
        Value b = Value_MakeUndefined();
        Value_SetElement(b, a, 0);
        Value_Release(a);
        a = b;
    }
    return a;
}

// n arrays of two numbers in one row of an array.
Value Distinct(int64_t n)
{
    Value top = Value_MakeUndefined();
    for (int64_t k = 0; k < n; ++k)
    {
        Value pair = Value_MakeUndefined(), x = Value_MakeReal(static_cast<double>(k));
        Value_SetElement(pair, x, 0);
        Value_SetElement(pair, x, 1);
        Value_SetElement(top, pair, static_cast<int32_t>(k));
        Value_Release(pair);
    }
    return top;
}

Value Make(int shape, int64_t n)
{
    return shape == 0 ? SharedTree(n) : shape == 1 ? Chain(n) : Distinct(n);
}
const char* const kShapes[] = {"shared tree, levels", "chain, depth", "distinct pairs, n"};

struct CountingConsole : tagIConsole
{
    size_t bytes = 0;
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        bytes += n > 0 ? static_cast<size_t>(n) : 0;
    }
};

void StringText(benchmark::State& state)
{
    Value v = Make(static_cast<int>(state.range(0)), state.range(1));
    size_t length = 0;
    for (auto _ : state)
    {
        char* text = Value_ToString(v);
        length = text ? std::strlen(text) : 0;
        MemoryManager_Free(text);
    }
    state.SetLabel(std::string(kShapes[state.range(0)]) + ", text " + std::to_string(length));
    Value_Release(v);
}
BENCHMARK(StringText)
    ->Args({0, 20})
    ->Args({0, 24})
    ->Args({0, 40})
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Args({2, 100000})
    ->Args({2, 1000000})
    ->Unit(benchmark::kMillisecond);

void DebugPrint(benchmark::State& state)
{
    Value v = Make(static_cast<int>(state.range(0)), state.range(1));
    CountingConsole console;
    for (auto _ : state)
    {
        console.bytes = 0;
        Value_DebugPrint(&console, v);
    }
    state.SetLabel(std::string(kShapes[state.range(0)]) + ", printed " + std::to_string(console.bytes));
    Value_Release(v);
}
BENCHMARK(DebugPrint)
    ->Args({0, 16})
    ->Args({0, 20})
    ->Args({0, 30})
    ->Args({0, 300})
    ->Args({0, 3000})
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);

// The saved-value layout of the shape written and read back: range(2) 0 through a grow buffer
// (Value_Serialise, Value_Deserialise: a saved game's values), 1 through a byte stream
// (DsValue_Write, DsValue_Read: the ds_* texts, at most 128 MiB). The label gives the bytes
// written (0: refused).
void Layout(benchmark::State& state)
{
    Value v = Make(static_cast<int>(state.range(0)), state.range(1));
    const bool stream = state.range(2) == 1;
    int64_t bytes = 0;
    for (auto _ : state)
    {
        Value back = Value_MakeUndefined();
        if (stream)
        {
            ByteStream s(0);
            const bool made = DsValue_Write(&s, v) == DsTextStatus::Made;
            bytes = made ? s.GetPosition() : 0;
            s.SetPosition(0);
            if (made && !DsValue_Read(back, &s, false)) state.SkipWithError("the text did not read back");
        }
        else
        {
            Buffer_Standard b(0, BUFFER_GROW, 1);
            const bool made = Value_Serialise(v, &b) == SERIALISE_OK;
            bytes = made ? b.GetPosition() : 0;
            b.Seek(0, 0);
            if (made && !Value_Deserialise(back, &b)) state.SkipWithError("the stream did not read back");
        }
        Value_Release(back);
    }
    state.SetLabel(std::string(kShapes[state.range(0)]) + " " + std::to_string(state.range(1)) +
                   (stream ? ", stream " : ", buffer ") + std::to_string(bytes));
    Value_Release(v);
}
BENCHMARK(Layout)
    ->Args({0, 16, 0})
    ->Args({0, 20, 0})
    ->Args({0, 16, 1})
    ->Args({0, 20, 1})
    ->Args({0, 24, 1})
    ->Args({1, 10000, 0})
    ->Args({1, 100000, 0})
    ->Args({1, 10000, 1})
    ->Args({1, 100000, 1})
    ->Args({2, 100000, 0})
    ->Args({2, 1000000, 0})
    ->Args({2, 100000, 1})
    ->Args({2, 1000000, 1})
    ->Unit(benchmark::kMillisecond);

// A hash of the written bytes as little-endian 32-bit words (FNV-1a over words), which
// bench/lua/layout.lua computes the same way: both sides must write the same bytes.
uint32_t WordHash(const uint8_t* bytes, int64_t n)
{
    uint32_t h = 2166136261u;
    for (int64_t k = 0; k + 4 <= n; k += 4)
    {
        const uint32_t w = bytes[k] | bytes[k + 1] << 8 | bytes[k + 2] << 16 | uint32_t(bytes[k + 3]) << 24;
        h = (h ^ w) * 16777619u;
    }
    return h;
}

// The same work against Lua 5.4 (bench/lua/layout.lua): `rounds` writes of the shape in the ds_*
// texts' layout (a byte stream) each read back, processor seconds on both sides (the hash outside
// them), and the hash of one write's bytes, which must be equal.
void LayoutVsLua(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const int64_t n = state.range(1), rounds = state.range(2);
    Value v = Make(shape, n);
    double ours = 0, lua = -1, hash = 0, luaHash = 0;
    int64_t bytes = 0;
    for (auto _ : state)
    {
        ByteStream once(0);
        const double start = CpuSeconds();
        for (int64_t r = 0; r < rounds; ++r)
        {
            ByteStream s(0);
            if (DsValue_Write(&s, v) != DsTextStatus::Made) state.SkipWithError("the text was not made");
            bytes = s.GetPosition();
            s.SetPosition(0);
            Value back = Value_MakeUndefined();
            if (!DsValue_Read(back, &s, false)) state.SkipWithError("the text did not read back");
            Value_Release(back);
        }
        ours = CpuSeconds() - start;
        DsValue_Write(&once, v);
        hash = WordHash(once.GetData(), once.GetPosition());
        lua = RunAnchor(std::string("lua5.4 ") + VANTOR_BENCH_LUA_DIR + "/layout.lua " + std::to_string(shape) + " " +
                            std::to_string(n) + " " + std::to_string(rounds),
                        luaHash);
    }
    const std::string label = std::string(kShapes[shape]) + " " + std::to_string(n) + ", bytes " + std::to_string(bytes);
    state.SetLabel(label);
    LuaPair_Report(state, label.c_str(), ours, lua, hash, luaHash);
    Value_Release(v);
}
BENCHMARK(LayoutVsLua)
    ->Args({0, 16, 10})
    ->Args({0, 20, 1})
    ->Args({1, 10000, 20})
    ->Args({1, 100000, 2})
    ->Args({2, 100000, 4})
    ->Args({2, 1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// An id for an array that no variable holds, so the search walks everything the globals hold.
void DebugHolds(benchmark::State& state)
{
    Variable_InitGlobals();
    const int32_t name = Code_Variable_AddName("bench_walks_held");
    Value v =
        state.range(0) < 3 ? Make(static_cast<int>(state.range(0)), state.range(1)) : Value_MakeUndefined();
    if (state.range(0) == 3)
    {
        // K[0] = K; K[1] = K
        Value one = Value_MakeReal(1);
        Value_SetElement(v, one, 0);
        Value_SetElement(v, v, 0);
        Value_SetElement(v, v, 1);
    }
    Variable_SetGlobal(name, ARRAY_INDEX_NONE, v);
    Value loose = Value_MakeUndefined(), one = Value_MakeReal(1);
    Value_SetElement(loose, one, 0);
    Buffer_Standard scratch(64, BUFFER_GROW, 1);
    Debug_WriteValue(&scratch, loose);
    uint64_t id;
    std::memcpy(&id, scratch.GetData() + 4, 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(Debug_FindArray(id));
    state.SetLabel(state.range(0) < 3
                       ? std::string(kShapes[state.range(0)]) + " " + std::to_string(state.range(1))
                       : "K[0] = K; K[1] = K");
    Debug_ForgetArrays();
    Value_Release(loose);
    Value_Release(v);
    Variable_InitGlobals();
}
BENCHMARK(DebugHolds)
    ->Args({0, 16})
    ->Args({0, 20})
    ->Args({3, 0})
    ->Args({0, 300})
    ->Args({0, 3000})
    ->Args({2, 100000})
    ->Args({2, 1000000})
    ->Unit(benchmark::kMillisecond);
} // namespace
