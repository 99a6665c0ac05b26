// Display services of the platform layer for the window built-ins (Graphics_BuiltinsM.cpp): the
// monitors' work areas and centring the window on the desktop.
#pragma once
#include <cstdint>

// One monitor's work area (the desktop less panels and docks), edges as left, top, right,
// bottom; `valid` is false when the platform could not read it.
struct PlatformWorkArea
{
    int32_t left, top, right, bottom;
    bool valid;
};

// Fills up to `max` records in the platform's monitor order; the number of monitors filled.
int PlatformDisplay_GetWorkAreas(PlatformWorkArea* areas, int max);
// Moves the main window, keeping its outer size, so that its outer rectangle is centred on the
// first display: left = (display width - outer width) / 2, top likewise, integer division.
void PlatformWindow_Center();
