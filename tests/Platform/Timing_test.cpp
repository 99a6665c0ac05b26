// Frame wait with an injected clock: how much it sleeps, how long it spins, its limits.
#include "Platform/Timing.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// A fake clock: each pump spin costs 100 µs, a sleep costs exactly what it asked for.
int64_t g_now;
// Signed, so a test can make the clock run backwards.
int64_t g_step = 100;
std::vector<int64_t> g_sleeps;
int g_pumps;

int64_t FakeNow() { return g_now; }
void FakeSleep(int64_t ms)
{
    g_sleeps.push_back(ms);
    g_now += ms * 1000;
}
void FakePump()
{
    ++g_pumps;
    g_now += g_step;
}

class TimingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_now = 5000000;
        g_step = 100;
        g_sleeps.clear();
        g_pumps = 0;
        Timing_SetClock(FakeNow, FakeSleep);
        Timing_SetPumpHook(FakePump);
        // Init comes after the clock is swapped, so that time zero is the fake 5000000 and not a
        // real reading.
        Timing_Init();
    }
    void TearDown() override
    {
        Timing_SetClock(nullptr, nullptr);
        Timing_SetPumpHook(nullptr);
        // Takes a new start time from the restored clock; the fake one would mean nothing to later
        // tests.
        Timing_Init();
    }
};
} // namespace

TEST_F(TimingTest, TimeCountsFromInit)
{
    EXPECT_EQ(Timing_Time(), 0);
    g_now += 1234;
    EXPECT_EQ(Timing_Time(), 1234);
}

TEST_F(TimingTest, SleepsAboveTheLastMillisecondAndSpinsTheRest)
{
    // Whole milliseconds but the last are slept, and pumps spin away the rest: 5000 µs gives a 4
    // ms sleep and 10 pumps of 100. From 1999 the spin overshoots to 2000, and ten seconds are cut
    // to three.
    struct Case
    {
        int64_t wait;
        std::vector<int64_t> sleeps;
        int pumps;
        int64_t elapsed;
    } cases[] = {
        {0, {}, 0, 0},
        {-5, {}, 0, 0},
        {1500, {}, 15, 1500},
        {1999, {}, 20, 2000},
        {2000, {1}, 10, 2000},
        {5000, {4}, 10, 5000},
        {10000000, {2999}, 10, 3000000},
    };
    for (const Case& c : cases)
    {
        g_sleeps.clear();
        g_pumps = 0;
        // The clock runs on from case to case, so only the difference counts.
        int64_t before = Timing_Time();
        Timing_Sleep(c.wait);
        EXPECT_EQ(g_sleeps, c.sleeps) << c.wait;
        EXPECT_EQ(g_pumps, c.pumps) << c.wait;
        EXPECT_EQ(Timing_Time() - before, c.elapsed) << c.wait;
    }
}

TEST_F(TimingTest, ClockGoingBackwardsEndsTheWait)
{
    // The first pump puts the clock before the start of the wait, where the remaining time would
    // only grow.
    g_step = -50;
    Timing_Sleep(1500);
    EXPECT_EQ(g_pumps, 1);
}

TEST(TimingRealClock, TimeIsNeverNegative)
{
    Timing_Init();
    int64_t a = Timing_Time();
    int64_t b = Timing_Time();
    EXPECT_GE(a, 0);
    EXPECT_GE(b, a);
}
