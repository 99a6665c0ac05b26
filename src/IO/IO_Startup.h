// IO: what the runner's start-up and shutdown call in this area (input).
// Bodies that the area has not built yet are placeholders in IO_Stubs.cpp.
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
