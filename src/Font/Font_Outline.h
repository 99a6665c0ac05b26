// Font_Outline: the glyph rasteriser behind outline fonts (font_add) and the FONT writer
// (src/Linux/FontM.cpp, over FreeType). Outline fonts keep their face and a glyph cache: one
// texture page cut into equal cells, each holding one rendered glyph; a glyph takes a cell on
// first lookup and the cell assigned longest ago is taken over when all are in use.
// Main thread only.
#pragma once
#include "Font/Font_Class.h"

#include <cstdint>
#include <string>
#include <vector>

// Starts the rasteriser (logs "Error while initialising FreeType %d\n" on failure and goes on).
void FontOutline_Init();
// Loads the face of `font` (font name = the file name, size, ...) and builds its glyph table and
// cache. On failure logs the reason and leaves the font without glyphs.
void FontOutline_Load(CFontVN* font);
// Frees the face, the file data, the cells and the cache page.
void FontOutline_Free(FontOutline* outline);
// Gives glyph `index` of `font` a cache cell when it has none and stamps the cell with the frame.
void FontOutline_Touch(CFontVN* font, int32_t index);
// Number of cells of the font's glyph cache (0 without one).
int32_t FontOutline_CellCount(const CFontVN* font);

// --- Building a data font from a TrueType file (the FONT writer's rasteriser) ----------------
// One rasterised font ready for the TXTR, TPAG and FONT writers: the glyphs (x and y inside the
// sheet, sorted by character), the coverage sheet as ARGB words (white, alpha = coverage, rows
// from the top) and the line height.
struct FontSheet
{
    std::vector<FontGlyph> glyphs;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    int32_t lineHeight = 0;
};
// Renders characters first..last (those the face maps; the space always) of the TrueType file at
// `path` at `size` pixels, emboldened and slanted when asked, packed into rows of a sheet of at
// most 2048 pixels. With `bytes` the face comes from them, read already, and `path` only names
// it. False, with a console line naming the file, when the file cannot be read, the face not
// opened or the glyphs do not fit.
bool Font_RasteriseTTF(const char* path, int32_t size, bool bold, bool italic, int32_t first, int32_t last,
                       FontSheet* out, const std::vector<uint8_t>* bytes = nullptr);
