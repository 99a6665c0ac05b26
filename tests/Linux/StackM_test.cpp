// The deep stack of PlatformStack_Run: code run on it has the stack asked for, the unwinder goes
// on from it to the frames that entered it (so debuggers and crash reports reach main), and the
// pages a deep run touched below the part every run keeps go back when that run ends.
#include "Linux/Platform_Stack.h"

#include <gtest/gtest.h>

#include <alloca.h>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kStackBytes = 64 << 20;

int BacktraceLength()
{
    void* frames[512];
    return backtrace(frames, 512);
}

struct Seen
{
    size_t left = 0;
    int frames = 0;
};
} // namespace

TEST(PlatformStack, RunsOnTheDeepStackAndUnwindsBackToItsCaller)
{
    Seen seen;
    const int outside = BacktraceLength();
    ASSERT_TRUE(PlatformStack_Run(
        kStackBytes,
        [](void* data)
        {
            auto* s = static_cast<Seen*>(data);
            s->left = PlatformStack_Left();
            s->frames = BacktraceLength();
        },
        &seen));
    EXPECT_GT(seen.left, kStackBytes - 64 * 1024);
    // The run's own frames lie above this test's: the unwinder found the way off the deep stack.
    EXPECT_GE(seen.frames, outside + 2) << "outside " << outside;
}

TEST(PlatformStack, ADeepRunGivesItsPagesBack)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kDeep = 8 << 20;
    char* deep = nullptr;
    ASSERT_TRUE(PlatformStack_Run(
        kStackBytes,
        [](void* data)
        {
            auto* block = static_cast<char*>(alloca(kDeep));
            std::memset(block, 1, kDeep);
            PlatformStack_Left(); // as the tree asks at each call, from its deepest frame
            *static_cast<char**>(data) = block;
        },
        &deep));
    // The lower half of what the run touched: well below what every run keeps.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(deep) + page - 1) / page * page;
    const size_t length = kDeep / 2;
    std::vector<unsigned char> resident(length / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), length, resident.data()), 0);
    size_t count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    EXPECT_EQ(count, 0u);
}
