// Background: the chunk readers and load steps of backgrounds that the game data loader calls
// (Runner_Form). Bodies: Background_Main.cpp.
#pragma once
#include <cstdint>

void Background_Clear();
bool Background_Load(uint8_t* body, uint32_t length, uint8_t* base);

// Index of the first Background resource with exactly this name (case-sensitive), or -1.
int32_t Background_Find(const char* name);
