#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <cstring>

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
