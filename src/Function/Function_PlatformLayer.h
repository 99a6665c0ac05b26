// Function_PlatformLayer: the frame of the platform services: the platform constants and read-only
// variables, the per-step platform tick, the pause event raised when the window loses the focus
// to another program, the shutdown hook and the stage that runs script callbacks queued by
// platform services. Main thread only.
#pragma once
#include <cstdint>

// The paused flag: set for exactly one step after each loss of focus (os_is_paused).
bool Platform_IsPaused();
// Moves a requested pause into the paused flag for one step, with its console lines.
void Platform_UpdatePauseEvent();
// The script-callback queue (a ds_queue id, -1 for none): script index, argument count n, then n
// values per callback. No service on this platform makes one.
extern int32_t ScriptCallbacksQueue;
// Test support: both pause flags clear.
void Platform_ResetPause();
