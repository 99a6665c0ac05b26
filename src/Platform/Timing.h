// Timing: microseconds since start-up and the frame wait that sleeps coarsely, then spins while
// pumping window messages. The clock, the coarse sleep and the message pump are injectable so
// the frame pacing can be tested without a wall clock, and so the entry can hand in its pump.
// Depends on: the platform layer's monotonic clock and sleep.
// Timing_Time may be called from any thread; the rest from the main thread.
#pragma once
#include <cstdint>

// Takes the start time. Called once at start-up (and by tests after changing the clock).
void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// Waits `micros` (cut to 3,000,000; 0 or less returns at once): sleeps the whole milliseconds
// above the last one when the wait is at least 2 ms, then spins, pumping messages each round,
// until the time is reached (or the clock went backwards).
void Timing_Sleep(int64_t micros);
// The older name of Timing_Sleep.
void Common_Sleep(int64_t micros);

// The message pump run on every spin of Timing_Sleep (the entry sets PumpMessages); null: none.
void Timing_SetPumpHook(void (*pump)());
// Test hooks: the clock (microseconds, monotonic) and the coarse sleep (milliseconds). Null
// restores the platform's. Call Timing_Init afterwards.
void Timing_SetClock(int64_t (*nowMicros)(), void (*sleepMillis)(int64_t));
