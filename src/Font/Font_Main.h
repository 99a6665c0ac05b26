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

// --- Writer ----------------------------------------------------------------------------------
#include "Font/Font_Class.h"
#include "Font/Font_Outline.h"

#include <string>
#include <vector>

struct ChunkOut;

// One FONT entry for the writer. Glyph x and y are relative to the source rectangle of the
// texture-page entry at `entryOffset` (from the start of the game data; 0 = none).
struct FontRecordDesc
{
    bool present = true;  // false writes offset 0 (an empty slot)
    std::string name;     // the resource name scripts find
    std::string faceName; // the face name the font reports
    int32_t size = 12;
    bool bold = false, italic = false;
    int32_t first = 32, last = 127;
    int32_t charset = 0;    // 0 = not given
    int32_t antialias = -1; // below 0 = not given (the reader's 3)
    uint32_t entryOffset = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    std::vector<FontGlyph> glyphs; // sorted by character
};
// Appends a FONT body whose first byte lies at `bodyOffset` from the start of the game data; the
// 512-byte character table closes it (null: 0-127 map to themselves, 128-255 to "?").
void Font_WriteFONT(ChunkOut& out, uint32_t bodyOffset, const FontRecordDesc* records, int32_t count,
                    const uint16_t* charTable = nullptr);

// Builds a data font from a TrueType file in one call: `sheet` gets the glyph images (ARGB,
// white with coverage in alpha) and `record` the FONT entry (name, face name = the file's base
// name, metrics and glyphs). To put it into a game data file:
//   1. write `sheet->pixels` (width x height) as one TXTR image;
//   2. write one TPAG entry {0, 0, w, h, 0, 0, w, h, w, h, that TXTR index};
//   3. set `record->entryOffset` to the offset of that TPAG entry in the game data and write the
//      record with Font_WriteFONT.
// With `bytes` the face comes from them (the file read already); `path` still names it.
// False (with a console line) when the file cannot be read or rendered.
bool Font_BuildFromTTF(const char* path, const char* name, int32_t size, bool bold, bool italic,
                       int32_t first, int32_t last, FontRecordDesc* record, FontSheet* sheet,
                       const std::vector<uint8_t>* bytes = nullptr);
