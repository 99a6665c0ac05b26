// Pixel tests of the drawing core on the OpenGL device: shapes, textured quads, surfaces and the
// application surface, drawn through the engine's own operations and read back exactly.
#include "Linux/GLTestDevice.h"

#include "Graphics/Graphics_DrawOrder.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace
{
using PixelSet = std::set<std::pair<int, int>>;

class DrawPixels : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        Draw_SetColour(0xFFFFFF);
    }
    void TearDown() override
    {
        if (!g_GRDevice) return;
        Surface_FreeAll();
        GLTest_End();
    }
};

PixelSet Lit(uint32_t mask = 0xFFFFFF)
{
    PixelSet lit;
    const std::vector<uint32_t> px = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    for (int y = 0; y < kGLTestSize; ++y)
        for (int x = 0; x < kGLTestSize; ++x)
            if (px[size_t(y) * kGLTestSize + x] & mask) lit.insert({x, y});
    return lit;
}

PixelSet Box(int x1, int y1, int x2, int y2, bool outline)
{
    PixelSet box;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (!outline || x == x1 || x == x2 || y == y1 || y == y2) box.insert({x, y});
    return box;
}

uint32_t Rgb(int x, int y)
{
    return GLTest_Pixel(x, y) & 0xFFFFFF;
}
} // namespace

TEST_F(DrawPixels, RectangleCoversItsCornersInclusiveFilledAndOutlined)
{
    Draw_Rectangle(10, 10, 20, 20, false);
    GraphicsFlush();
    EXPECT_EQ(Lit(), Box(10, 10, 20, 20, false)) << "11 x 11 pixels";

    GR_Clear(0, 1.0f, 0, 7);
    Draw_Rectangle(40, 30, 30, 50, true); // corners given in reverse: swapped first
    GraphicsFlush();
    EXPECT_EQ(Lit(), Box(30, 30, 40, 50, true));
}

TEST_F(DrawPixels, CirclesFollowThePrecision)
{
    struct Case
    {
        int precision;
        bool diagonalLit; // (39, 39): inside the circle of radius 12, outside the 4-segment diamond
    };
    for (const Case c : {Case{4, false}, Case{24, true}, Case{64, true}})
    {
        GR_Clear(0, 1.0f, 0, 7);
        Draw_SetCirclePrecision(c.precision);
        Draw_Circle(32, 32, 12, false);
        GraphicsFlush();
        SCOPED_TRACE(c.precision);
        EXPECT_NE(Rgb(33, 33), 0u);
        EXPECT_NE(Rgb(33 + 10, 33), 0u);
        EXPECT_EQ(Rgb(33 + 14, 33), 0u);
        EXPECT_EQ(Rgb(40, 40) != 0, c.diagonalLit);

        GR_Clear(0, 1.0f, 0, 7);
        Draw_Circle(32, 32, 12, true);
        GraphicsFlush();
        EXPECT_EQ(Rgb(33, 33), 0u) << "an outline leaves the centre";
        EXPECT_NE(Rgb(32 + 12, 32) | Rgb(32 + 13, 32), 0u);
        EXPECT_EQ(Rgb(32 + 14, 32), 0u);
    }
}

TEST_F(DrawPixels, RectangleColoursInterpolateBetweenCorners)
{
    // Top corners red, bottom corners blue (script colours are 0x00BBGGRR).
    Draw_RectangleColour(0, 0, 63, 63, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, false);
    GraphicsFlush();
    const uint32_t top = Rgb(32, 0), middle = Rgb(32, 32), bottom = Rgb(32, 63);
    EXPECT_GE(top >> 16, 0xF8u);
    EXPECT_LE(top & 0xFF, 0x08u);
    EXPECT_GE(bottom & 0xFF, 0xF8u);
    EXPECT_LE(bottom >> 16, 0x08u);
    EXPECT_NEAR(int(middle >> 16), 0x80, 6);
    EXPECT_NEAR(int(middle & 0xFF), 0x80, 6);
    EXPECT_EQ(middle & 0xFF00, 0u);
}

TEST_F(DrawPixels, TexturedQuadScaledRotatedAndTinted)
{
    // 2 x 2 page: red, green / blue, white (ARGB words).
    uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const int32_t page = TexturePage_CreateFromData(2, 2, pixels, sizeof(pixels));
    ASSERT_TRUE(TexturePage_Exists(page));
    GR_SetTextureInterpolation(false);
    // Scale 8 and a quarter turn counter-clockwise about (32, 32): the image's top edge now runs
    // upwards from (32, 32), its left edge to the right. Tinted yellow (0x00FFFF).
    ASSERT_TRUE(TexturePage_DrawExt(page, 0, 0, 32, 32, 8, 8, float(3.14159265358979 / 2), 0x00FFFF, 1.0));
    GraphicsFlush();
    EXPECT_EQ(Rgb(36, 28), 0xFF0000u); // red stays red
    EXPECT_EQ(Rgb(36, 20), 0x00FF00u); // green stays green
    EXPECT_EQ(Rgb(44, 28), 0x000000u); // blue loses its blue to the tint
    EXPECT_EQ(Rgb(44, 20), 0xFFFF00u); // white becomes yellow
    EXPECT_EQ(Rgb(30, 28), 0u);
    EXPECT_EQ(Rgb(36, 34), 0u);
    TexturePage_Free(page);
    EXPECT_FALSE(TexturePage_DrawExt(page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0))
        << "a freed page draws nothing";
}

TEST_F(DrawPixels, SurfaceDrawnIntoThenOntoTheScreen)
{
    const int32_t s = Surface_Create(16, 8, -1);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    Draw_Clear(0x00FF00); // green
    Draw_SetColour(0x0000FF);
    Draw_Rectangle(0, 0, 3, 3, false); // red corner
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_FALSE(Surface_ResetTarget()) << "nothing left to pop";
    Draw_SetAlpha(1.0);
    ASSERT_TRUE(Surface_Draw(s, 40, 20));
    GraphicsFlush();
    EXPECT_EQ(Rgb(40, 20), 0xFF0000u);
    EXPECT_EQ(Rgb(43, 23), 0xFF0000u);
    EXPECT_EQ(Rgb(44, 24), 0x00FF00u);
    EXPECT_EQ(Rgb(55, 27), 0x00FF00u);
    EXPECT_EQ(Rgb(56, 27), 0u);
    EXPECT_EQ(Rgb(55, 28), 0u);
    EXPECT_EQ(Rgb(39, 20), 0u);
    EXPECT_EQ(g_Transform.viewportWidth, kGLTestSize) << "the reset restores the screen's viewport";
}

TEST_F(DrawPixels, ApplicationSurfaceStretchedOrLetterboxed)
{
    ASSERT_GE(ApplicationSurface_Create(32, 16), 0);
    ASSERT_TRUE(Surface_SetTarget(0, ApplicationSurface.id));
    Draw_Clear(0x00FF00);
    ASSERT_TRUE(Surface_ResetTarget());

    Draw_ApplicationSurface(ApplicationSurface.id, 0, 0, 64, 64, false, true);
    EXPECT_EQ(Lit(), Box(0, 0, 63, 63, false)) << "stretched over the whole window";

    GR_Clear(0, 1.0f, 0, 7);
    EXPECT_EQ(Rgb(0, 0), 0u);
    EXPECT_EQ(Surface_GetWidth(ApplicationSurface.id), 32);
    Draw_ApplicationSurface(ApplicationSurface.id, 0, 0, 64, 64, true, true);
    EXPECT_EQ(Lit(), Box(0, 16, 63, 47, false)) << "2:1 kept: bars above and below";
    EXPECT_EQ(AppSurfacePlace[2], 64.0f);
    Surface_Free(ApplicationSurface.id, true);
    EXPECT_EQ(ApplicationSurface.id, GR_NO_APP_SURFACE);
}

namespace
{
// Outlined, walled boxes as a game draws them: a grown silhouette subtracted, then shaded walls
// and a top face added, blend mode by blend mode, 10 pixels wide at `step` apart (touching,
// overlapping and apart), over a background of varied colours.
void DrawBoxes(int step)
{
    GR_SetBlendMode(0);
    for (int y = 0; y < kGLTestSize; y += 8)
        for (int x = 0; x < kGLTestSize; x += 8)
        {
            Draw_SetColour(uint32_t(x * 4) | uint32_t(y * 4) << 8 | 0x400000u);
            Draw_Rectangle(float(x), float(y), float(x + 7), float(y + 7), false);
        }
    for (int y = 2; y + 10 < kGLTestSize; y += step + 3)
        for (int x = 2; x + 10 < kGLTestSize; x += step)
        {
            const float l = float(x), t = float(y), r = l + 10, b = t + 10;
            Draw_SetColour(0xFFFFFF);
            GR_SetBlendMode(3);
            Draw_PrimitiveBegin(GR_PRIM_TRIANGLESTRIP, -1);
            const float sx[4] = {l - 1, r + 1, l - 1, r + 1}, sy[4] = {t - 1, t - 1, b + 1, b + 1};
            for (int i = 0; i < 4; ++i)
                Draw_Vertex(sx[i], sy[i]);
            Draw_PrimitiveEnd();
            GR_SetBlendMode(1);
            Draw_PrimitiveBegin(GR_PRIM_TRIANGLESTRIP, -1);
            Draw_VertexColour(l, t, 0x3060C0, 0.7);
            Draw_VertexColour(r, t, 0x3060C0, 0.7);
            Draw_VertexColour(l + 2, b, 0x102040, 0.7);
            Draw_VertexColour(r - 2, b, 0x102040, 0.7);
            Draw_PrimitiveEnd();
            Draw_PrimitiveBegin(GR_PRIM_TRIANGLELIST, -1);
            Draw_VertexColour(l + 3, t + 2, 0x808080, 1);
            Draw_VertexColour(r - 3, t + 2, 0x808080, 1);
            Draw_VertexColour(l + 5, t + 7, 0xC0C0C0, 1);
            Draw_PrimitiveEnd();
            GR_SetBlendMode(0);
        }
}
} // namespace

TEST_F(DrawPixels, DrawsKeptBackEndAsIfDrawnInTurn)
{
    // Untextured batches ending at a blend change wait and join later ones where their pixels
    // cannot meet; the target must end byte for byte as with every batch drawn in turn.
    for (int step : {9, 10, 13, 16})
    {
        SCOPED_TRACE(step);
        std::vector<uint32_t> inTurn;
        for (bool keep : {false, true})
        {
            DrawOrder_SetEnabled(keep);
            GR_Clear(0, 1.0f, 0, 7);
            DrawBoxes(step);
            EXPECT_EQ(DrawOrder_AnyKept(), keep);
            GraphicsFlush();
            EXPECT_FALSE(DrawOrder_AnyKept());
            const std::vector<uint32_t> px = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
            if (!keep)
                inTurn = px;
            else
                EXPECT_EQ(px, inTurn);
        }
    }
    DrawOrder_SetEnabled(true);
}
