// Appending and reading typed values: the byte stream the ds_* text formats build on and a grow
// buffer, against std::vector doing the same work in the same run.
#include "Buffer/IBuffer.h"
#include "Support/Support_Stream.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace
{
constexpr int kValues = 100000;

void BM_ByteStream_AppendInt32(benchmark::State& state)
{
    for (auto _ : state)
    {
        ByteStream s(0);
        for (int i = 0; i < kValues; ++i)
            s.WriteInt32(i);
        benchmark::DoNotOptimize(s.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Buffer_GrowWriteU32(benchmark::State& state)
{
    for (auto _ : state)
    {
        Buffer_Standard b(1, BUFFER_GROW, 4);
        for (int i = 0; i < kValues; ++i)
            b.WriteValue(BUFFER_U32, Value_MakeReal(i));
        benchmark::DoNotOptimize(b.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Buffer_ReadU32(benchmark::State& state)
{
    Buffer_Standard b(kValues * 4, BUFFER_FIXED, 4);
    for (int i = 0; i < kValues; ++i)
        b.WriteValue(BUFFER_U32, Value_MakeReal(i));
    for (auto _ : state)
    {
        b.Seek(0, 0);
        double sum = 0;
        Value v;
        for (int i = 0; i < kValues; ++i)
        {
            b.ReadValue(BUFFER_U32, v);
            sum += v.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

// The reference: the same little-endian appends into a std::vector of bytes.
void BM_StdVector_AppendInt32(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<uint8_t> v;
        for (int i = 0; i < kValues; ++i)
        {
            uint8_t b[4];
            std::memcpy(b, &i, 4);
            v.insert(v.end(), b, b + 4);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
} // namespace

BENCHMARK(BM_ByteStream_AppendInt32);
BENCHMARK(BM_Buffer_GrowWriteU32);
BENCHMARK(BM_Buffer_ReadU32);
BENCHMARK(BM_StdVector_AppendInt32);
