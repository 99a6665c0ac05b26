// Game data holding fonts for the font and text tests: a FONT chunk, and when a sheet is given
// also a TXTR image and one TPAG entry covering it, loaded the way the chunk walk loads them.
#pragma once
#include "Font/Font_Main.h"
#include "Graphics/Graphics_TexturePageWrite.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"

#include <cstring>
#include <vector>

struct FontSheetDesc
{
    const uint32_t* pixels = nullptr; // ARGB; null: no TXTR and no TPAG
    int width = 0, height = 0;
};

// Writes and loads the chunks; every record whose entryOffset is 1 is pointed at the TPAG entry.
// `trim` cuts that many bytes off the end of the FONT body (short character tables).
inline bool FontKit_Load(std::vector<FontRecordDesc> fonts, FontSheetDesc sheet = {},
                         const uint16_t* charTable = nullptr, uint32_t trim = 0)
{
    ChunkOut data;
    ChunkOut_Append(data, "HEAD", 4); // offsets count from here
    uint32_t tpagAt = 0, tpagLength = 0, txtrAt = 0, txtrLength = 0;
    if (sheet.pixels)
    {
        tpagAt = data.size;
        const TexturePageEntry entry = {0,
                                        0,
                                        int16_t(sheet.width),
                                        int16_t(sheet.height),
                                        0,
                                        0,
                                        int16_t(sheet.width),
                                        int16_t(sheet.height),
                                        int16_t(sheet.width),
                                        int16_t(sheet.height),
                                        0};
        TexturePage_WriteTPAG(data, tpagAt, &entry, 1);
        tpagLength = data.size - tpagAt;
        txtrAt = data.size;
        const TextureImageDesc image = {sheet.pixels, sheet.width, sheet.height};
        if (!TexturePage_WriteTXTR(data, txtrAt, &image, 1)) return false;
        txtrLength = data.size - txtrAt;
        // The entry follows the count and its one offset.
        for (FontRecordDesc& f : fonts)
            if (f.entryOffset == 1) f.entryOffset = Form_U32(data.data + tpagAt + 4);
    }
    const uint32_t fontAt = data.size;
    Font_WriteFONT(data, fontAt, fonts.data(), int32_t(fonts.size()), charTable);
    const uint32_t fontLength = data.size - fontAt - trim;
    Game_SetData(data.data, data.size - trim);
    ChunkOut_Free(data);
    if (sheet.pixels)
    {
        GameLoad.tpagBody = GameLoad.base + tpagAt;
        GameLoad.tpagLength = tpagLength;
        if (!TXTR_Load(GameLoad.base + txtrAt, txtrLength, GameLoad.base)) return false;
    }
    Font_Init();
    return Font_Load(GameLoad.base + fontAt, fontLength, GameLoad.base);
}

inline FontGlyph FontKit_Glyph(uint16_t c, int16_t x, int16_t y, uint16_t w, uint16_t h, int16_t shift,
                               int16_t offset = 0)
{
    return FontGlyph{c, x, y, w, h, shift, offset, 0};
}
