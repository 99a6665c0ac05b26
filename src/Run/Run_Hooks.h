// Platform services that the window code calls.
#pragma once

// Requests the operating system's pause event for this frame (window deactivated).
void Platform_RegisterPauseEvent();
