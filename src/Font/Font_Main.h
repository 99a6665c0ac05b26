// Font_Main: the font table. Slots of CFontVN pointers and their names, filled from the FONT
// chunk and extended at run time (a slot is never reused; new slots are named "__newfont" and
// the index), the character table of the last FONT chunk read, and the lookups the rest of the
// engine calls. Main thread only.
#pragma once
#include "Font/Font_Readers.h"
#include "Font/Font_Startup.h"

#include <cstdint>

class CFontVN;

bool Font_Exists(int32_t index);
// Null outside [0, count) and for an empty slot.
CFontVN* Font_Data(int32_t index);
// The stored name, or "<undefined>".
const char* Font_GetName(int32_t index);
int32_t Font_Count();

// Outline font from a font file (save area first, then program area); the new index. A file that
// cannot be read still takes a slot, with a font that has no glyphs.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// Sprite font whose characters are the character table's entries first + i for each frame.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// Sprite font whose characters are the UTF-8 `characters`, one per frame.
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// Replacing keeps the slot's name; false when the index is outside the table.
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
// Characters first + i (consecutive codes; the character table is not used).
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
// False when the index names no font.
bool Font_Delete(int32_t index);
// The character table entry for byte value `c`: the last FONT chunk's table, or `c` itself when
// no chunk (or a chunk too short for a table) was read, or `c` lies outside 0..255.
uint16_t Font_MapChar(int32_t c);
// Frees every font's texture.
void Font_ReleaseTextures();
