// Extension: the chunk readers and load steps of extension packages that the game data loader calls
// (Runner_Form). Until the area is built, Extension_Stubs.cpp answers as a game without them.
#pragma once
#include <cstdint>

bool Extension_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool Extension_Prepare();
