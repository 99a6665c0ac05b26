// IO: what the runner's start-up and shutdown call in this area (input).
// Bodies: IO_Main.cpp and IO_Forms.cpp (the two form steps, which have nothing to set up here).
#pragma once
#include <cstdint>

// Input start-up: key map, record or playback file, virtual-key slots.
void IO_Init();
// Input end of run: gamepads, record or playback file, virtual keys.
void IO_Quit();
// Creates the high-score form object.
void CreateScoreForm();
// Creates the error form record.
void CreateErrorForm();
