// Timing over the platform's monotonic microsecond clock (so the counter frequency is always
// 1,000,000 and there is no low-resolution fallback to keep).
#include "Platform/Timing.h"
#include "Linux/Platform.h"

#include <atomic>

namespace
{
struct TimingState
{
    int64_t (*now)() = Platform_MonotonicMicros;
    void (*sleepMillis)(int64_t) = Platform_SleepMillis;
    void (*pump)() = nullptr;
    std::atomic<int64_t> start{0};
};
TimingState g_timing;

constexpr int64_t kMaxWait = 3000000;
} // namespace

void Timing_Init()
{
    g_timing.start.store(g_timing.now(), std::memory_order_relaxed);
}

int64_t Timing_Time()
{
    return g_timing.now() - g_timing.start.load(std::memory_order_relaxed);
}

void Timing_Sleep(int64_t micros)
{
    if (micros <= 0) return;
    if (micros > kMaxWait) micros = kMaxWait;
    int64_t start = Timing_Time();
    // Sleep only the part above the last millisecond: the scheduler wakes us late by up to
    // about that much, and the spin makes up the rest precisely.
    if (micros >= 2000) g_timing.sleepMillis((micros - 1000) / 1000);
    for (;;)
    {
        if (g_timing.pump) g_timing.pump();
        int64_t t = Timing_Time();
        if (t >= start + micros || t < start) break;
    }
}

void Common_Sleep(int64_t micros)
{
    Timing_Sleep(micros);
}

void Timing_SetPumpHook(void (*pump)())
{
    g_timing.pump = pump;
}

void Timing_SetClock(int64_t (*nowMicros)(), void (*sleepMillis)(int64_t))
{
    g_timing.now = nowMicros ? nowMicros : Platform_MonotonicMicros;
    g_timing.sleepMillis = sleepMillis ? sleepMillis : Platform_SleepMillis;
}
