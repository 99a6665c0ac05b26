// CFontVN: one font, a table of glyphs sorted by character code plus the metrics that place
// them on a line, and the drawing of one line of UTF-16 text. Four kinds share the class: data
// fonts from the FONT chunk (glyphs on a texture-page entry of the game data), outline fonts
// rendered at run time into a glyph cache (Font_Outline.h), sprite fonts whose glyphs are sprite
// frames, and the built-in font. Line breaking and alignment belong to the text layer
// (Font_Text). Depends on the texture pages, the vertex batch, the drawing state and sprites.
// Main thread only.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>

struct TexturePageEntry;
struct FontOutline;

// The same 16 bytes in the data file and in memory (little-endian, packed: glyph records in the
// game data may lie at any offset).
#pragma pack(push, 1)
struct FontGlyph
{
    uint16_t character; // UTF-16 unit
    int16_t x, y;       // image position; -1, -1 for an outline glyph without a cache cell
    uint16_t width;     // image width; the frame index for sprite fonts
    uint16_t height;
    int16_t shift;    // advance to the next character
    int16_t offset;   // displacement of the image from the pen
    uint16_t kerning; // pair count; always 0 and never used
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16);

class CFontVN
{
  public:
    CFontVN();
    // Sprite font: glyph j is frame j of `sprite`, for the UTF-8 `characters` (cut to the frame
    // count; a space is appended when none is given). An absent sprite gives an empty font.
    CFontVN(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    // Outline font rendered from a font file (save area, then program area); on any failure a
    // font without glyphs, with the reason logged.
    CFontVN(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    virtual ~CFontVN();
    CFontVN(const CFontVN&) = delete;
    CFontVN& operator=(const CFontVN&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "Font_Class", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    // The built-in font over a page of the built-in glyph sheet (owned by the font from now on).
    static CFontVN* CreateBuiltin(int32_t page);

    void Clear();
    // Fills the font from a FONT entry at `entry` (inside the game data, already bounds-checked
    // by the reader).
    void LoadFromChunk(const uint8_t* entry, uint8_t* base);

    FontGlyph* FindGlyph(uint32_t c);
    int32_t GlyphAdvance(uint32_t c);
    int32_t StringWidth(const uint16_t* text);
    int32_t GetHeight() const { return lineHeight; }

    // Colours 0x00BBGGRR, alpha 0..1, angles in degrees.
    void DrawString(float x, float y, const uint16_t* line, uint32_t colour, double alpha);
    void DrawStringTransformed(float x, float y, const uint16_t* line, float xscale, float yscale,
                               float angle, uint32_t colour, double alpha);
    void DrawStringColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, double alpha);
    void DrawStringTransformedColour(float x, float y, const uint16_t* line, float xscale, float yscale,
                                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                     double alpha);

    void InitTexture();
    void ReleaseTexture();
    // The entry's texture handle when the font has one, else its texture page id.
    int32_t GetTexturePageEntry() const;

    const char* GetFontName() const { return fontName; }
    int32_t GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int32_t GetFirst() const { return first; }
    int32_t GetLast() const { return last; }

    char* fontName;
    int32_t size;
    bool bold, italic;
    int32_t charset;
    int32_t antialias;
    int32_t first, last;
    int32_t spriteIndex;
    int32_t sheetWidth, sheetHeight;
    int32_t lineHeight;
    int32_t textureId;
    TexturePageEntry* entry;
    int32_t glyphCount;
    FontGlyph** glyphs;     // sorted by character; into the game data for data fonts
    FontGlyph* ownedGlyphs; // the records of every other kind
    float scaleX, scaleY;
    float texelOffset;
    bool ownsEntry;       // the built-in font's entry
    FontOutline* outline; // outline fonts only

  private:
    void DrawLine(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                  uint32_t colour, double alpha, bool transformed);
    void FreeGlyphs();
    void AdoptGlyphs(FontGlyph* records, int32_t count);
    // The page the glyph quads of a non-sprite font draw from; null when none is live.
    struct Texture* GlyphTexture() const;
};
