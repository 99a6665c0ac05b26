// Path: the chunk readers and load steps of paths that the game data loader calls
// (Runner_Form). Bodies: Path_Main.cpp.
#pragma once
#include <cstdint>

void Path_Init();
bool Path_Load(uint8_t* body, uint32_t length, uint8_t* base);
void Path_FreeAll();
