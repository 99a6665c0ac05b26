// Font: the chunk reader and load step of fonts that the game data loader calls (Runner_Form).
// The font table itself is in Font_Main.h.
#pragma once
#include <cstdint>

// Starts the glyph rasteriser and deletes every font and name (start of loading).
void Font_Init();
// The FONT reader: every font of the chunk, and its trailing 512-byte character table. False,
// with a console line, when the chunk or one of its entries does not fit the game data.
bool Font_Load(uint8_t* body, uint32_t length, uint8_t* base);

// Index of the first Font resource with exactly this name (case-sensitive), or -1.
int32_t Font_Find(const char* name);
