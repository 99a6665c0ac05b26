// Graphics: the chunk readers and load steps of shaders and texture pages that the game data loader calls
// (Runner_Form).
#pragma once
#include <cstdint>

bool Shader_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* base);
