// FreeType behind fonts: outline fonts with their glyph cache (font_add, font_replace) and the
// rasteriser of the FONT writer, which turns a TrueType file into a data font's glyph sheet.
// Depends on the file layer (font files from the save area, then the program area), the texture
// pages and the vertex batch (a cell reused within one frame flushes the batch first).
#include "Font/Font_Class.h"
#include "Font/Font_Outline.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdio>
#include <cstring>

// One slot of a font's cache texture and a node of the list in FontOutline. CreateCache fixes x
// and y for good; afterwards only the links, the glyph and the frame change, as slots pass from
// one glyph to another.
struct GlyphCell
{
    GlyphCell* next;
    GlyphCell* prev;
    int32_t glyph; // position in the font's glyph table, -1 for none
    int32_t x, y;
    // Stamped by FontOutline_Touch with the current frame. Acquire compares it to tell whether
    // quads of this frame may still refer to the slot.
    uint64_t frame;
};

// Cache state of one outline font. It owns the cells, the face, the file bytes and the cellOf
// table, and FontOutline_Free releases them together.
struct FontOutline
{
    // FreeType reads a memory face in place, without copying it, so this buffer must outlive the
    // face.
    uint8_t* fileData;
    int32_t fileSize;
    FT_Face face;
    GlyphCell* head; // most recently assigned
    GlyphCell* tail; // assigned longest ago: the next to be taken over
    int32_t page;
    int32_t cellCount;
    int32_t cellWidth, cellHeight;
    int32_t textureWidth, textureHeight;
    // The reverse of GlyphCell::glyph, null while a glyph has no cell. Acquire changes both sides
    // together with the glyph's x and y, where -1, -1 means not cached.
    GlyphCell** cellOf; // one per glyph
};

namespace
{
FT_Library s_library = nullptr;

// 26.6 fixed point rounded up to whole pixels.
int32_t Ceil64(FT_Pos v)
{
    // 64 units make a pixel: 64 gives 1, 65 gives 2. The shift rounds towards positive infinity
    // for negatives too, so -65 gives -1.
    return int32_t((v + 63) >> 6);
}

// Saturates instead of wrapping: -3 becomes 0 and 70000 becomes 65535.
uint16_t Clamp16(int32_t v)
{
    return uint16_t(std::clamp(v, 0, 65535));
}

void FailOutline(FT_Error error, const char* what, const char* name)
{
    if (name)
        DebugConsole->Output("FreeType :: error = %08x(%d) :: %s %s\n", unsigned(error), int(error), what,
                             name);
    else
        DebugConsole->Output("FreeType :: error = %08x(%d) :: %s\n", unsigned(error), int(error), what);
}

// Coverage of pixel (x, y) of a rendered bitmap, by its pixel mode.
bool Coverage(const FT_Bitmap& b, int x, int y, uint8_t* out)
{
    // The pitch is signed, so the offset is computed in a signed type.
    const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
    switch (b.pixel_mode)
    {
    // Eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1 with mask 0x20.
    case FT_PIXEL_MODE_MONO:
        *out = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        return true;
    case FT_PIXEL_MODE_GRAY2:
        *out = uint8_t(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 63);
        return true;
    case FT_PIXEL_MODE_GRAY4:
        *out = uint8_t(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 7);
        return true;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
        *out = row[x];
        return true;
    // The output is left unwritten. Acquire then gives up on the row, while Font_RasteriseTTF
    // keeps the 0 it preset.
    default:
        return false;
    }
}

// Resets a rectangle, clipped to the texture, to white with zero alpha. White rather than black
// keeps dark colour from bleeding into glyph edges if the texture is filtered. Only the CPU copy
// changes; callers upload it afterwards.
void ClearRect(Texture* t, int x, int y, int w, int h)
{
    uint32_t* pixels = Texture_CpuPixels(t);
    if (!pixels) return;
    const int tw = Texture_Width(t), th = Texture_Height(t);
    for (int yy = std::max(y, 0); yy < std::min(y + h, th); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(x + w, tw); ++xx)
            pixels[size_t(yy) * tw + xx] = 0x00FFFFFFu;
}

// Creates the texture page and cuts it into equal cells. The face must already be set and sized,
// because the cell size comes from its largest advance and its line height.
void CreateCache(FontOutline* o, int32_t side)
{
    o->page = TexturePage_Create(side, side, false);
    Texture* t = TexturePage_GetTexture(o->page);
    o->textureWidth = t ? Texture_Width(t) : side;
    o->textureHeight = t ? Texture_Height(t) : side;
    ClearRect(t, 0, 0, o->textureWidth, o->textureHeight);
    if (t) Texture_UploadRect(t, 0, 0, o->textureWidth, o->textureHeight);
    o->cellWidth = std::max(Ceil64(o->face->size->metrics.max_advance), 1);
    o->cellHeight = std::max(Ceil64(o->face->size->metrics.height), 1);
    // Each cell takes 2 pixels of gap and the border takes 4: a 512-pixel width with 20-pixel
    // cells gives 508 / 22 = 23 per row. A cell too large for the texture gives 0, which leaves
    // the list empty.
    o->cellCount = std::max((o->textureWidth - 4) / (o->cellWidth + 2), 0) *
                   std::max((o->textureHeight - 4) / (o->cellHeight + 2), 0);
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < o->cellCount; ++i)
    {
        auto* cell = static_cast<GlyphCell*>(MM_Alloc(sizeof(GlyphCell), true));
        cell->glyph = -1;
        cell->x = x;
        cell->y = y;
        // Cells are appended, so the last one created is the first that Acquire hands out. The
        // next link is not written here: the allocation must deliver it as null, since
        // FontOutline_Free walks until null.
        cell->prev = o->tail;
        if (o->tail)
            o->tail->next = cell;
        else
            o->head = cell;
        o->tail = cell;
        x += o->cellWidth + 2;
        // A cell that would cross the right edge starts a new row. With width 512 and cells of 20,
        // x reaches 508, past the limit of 492, and returns to 2.
        if (o->textureWidth - o->cellWidth < x)
        {
            x = 2;
            y += o->cellHeight + 2;
        }
    }
}

// Takes the tail cell, moves it to the head, evicts its former glyph and draws glyph index into
// it. The order is that of assignment, not of use, so a glyph drawn constantly is still evicted
// when its turn comes. Returns null if the font has no cells.
GlyphCell* Acquire(CFontVN* font, int32_t index, uint64_t frame)
{
    FontOutline* o = font->outline;
    GlyphCell* cell = o->tail;
    if (!cell) return nullptr;
    // With a single cell, head and tail coincide and there is no prev to relink.
    if (cell != o->head)
    {
        o->tail = cell->prev;
        o->tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = o->head;
        o->head->prev = cell;
        o->head = cell;
    }
    if (cell->glyph >= 0)
    {
        // Quads batched earlier in this frame still sample the old image.
        if (cell->frame == frame) GraphicsFlush();
        // Resetting the evicted glyph to -1, -1 makes FontOutline_Touch request a new cell the
        // next time it is needed.
        FontGlyph* old = font->glyphs[cell->glyph];
        old->x = old->y = -1;
        o->cellOf[cell->glyph] = nullptr;
    }
    FontGlyph* g = font->glyphs[index];
    cell->glyph = index;
    // Set before rendering, so a glyph that fails to load counts as cached with an empty cell and
    // is not retried on each touch.
    g->x = int16_t(cell->x);
    g->y = int16_t(cell->y);

    Texture* t = TexturePage_GetTexture(o->page);
    // The new image may be smaller than the old one, whose remains would otherwise show around it.
    ClearRect(t, cell->x, cell->y, o->cellWidth, o->cellHeight);
    FT_Face face = o->face;
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, g->character);
    if (t && t->pixels && FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
    {
        const FT_Bitmap& b = face->glyph->bitmap;
        // Rows from the top of the line to the top of the glyph: ascender 1280 and bearing 960
        // leave 320, which is 5 pixels. It is negative for a glyph rising above the ascender, and
        // those rows are skipped below.
        const int top = Ceil64(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
        const int tw = Texture_Width(t);
        // Clipped to the cell: a glyph wider or deeper than the cell must not paint its neighbours.
        for (int y = 0; y < int(b.rows); ++y)
        {
            const int dy = top + y;
            if (dy < 0 || dy >= o->cellHeight) continue;
            for (int x = 0; x < int(b.width) && x < o->cellWidth; ++x)
            {
                uint8_t a;
                if (!Coverage(b, x, y, &a)) break;
                // Coverage goes into alpha alone; the colour stays white.
                t->pixels[size_t(cell->y + dy) * tw + size_t(cell->x + x)] = (uint32_t(a) << 24) | 0xFFFFFFu;
            }
        }
    }
    // The whole cell is uploaded, not just the glyph's box, so that the cleared part replaces the
    // old image on the texture as well.
    if (t) Texture_UploadRect(t, cell->x, cell->y, o->cellWidth, o->cellHeight);
    return cell;
}

// A file in the save area takes precedence over one of the same name in the program area.
// Existence alone decides which is read. The caller must free the buffer.
uint8_t* ReadFontFile(const char* name, int32_t* size)
{
    if (SaveArea_FileExists(name)) return SaveArea_ReadFile(name, size);
    if (ProgramArea_FileExists(name)) return ProgramArea_ReadFile(name, size);
    return nullptr;
}
} // namespace

// Repeated calls do nothing once the library exists. After a failure the handle stays null, so a
// later call tries again.
void FontOutline_Init()
{
    if (s_library) return;
    const FT_Error error = FT_Init_FreeType(&s_library);
    if (error)
    {
        DebugConsole->Output("Error while initialising FreeType %d\n", int(error));
        s_library = nullptr;
    }
}

// Accepts null. The font's own glyph records and the texture page are not touched here.
void FontOutline_Free(FontOutline* o)
{
    if (!o) return;
    for (GlyphCell* c = o->head; c;)
    {
        GlyphCell* next = c->next;
        MemoryManager_Free(c);
        c = next;
    }
    // The face goes before the file bytes it reads from.
    if (o->face) FT_Done_Face(o->face);
    MemoryManager_Free(o->fileData);
    MemoryManager_Free(o->cellOf);
    MemoryManager_Free(o);
}

// Opens the font file, builds the sorted glyph table and creates the empty cache; images are drawn
// later by FontOutline_Touch. It does not start FreeType itself, so FontOutline_Init must have
// run. The font's fields are written only after the face is fully prepared, so an earlier failure
// leaves them as they were.
void FontOutline_Load(CFontVN* font)
{
    const char* name = font->fontName;
    int32_t fileSize = 0;
    uint8_t* data = name ? ReadFontFile(name, &fileSize) : nullptr;
    if (!data)
    {
        DebugConsole->Output("FreeType :: unable to find font file %s\n", name ? name : "");
        return;
    }
    if (!s_library)
    {
        MemoryManager_Free(data);
        return;
    }
    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(s_library, data, fileSize, 0, &face);
    if (error)
    {
        FailOutline(error, "Unable to open font file", name);
        MemoryManager_Free(data);
        return;
    }
    // The size is in 26.6 points, and resolution 0 means 72 dpi, so a point equals a pixel: size
    // 24 is passed as 1536.
    if ((error = FT_Set_Char_Size(face, 0, FT_F26Dot6(font->size) * 64, 0, 0)) != 0)
        FailOutline(error, "Unable to set font pixel size", nullptr);
    else if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0)
        FailOutline(error, "Unable to select unicode font character map", nullptr);
    if (error)
    {
        FT_Done_Face(face);
        MemoryManager_Free(data);
        return;
    }

    // Characters beyond 16 bits cannot be asked for by 16-bit text, so they get no glyph.
    int32_t count = 0;
    FT_UInt gi;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi))
        count += c <= 0xFFFF;
    // One record more than the count, because record 0 is a space that exists even if the font
    // maps none.
    auto* records = static_cast<FontGlyph*>(MM_Alloc(sizeof(FontGlyph) * size_t(count + 1), true));
    FontGlyph& space = records[0];
    space.character = 32;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        space.shift = int16_t(Ceil64(face->glyph->advance.x));
    const FT_Pos ascender = face->size->metrics.ascender;
    int32_t n = 1;
    // The bound on n keeps the second walk within the records allocated from the first.
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0 && n <= count; c = FT_Get_Next_Char(face, c, &gi))
    {
        if (c > 0xFFFF) continue;
        FontGlyph& g = records[n++];
        g.character = uint16_t(c);
        g.x = g.y = -1;
        // A glyph that fails to load keeps its record, with no size or advance.
        if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) != 0) continue;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        g.width = Clamp16(Ceil64(m.width));
        // Measured from the top of the line, matching the placement in Acquire: height 960,
        // ascender 1280 and bearing 640 give 1600, or 25 rows.
        g.height = Clamp16(Ceil64(m.height + ascender - m.horiBearingY));
        g.shift = int16_t(Ceil64(face->glyph->advance.x));
        g.offset = int16_t(Ceil64(m.horiBearingX));
    }
    // The font's own glyph records, sorted; the cell array follows the sorted order.
    font->ownedGlyphs = records;
    // Must precede the pointer table and the cache, as both use sorted positions. If the font maps
    // a space too, there are two records for 32, and the stable sort keeps the one made above
    // first.
    std::stable_sort(records, records + n,
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    font->glyphCount = n;
    // These point into the records block, so that block must stay in place as long as the table is
    // used.
    font->glyphs = static_cast<FontGlyph**>(MM_Alloc(sizeof(FontGlyph*) * size_t(n), false));
    for (int32_t i = 0; i < n; ++i)
        font->glyphs[i] = &records[i];
    font->lineHeight = Ceil64(face->size->metrics.height);

    auto* o = static_cast<FontOutline*>(MM_Alloc(sizeof(FontOutline), true));
    o->fileData = data;
    o->fileSize = fileSize;
    o->face = face;
    const int64_t area = int64_t(Ceil64(face->size->metrics.max_advance) + 4) *
                         int64_t(Ceil64(face->size->metrics.height) + 4);
    int32_t side = 512;
    // Doubles the side until about 20 cells fit by area, stopping at 16384. A padded cell of 160 x
    // 200 is 32000 pixels: 512 gives 8, 1024 gives 32 and is taken.
    while (side < 16384 && int64_t(side) * side / std::max<int64_t>(area, 1) < 20)
        side *= 2;
    CreateCache(o, side);
    // Starts with no glyph cached, in step with the -1 positions of the records.
    o->cellOf = static_cast<GlyphCell**>(MM_Alloc(sizeof(GlyphCell*) * size_t(n), true));
    font->outline = o;
    font->textureId = o->page;
    font->texelOffset = 0.0f;
}

// Ensures that a glyph is in the cache and marks its cell as used in this frame. The index is a
// position in the sorted table, not a character code, and the font must have its outline.
void FontOutline_Touch(CFontVN* font, int32_t index)
{
    FontOutline* o = font->outline;
    FontGlyph* g = font->glyphs[index];
    const uint64_t frame = VertexBatch_FrameCounter();
    if (g->x == -1 && g->y == -1) o->cellOf[index] = Acquire(font, index, frame);
    // Renews the frame but not the list position. The cell is null when the glyph never took one
    // or the cache has no cells.
    if (o->cellOf[index]) o->cellOf[index]->frame = frame;
}

int32_t FontOutline_CellCount(const CFontVN* font)
{
    return font->outline ? font->outline->cellCount : 0;
}

// --- The FONT writer's rasteriser ------------------------------------------------------------

namespace
{
struct Rendered
{
    FontGlyph glyph;
    std::vector<uint8_t> coverage; // width x height, rows from the line's top
};
} // namespace

// Renders the wanted characters, finds the smallest sheet that holds them, then copies them in.
// When bytes is given the font is read from there, but path is still required and serves in
// messages.
bool Font_RasteriseTTF(const char* path, int32_t size, bool bold, bool italic, int32_t first, int32_t last,
                       FontSheet* out, const std::vector<uint8_t>* bytes)
{
    *out = FontSheet();
    FontOutline_Init();
    if (!s_library || !path || size <= 0) return false;
    FT_Face face = nullptr;
    FT_Error error = bytes ? FT_New_Memory_Face(s_library, bytes->data(), FT_Long(bytes->size()), 0, &face)
                           : FT_New_Face(s_library, path, 0, &face);
    if (error)
    {
        FailOutline(error, "Unable to open font file", path);
        return false;
    }
    if ((error = FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0)) != 0 ||
        (error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0)
    {
        FailOutline(error, "Unable to prepare font", path);
        FT_Done_Face(face);
        return false;
    }
    const int ascender = Ceil64(face->size->metrics.ascender);
    std::vector<Rendered> glyphs;
    // The range is forced into 16 bits and never runs backwards: 50 to 10 becomes 50 to 50.
    first = std::clamp(first, 0, 0xFFFF);
    last = std::clamp(last, first, 0xFFFF);
    // Brings in the space when the range starts above it: with first = 65 the loop takes 32, skips
    // 33 to 64 and goes on from 65.
    for (int32_t c = std::min(first, 32); c <= last; ++c)
    {
        if (c < first && c != 32) continue;
        const FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(c));
        // Index 0 is the font's missing-glyph entry. Such characters are dropped, except the
        // space.
        if (gi == 0 && c != 32) continue;
        if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) != 0) continue;
        // Both styles alter the outline, so they must come before rendering turns it into a
        // bitmap.
        if (bold) FT_GlyphSlot_Embolden(face->glyph);
        if (italic) FT_GlyphSlot_Oblique(face->glyph);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        Rendered r = {};
        r.glyph.character = uint16_t(c);
        // Rounded to the nearest pixel, unlike the rounding up in FontOutline_Load: 666 units give
        // 10 here and 11 there.
        r.glyph.shift = int16_t((slot->advance.x + 32) >> 6);
        r.glyph.offset = int16_t(slot->bitmap_left);
        if (b.width > 0 && b.rows > 0)
        {
            // The image runs from the top of the line to the bottom of the glyph, so that every
            // glyph of a line is drawn at the same y.
            const int top = std::max(ascender - slot->bitmap_top, 0);
            const int w = int(b.width), h = top + int(b.rows);
            r.glyph.width = uint16_t(w);
            r.glyph.height = uint16_t(h);
            r.coverage.assign(size_t(w) * size_t(h), 0);
            for (int y = 0; y < int(b.rows); ++y)
                for (int x = 0; x < w; ++x)
                {
                    uint8_t a = 0;
                    Coverage(b, x, y, &a);
                    r.coverage[size_t(top + y) * w + x] = a;
                }
        }
        glyphs.push_back(std::move(r));
    }
    out->lineHeight = Ceil64(face->size->metrics.height);
    // The metrics and coverage have been copied out by now, so nothing below needs the face.
    FT_Done_Face(face);

    // Shelf packing with a 2-pixel gap, so that the half-texel widening of the quads never
    // samples a neighbour.
    constexpr int kGap = 2;
    int sheetWidth = 128;
    int height = 0;
    // Each width is a fresh attempt that overwrites all positions. The first whose packed height
    // does not exceed its width wins.
    for (;; sheetWidth *= 2)
    {
        int x = kGap, y = kGap, row = 0;
        bool fits = true;
        for (Rendered& r : glyphs)
        {
            const int w = r.glyph.width, h = r.glyph.height;
            // Glyphs without an image take no room but still reach the output, for their advance.
            if (w == 0) continue;
            if (w + 2 * kGap > sheetWidth)
            {
                fits = false;
                break;
            }
            // Starts a new shelf below the tallest glyph of the current one: at width 128, x = 100
            // and w = 30 need 132, so the glyph moves to x = 2.
            if (x + w + kGap > sheetWidth)
            {
                x = kGap;
                y += row + kGap;
                row = 0;
            }
            r.glyph.x = int16_t(x);
            r.glyph.y = int16_t(y);
            x += w + kGap;
            row = std::max(row, h);
        }
        height = y + row + kGap;
        if (fits && height <= sheetWidth) break;
        if (sheetWidth >= 2048)
        {
            if (fits && height <= 2048) break;
            DebugConsole->Output("Font_RasteriseTTF: the glyphs of %s do not fit a 2048 x 2048 sheet\n",
                                 path);
            return false;
        }
    }
    out->width = sheetWidth;
    out->height = std::max(height, 1);
    out->pixels.assign(size_t(out->width) * size_t(out->height), 0x00FFFFFFu);
    for (const Rendered& r : glyphs)
    {
        for (int y = 0; y < r.glyph.height; ++y)
            for (int x = 0; x < r.glyph.width; ++x)
                out->pixels[size_t(r.glyph.y + y) * out->width + size_t(r.glyph.x + x)] =
                    (uint32_t(r.coverage[size_t(y) * r.glyph.width + x]) << 24) | 0xFFFFFFu;
        out->glyphs.push_back(r.glyph);
    }
    return true;
}
