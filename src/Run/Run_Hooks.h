// Frame-loop services that the window code calls.
#pragma once

// Sets the room-change word to game end for the next frame.
void RequestGameEnd();
// Requests the operating system's pause event for this frame (window deactivated).
void Platform_RegisterPauseEvent();
