// The drawing core without pixels: colour rules, drawing state, view rectangles, the world stack,
// surfaces and their stack, the user primitive list, and the TPAG / TXTR round trip.
#include "Graphics/FakeDevice.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_GUI.h"
#include "Platform/MemoryManager.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_TexturePageWrite.h"
#include "Graphics/Graphics_Transform.h"
#include "Runner/Runner_Form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A fake device with the page table and surfaces cleared on both sides.
struct DrawScope
{
    FakeDeviceScope device;
    DrawScope()
    {
        TexturePage_ResetTable();
        Surface_FreeAll();
        DrawState_Reset();
        Transform_Reset();
        Draw_Init();
    }
    ~DrawScope()
    {
        TexturePage_FreeAll();
        GameLoad.tpagBody = nullptr;
        GameLoad.tpagLength = 0;
    }
};
} // namespace

TEST(DrawCore, ColourRules)
{
    struct Case
    {
        uint32_t colour;
        double alpha;
        uint32_t argb;
    };
    for (const Case c :
         {Case{0x0000FF, 0.5, 0x7FFF0000}, Case{0x123456, 1.5, 0xFF563412}, Case{0x123456, -1, 0x00563412},
          Case{0xAB123456, 1.0, 0xFF563412}, Case{0x123456, NAN, 0x00563412}})
        EXPECT_EQ(Colour_ToARGB(c.colour, c.alpha), c.argb) << std::hex << c.colour << " " << c.alpha;

    DrawState_Reset();
    Draw_SetAlpha(1.7);
    EXPECT_EQ(g_DrawState.alpha, 255);
    Draw_SetAlpha(0.5);
    EXPECT_EQ(g_DrawState.alpha, 127);
    EXPECT_EQ(Draw_GetAlpha(), 127.0f / 255.0f);
    Draw_SetAlpha(128.0 / 255.0);
    Draw_SetColour(0x0000FF);
    EXPECT_EQ(g_DrawState.colourWord, 0x80FF0000u);
    EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0x0000FFu);
    DrawState_Reset();
}

TEST(DrawCore, DepthAndStatesCostNothingUntilTheyChange)
{
    DrawScope scope;
    GR_SetDepth(20000);
    EXPECT_EQ(g_DrawState.depth, 0.0f) << "outside 3D mode depth is 0";
    GR_Set3DMode(true);
    GR_SetDepth(20000);
    EXPECT_EQ(g_DrawState.depth, 16000.0f);
    GR_Set3DMode(false);

    g_RenderStateCache.Apply();
    GR_SetBlendMode(1);
    GR_SetBlendMode(0);
    EXPECT_FALSE(g_RenderStateCache.AnyDirty()) << "set and set back before drawing";
}

TEST(DrawCore, ViewRectangles)
{
    struct Case
    {
        float x, y, w, h, angle;
        GR_IntRect want;
    };
    for (const Case c :
         {Case{10.5f, 20, 100, 50, 0, {9, 19, 111, 70}}, Case{0, 0, 100, 50, 90, {24, -25, 75, 75}},
          Case{0, 0, 640, 360, 0, {0, 0, 640, 360}}})
    {
        GR_SetViewRect(c.x, c.y, c.w, c.h, c.angle);
        const GR_IntRect& r = g_Transform.viewRect;
        EXPECT_EQ(r.left, c.want.left) << c.x << "," << c.angle;
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
}

TEST(DrawCore, WorldStackAndVisibleBounds)
{
    DrawScope scope;
    for (int i = 0; i < 51; ++i)
        ASSERT_TRUE(GR_TransformStackPush());
    EXPECT_FALSE(GR_TransformStackPush());
    GR_TransformStackClear();
    EXPECT_FALSE(GR_TransformStackPop());

    GR_TransformSetRotationZ(90);
    float x = 1, y = 0, z = 0;
    GR_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, -1, 1e-6) << "counter-clockwise on a y-down screen";

    // The bounds follow the world transform, the stack's top included.
    GR_SetViewRect(0, 0, 100, 50, 0);
    GR_TransformSetIdentity();
    ASSERT_TRUE(GR_TransformStackPush());
    GR_TransformSetTranslation(10, 20, 0);
    GR_UpdateClipBounds();
    EXPECT_EQ(g_Transform.bounds.left, -10);
    EXPECT_EQ(g_Transform.bounds.top, -20);
    ASSERT_TRUE(GR_TransformStackTop());
    GR_UpdateClipBounds();
    EXPECT_EQ(g_Transform.bounds.left, 0);
    EXPECT_EQ(g_Transform.bounds.bottom, 50);

    Matrix4 singular = {};
    EXPECT_FALSE(Matrix_Invert(&singular));
}

TEST(DrawCore, CirclePrecisionRounding)
{
    for (const auto& [given, used] : {std::pair{30, 28}, {2, 4}, {100, 64}, {24, 24}})
    {
        Draw_SetCirclePrecision(given);
        EXPECT_EQ(Draw_GetCirclePrecision(), used) << given;
    }
    Draw_Init();
}

TEST(DrawCore, SurfaceIdsAndTheTargetStack)
{
    DrawScope scope;
    g_Graphics.sceneDepth = 1;
    const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1), c = Surface_Create(8, 8, -1);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(Surface_Free(b, false));
    EXPECT_EQ(Surface_Create(8, 8, -1), c + 1) << "freed ids are not handed out again";

    GR_SetView(10.5f, 0, 64, 64, 0);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    EXPECT_TRUE(Surface_SetTarget(0, a));
    EXPECT_EQ(Surface_StackDepth(), 14) << "the same target twice pushes once";
    EXPECT_EQ(g_Transform.view.width, 8.0f);
    EXPECT_TRUE(Surface_Free(a, false)) << "freeing the current target pops first";
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(g_Transform.view.x, 10.0f) << "the view comes back whole";
    EXPECT_EQ(Surface_GetCurrentTarget(0), -1);

    // Eight levels fit the device's stack; a ninth is refused and the stacks stay balanced.
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i)
        ids.push_back(Surface_Create(4, 4, -1));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Surface_SetTarget(0, ids[size_t(i)])) << i;
    EXPECT_FALSE(Surface_SetTarget(0, ids[8]));
    EXPECT_EQ(Surface_StackDepth(), 8 * 14);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_FALSE(Surface_ResetTarget());

    EXPECT_TRUE(Surface_Resize(c, 20, 10));
    EXPECT_EQ(Surface_GetWidth(c), 20);
    EXPECT_EQ(Surface_GetWidth(12345), -1);
    EXPECT_FALSE(Surface_Draw(12345, 0, 0));
    g_Graphics.sceneDepth = 0;
}

TEST(DrawCore, UserPrimitiveListSendsWholeListsAndCapsVertices)
{
    DrawScope scope;
    Draw_PrimitiveBegin(GR_PRIM_TRIANGLELIST, -1);
    for (int i = 0; i < 5; ++i)
        Draw_Vertex(float(i), 0);
    Draw_PrimitiveEnd();
    Draw_Rectangle(0, 0, 4, 4, false); // would share the batch: the leftovers must not join it
    GraphicsFlush();
    ASSERT_GE(scope.device.device.draws.size(), 2u);
    EXPECT_EQ(scope.device.device.draws[0].vertexCount, 5);
    EXPECT_EQ(scope.device.device.draws[1].vertexCount, 6);

    scope.device.device.draws.clear();
    Draw_PrimitiveBegin(GR_PRIM_POINTLIST, -1);
    for (int i = 0; i < 1005; ++i)
        Draw_Vertex(0, 0);
    Draw_PrimitiveEnd();
    Draw_PrimitiveEnd(); // the list is kept: sent again
    GraphicsFlush();
    int total = 0;
    for (const FakeDraw& d : scope.device.device.draws)
        total += d.vertexCount;
    EXPECT_EQ(total, 2 * 1001);
}

TEST(DrawCore, TexturePagesRoundTripThroughTheirChunks)
{
    DrawScope scope;
    // Two textures; three entries, the last naming a texture that does not exist.
    const uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x80FF0000};
    std::vector<uint32_t> big(size_t(40) * 24, 0xFF00FF00);
    const TextureImageDesc images[2] = {{red, 2, 2}, {big.data(), 40, 24}};
    TexturePageEntry entries[3] = {{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 1},
                                   {4, 4, 32, 16, 1, 1, 0, 16, 34, 18, 0},
                                   {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 5}};
    ChunkOut data;
    ChunkOut_Append(data, "HEAD", 4); // data offsets count from here
    const uint32_t tpagAt = data.size;
    TexturePage_WriteTPAG(data, tpagAt, entries, 3);
    const uint32_t tpagLength = data.size - tpagAt, txtrAt = data.size;
    ASSERT_TRUE(TexturePage_WriteTXTR(data, txtrAt, images, 2));
    // The readers check every record against the loaded container.
    Game_SetData(data.data, data.size);
    ChunkOut_Free(data);
    GameLoad.tpagBody = GameLoad.base + tpagAt;
    GameLoad.tpagLength = tpagLength;
    ASSERT_TRUE(TXTR_Load(GameLoad.base + txtrAt, GameLoad.size - txtrAt, GameLoad.base));

    ASSERT_EQ(TPAG_GetCount(), 3);
    TexturePageEntry* e0 = TPAG_GetEntry(0);
    TexturePageEntry* e1 = TPAG_GetEntry(1);
    TexturePageEntry* e2 = TPAG_GetEntry(2);
    ASSERT_TRUE(TexturePage_Exists(e0->page));
    const TexturePage* green = TexturePage_Get(e0->page);
    EXPECT_EQ(green->width, 40);
    EXPECT_EQ(green->texelWidth, float(1.0L / 40));
    const Texture* t = green->texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(scope.device.device.Texel(t, 0, 0), 0xFF00FF00u) << "the image decodes to what was written";
    const TexturePage* small = TexturePage_Get(e1->page);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(scope.device.device.Texel(small->texture, 1, 1), 0x80FF0000u);
    EXPECT_FALSE(TexturePage_Exists(e2->page)) << "a bad texture index leaves the entry unusable";
    EXPECT_FALSE(TPE_Draw(e2, 0, 0));

    // Handles: entries by reference above every page index, validated on use.
    const int32_t handle = TextureHandle_FromEntry(e1);
    EXPECT_EQ(handle, GR_ENTRY_HANDLE_BASE + 1);
    EXPECT_EQ(float(handle), double(handle)) << "survives single precision";
    EXPECT_EQ(TextureHandle_GetPage(handle), e1->page);
    EXPECT_EQ(TextureHandle_GetPage(GR_ENTRY_HANDLE_BASE + 99), -1);
    EXPECT_EQ(TextureHandle_GetPage(-1), -1);

    // A zero target width is drawn one pixel wide and kept so.
    EXPECT_TRUE(TPE_Draw(e1, 0, 0));
    EXPECT_EQ(e1->targetWidth, 1);
    Game_Unload();
}

TEST(DrawCore, TiledEntriesStayWithinTheBatchForAnyRoomSize)
{
    DrawScope scope;
    uint32_t white = 0xFFFFFFFF;
    TexturePageEntry entry = {
        0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(TexturePage_CreateFromData(1, 1, &white, 4))};
    // A 1 x 1 frame tiled over a 20000 x 3 view: one row needs far more vertices than a batch holds.
    GR_SetViewRect(0, 0, 20000, 3, 0);
    ASSERT_TRUE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1.0));
    GraphicsFlush();
    int64_t total = 0;
    for (const FakeDraw& d : scope.device.device.draws)
    {
        // Each quad batch reaches the fake device as a triangle list of six vertices a quad.
        EXPECT_LE(d.vertexCount, VertexBatch_MaxQuads() * 6);
        total += d.vertexCount;
    }
    // Columns: (20000 + 0) / 1 + 2 = 20002; rows 3 + 2 = 5.
    EXPECT_EQ(total, int64_t(20002) * 5 * 6);
    EXPECT_FALSE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 0.00001f, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1.0));
}

// A tiled draw whose scale is NaN or infinite draws nothing, through an entry or a whole page;
// one too large to count tiles in still draws.
TEST(DrawCore, TiledScalesPastAnyTileCount)
{
    DrawScope scope;
    uint32_t white = 0xFFFFFFFF;
    const int32_t page = TexturePage_CreateFromData(1, 1, &white, 4);
    TexturePageEntry entry = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(page)};
    GR_SetViewRect(0, 0, 64, 64, 0);
    auto viaEntry = [&](float xs, float ys)
    { return TPE_DrawTiled(&entry, 0, 0, 0, 0, xs, ys, true, true, 0, 0, 0, 0, 0xFFFFFF, 1.0); };
    auto viaPage = [&](float xs, float ys)
    { return TexturePage_DrawTiled(page, 0, 0, 0, 0, xs, ys, true, true, 0, 0, 64, 64, 0xFFFFFF, 1.0); };
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        EXPECT_FALSE(viaEntry(bad, 1)) << bad;
        EXPECT_FALSE(viaEntry(1, bad)) << bad;
        EXPECT_FALSE(viaPage(bad, 1)) << bad;
        EXPECT_FALSE(viaPage(1, bad)) << bad;
    }
    EXPECT_TRUE(viaEntry(1e30f, 1));
    EXPECT_TRUE(viaPage(1e30f, 1));
    GraphicsFlush();
}

// Regions from reals a script controls (a GUI scale, a view's place, size and angle, the world
// transform) keep their edges and widths inside an int, and a view pushed by a surface target is
// stored as such edges; NaN gives edges at 0.
TEST(DrawCore, RegionsFromAnyReal)
{
    DrawScope scope;
    auto fits = [](const GR_IntRect& r)
    {
        return std::abs(int64_t(r.right) - r.left) <= INT32_MAX && std::abs(int64_t(r.bottom) - r.top) <= INT32_MAX;
    };
    GUI_Reset();
    GUIMaximise = true;
    for (float scale : {1e-30f, -1e-30f, INFINITY, NAN})
    {
        GUIScaleX = GUIScaleY = scale;
        Draw_UpdateVisibleRegion();
        EXPECT_TRUE(fits(g_Transform.viewRect)) << "GUI scale " << scale;
    }
    EXPECT_EQ(g_Transform.viewRect.left, 0) << "NaN";
    EXPECT_EQ(g_Transform.viewRect.right, 0) << "NaN";
    GUI_Reset();

    const int32_t surface = Surface_Create(8, 8, -1);
    for (float bad : {1e30f, -1e30f, INFINITY, NAN})
    {
        GR_SetViewRect(bad, bad, 64, 64, 0);
        EXPECT_TRUE(fits(g_Transform.viewRect)) << "view at " << bad;
        GR_SetViewRect(0, 0, bad, bad, 30);
        EXPECT_TRUE(fits(g_Transform.viewRect)) << "turned view of size " << bad;
        GR_SetView(bad, bad, bad, bad, bad);
        EXPECT_TRUE(Surface_SetTarget(0, surface)) << bad;
        Surface_ResetTarget();

        GR_SetViewRect(0, 0, 64, 64, 0);
        Matrix4 world;
        Matrix_Identity(&world);
        world.m[0] = world.m[12] = bad;
        GR_SetMatrix(GR_MATRIX_WORLD, &world);
        GR_UpdateClipBounds();
        EXPECT_TRUE(fits(g_Transform.bounds)) << "world scale " << bad;
        Matrix_Identity(&world);
        GR_SetMatrix(GR_MATRIX_WORLD, &world);
    }
    Surface_Free(surface, false);
}

// Fog distances are kept as 16-bit words on the device; NaN or far-off ones from the script
// reach it as 0 instead of through an undefined conversion.
TEST(DrawCore, FogDistancesOfAnyReal)
{
    DrawScope scope;
    GR_SetFog(true, 0xFF, NAN, 1e30f);
    GR_ReapplyStates();
    EXPECT_EQ(g_DrawState.fogStart, 0.0f);
    EXPECT_EQ(g_DrawState.fogEnd, 0.0f);
    GR_SetFog(false, 0, 0, 1);
}

TEST(DrawCore, ScreenReadBack)
{
    DrawScope scope;
    GR_SetViewRect(0, 0, 640, 480, 0);
    int w = 50, h = 50;
    uint32_t* block = GR_CaptureScreen(-10, -10, &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(block[0], 0xFF000000u) << "taken from (0, 0)";
    MemoryManager_Free(block);
    w = h = 10;
    EXPECT_EQ(GR_CaptureScreen(640, 0, &w, &h), nullptr);
    // The fake device answers pixel (x, y) as 0xFF00yyxx in ARGB; scripts see red and blue swapped.
    g_Transform.drawWidth = 640;
    g_Transform.drawHeight = 480;
    EXPECT_EQ(GR_ReadPixel(3, 5), 0xFF030500u);
}
