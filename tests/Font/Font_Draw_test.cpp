// Text drawn on the OpenGL device and read back: glyph placement, alignment and its rounding,
// the font's scale, gradients, the built-in font, and a font built from a TrueType file by the
// FONT writer that draws exactly the coverage it rasterised.
#include "Linux/GLTestDevice.h"

#include "Font/Font_Class.h"
#include "Font/Font_Text.h"
#include "FontTestKit.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Sprite/Sprite_Main.h"

#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace
{
using PixelSet = std::set<std::pair<int, int>>;

// A 32 x 8 sheet, clear except an opaque 4 x 4 block at (2, 2) for "A" and 2 x 4 at (10, 2) for
// "B"; the space only advances.
std::vector<uint32_t> BlockSheet()
{
    std::vector<uint32_t> px(32 * 8, 0x00FFFFFFu);
    for (int y = 2; y < 6; ++y)
    {
        for (int x = 2; x < 6; ++x)
            px[size_t(y) * 32 + x] = 0xFFFFFFFFu;
        for (int x = 10; x < 12; ++x)
            px[size_t(y) * 32 + x] = 0xFFFFFFFFu;
    }
    return px;
}

FontRecordDesc BlockFont(float scaleX = 1.0f)
{
    FontRecordDesc f;
    f.name = "fnt_block";
    f.entryOffset = 1;
    f.scaleX = scaleX;
    f.glyphs = {FontKit_Glyph(' ', 0, 0, 0, 0, 3), FontKit_Glyph('A', 2, 2, 4, 4, 6),
                FontKit_Glyph('B', 10, 2, 2, 4, 3, 1)};
    return f;
}

PixelSet Lit()
{
    PixelSet lit;
    const std::vector<uint32_t> px = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    for (int y = 0; y < kGLTestSize; ++y)
        for (int x = 0; x < kGLTestSize; ++x)
            if (px[size_t(y) * kGLTestSize + x] & 0xFFFFFF) lit.insert({x, y});
    return lit;
}

PixelSet Box(int x1, int y1, int x2, int y2)
{
    PixelSet box;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            box.insert({x, y});
    return box;
}

PixelSet Join(std::initializer_list<PixelSet> sets)
{
    PixelSet all;
    for (const PixelSet& s : sets)
        all.insert(s.begin(), s.end());
    return all;
}

class TextPixels : public ::testing::Test
{
  protected:
    std::vector<uint32_t> sheet = BlockSheet();

    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1.0);
    }
    void TearDown() override
    {
        if (!g_GRDevice) return;
        Text_Quit();
        Font_Quit();
        GLTest_End();
    }
    void LoadBlockFont(float scaleX = 1.0f)
    {
        ASSERT_TRUE(FontKit_Load({BlockFont(scaleX)}, {sheet.data(), 32, 8}));
        Text_SetFont(0);
    }
    static void Clear() { GR_Clear(0, 1.0f, 0, 7); }
};
} // namespace

TEST_F(TextPixels, GlyphsLandOnTheirPixels)
{
    LoadBlockFont();
    Text_Draw(10, 10, "AB", -1, -1);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Join({Box(10, 10, 13, 13), Box(17, 10, 18, 13)})) << "B: pen 16 plus its offset 1";

    Clear();
    Text_Draw(10, 10, "A B#BA", -1, -1); // the second line one line height (4) lower
    GraphicsFlush();
    EXPECT_EQ(Lit(),
              Join({Box(10, 10, 13, 13), Box(20, 10, 21, 13), Box(11, 14, 12, 17), Box(13, 14, 16, 17)}));
}

TEST_F(TextPixels, AlignmentDropsHalvesUnlessTransformed)
{
    LoadBlockFont();
    struct Case
    {
        int32_t h, v;
        PixelSet lit;
    } cases[] = {
        {TEXT_HALIGN_CENTRE, TEXT_VALIGN_TOP,
         Join({Box(26, 10, 29, 13), Box(33, 10, 34, 13)})}, // 9 wide: 4 left
        {TEXT_HALIGN_RIGHT, TEXT_VALIGN_TOP, Join({Box(21, 10, 24, 13), Box(28, 10, 29, 13)})},
        // Three lines 15 apart: 45 / 2 = 22 up.
        {TEXT_HALIGN_LEFT, TEXT_VALIGN_MIDDLE,
         Join({Box(30, 18, 33, 21), Box(37, 18, 38, 21), Box(30, 33, 33, 36), Box(37, 33, 38, 36),
               Box(30, 48, 33, 51), Box(37, 48, 38, 51)})},
        {TEXT_HALIGN_LEFT, TEXT_VALIGN_BOTTOM,
         Join({Box(30, -5, 33, -2), Box(37, -5, 38, -2), Box(30, 10, 33, 13), Box(37, 10, 38, 13),
               Box(30, 25, 33, 28), Box(37, 25, 38, 28)})},
    };
    for (const Case& c : cases)
    {
        Clear();
        Text_SetHAlign(c.h);
        Text_SetVAlign(c.v);
        if (c.v == TEXT_VALIGN_TOP)
            Text_Draw(30, 10, "AB", -1, -1);
        else
            Text_Draw(30, 40, "AB#AB#AB", 15, -1);
        GraphicsFlush();
        PixelSet want;
        for (const auto& p : c.lit)
            if (p.second >= 0) want.insert(p);
        EXPECT_EQ(Lit(), want) << "halign " << c.h << " valign " << c.v;
    }

    // The transformed form moves by the exact 22.5: drawn half a pixel lower it matches.
    const PixelSet threeLines = Join({Box(30, 18, 33, 21), Box(30, 33, 33, 36), Box(30, 48, 33, 51)});
    Text_SetHAlign(TEXT_HALIGN_LEFT);
    Text_SetVAlign(TEXT_VALIGN_MIDDLE);
    Clear();
    Text_Draw(30, 40, "A#A#A", 15, -1);
    GraphicsFlush();
    EXPECT_EQ(Lit(), threeLines);
    Clear();
    Text_DrawTransformed(30, 40.5f, "A#A#A", 15, -1, 1, 1, 0);
    GraphicsFlush();
    EXPECT_EQ(Lit(), threeLines);
}

TEST_F(TextPixels, FontScaleWidensDrawingButNotTheColouredAdvance)
{
    LoadBlockFont(2.0f);
    Text_Draw(10, 10, "AA", -1, -1);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Join({Box(10, 10, 17, 13), Box(22, 10, 29, 13)})) << "double width and advance";

    Clear();
    Text_DrawColour(10, 10, "AA", -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Box(10, 10, 23, 13)) << "the coloured form advances by the unscaled shift";
}

TEST_F(TextPixels, ColoursAndGradients)
{
    LoadBlockFont();
    Draw_SetColour(0x0000FF); // red
    Text_Draw(10, 10, "A", -1, -1);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(11, 11) & 0xFFFFFF, 0xFF0000u);

    // Red on the left end, blue on the right: the glyph's corners take their share of the line.
    Clear();
    Text_DrawColour(10, 10, "AA", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0);
    GraphicsFlush();
    const uint32_t left = GLTest_Pixel(10, 11), right = GLTest_Pixel(19, 11);
    EXPECT_GT((left >> 16) & 0xFF, 200u);
    EXPECT_LT(left & 0xFF, 60u);
    EXPECT_GT(right & 0xFF, 200u);
    EXPECT_LT((right >> 16) & 0xFF, 60u);

    // A line of glyphs that do not advance has no width to spread a gradient over.
    Clear();
    ASSERT_TRUE(FontKit_Load({[]
                              {
                                  FontRecordDesc f = BlockFont();
                                  f.glyphs[1].shift = 0;
                                  return f;
                              }()},
                             {sheet.data(), 32, 8}));
    Text_SetFont(0);
    Text_DrawColour(10, 10, "AA", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(11, 11) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(TextPixels, BuiltinFontDrawsWithinItsGlyphBoxes)
{
    Text_SetFont(-1);
    Text_Draw(4, 4, "Ab", -1, -1);
    GraphicsFlush();
    const PixelSet lit = Lit();
    ASSERT_FALSE(lit.empty());
    CFontVN* f = Text_GetBuiltinFont();
    const int right = 4 + f->GlyphAdvance('A') + f->GlyphAdvance('b');
    // The quads reach half a texel beyond each glyph box, and the sheet packs glyphs tightly.
    for (const auto& [x, y] : lit)
    {
        EXPECT_GE(x, 3);
        EXPECT_LE(x, right);
        EXPECT_GE(y, 3);
        EXPECT_LE(y, 4 + f->GetHeight());
    }
}

TEST_F(TextPixels, TrueTypeFontRoundTripsThroughTheFontChunk)
{
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    FontRecordDesc record;
    FontSheet built;
    if (!Font_BuildFromTTF(path, "fnt", 16, false, false, 32, 126, &record, &built))
        GTEST_SKIP() << "no DejaVu Sans";
    record.entryOffset = 1;
    EXPECT_EQ(record.faceName, "DejaVuSans");
    EXPECT_EQ(built.glyphs.size(), size_t(126 - 32 + 1));
    ASSERT_TRUE(FontKit_Load({record}, {built.pixels.data(), built.width, built.height}));

    Text_SetFont(0);
    CFontVN* f = Font_Data(0);
    ASSERT_EQ(f->glyphCount, int32_t(built.glyphs.size()));
    for (int32_t i = 0; i < f->glyphCount; ++i)
        EXPECT_EQ(std::memcmp(f->glyphs[i], &built.glyphs[size_t(i)], sizeof(FontGlyph)), 0) << "glyph " << i;
    int hello = 0;
    for (char c : std::string("Hello"))
        hello += f->FindGlyph(uint16_t(c))->shift;
    EXPECT_EQ(Text_Width("Hello", -1, -1), hello);
    EXPECT_GT(f->GetHeight(), 10);
    EXPECT_LE(f->GetHeight(), built.lineHeight + 2);

    // Drawn unscaled, every screen pixel of a glyph is its sheet texel over black.
    const FontGlyph* g = f->FindGlyph('g');
    ASSERT_NE(g, nullptr);
    Text_Draw(8, 8, "g", -1, -1);
    GraphicsFlush();
    const std::vector<uint32_t> screen = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    int covered = 0;
    for (int y = 0; y < kGLTestSize; ++y)
        for (int x = 0; x < kGLTestSize; ++x)
        {
            const int gx = x - 8 - g->offset, gy = y - 8;
            uint32_t want = 0;
            if (gx >= 0 && gy >= 0 && gx < g->width && gy < g->height)
                want = built.pixels[size_t(g->y + gy) * built.width + size_t(g->x + gx)] >> 24;
            const uint32_t got = screen[size_t(y) * kGLTestSize + x] & 0xFF;
            EXPECT_NEAR(double(got), double(want), 1.0) << "pixel " << x << ", " << y;
            covered += want > 0;
        }
    EXPECT_GT(covered, 20);
}

TEST_F(TextPixels, RotatedTextTurnsAboutItsOrigin)
{
    LoadBlockFont();
    // A quarter turn counter-clockwise: the line runs up the screen from (30, 40), the glyph
    // tops face left.
    Text_DrawTransformed(30, 40, "AB", -1, -1, 1, 1, 90);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Join({Box(30, 36, 33, 39), Box(30, 31, 33, 32)})) << "B: pen 6 up, offset 1 more";

    // Scaled, a half turn: the glyph runs left of its origin and above it, twice as wide. (The
    // half-texel widening is applied on screen axes, not the turned ones, so at this angle it
    // narrows the glyph by a row at each edge instead.)
    Clear();
    Text_DrawTransformed(40, 40, "A", -1, -1, 2, 1, 180);
    GraphicsFlush();
    const PixelSet lit = Lit();
    ASSERT_FALSE(lit.empty());
    for (int x = 32; x <= 39; ++x)
        EXPECT_TRUE(lit.count({x, 37})) << x;
    for (const auto& [x, y] : lit)
    {
        EXPECT_TRUE(x >= 32 && x <= 39) << x;
        EXPECT_TRUE(y >= 36 && y <= 39) << y;
    }
}

TEST_F(TextPixels, SpriteFontsDrawFramesAndSkipSpaces)
{
    // Three opaque 4 x 4 frames on pages of their own.
    CSprite* s = new CSprite();
    std::vector<uint32_t> px(16, 0xFFFFFFFFu);
    auto** bitmaps = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*) * 3, true));
    for (int i = 0; i < 3; ++i)
        bitmaps[i] = CBitmap32::FromPixels(px.data(), 4, 4);
    s->AdoptBitmaps(bitmaps, 3);
    const int32_t sprite = Sprite_Append(s);

    Text_SetFont(Font_AddSpriteExt(sprite, "A B", false, 1)); // advance 4 + 1
    Text_Draw(10, 10, "A B?A", -1, -1);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Join({Box(10, 10, 13, 13), Box(20, 10, 23, 13), Box(25, 10, 28, 13)}))
        << "the space only advances; '?' has no glyph";

    Clear();
    Text_DrawTransformed(10, 10, "AA", -1, -1, 2, 1, 0);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Join({Box(10, 10, 17, 13), Box(20, 10, 27, 13)})) << "scaled frames and advance";

    // A font whose sprite is deleted draws nothing.
    Sprite_Quit();
    Clear();
    Text_Draw(10, 10, "A", -1, -1);
    GraphicsFlush();
    EXPECT_TRUE(Lit().empty());
}
