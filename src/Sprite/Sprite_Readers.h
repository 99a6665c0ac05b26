// Sprite: the chunk readers and load steps of sprites that the game data loader calls
// (Runner_Form).
#pragma once
#include <cstdint>

void Sprite_Clear();
bool Sprite_Load(uint8_t* body, uint32_t length, uint8_t* base);

// Index of the first Sprite resource with exactly this name (case-sensitive), or -1.
int32_t Sprite_Find(const char* name);
