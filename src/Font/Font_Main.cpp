// The font table, the FONT chunk's reader and writer, and the fonts made at run time.
#include "Font/Font_Main.h"

#include "Base/Base_UTF8.h"
#include "Code/Code_Console.h"
#include "Code/Code_NameTable.h"
#include "Font/Font_Class.h"
#include "Font/Font_Outline.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Sprite/Sprite_Main.h"

#include <cstdio>
#include <cstring>

namespace
{
// The table owns its fonts, and the position is the font id that scripts hold. An absent or
// deleted font leaves a null slot, so the ids of the others do not shift.
CFontVN** g_Fonts = nullptr;
CNameTable g_Names; // the slots' names, for Font_Find
int32_t g_Count = 0;
int32_t g_Capacity = 0;
// The last 512 bytes of the last FONT chunk read; null when none was read or it was too short.
const uint8_t* g_CharTable = nullptr;

// The fixed part of an entry, eleven 32-bit fields that end with the glyph count; the glyph
// offsets follow directly.
constexpr uint32_t kEntrySize = 44;
// 256 characters with a 16-bit code each.
constexpr uint32_t kCharTableSize = 512;

void DeleteAll()
{
    // Null slots need no test, since deleting null does nothing.
    for (int32_t i = 0; i < g_Count; ++i)
        delete g_Fonts[i];
    MemoryManager_Free(g_Fonts);
    g_Fonts = nullptr;
    g_Count = g_Capacity = 0;
    g_Names.Free();
}

// Takes ownership and always uses a new slot at the end, even if earlier ones are empty, so an old
// id never comes to mean a new font. The name is made from the index: slot 7 becomes "__newfont7".
int32_t Append(CFontVN* font)
{
    if (g_Count >= g_Capacity)
    {
        g_Capacity += 5;
        g_Fonts = static_cast<CFontVN**>(MM_Realloc(g_Fonts, sizeof(CFontVN*) * size_t(g_Capacity)));
    }
    const int32_t index = g_Count++;
    char name[32];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    g_Fonts[index] = font;
    g_Names.SetLength(g_Count);
    g_Names.Set(index, name);
    return index;
}

// Takes ownership either way: a font that finds no slot is deleted. An empty slot within the table
// may be filled, and the slot keeps its name entry.
bool Replace(int32_t index, CFontVN* font)
{
    if (index < 0 || index >= g_Count)
    {
        delete font;
        return false;
    }
    delete g_Fonts[index];
    g_Fonts[index] = font;
    return true;
}

// A FONT entry whose every reference lies inside the container.
bool EntryValid(uint32_t offset)
{
    // The fixed part must be proven inside before its fields can be read.
    if (!Form_InBounds(offset, kEntrySize)) return false;
    const uint8_t* e = GameLoad.base + offset;
    bool ok = true;
    Form_String(Form_U32(e), &ok);
    Form_String(Form_U32(e + 4), &ok);
    if (!ok) return false;
    const uint32_t entry = Form_U32(e + 28);
    if (entry != 0 && !Form_InBounds(entry, 22)) return false;
    const uint32_t count = Form_U32(e + 40);
    // The limit keeps count * 4 within 32 bits: 0x40000000 * 4 would wrap to 0 and pass the bounds
    // test.
    if (count > 0x3FFFFFFFu || !Form_InBounds(offset + kEntrySize, count * 4)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!Form_InBounds(Form_U32(e + kEntrySize + i * 4), sizeof(FontGlyph))) return false;
    return true;
}

// The characters first + i for each frame of the sprite, as UTF-8; through the character table
// or not.
char* SpriteCharacters(int32_t sprite, int32_t first, bool mapped)
{
    // The caller frees the text; an absent sprite gives an empty one. Codes are cut to 16 bits,
    // which take at most 3 bytes in UTF-8, plus the closing NUL.
    const CSprite* s = Sprite_Data(sprite);
    const int32_t frames = s ? s->frameCount : 0;
    char* text = static_cast<char*>(MM_Alloc(size_t(frames) * 3 + 1, false));
    char* o = text;
    for (int32_t i = 0; i < frames; ++i)
        UTF8_Encode(&o, mapped ? Font_MapChar(first + i) : uint32_t(first + i) & 0xFFFF);
    *o = '\0';
    return text;
}
} // namespace

void Font_Init()
{
    FontOutline_Init();
    DeleteAll();
    // The table points into the game data, so it must not outlive that data.
    g_CharTable = nullptr;
}

// False for a table that does not fit, which leaves the present fonts alone, or for a broken
// entry, which keeps the fonts read up to there and leaves the later slots null.
bool Font_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count;
    if (!Form_ReadOffsetTable(body, length, count))
    {
        DebugConsole->Output("FONT: the font table does not fit its chunk\n");
        return false;
    }
    DeleteAll();
    // A chunk too short to hold the character table leaves every character mapped to itself.
    g_CharTable = length >= kCharTableSize ? body + length - kCharTableSize : nullptr;
    g_Capacity = int32_t(count);
    // Asked for cleared, because a slot with offset 0 is skipped below and must read as null.
    g_Fonts = static_cast<CFontVN**>(MM_Alloc(sizeof(CFontVN*) * (count ? count : 1), true));
    g_Count = int32_t(count);
    g_Names.SetLength(g_Count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = Form_U32(body + 4 + i * 4);
        if (offset == 0) continue;
        // Must come before LoadFromChunk, which follows the entry's offsets unchecked.
        if (!EntryValid(offset))
        {
            DebugConsole->Output("FONT: font %u is broken\n", i);
            return false;
        }
        bool ok = true;
        const char* name = Form_String(Form_U32(base + offset), &ok);
        CFontVN* font = new CFontVN();
        font->LoadFromChunk(base + offset, base);
        g_Fonts[i] = font;
        g_Names.Set(int32_t(i), name ? name : "");
    }
    return true;
}

// Without a table, or outside 0 to 255, the character maps to itself, cut to 16 bits. Codes are
// stored low byte first: bytes 0xAC 0x20 give 0x20AC.
uint16_t Font_MapChar(int32_t c)
{
    if (!g_CharTable || c < 0 || c > 255) return uint16_t(c);
    return uint16_t(g_CharTable[c * 2] | (g_CharTable[c * 2 + 1] << 8));
}

void Font_InitTextures()
{
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Fonts[i]) g_Fonts[i]->InitTexture();
}

void Font_ReleaseTextures()
{
    for (int32_t i = 0; i < g_Count; ++i)
        if (g_Fonts[i]) g_Fonts[i]->ReleaseTexture();
}

// The pages are given back first, while the fonts still exist; Font_Init then deletes the fonts.
void Font_Quit()
{
    Font_ReleaseTextures();
    Font_Init();
}

bool Font_Exists(int32_t index)
{
    return index >= 0 && index < g_Count && g_Fonts[index] != nullptr;
}

CFontVN* Font_Data(int32_t index)
{
    return index >= 0 && index < g_Count ? g_Fonts[index] : nullptr;
}

// Never null: an empty slot or an id outside the table answers "<undefined>".
const char* Font_GetName(int32_t index)
{
    const char* name = Font_Exists(index) ? g_Names.Get(index) : nullptr;
    return name ? name : "<undefined>";
}

int32_t Font_Find(const char* name)
{
    // Font_Exists goes along as the test for a live slot.
    return g_Names.Find(name, Font_Exists);
}

int32_t Font_Count()
{
    // Counts empty slots too, so a loop up to it must test each id with Font_Exists.
    return g_Count;
}

// An id is returned even if the file could not be loaded; that font simply has no glyphs.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last)
{
    return Append(new CFontVN(fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    // The codes go through the character table here. The text can be freed after the constructor,
    // which keeps the decoded codes and not the string.
    char* characters = SpriteCharacters(sprite, first, true);
    const int32_t index = Append(new CFontVN(sprite, characters, proportional, separation));
    MemoryManager_Free(characters);
    return index;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    return Append(new CFontVN(sprite, characters ? characters : "", proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last)
{
    // Checked before the new font is built, so a bad id does not cost a rendering of the file.
    if (index < 0 || index >= g_Count) return false;
    return Replace(index, new CFontVN(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    if (index < 0 || index >= g_Count) return false;
    // Unlike Font_AddSprite, this takes the codes first + i as they are, without the character
    // table.
    char* characters = SpriteCharacters(sprite, first, false);
    const bool ok = Replace(index, new CFontVN(sprite, characters, proportional, separation));
    MemoryManager_Free(characters);
    return ok;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation)
{
    if (index < 0 || index >= g_Count) return false;
    return Replace(index, new CFontVN(sprite, characters ? characters : "", proportional, separation));
}

// Empties the slot without shortening the table; a second delete of the same id answers false.
bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) return false;
    delete g_Fonts[index];
    g_Names.Set(index, nullptr);
    g_Fonts[index] = nullptr;
    return true;
}

// --- Writer ----------------------------------------------------------------------------------

namespace
{
// A string inside the body: length, bytes and NUL; answers the offset of the text.
uint32_t AppendString(ChunkOut& out, uint32_t bodyOffset, uint32_t start, const std::string& text)
{
    // The length leaves out the NUL, and the answer points past the length field. With the body at
    // 100 and 20 bytes written, the length lies at 120 and the answer is 124.
    ChunkOut_AppendU32(out, uint32_t(text.size()));
    const uint32_t at = bodyOffset + (out.size - start);
    ChunkOut_Append(out, text.c_str(), uint32_t(text.size() + 1));
    return at;
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
} // namespace

// Writes the layout Font_Load reads: count, offset table, then strings, glyphs and entry for each
// font, and the character table at the very end, where the reader looks for it. Stored offsets
// count from the container's start: bodyOffset plus the distance from `start`.
void Font_WriteFONT(ChunkOut& out, uint32_t bodyOffset, const FontRecordDesc* records, int32_t count,
                    const uint16_t* charTable)
{
    const uint32_t start = out.size;
    // The offsets are not known yet, so zeros hold their places. A record that is not present
    // keeps its 0, which the reader takes as an empty slot.
    ChunkOut_AppendU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        ChunkOut_AppendU32(out, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        const FontRecordDesc& r = records[i];
        if (!r.present) continue;
        const uint32_t nameAt = AppendString(out, bodyOffset, start, r.name);
        const uint32_t faceAt = AppendString(out, bodyOffset, start, r.faceName);
        // Glyph records first, so that the entry can point at them.
        const uint32_t glyphsAt = bodyOffset + (out.size - start);
        // Written as raw memory, which works because FontGlyph is packed to the file's 16 bytes.
        for (const FontGlyph& g : r.glyphs)
            ChunkOut_Append(out, &g, sizeof g);
        // Filled in right before the entry is appended, when the current size is the entry's
        // start.
        Form_PutU32(out.data + start + 4 + uint32_t(i) * 4, bodyOffset + (out.size - start));
        ChunkOut_AppendU32(out, nameAt);
        ChunkOut_AppendU32(out, faceAt);
        ChunkOut_AppendU32(out, uint32_t(r.size));
        ChunkOut_AppendU32(out, r.bold);
        ChunkOut_AppendU32(out, r.italic);
        // Stored plus one, so that 0 can mean "not given": antialias 0 is written as 1, while a
        // negative value is written as 0 and loads as the default 3.
        const uint32_t antialias = r.antialias >= 0 ? uint32_t(r.antialias + 1) & 0xFF : 0;
        ChunkOut_AppendU32(out, (uint32_t(r.first) & 0xFFFF) | (uint32_t(r.charset & 0xFF) << 16) |
                                    (antialias << 24));
        ChunkOut_AppendU32(out, uint32_t(r.last));
        ChunkOut_AppendU32(out, r.entryOffset);
        ChunkOut_AppendU32(out, FloatBits(r.scaleX));
        ChunkOut_AppendU32(out, FloatBits(r.scaleY));
        ChunkOut_AppendU32(out, uint32_t(r.glyphs.size()));
        // The offsets are 16 bytes apart and keep the order of r.glyphs, which must be ascending
        // by character for the lookup after loading.
        for (size_t g = 0; g < r.glyphs.size(); ++g)
            ChunkOut_AppendU32(out, glyphsAt + uint32_t(g * sizeof(FontGlyph)));
    }
    // The character table: the given one, else the game's (0-127 themselves, the rest "?").
    for (int c = 0; c < 256; ++c)
    {
        const uint16_t code = charTable ? charTable[c] : uint16_t(c < 128 ? c : 63);
        const uint8_t bytes[2] = {uint8_t(code), uint8_t(code >> 8)};
        ChunkOut_Append(out, bytes, 2);
    }
}

// Renders the font file into `sheet` and describes it in `record` for Font_WriteFONT. If rendering
// fails, `record` stays untouched.
bool Font_BuildFromTTF(const char* path, const char* name, int32_t size, bool bold, bool italic,
                       int32_t first, int32_t last, FontRecordDesc* record, FontSheet* sheet,
                       const std::vector<uint8_t>* bytes)
{
    if (!Font_RasteriseTTF(path, size, bold, italic, first, last, sheet, bytes)) return false;
    *record = FontRecordDesc();
    record->name = name ? name : "";
    // The face name is the file name without folder and last extension: "fonts/Title.Bold.ttf"
    // gives "Title.Bold". A null path gives an empty name.
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    std::string face = slash ? slash + 1 : (path ? path : "");
    if (const size_t dot = face.rfind('.'); dot != std::string::npos) face.resize(dot);
    record->faceName = face;
    record->size = size;
    record->bold = bold;
    record->italic = italic;
    record->first = first;
    record->last = last;
    // A copy; the sheet keeps its own list.
    record->glyphs = sheet->glyphs;
    return true;
}
