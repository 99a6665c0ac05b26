// Throughput of the hashes and base64 (bytes/s) and of string building through the string
// built-ins' text operations. Inputs are deterministic so runs compare.
#include "Base/Base_Hash.h"
#include "Base/Base_Text.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace
{
// Fills n bytes from a linear congruential generator with a fixed seed; n = 0 gives an empty
// vector.
std::vector<uint8_t> Input(size_t n)
{
    std::vector<uint8_t> data(n);
    uint32_t x = 12345;
    for (uint8_t& b : data)
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte cycles every 256 steps.
        b = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

void BM_CRC32(benchmark::State& state)
{
    auto data = Input(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CRC32_Bytes(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_MD5(benchmark::State& state)
{
    auto data = Input(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        // A context carries the running state of one message, so each pass needs a fresh one. At
        // 64 bytes the padding fills a second block, so the short case costs about two blocks of
        // work for 64 counted bytes.
        MD5Context c;
        MD5_Init(&c);
        MD5_Update(&c, data.data(), data.size());
        MD5_Final(&c);
        benchmark::DoNotOptimize(c.digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_SHA1(benchmark::State& state)
{
    auto data = Input(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        SHA1Context c;
        SHA1_Reset(&c);
        SHA1_Input(&c, data.data(), data.size());
        SHA1_Result(&c);
        benchmark::DoNotOptimize(c.hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64Encode(benchmark::State& state)
{
    auto data = Input(static_cast<size_t>(state.range(0)));
    std::vector<char> out(Base64_EncodedSize(data.size()));
    for (auto _ : state) benchmark::DoNotOptimize(Base64_Encode(data.data(), data.size(), out.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64Decode(benchmark::State& state)
{
    auto data = Input(static_cast<size_t>(state.range(0)));
    std::vector<char> text(Base64_EncodedSize(data.size()));
    size_t length = Base64_Encode(data.data(), data.size(), text.data());
    std::vector<uint8_t> out(data.size() + 1);
    for (auto _ : state) benchmark::DoNotOptimize(Base64_Decode(text.data(), out.size(), out.data(), false));
    // Counts the base64 characters read, not the bytes produced: 1 MiB of data is about 1.4
    // million characters, so this rate and the encoder's use different units.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

// A line of text built the way scripts build it: insert, replace-all and repeat over UTF-8.
void BM_StringBuilding(benchmark::State& state)
{
    // Ten bytes but seven characters, as the accented letter takes two bytes and the euro sign
    // three.
    const char* word = "caf\xC3\xA9-\xE2\x82\xAC ";
    int64_t bytes = 0;
    for (auto _ : state)
    {
        char* line = Text_Repeat(word, state.range(0));
        char* inserted = Text_Insert("[score] ", line, state.range(0) / 2);
        char* replaced = Text_Replace(inserted, "\xE2\x82\xAC", "EUR", true);
        // The euro sign and its replacement are both three bytes, so 16 repeats give 160 + 8 = 168
        // bytes.
        bytes += static_cast<int64_t>(std::strlen(replaced));
        // Each step returns its own block, released inside the timed loop, so allocation is part
        // of the figure.
        MemoryManager_Free(line);
        MemoryManager_Free(inserted);
        MemoryManager_Free(replaced);
    }
    state.SetBytesProcessed(bytes);
}
} // namespace

BENCHMARK(BM_CRC32)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_MD5)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_SHA1)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode)->Arg(1 << 20);
// The arguments are repeat counts, not bytes: 4096 builds 40,968 bytes.
BENCHMARK(BM_StringBuilding)->Arg(16)->Arg(4096);
