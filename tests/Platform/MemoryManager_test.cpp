// Memory manager: zero sizes, growth without shrinking, guard words, aligned sub-blocks, the
// running total, and the fatal paths (out of memory, foreign pointers).
#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Pools.h"
#include "Platform/Timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

TEST(MemoryManager, ZeroSizeAndNull)
{
    EXPECT_EQ(MM_Alloc(0, true), nullptr);
    MemoryManager_Free(nullptr);
    void* p = MM_Realloc(nullptr, 8);
    ASSERT_NE(p, nullptr);
    static const char zeros[8] = {};
    EXPECT_EQ(std::memcmp(p, zeros, 8), 0);
    MemoryManager_Free(p);
}

TEST(MemoryManager, ReallocNeverShrinksAndZeroFillsGrowth)
{
    auto* p = static_cast<unsigned char*>(MM_Alloc(100, false));
    EXPECT_EQ(MM_Realloc(p, 50), p);
    EXPECT_EQ(MemoryManager_GetSize(p), 100u);
    MemoryManager_Free(p);

    int64_t before = MemoryManager_GetTotal();
    auto* q = static_cast<unsigned char*>(MM_Alloc(16, false));
    std::memset(q, 0xAB, 16);
    auto* r = static_cast<unsigned char*>(MM_Realloc(q, 32));
    EXPECT_EQ(MemoryManager_GetTotal() - before, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], 0xAB);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(r[i], 0);
    MemoryManager_Free(r);
    EXPECT_EQ(MemoryManager_GetTotal(), before);

    // Growth within a small block's class (20 and 32 bytes are one class) keeps the block.
    auto* s = static_cast<unsigned char*>(MM_Alloc(20, false));
    std::memset(s, 0xAB, 20);
    EXPECT_EQ(MM_Realloc(s, 32), s);
    EXPECT_EQ(MemoryManager_GetSize(s), 32u);
    EXPECT_EQ(MemoryManager_GetTotal() - before, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(s[i], i < 20 ? 0xAB : 0) << i;
    MemoryManager_Free(s);
    EXPECT_EQ(MemoryManager_GetTotal(), before);
}

TEST(MemoryManager, GuardWordsAndManagedTest)
{
    void* p = MM_Alloc(24, true);
    auto* words = reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 16);
    EXPECT_EQ(words[0], 24u);
    EXPECT_EQ(words[1], 0xDEADC0DEu);
    EXPECT_EQ(words[2], 0xBAADB00Bu);
    EXPECT_EQ(words[3], 0u);
    EXPECT_TRUE(MemoryManager_IsManaged(p));
    MemoryManager_Free(p);
}

TEST(MemoryManagerDeathTest, OutOfMemoryEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MemoryManager_SetFailureThreshold(1 << 20);
            MM_Alloc(2 << 20, false);
        },
        ::testing::ExitedWithCode(255), "Out of Memory!");
    EXPECT_EXIT(MM_Alloc(size_t(1) << 32, false), ::testing::ExitedWithCode(255), "Out of Memory!");
}

TEST(MemoryManager, AlignedSubBlocksCountAsManaged)
{
    auto* block = static_cast<unsigned char*>(MM_Alloc(256, true));
    int64_t total = MemoryManager_GetTotal();
    unsigned char* sub = block + 64;
    uint32_t word = 0x80000000u | 64u;
    std::memcpy(sub - 4, &word, 4);
    EXPECT_TRUE(MemoryManager_IsManaged(sub));
    MemoryManager_Free(sub); // frees nothing
    EXPECT_EQ(MemoryManager_GetTotal(), total);
    EXPECT_TRUE(MemoryManager_IsManaged(block));

    word = 0x80000000u | 0x2000u; // offsets from 8192 up are not sub-blocks
    std::memcpy(sub - 4, &word, 4);
    EXPECT_FALSE(MemoryManager_IsManaged(sub));
    word = 64u; // nor without bit 31
    std::memcpy(sub - 4, &word, 4);
    EXPECT_FALSE(MemoryManager_IsManaged(sub));
    EXPECT_FALSE(MemoryManager_IsManaged(nullptr));
    MemoryManager_Free(block);
}

TEST(MemoryManager, PrintTotalIsBackAfterAFree)
{
    char path[] = "/tmp/vantor_mm_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Console_SetLogFile(true, path);
    MemoryManager_PrintTotal();
    void* p = MM_Alloc(1000, false);
    MemoryManager_Free(p);
    MemoryManager_PrintTotal();
    Console_SetLogFile(true, nullptr);

    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    std::remove(path);
    EXPECT_EQ(first.rfind("Total memory used = ", 0), 0u);
    EXPECT_EQ(first, second);
}

TEST(MemoryManagerDeathTest, ReallocOfAForeignPointerStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sixteen bytes of zeros in front of the pointer: no guard words.
    alignas(16) static unsigned char foreign[64] = {};
    EXPECT_DEATH(MM_Realloc(foreign + 32, 8), "");
}

// Small blocks are reused by size class (the hook turns reuse on for sanitizer builds too): a
// reused block must serve any size of its class in full (ASan flags a write past what the heap
// gave), come back zeroed when asked, and carry its new size.
TEST(MemoryManager, SmallBlocksReusedWithinTheirClass)
{
    const bool reused = MemoryManager_SetSmallBlockReuse(true);
    int64_t before = MemoryManager_GetTotal();
    auto* a = static_cast<unsigned char*>(MM_Alloc(20, false));
    std::memset(a, 0xAB, 20);
    MemoryManager_Free(a);
    auto* b = static_cast<unsigned char*>(MM_Alloc(32, true));
    EXPECT_EQ(b, a);
    EXPECT_EQ(MemoryManager_GetSize(b), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
    // A block grown by realloc to a small size also holds its whole class.
    auto* c = static_cast<unsigned char*>(MM_Realloc(MM_Alloc(8, false), 33));
    MemoryManager_Free(c);
    auto* d = static_cast<unsigned char*>(MM_Alloc(48, false));
    EXPECT_EQ(d, c);
    std::memset(d, 0xCD, 48);
    EXPECT_EQ(MemoryManager_GetTotal() - before, 32 + 48);
    MemoryManager_Free(b);
    MemoryManager_Free(d);
    EXPECT_EQ(MemoryManager_GetTotal(), before);
    MemoryManager_SetSmallBlockReuse(false); // the kept blocks go back before other tests run
    MemoryManager_SetSmallBlockReuse(reused);
}

// A thread's pools hold what a large document's worth of small blocks needs: every block freed is
// there for the next round, not only the first few hundred of each size.
TEST(MemoryManager, PoolsKeepEveryBlockOfALargeRound)
{
    const bool reused = MemoryManager_SetSmallBlockReuse(false); // empty pools to start from
    MemoryManager_SetSmallBlockReuse(true);
    constexpr size_t kBlocks = 20000; // 1.25 MiB of 64-byte blocks
    std::vector<void*> first, second;
    for (size_t i = 0; i < kBlocks; ++i) first.push_back(MM_Alloc(64, false));
    for (void* p : first) MemoryManager_Free(p);
    for (size_t i = 0; i < kBlocks; ++i) second.push_back(MM_Alloc(50 + i % 14, false));
    std::sort(first.begin(), first.end());
    size_t reusedBlocks = 0;
    for (void* p : second) reusedBlocks += std::binary_search(first.begin(), first.end(), p) ? 1 : 0;
    EXPECT_EQ(reusedBlocks, kBlocks);
    for (void* p : second) MemoryManager_Free(p);
    MemoryManager_SetSmallBlockReuse(false); // the kept blocks go back before other tests run
    MemoryManager_SetSmallBlockReuse(reused);
}

// A thread that ends gives its kept blocks back (LeakSanitizer would report them) and its
// share of the total reaches the shared figure.
TEST(MemoryManager, AnEndingThreadReturnsItsBlocksAndTotal)
{
    const bool reused = MemoryManager_SetSmallBlockReuse(true);
    int64_t before = MemoryManager_GetTotal();
    std::vector<void*> fromWorker;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (size_t i = 0; i < 4000; ++i) blocks.push_back(MM_Alloc(1 + i % 256, false));
        for (size_t i = 0; i < 3000; ++i) MemoryManager_Free(blocks[i]);
        fromWorker.assign(blocks.begin() + 3000, blocks.end());
    });
    worker.join();
    int64_t held = 0;
    for (void* p : fromWorker) held += static_cast<int64_t>(MemoryManager_GetSize(p));
    EXPECT_EQ(MemoryManager_GetTotal() - before, held);
    for (void* p : fromWorker) MemoryManager_Free(p); // freed on another thread than made them
    EXPECT_EQ(MemoryManager_GetTotal(), before);
    MemoryManager_SetSmallBlockReuse(false); // the kept blocks go back before other tests run
    MemoryManager_SetSmallBlockReuse(reused);
}

// The pools' cap counts what the kept blocks hold of the heap (header, owner word and the heap's
// own word with each class's bytes): a large round of one-character texts leaves a few MiB kept,
// not every block. A frame that freed that much ends in a quiet point that empties them, unless
// the last came less than a second before: then the first tick a second after it does. A frame of
// ordinary churn keeps them.
namespace
{
int64_t g_fakeMicros = 0;
int64_t FakeMicros()
{
    return g_fakeMicros;
}
} // namespace

TEST(MemoryManager, PoolsKeepAFewMiBAndGiveThemBackAtAQuietPointAtMostOnceASecond)
{
    const bool reused = MemoryManager_SetSmallBlockReuse(false);
    MemoryManager_SetSmallBlockReuse(true);
    g_fakeMicros = 0;
    Timing_SetClock(FakeMicros, nullptr);
    Timing_Init();
    auto largeRound = []
    {
        constexpr size_t kBlocks = 400000; // 19 MiB of heap, 6 MiB of class bytes
        std::vector<void*> blocks;
        for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(MM_Alloc(2, false));
        for (void* p : blocks) MemoryManager_Free(p);
    };
    MemoryManager_GiveBack(); // the last quiet point: at 0 s
    g_fakeMicros = 5000000;
    MemoryManager_FrameTick(); // a fresh frame count
    largeRound();
    const size_t kept = MemoryManager_GetKeptBytes();
    EXPECT_LE(kept, size_t(4) << 20);
    EXPECT_GE(kept, size_t(4) << 20 >> 1) << "the pools still serve a large round";
    MemoryManager_FrameTick();
    EXPECT_EQ(MemoryManager_GetKeptBytes(), 0u) << "5 s after the last quiet point";

    g_fakeMicros += 400000;
    largeRound();
    MemoryManager_FrameTick();
    EXPECT_EQ(MemoryManager_GetKeptBytes(), kept) << "0.4 s after the last quiet point";
    g_fakeMicros += 500000;
    MemoryManager_FrameTick();
    EXPECT_EQ(MemoryManager_GetKeptBytes(), kept) << "0.9 s after";
    g_fakeMicros += 100000;
    MemoryManager_FrameTick();
    EXPECT_EQ(MemoryManager_GetKeptBytes(), 0u) << "a second after, of a frame that freed nothing";

    g_fakeMicros += 5000000;
    for (int i = 0; i < 1000; ++i) MemoryManager_Free(MM_Alloc(100, false));
    MemoryManager_FrameTick();
    EXPECT_GT(MemoryManager_GetKeptBytes(), 0u) << "a quiet frame keeps its pools";
    Timing_SetClock(nullptr, nullptr);
    Timing_Init();
    MemoryManager_SetSmallBlockReuse(false); // the kept blocks go back before other tests run
    MemoryManager_SetSmallBlockReuse(reused);
}

// A block freed on a thread that did not make it goes back to the heap, not onto the freeing
// thread's pools; one that thread grew (the heap moved it) is its own.
TEST(MemoryManager, BlocksOfAnotherThreadAreNotKept)
{
    const bool reused = MemoryManager_SetSmallBlockReuse(false);
    MemoryManager_SetSmallBlockReuse(true);
    std::vector<void*> fromWorker;
    std::thread worker([&] {
        for (size_t i = 0; i < 2000; ++i) fromWorker.push_back(MM_Alloc(1 + i % 200, false));
    });
    worker.join();
    for (size_t i = 1; i < fromWorker.size(); ++i) MemoryManager_Free(fromWorker[i]);
    EXPECT_EQ(MemoryManager_GetKeptBytes(), 0u);
    void* grown = MM_Realloc(fromWorker[0], 250);
    MemoryManager_Free(grown);
    EXPECT_GT(MemoryManager_GetKeptBytes(), 0u);
    MemoryManager_SetSmallBlockReuse(false);
    MemoryManager_SetSmallBlockReuse(reused);
}

// Blocks made in bulk are cut one after another from regions; they are freed (on any thread) and
// grown as any other block, never pooled, and a region whose blocks are all freed serves the next
// bulk.
TEST(MemoryManager, BulkBlocksComeFromRegionsThatServeAgainOnceEmpty)
{
    const bool reused = MemoryManager_SetSmallBlockReuse(false);
    MemoryManager_SetSmallBlockReuse(true);
    constexpr size_t kBlocks = 100000; // 6.4 MB: a few regions
    constexpr uintptr_t kRegion = uintptr_t(2) << 20;
    auto cut = [&](std::vector<unsigned char*>& blocks)
    {
        MemoryManager_BeginBulk();
        for (size_t i = 0; i < kBlocks; ++i)
        {
            blocks.push_back(static_cast<unsigned char*>(MM_Alloc(24, true)));
            std::memset(blocks.back(), int(i & 0xFF), 24);
        }
        MemoryManager_EndBulk();
    };
    std::vector<unsigned char*> first;
    cut(first);
    size_t adjacent = 0;
    for (size_t i = 1; i < kBlocks; ++i) adjacent += first[i] - first[i - 1] == 64 ? 1 : 0;
    EXPECT_GT(adjacent, kBlocks * 99 / 100);
    std::vector<uintptr_t> regions;
    for (unsigned char* p : first) regions.push_back(reinterpret_cast<uintptr_t>(p) & ~(kRegion - 1));
    std::sort(regions.begin(), regions.end());

    int64_t total = MemoryManager_GetTotal();
    first[5] = static_cast<unsigned char*>(MM_Realloc(first[5], 300));
    EXPECT_EQ(MemoryManager_GetTotal() - total, 300 - 24);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(first[5][i], i < 24 ? 5 : 0) << i;
    std::thread other([&] {
        for (size_t i = 1; i < kBlocks / 2; ++i) MemoryManager_Free(first[i]);
    });
    other.join();
    for (size_t i = kBlocks / 2; i < kBlocks; ++i) MemoryManager_Free(first[i]);
    MemoryManager_Free(first[0]);
    EXPECT_EQ(MemoryManager_GetKeptBytes(), 0u) << "region blocks are not pooled";

    std::vector<unsigned char*> second;
    cut(second);
    for (unsigned char* p : second)
        ASSERT_TRUE(std::binary_search(regions.begin(), regions.end(), reinterpret_cast<uintptr_t>(p) & ~(kRegion - 1)));
    for (unsigned char* p : second) MemoryManager_Free(p);
    MemoryManager_GiveBack();
    MemoryManager_SetSmallBlockReuse(false);
    MemoryManager_SetSmallBlockReuse(reused);
}
