// Outline fonts from a font file in the program area: the glyph table and line height, the
// glyph cache's size, one render per glyph, eviction of the cell assigned longest ago (flushing
// the batch first when the cell was used in the same frame), and the drawn glyph.
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Font/Font_Text.h"
#include "Linux/GLTestDevice.h"
#include "Support/FileTestRoot.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Transform.h"

#include <filesystem>
#include <set>
#include <utility>

namespace
{
std::set<std::pair<int, int>> Lit()
{
    std::set<std::pair<int, int>> lit;
    const std::vector<uint32_t> px = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    for (int y = 0; y < kGLTestSize; ++y)
        for (int x = 0; x < kGLTestSize; ++x)
            if (px[size_t(y) * kGLTestSize + x] & 0xFF) lit.insert({x, y});
    return lit;
}

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class OutlineFont : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "no DejaVu Sans";
        std::filesystem::copy_file(kDejaVu, prog + "/face.ttf");
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        Draw_SetColour(0xFFFFFF);
        Font_Init();
    }
    void TearDown() override
    {
        if (g_GRDevice)
        {
            Text_Quit();
            Font_Quit();
            GLTest_End();
        }
        FileTestRoot::TearDown();
    }
};
} // namespace

TEST_F(OutlineFont, RendersGlyphsIntoItsCacheOnFirstLookup)
{
    const int32_t index = Font_Add("face.ttf", 16, false, false, 32, 127);
    CFontVN* f = Font_Data(index);
    ASSERT_GT(f->glyphCount, 1000);
    EXPECT_EQ(f->texelOffset, 0.0f);
    EXPECT_GT(f->GetHeight(), 16);
    ASSERT_GE(f->textureId, 0);
    const int32_t cells = FontOutline_CellCount(f);
    EXPECT_GT(cells, 100);
    EXPECT_LT(cells, 2000);

    // The space has no image; other glyphs have none until they are looked up.
    int32_t firstUnused = -1;
    for (int32_t i = 0; i < f->glyphCount && firstUnused < 0; ++i)
        if (f->glyphs[i]->x == -1) firstUnused = i;
    ASSERT_GE(firstUnused, 0);
    FontGlyph* a = f->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    const int ax = a->x, ay = a->y;
    EXPECT_GE(ax, 2);
    EXPECT_EQ(int(f->FindGlyph('A')->x), ax) << "a second lookup keeps its cell";
    EXPECT_EQ(int(f->FindGlyph('A')->y), ay);

    // Drawn, it shows within its box.
    Text_SetFont(index);
    Text_Draw(8, 4, "A", -1, -1);
    GraphicsFlush();
    const std::set<std::pair<int, int>> first = Lit();
    EXPECT_GT(first.size(), 20u);
    for (const auto& [x, y] : first)
    {
        EXPECT_GE(x, 8 + a->offset - 1);
        EXPECT_LE(x, 8 + a->offset + a->width);
        EXPECT_LE(y, 4 + a->height);
    }

    // Looking up more glyphs than there are cells takes over the cell assigned longest ago.
    int32_t looked = 1;
    for (int32_t i = 0; i < f->glyphCount && looked < cells; ++i)
        if (f->glyphs[i]->x == -1 && f->glyphs[i]->character != 'A')
        {
            f->FindGlyph(f->glyphs[i]->character);
            ++looked;
        }
    EXPECT_EQ(int(a->x), ax) << "every cell is in use, none taken over yet";
    for (int32_t i = f->glyphCount - 1; i >= 0; --i)
        if (f->glyphs[i]->x == -1)
        {
            f->FindGlyph(f->glyphs[i]->character);
            break;
        }
    EXPECT_EQ(int(a->x), -1) << "the first glyph given a cell lost it";
    EXPECT_EQ(int(a->y), -1);
    EXPECT_GE(int(f->FindGlyph('A')->x), 2) << "and gets one again when looked up";

    // Drawn and then evicted within one frame: the batch is drawn before the cell is reused, so
    // the glyph keeps its own image on screen.
    GR_Clear(0, 1.0f, 0, 7);
    Text_Draw(8, 4, "A", -1, -1);
    const int drawCalls = VertexBatch_GetStats().drawCalls;
    int32_t evictions = 0;
    for (int32_t i = 0; i < f->glyphCount && evictions < cells; ++i)
        if (f->glyphs[i]->x == -1 && f->glyphs[i]->character != 'A')
        {
            f->FindGlyph(f->glyphs[i]->character);
            ++evictions;
        }
    EXPECT_EQ(int(a->x), -1);
    EXPECT_GT(VertexBatch_GetStats().drawCalls, drawCalls);
    GraphicsFlush();
    EXPECT_EQ(Lit(), first);
}
