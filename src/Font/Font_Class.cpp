// CFontVN: glyph tables of the four font kinds, glyph lookup, and the drawing of one line.
#include "Font/Font_Class.h"

#include "Base/Base_UTF8.h"
#include "Font/Font_Outline.h"
#include "Graphics/Colour.h"
#include "Graphics/Graphics_BuiltinFont.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Runner/Runner_Form.h"
#include "Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.1415927f;

// Null stays null, so a font can go without a name. The copy comes from the memory manager because
// Clear gives fontName back to MemoryManager_Free.
char* CopyText(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

// The corner ids in the low bits of blue and red: top-left 0, top-right blue, bottom-right red,
// bottom-left both.
uint32_t WithCornerId(uint32_t colour, int corner)
{
    // Bit 16 is the lowest bit of red and bit 0 the lowest of blue, so an id shifts each channel
    // by one step at most. Corner 2 gives (2 >> 1) & 1 = 1 for red and 2 & 1 = 0 for blue; corner
    // 3 sets both. The old bits are masked out first, or an odd colour value would read as another
    // corner.
    return (colour & ~0x00010001u) | (uint32_t((corner >> 1) & 1) << 16) | uint32_t(corner & 1);
}

// One batch quad: corners top-left, top-right, bottom-right, bottom-left.
bool EmitGlyph(Texture* texture, const float* xy, float u0, float v0, float u1, float v1, uint32_t colour)
{
    auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 1));
    // A batch without room gives no vertices; the false makes DrawLine give up the rest of the
    // line.
    if (!v) return false;
    const float z = g_DrawState.depth;
    uint32_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = g_DrawState.cornerIds ? WithCornerId(colour, i) : colour;
    v[0] = {xy[0], xy[1], z, c[0], u0, v0};
    v[1] = {xy[2], xy[3], z, c[1], u1, v0};
    v[2] = {xy[4], xy[5], z, c[2], u1, v1};
    v[3] = {xy[6], xy[7], z, c[3], u0, v1};
    return true;
}

uint32_t VertexColour(uint32_t colour, double alpha)
{
    // The top byte of the colour is masked off, so the opacity comes from alpha alone.
    return Colour_ToARGBByte(colour & 0xFFFFFFu, Colour_UnitToByte(alpha));
}

// The share of the line's width up to `t`; a line of zero width has no gradient to spread, so
// every corner takes the left colours instead of dividing by zero.
double Share(double t, double width)
{
    return width != 0.0 ? t / width : 0.0;
}
} // namespace

// The other constructors delegate here first, so one that returns early, as for an absent sprite,
// still leaves a font that draws nothing: no glyphs, no entry, page -1. Clear must restore these
// same values.
CFontVN::CFontVN()
    : fontName(nullptr), size(12), bold(false), italic(false), charset(0), antialias(3), first(32), last(128),
      spriteIndex(-1), sheetWidth(0), sheetHeight(0), lineHeight(0), textureId(-1), entry(nullptr),
      glyphCount(0), glyphs(nullptr), ownedGlyphs(nullptr), scaleX(1.0f), scaleY(1.0f), texelOffset(0.5f),
      ownsEntry(false), outline(nullptr)
{
}

CFontVN::~CFontVN()
{
    Clear();
}

// The pointer array belongs to the font in every kind. The records are freed through ownedGlyphs,
// which stays null for data fonts because theirs lie in the game data.
void CFontVN::FreeGlyphs()
{
    MemoryManager_Free(glyphs);
    MemoryManager_Free(ownedGlyphs);
    glyphs = nullptr;
    ownedGlyphs = nullptr;
    glyphCount = 0;
}

// Takes ownership of `records` and sorts them in place, as the binary search in FindGlyph needs.
// The font's present glyphs are freed first, so `records` must not be the array it already owns.
// The sort is stable: records with the same character keep their given order.
void CFontVN::AdoptGlyphs(FontGlyph* records, int32_t count)
{
    FreeGlyphs();
    std::stable_sort(records, records + count,
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    ownedGlyphs = records;
    glyphCount = count;
    // At least one slot is requested, so an empty font does not ask for a block of zero bytes.
    glyphs = static_cast<FontGlyph**>(MM_Alloc(sizeof(FontGlyph*) * size_t(count > 0 ? count : 1), false));
    for (int32_t i = 0; i < count; ++i)
        glyphs[i] = &records[i];
}

// Returns the font to the state of the default constructor; the destructor uses it too.
// LoadFromChunk relies on the defaults set here, since it leaves charset and antialias alone when
// the entry stores 0 for them.
void CFontVN::Clear()
{
    MemoryManager_Free(fontName);
    fontName = nullptr;
    if (outline)
    {
        FontOutline_Free(outline);
        outline = nullptr;
    }
    ReleaseTexture();
    FreeGlyphs();
    // A data font's entry points into the game data and must not be freed; the built-in font
    // allocated its own.
    if (ownsEntry) MemoryManager_Free(entry);
    entry = nullptr;
    ownsEntry = false;
    size = 12;
    bold = italic = false;
    charset = 0;
    antialias = 3;
    first = 32;
    last = 128;
    scaleX = scaleY = 1.0f;
    texelOffset = 0.5f;
    spriteIndex = -1;
    textureId = -1;
    lineHeight = 0;
    sheetWidth = sheetHeight = 0;
}

// The entry and the glyph records are used where they lie, not copied, so the game data at `base`
// must outlive the font. There are no bounds checks here: Font_Load runs EntryValid on the offset
// first.
void CFontVN::LoadFromChunk(const uint8_t* e, uint8_t* base)
{
    Clear();
    const uint32_t entryOffset = Form_U32(e + 28);
    // Offset 0 means no image; the sheet size then stays 0 and the font has no page to draw from.
    entry = entryOffset ? reinterpret_cast<TexturePageEntry*>(base + entryOffset) : nullptr;
    size = int32_t(Form_U32(e + 8));
    bold = Form_U32(e + 12) != 0;
    italic = Form_U32(e + 16) != 0;
    // Low 16 bits: first character; next byte: charset; top byte: antialias plus one. 0 in either
    // byte keeps the default from Clear. For example 0x02010020 gives first 32, charset 1 and
    // antialias 1.
    const uint32_t packed = Form_U32(e + 20);
    first = int32_t(packed & 0xFFFF);
    if ((packed >> 16) & 0xFF) charset = int32_t((packed >> 16) & 0xFF);
    if (packed >> 24) antialias = int32_t(packed >> 24) - 1;
    last = int32_t(Form_U32(e + 24));
    if (entry)
    {
        sheetWidth = entry->sourceWidth;
        sheetHeight = entry->sourceHeight;
    }
    // Copied bytewise, since an entry may lie at an offset that is not aligned for a float.
    float sx, sy;
    std::memcpy(&sx, e + 32, 4);
    std::memcpy(&sy, e + 36, 4);
    scaleX = sx;
    scaleY = sy;
    glyphCount = int32_t(Form_U32(e + 40));
    // Just the pointers are built, in file order. Nothing sorts them, so FindGlyph depends on the
    // chunk listing its glyphs by ascending character.
    glyphs = static_cast<FontGlyph**>(
        MM_Alloc(sizeof(FontGlyph*) * size_t(glyphCount > 0 ? glyphCount : 1), false));
    for (int32_t i = 0; i < glyphCount; ++i)
    {
        glyphs[i] = reinterpret_cast<FontGlyph*>(base + Form_U32(e + 44 + 4 * uint32_t(i)));
        // The line is as high as the tallest glyph; a font without glyphs keeps height 0.
        lineHeight = std::max<int32_t>(lineHeight, glyphs[i]->height);
    }
    bool ok = true;
    // This is the entry's second string, the face name. The first one, the asset name, goes into
    // the name table of Font_Main. EntryValid has already checked both, so `ok` is not looked at.
    fontName = CopyText(Form_String(Form_U32(e + 4), &ok));
}

// Pairs the characters with the sprite's frames in order and measures each frame for its advance.
// The sprite is kept by index, not by pointer, and looked up again at each draw.
CFontVN::CFontVN(int32_t sprite, const char* characters, bool proportional, int32_t separation) : CFontVN()
{
    CSprite* s = Sprite_Data(sprite);
    if (!s) return;
    spriteIndex = sprite;

    const int64_t total = UTF8_Length(characters);
    auto* codes = static_cast<uint32_t*>(MM_Alloc(sizeof(uint32_t) * size_t(total + 1), false));
    bool hasSpace = false;
    const char* p = characters;
    for (int64_t i = 0; i < total; ++i)
    {
        codes[i] = UTF8_Decode(&p);
        hasSpace |= codes[i] == 32;
    }
    // The shorter of text and frames decides: 12 characters on a 10-frame sprite give 10 glyphs.
    // One more record is reserved when the text has no space.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(total, s->frameCount));
    const int32_t count = n + (hasSpace ? 0 : 1);
    auto* records = static_cast<FontGlyph*>(MM_Alloc(sizeof(FontGlyph) * size_t(count), true));
    int32_t widest = 0;
    for (int32_t j = 0; j < n; ++j)
    {
        // Without proportional spacing every glyph advances by the full frame width plus the
        // separation.
        int32_t left = 0, right = s->width;
        if (proportional)
        {
            // Game-data entries are trimmed to the opaque part; a sprite's own entries cover
            // whole frames, so its bounds come from the pixels.
            if (s->entries && !s->localEntries && s->entries[j])
            {
                left = s->entries[j]->targetX;
                right = left + s->entries[j]->targetWidth;
            }
            else
            {
                SpriteFrameBounds* b = s->GetFrameBounds(j);
                left = b->left;
                right = b->right;
                // GetFrameBounds hands over its result, so it is released here for each frame.
                MemoryManager_Free(b);
            }
        }
        FontGlyph& g = records[j];
        g.character = uint16_t(codes[j]);
        // The width field carries the frame index because sorting separates position from frame:
        // for "BA" the table becomes A with frame 1, then B with frame 0.
        g.width = uint16_t(j);
        g.height = uint16_t(s->height);
        // The negative offset moves the frame left so that its visible part starts at the pen. An
        // entry with targetX 3 and targetWidth 8 and a separation of 2 gives left 3, right 11,
        // shift 10 and offset -3.
        g.shift = int16_t(right - left + separation);
        g.offset = int16_t(-left);
        if (codes[j] != 32) widest = std::max<int32_t>(widest, g.shift);
    }
    // The added space advances as far as the widest glyph, or 0 if no advance is positive. Its
    // frame index n may lie past the last frame, which does no harm because the drawing methods
    // skip the image of character 32.
    if (!hasSpace)
    {
        FontGlyph& g = records[n];
        g.character = 32;
        g.width = uint16_t(n);
        g.height = uint16_t(s->height);
        g.shift = int16_t(widest);
    }
    MemoryManager_Free(codes);
    lineHeight = s->height;
    AdoptGlyphs(records, count);
    // Read after AdoptGlyphs, so glyphs[0] has the lowest code. The end is counted, not looked up:
    // codes 32, 65 and 66 give first 32 and last 35.
    first = glyphCount > 0 ? glyphs[0]->character : 0;
    last = first + glyphCount;
}

CFontVN::CFontVN(const char* fileName, int32_t size_, bool bold_, bool italic_, int32_t first_, int32_t last_)
    : CFontVN()
{
    fontName = CopyText(fileName ? fileName : "");
    size = size_;
    bold = bold_;
    italic = italic_;
    // The range is held within 0 to 255: a request for 32 to 1000 becomes 32 to 255.
    first = std::max(first_, 0);
    last = std::min(last_, 255);
    charset = 0;
    antialias = 3;
    FontOutline_Load(this);
    // When the outline load has left no page, a blank one is tried; InitTexture itself declines if
    // the name is empty or the sheet has no size.
    if (textureId < 0) InitTexture();
}

// Gives the built-in font an entry that spans the whole sheet, so it draws through the same entry
// path as data fonts. ownsEntry makes Clear free that entry and makes GetTexturePageEntry answer
// the plain page id.
CFontVN* CFontVN::CreateBuiltin(int32_t page)
{
    CFontVN* f = new CFontVN();
    f->fontName = CopyText("debug");
    f->size = 10;
    auto* e = static_cast<TexturePageEntry*>(MM_Alloc(sizeof(TexturePageEntry), true));
    e->sourceWidth = e->targetWidth = e->frameWidth = BuiltinFont_SheetWidth;
    e->sourceHeight = e->targetHeight = e->frameHeight = BuiltinFont_SheetHeight;
    e->page = int16_t(page);
    f->entry = e;
    f->ownsEntry = true;
    f->sheetWidth = BuiltinFont_SheetWidth;
    f->sheetHeight = BuiltinFont_SheetHeight;
    // Both ends of the range belong to the font, hence the plus one.
    const int32_t count = BuiltinFont_LastChar - BuiltinFont_FirstChar + 1;
    auto* records = static_cast<FontGlyph*>(MM_Alloc(sizeof(FontGlyph) * size_t(count), true));
    const BuiltinGlyph* table = BuiltinFont_Table();
    for (int32_t i = 0; i < count; ++i)
    {
        FontGlyph& g = records[i];
        g.character = uint16_t(BuiltinFont_FirstChar + i);
        g.x = table[i].u;
        g.y = table[i].v;
        g.width = table[i].width;
        g.height = table[i].height;
        // The advance equals the image width, so any gap between characters has to be part of the
        // image.
        g.shift = table[i].width;
        f->lineHeight = std::max<int32_t>(f->lineHeight, g.height);
    }
    f->AdoptGlyphs(records, count);
    f->first = BuiltinFont_FirstChar;
    f->last = BuiltinFont_LastChar;
    return f;
}

// Binary search on the character code; null when the font lacks it. An empty font starts with high
// at -1 and skips the loop. For outline fonts a hit also changes cache state, so measuring text
// touches its glyphs just as drawing does.
FontGlyph* CFontVN::FindGlyph(uint32_t c)
{
    int32_t low = 0, high = glyphCount - 1;
    while (low <= high)
    {
        const int32_t middle = low + (high - low) / 2;
        FontGlyph* g = glyphs[middle];
        if (g->character == c)
        {
            // Touched before the record is returned, so a caller reads the image position as it
            // stands after the touch.
            if (outline) FontOutline_Touch(this, middle);
            return g;
        }
        if (g->character < c)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// A missing character advances by 0, which matches the drawing methods: they skip it without
// moving the pen.
int32_t CFontVN::GlyphAdvance(uint32_t c)
{
    const FontGlyph* g = FindGlyph(c);
    return g ? g->shift : 0;
}

// The sum of the plain advances, without the font's scale. Each UTF-16 unit is looked up by
// itself, so the two halves of a surrogate pair count as two characters. Null text has width 0.
int32_t CFontVN::StringWidth(const uint16_t* text)
{
    if (!text) return 0;
    int32_t width = 0;
    for (; *text; ++text)
        width += GlyphAdvance(*text);
    return width;
}

// An entry takes precedence over the font's own page. DrawLine picks its page by the same rule,
// and the two must agree, or the texel sizes would belong to another texture.
Texture* CFontVN::GlyphTexture() const
{
    if (entry) return TexturePage_GetTexture(entry->page);
    return TexturePage_GetTexture(textureId);
}

void CFontVN::DrawString(float x, float y, const uint16_t* line, uint32_t colour, double alpha)
{
    // Plain drawing applies the font's own scale.
    DrawLine(x, y, line, scaleX, scaleY, 0.0f, colour, alpha, false);
}

void CFontVN::DrawStringTransformed(float x, float y, const uint16_t* line, float xscale, float yscale,
                                    float angle, uint32_t colour, double alpha)
{
    // The caller's scale replaces the font's own scale here; the two are not multiplied.
    DrawLine(x, y, line, xscale, yscale, angle, colour, alpha, true);
}

// x and y are the pen, moved along the line after each glyph. Screen y grows downward, so the sine
// part is subtracted and a positive angle turns the text counter-clockwise.
void CFontVN::DrawLine(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                       uint32_t colour, double alpha, bool transformed)
{
    if (!line || !*line) return;
    // Angles under a thousandth of a degree count as none. Cosine and sine are then exactly 1 and
    // 0, so the pen does not drift off its row.
    const bool rotated = std::fabs(angle) >= 0.001f;
    const float theta = angle * kPi / 180.0f;
    const float c = rotated ? std::cos(theta) : 1.0f, s = rotated ? std::sin(theta) : 0.0f;

    if (spriteIndex >= 0)
    {
        CSprite* sprite = Sprite_Data(spriteIndex);
        if (!sprite) return;
        const float a = float(alpha);
        for (; *line; ++line)
        {
            const FontGlyph* g = FindGlyph(*line);
            if (!g) continue;
            // A space has no frame to draw; it goes straight to the advance below.
            if (g->character != 32)
            {
                // The transformed form places an unrotated frame by its unscaled offset.
                if (!rotated)
                    sprite->SpriteDraw(g->width, x + float(g->offset) * (transformed ? 1.0f : xscale), y,
                                       xscale, yscale, 0.0f, colour, a);
                else
                    sprite->SpriteDraw(g->width, x + float(g->offset) * xscale * c,
                                       y - float(g->offset) * xscale * s, xscale, yscale, angle, colour, a);
            }
            // With angle 90, xscale 1 and shift 10 the pen goes up by 10 and x stays put apart
            // from rounding.
            x += float(g->shift) * xscale * c;
            y -= float(g->shift) * xscale * s;
        }
        return;
    }

    Texture* texture = GlyphTexture();
    const TexturePage* page = entry ? TexturePage_Get(entry->page) : TexturePage_Get(textureId);
    // The page supplies the texel sizes for the texture coordinates; without it nothing can be
    // drawn.
    if (!page) return;
    const uint32_t vertexColour = VertexColour(colour, alpha);
    const float o = texelOffset;
    for (; *line; ++line)
    {
        const FontGlyph* g = FindGlyph(*line);
        if (!g) continue;
        if (!entry && g->x < 0)
        {
            // An outline glyph that found no cache cell (a cache too small for one cell) has no
            // image to sample: it only advances.
            x += float(g->shift) * xscale * c;
            y -= float(g->shift) * xscale * s;
            continue;
        }
        const float w = float(g->width), h = float(g->height), off = float(g->offset);
        float xy[8];
        if (!rotated)
        {
            // Each side is pushed out by o. With an entry the source rectangle grows by o texels
            // as well, so the image keeps its size: at scale 1 and o 0.5, a glyph 8 wide covers 9
            // pixels and samples 9 texels.
            const float l = x + off * xscale - o, t = y - o;
            const float r = x + off * xscale + w * xscale + o, b = y + h * yscale + o;
            const float quad[8] = {l, t, r, t, r, b, l, b};
            std::memcpy(xy, quad, sizeof quad);
        }
        else
        {
            // The corners come from two turned edges: (w * c, -w * s) along the line and (h * s, h
            // * c) down the glyph, each with its scale. At 90 degrees these are (0, -w) and (h,
            // 0), so the top edge points up the screen.
            const float ox = x + off * xscale * c, oy = y - off * xscale * s;
            const float trx = ox + w * xscale * c, tr_y = oy - w * xscale * s;
            const float bx = h * yscale * s, by = h * yscale * c;
            const float quad[8] = {ox - o,       oy - o,        trx - o,     tr_y - o,
                                   trx + bx + o, tr_y + by + o, ox + bx + o, oy + by + o};
            std::memcpy(xy, quad, sizeof quad);
        }
        float u0, v0, u1, v1;
        if (entry)
        {
            // Glyph positions count from the entry's corner on the page. With sourceX 100, x 20,
            // width 8 and o 0.5 the glyph spans texels 119.5 to 128.5, which texelWidth turns into
            // texture coordinates.
            u0 = (float(entry->sourceX + g->x) - o) * page->texelWidth;
            u1 = (float(entry->sourceX + g->x + g->width) + o) * page->texelWidth;
            v0 = (float(entry->sourceY + g->y) - o) * page->texelHeight;
            v1 = (float(entry->sourceY + g->y + g->height) + o) * page->texelHeight;
        }
        else
        {
            // Here the position is already one on the font's own page, and the cell is sampled
            // from edge to edge without widening.
            u0 = float(g->x) * page->texelWidth;
            u1 = float(g->x + g->width) * page->texelWidth;
            v0 = float(g->y) * page->texelHeight;
            v1 = float(g->y + g->height) * page->texelHeight;
        }
        if (!EmitGlyph(texture, xy, u0, v0, u1, v1, vertexColour)) return;
        x += float(g->shift) * xscale * c;
        y -= float(g->shift) * xscale * s;
    }
}

// c1 to c4 are the corners of the whole line: top-left, top-right, bottom-right, bottom-left. Each
// glyph gets the colours found at its own left and right edges.
void CFontVN::DrawStringColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, double alpha)
{
    if (!line || !*line) return;
    // Width and t are both sums of unscaled advances, so their ratio holds at any scale.
    const double width = StringWidth(line);
    double t = 0;
    if (spriteIndex >= 0)
    {
        CSprite* sprite = Sprite_Data(spriteIndex);
        if (!sprite) return;
        for (; *line; ++line)
        {
            const FontGlyph* g = FindGlyph(*line);
            if (!g) continue;
            if (g->character == 32)
            {
                // The space advances the gradient by its scaled advance, unlike the other glyphs.
                t += double(g->shift) * scaleX;
                x += float(g->shift) * scaleX;
                continue;
            }
            const double a = Share(t, width), b = Share(t + g->shift, width);
            sprite->DrawGeneral(g->width, 0, 0, float(sprite->width), float(sprite->height),
                                x + float(g->offset) * scaleX, y, scaleX, scaleY, 0.0f,
                                Colour_Merge(c1, c2, a), Colour_Merge(c1, c2, b), Colour_Merge(c4, c3, b),
                                Colour_Merge(c4, c3, a), float(alpha));
            t += g->shift;
            x += float(g->shift) * scaleX;
        }
        return;
    }
    for (; *line; ++line)
    {
        const FontGlyph* g = FindGlyph(*line);
        if (!g) continue;
        const double a = Share(t, width), b = Share(t + g->shift, width);
        const uint32_t tl = Colour_Merge(c1, c2, a), tr = Colour_Merge(c1, c2, b);
        // The bottom edge runs from c4 on the left to c3 on the right, hence the swapped order of
        // the arguments.
        const uint32_t br = Colour_Merge(c4, c3, b), bl = Colour_Merge(c4, c3, a);
        // Glyphs of an entry are stretched by the font's scale; those on the font's own page are
        // drawn at scale 1.
        if (entry)
            TPE_DrawGeneral(entry, g->x, g->y, g->width, g->height, x + float(g->offset), y, scaleX, scaleY,
                            0.0f, tl, tr, br, bl, alpha);
        else
            TexturePage_DrawGeneral(textureId, g->x, g->y, g->width, g->height, x + float(g->offset), y, 1.0f,
                                    1.0f, 0.0f, tl, tr, br, bl, alpha);
        // The advance stays unscaled here, whatever the font's scale.
        t += g->shift;
        x += float(g->shift);
    }
}

// The four-corner gradient of DrawStringColour along a turned and scaled line. The caller's scale
// is applied to offsets and advances alike, while the gradient is still measured in unscaled
// units.
void CFontVN::DrawStringTransformedColour(float x, float y, const uint16_t* line, float xscale, float yscale,
                                          float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                          double alpha)
{
    if (!line || !*line) return;
    // Both forms of the angle are needed: the sprite draw takes it in degrees, the two page draws
    // take theta in radians.
    const float theta = angle * kPi / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    const double width = StringWidth(line);
    double t = 0;
    CSprite* sprite = nullptr;
    if (spriteIndex >= 0)
    {
        sprite = Sprite_Data(spriteIndex);
        if (!sprite) return;
    }
    for (; *line; ++line)
    {
        const FontGlyph* g = FindGlyph(*line);
        if (!g) continue;
        // A sprite font's space moves the pen but not t, so the next glyph takes up the gradient
        // where the previous one ended.
        if (sprite && g->character == 32)
        {
            x += c * float(g->shift) * xscale;
            y -= s * float(g->shift) * xscale;
            continue;
        }
        const double a = Share(t, width), b = Share(t + g->shift, width);
        const uint32_t tl = Colour_Merge(c1, c2, a), tr = Colour_Merge(c1, c2, b);
        const uint32_t br = Colour_Merge(c4, c3, b), bl = Colour_Merge(c4, c3, a);
        const float gx = x + c * float(g->offset) * xscale, gy = y - s * float(g->offset) * xscale;
        if (sprite)
            sprite->DrawGeneral(g->width, 0, 0, float(sprite->width), float(sprite->height), gx, gy, xscale,
                                yscale, angle, tl, tr, br, bl, float(alpha));
        else if (entry)
            TPE_DrawGeneral(entry, g->x, g->y, g->width, g->height, gx, gy, xscale, yscale, theta, tl, tr, br,
                            bl, alpha);
        else
            TexturePage_DrawGeneral(textureId, g->x, g->y, g->width, g->height, gx, gy, xscale, yscale, theta,
                                    tl, tr, br, bl, alpha);
        t += g->shift;
        x += c * float(g->shift) * xscale;
        y -= s * float(g->shift) * xscale;
    }
}

// Makes a page for fonts that draw from one of their own. Sprite fonts, fonts with an entry and
// unnamed fonts are left without. The old page is released first, so calling it again replaces the
// page and does not leak one.
void CFontVN::InitTexture()
{
    ReleaseTexture();
    if (spriteIndex >= 0 || entry || !fontName || !*fontName) return;
    // A blank coverage sheet of the sheet size; a sheet of no size gives no page (-1).
    if (sheetWidth <= 0 || sheetHeight <= 0) return;
    // One byte of coverage per pixel. The sides are widened to size_t before they are multiplied,
    // so a large sheet does not overflow 32 bits.
    auto* blank = static_cast<uint8_t*>(MM_Alloc(size_t(sheetWidth) * size_t(sheetHeight), true));
    textureId = TexturePage_CreateFromAlpha8(sheetWidth, sheetHeight, blank);
    MemoryManager_Free(blank);
}

// The id goes back to -1, so a second call does not free the page again.
void CFontVN::ReleaseTexture()
{
    if (textureId >= 0) TexturePage_Free(textureId);
    textureId = -1;
}

// Data fonts answer a handle made from their entry, the built-in font its page id. The other kinds
// answer their own page, -1 when there is none, as for a sprite font.
int32_t CFontVN::GetTexturePageEntry() const
{
    if (entry && !ownsEntry) return TextureHandle_FromEntry(entry);
    if (entry) return entry->page;
    return textureId;
}
