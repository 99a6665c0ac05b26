// Option: what the runner's start-up and shutdown call in this area (game options).
// Bodies: Option_Main.cpp.
#pragma once
#include <cstdint>

// True when the game options ask for a display-mode change; the three codes are written in any
// case.
bool Options_GetDisplayModeChange(int32_t* colourDepthCode, int32_t* resolutionCode, int32_t* frequencyCode);
