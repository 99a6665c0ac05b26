// The script pump: the window's message pump that a long-running script serves from inside its
// loops, for both interpreters. Each branch of byte code and each loop round of the tree counts;
// at every 4,096th count the clock says whether the pump is due (CODE_PUMP_MICROS since it last
// ran, or the clock went back), so that a busy loop serves the window a few times a second
// whatever its speed and looks at the clock rarely. A quit signal is served at the next count
// that reaches a multiple, whatever the clock, and after every built-in call. Depends on:
// Platform/Timing (the clock), the platform's quit flag. Main thread only.
#pragma once
#include "Linux/Platform.h"

#include <cstdint>

constexpr int64_t CODE_PUMP_MICROS = 100000;
constexpr uint32_t CODE_PUMP_EVERY = 4096; // counts between looks at the clock (a power of two)

// The pump's state, for the process (the count runs on across runs and both interpreters).
struct CodePumpState
{
    uint32_t count = 0;          // branches and loop rounds counted
    int (*hook)() = nullptr;     // the runner's pump; none in tools and tests
    int64_t last = 0;            // the clock when the pump last ran
    // Whether a quit signal stops the running code: the runner clears it while a game's end runs,
    // whose events then run as after a window close (and whose texts are made whole).
    bool quitStopsCode = true;
};
extern CodePumpState CodePump;

// The runner's pump, set before the first script runs. It answers non-zero when the game is
// quitting: both interpreters then stop (the tree its whole nest of runs).
void CodePump_SetHook(int (*pump)());
void CodePump_Reset();
// Whether the pump is due now (and, if so, the time it ran becomes now).
bool CodePump_Due();
// The pump run where it is due, at a count that reached a multiple of CODE_PUMP_EVERY; true when it
// answered a quit.
bool CodePump_Serve();
// A quit signal stops the code: the pump runs at once, so that the runner takes the quit; true.
bool CodePump_TakeQuit();

// Counts one branch or loop round: true when the pump ran there and answered a quit.
inline bool CodePump_Count()
{
    return (++CodePump.count & (CODE_PUMP_EVERY - 1)) == 0 && CodePump_Serve();
}

// Whether a quit signal came and stops the running code now (one load while none came): the
// walks that make texts of nested data poll it and give no text then.
inline bool CodePump_QuitStops()
{
    return Platform_QuitSignalled() && CodePump.quitStopsCode;
}

// Where the interpreters leave the running script for a quit signal (after each built-in call,
// at each loop round of the tree): true when it stops the code there; the runner has taken it.
inline bool CodePump_QuitHere()
{
    return CodePump_QuitStops() && CodePump_TakeQuit();
}
