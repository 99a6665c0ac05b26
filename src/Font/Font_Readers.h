// Font: the chunk readers and load steps of fonts that the game data loader calls
// (Runner_Form). Until the area is built, Font_Stubs.cpp answers as a game without them.
#pragma once
#include <cstdint>

void Font_Init();
bool Font_Load(uint8_t* body, uint32_t length, uint8_t* base);

// Index of the first Font resource with exactly this name (case-sensitive), or -1.
int32_t Font_Find(const char* name);
