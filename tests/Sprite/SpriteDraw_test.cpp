// The seven sprite draw forms on the OpenGL device, from a sprite made of bitmaps (its own pages
// and entries), read back pixel by pixel; culling at the view edge by bounding radius.
#include "Linux/GLTestDevice.h"

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Sprite/Sprite_Main.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Builds a small sprite whose texels have known colours, draws it at whole-pixel positions and
// compares single pixels of the target with the expected colour. The fixture makes a new sprite on
// a fresh device session for every test, so one test may clear the sprite without harming the
// next. Within a test the sprite, its origin and the view are shared state, which is why cases put
// the origin back. Draws are queued, so a flush has to come before pixels or triangle counts are
// read.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kYellow = 0xFFFF00;

// Frame 0: 8 x 8 in quadrants red, green / blue, white. Frame 1: yellow. (ARGB words.)
CSprite* MakeQuadrants()
{
    std::vector<uint32_t> f0(64), f1(64, 0xFF000000u | kYellow);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            f0[size_t(y) * 8 + x] =
                0xFF000000u | (y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite));
    // Neither the array nor the bitmaps are freed here; after AdoptBitmaps they belong to the
    // sprite.
    auto** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*) * 2, true));
    frames[0] = CBitmap32::FromPixels(f0.data(), 8, 8);
    frames[1] = CBitmap32::FromPixels(f1.data(), 8, 8);
    CSprite* s = new CSprite();
    s->AdoptBitmaps(frames, 2);
    return s;
}

uint32_t Rgb(int x, int y)
{
    // Dropping the alpha byte lets a probe of 0 match the opaque black of the clear.
    return GLTest_Pixel(x, y) & 0xFFFFFF;
}

class SpritePixels : public ::testing::Test
{
  protected:
    CSprite* sprite = nullptr;
    void SetUp() override
    {
        // A skip still runs TearDown, with sprite null and perhaps no device; both are handled
        // there.
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        // Without interpolation a scaled texel keeps hard edges, so probes right beside a colour
        // border stay exact.
        GR_SetTextureInterpolation(false);
        g_Transform.noCull = false; // an orthographic projection of an earlier test lasts
        sprite = MakeQuadrants();
    }
    void TearDown() override
    {
        // The sprite goes first, while the device that holds its pages is still running.
        delete sprite;
        if (g_GRDevice) GLTest_End();
    }
};
} // namespace

TEST_F(SpritePixels, MadeFromBitmapsItDrawsFromPagesOfItsOwn)
{
    ASSERT_TRUE(sprite->localEntries);
    ASSERT_EQ(sprite->textureCount, 2);
    EXPECT_TRUE(TexturePage_Exists(sprite->textureIds[0]));
    EXPECT_EQ(sprite->GetTexture(-1), sprite->textureIds[1]) << "frame -1 is the last frame";
    EXPECT_EQ(sprite->entries[1]->page, sprite->textureIds[1]);
    EXPECT_EQ(sprite->boundingRadius, 12); // ceil(sqrt(8^2 + 8^2))
    // The id is kept in a local because it is needed after Clear.
    const int32_t page = sprite->textureIds[0];
    sprite->Clear();
    EXPECT_FALSE(TexturePage_Exists(page)) << "a cleared sprite frees its pages";
}

TEST_F(SpritePixels, EveryFormPutsTheFrameWhereItBelongs)
{
    struct Probe
    {
        int x, y;
        uint32_t rgb;
    };
    struct Case
    {
        const char* form;
        std::function<void(CSprite&)> draw;
        std::vector<Probe> probes;
    };
    // Probes sit on the outermost covered pixels and just beyond them, so a shift of one pixel
    // shows. In the quarter turn, texel (x, y) lands at (20 + y, 39 - x): texel (4, 1) is green
    // and appears at (21, 35). In the tiled case the texel column is (x - 3) modulo 8: pixel 0
    // gives 5, pixel 59 gives 0.
    const std::vector<Case> cases = {
        {"simple",
         [](CSprite& s) { s.SpriteDrawSimple(0, 10, 10); },
         {{10, 10, kRed}, {17, 10, kGreen}, {10, 17, kBlue}, {17, 17, kWhite}, {18, 18, 0}, {9, 10, 0}}},
        {"simple, frame -1 wraps to the last",
         [](CSprite& s) { s.SpriteDrawSimple(-1, 10, 10); },
         {{10, 10, kYellow}, {17, 17, kYellow}}},
        {"simple, about the origin",
         [](CSprite& s)
         {
             s.SetOrigin(4, 4);
             s.SpriteDrawSimple(0, 10, 10);
             s.SetOrigin(0, 0);
         },
         {{6, 6, kRed}, {13, 13, kWhite}, {14, 14, 0}}},
        {"general draw: origin, scale 2, tinted red",
         [](CSprite& s)
         {
             // Colour arguments hold red in the low byte, so 0x0000FF keeps red and turns green
             // and blue black. The square starts at 20 - 4 * 2 = 12 and ends at 27.
             s.SetOrigin(4, 4);
             s.SpriteDraw(0, 20, 20, 2, 2, 0, 0x0000FF, 1);
             s.SetOrigin(0, 0);
         },
         {{12, 12, kRed},
          {19, 19, kRed},
          {27, 27, kRed},
          {20, 12, 0},
          {12, 27, 0},
          {11, 12, 0},
          {28, 28, 0}}},
        {"general draw: a quarter turn",
         [](CSprite& s) { s.SpriteDraw(0, 20, 40, 1, 1, 90, 0xFFFFFF, 1); },
         // The top edge runs upwards from (20, 40): red at the bottom-left, green above it.
         {{21, 38, kRed}, {21, 35, kGreen}, {26, 38, kBlue}, {26, 35, kWhite}, {21, 40, 0}, {19, 38, 0}}},
        {"stretched to 16 x 8, origin ignored",
         [](CSprite& s)
         {
             // Were the origin applied, the picture would not begin at (0, 0). Doubled width puts
             // the red-green border between columns 7 and 8.
             s.SetOrigin(4, 4);
             s.DrawStretched(0, 0, 0, 16, 8, 0xFFFFFF, 1);
             s.SetOrigin(0, 0);
         },
         {{0, 0, kRed},
          {7, 3, kRed},
          {8, 0, kGreen},
          {15, 3, kGreen},
          {0, 7, kBlue},
          {15, 7, kWhite},
          {16, 0, 0},
          {0, 8, 0}}},
        {"part: the green quadrant alone",
         [](CSprite& s) { s.DrawPart(0, 4, 0, 4, 4, 30, 30, 1, 1, 0xFFFFFF, 1); },
         {{30, 30, kGreen}, {33, 33, kGreen}, {34, 30, 0}, {30, 34, 0}, {29, 30, 0}}},
        {"general with corner colours",
         [](CSprite& s) { s.DrawGeneral(0, 0, 0, 8, 8, 40, 40, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1); },
         {{40, 40, kRed}, {47, 47, kRed}, {40, 47, 0}, {47, 40, 0}}},
        {"pos: onto four corners",
         [](CSprite& s) { s.DrawPos(0, 0, 0, 16, 0, 16, 16, 0, 16, 0xFFFFFF, 1); },
         {{0, 0, kRed}, {8, 0, kGreen}, {0, 8, kBlue}, {15, 15, kWhite}, {16, 16, 0}}},
        {"tiled over the view",
         [](CSprite& s) { s.DrawTiled(0, 3, 3, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); },
         {{0, 0, kWhite}, {3, 3, kRed}, {11, 3, kRed}, {7, 7, kWhite}, {59, 59, kRed}, {63, 63, kWhite}}},
    };
    for (const Case& c : cases)
    {
        // Probes of 0 rely on nothing being left from the previous case.
        GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
        c.draw(*sprite);
        GraphicsFlush();
        for (const Probe& p : c.probes)
            EXPECT_EQ(Rgb(p.x, p.y), p.rgb) << c.form << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(SpritePixels, CulledOnlyWhenWhollyOutsideTheView)
{
    // The view looks at room (100, 0) .. (164, 64), its bounds reaching out to 99; the radius is 12.
    GR_SetView(100, 0, kGLTestSize, kGLTestSize, 0);
    // Flushing first counts the queued draws too, and also makes the pixel reads that follow
    // valid.
    auto triangles = []()
    {
        GraphicsFlush();
        return VertexBatch_GetStats().trianglesThisFrame;
    };
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    int before = triangles();
    // The sprite covers room columns 93 to 100, so its last, green column becomes view column 0.
    sprite->SpriteDraw(0, 93, 10, 1, 1, 0, 0xFFFFFF, 1); // its right column on the view's edge
    EXPECT_GT(triangles(), before);
    EXPECT_EQ(Rgb(0, 10), kGreen);
    // A new baseline keeps the visible draw above out of the culling check.
    before = triangles();
    sprite->SpriteDraw(0, 86, 10, 1, 1, 0, 0xFFFFFF, 1); // 13 left of the bounds (99): beyond 12
    sprite->SpriteDrawSimple(0, 86, 10);
    EXPECT_EQ(triangles(), before) << "a sprite beyond its radius emits nothing";
    // The radius is now 24, and 85 + 24 = 109 passes the bound at 99.
    sprite->SpriteDraw(0, 85, 10, 2, 2, 0, 0xFFFFFF, 1); // scale 2 doubles the radius
    EXPECT_GT(triangles(), before);
    EXPECT_EQ(Rgb(0, 10), kGreen) << "the scaled sprite's green half reaches into the view";

    // Into a surface, the simple form never culls.
    const int32_t surface = Surface_Create(16, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_SetView(100, 0, 16, 16, 0);
    before = triangles();
    // At room (0, 0) the sprite's reach of 12 falls far short of this view, which starts at 100,
    // yet triangles are still emitted.
    sprite->SpriteDrawSimple(0, 0, 0);
    EXPECT_GT(triangles(), before);
    // Drawing returns to the former target before the surface is freed.
    Surface_ResetTarget();
    Surface_Free(surface, false);
}
