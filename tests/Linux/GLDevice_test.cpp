// Pixel tests on the OpenGL device: draw into the back buffer (or a render target), read the
// pixels back and compare exactly (or within one step where blending rounds).
#include "Linux/GLTestDevice.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace
{
class GLDevice : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
    }
    void TearDown() override
    {
        if (g_GRDevice) GLTest_End();
    }
};

// Lit pixels (not black) of a w x h block at (0, 0).
std::set<std::pair<int, int>> Lit(int w, int h)
{
    std::set<std::pair<int, int>> lit;
    const std::vector<uint32_t> px = GLTest_Read(0, 0, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[size_t(y) * w + x] & 0xFFFFFF) lit.insert({x, y});
    return lit;
}

std::set<std::pair<int, int>> Box(int x1, int y1, int x2, int y2, bool outline)
{
    std::set<std::pair<int, int>> box;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (!outline || x == x1 || x == x2 || y == y1 || y == y2) box.insert({x, y});
    return box;
}

void Near(uint32_t actual, uint32_t expected, const char* what)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 1) << what << std::hex << ": got " << actual << " want " << expected;
    }
}

Texture* MakeTexture(int w, int h, const std::vector<uint32_t>& pixels)
{
    Texture* t = Texture_Create(w, h, false, true, GR_TEXFMT_A8R8G8B8);
    EXPECT_NE(t, nullptr);
    if (t)
    {
        EXPECT_TRUE(Texture_UploadPixels(t, 0, w, h, pixels.data()));
    }
    return t;
}

// A test-sized texture of varied colours and alphas, to blend over.
Texture* MakeBackground()
{
    std::vector<uint32_t> texels(size_t(kGLTestSize) * kGLTestSize);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint32_t(i * 2654435761u);
    return MakeTexture(kGLTestSize, kGLTestSize, texels);
}

// Draws into `into` (or the back buffer, if null): clears it, covers it with `background` drawn
// opaque, and sets the blend the draws that follow are tested under.
void BeginBlendOver(Texture* background, Texture* into, int src, int dest)
{
    if (into)
    {
        EXPECT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, into));
    }
    GR_Clear(0x00000000, 1.0f, 0, 1);
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 0);
    GLTest_TexturedRect(background, 0, 0, kGLTestSize, kGLTestSize);
    GraphicsFlush();
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 1);
    g_RenderStateCache.SetState(GR_STATE_SRCBLEND, src);
    g_RenderStateCache.SetState(GR_STATE_DESTBLEND, dest);
}

// Puts the normal blend back and reads what BeginBlendOver's target holds, leaving it.
std::vector<uint32_t> EndBlendOver(Texture* into)
{
    g_RenderStateCache.SetState(GR_STATE_SRCBLEND, 5);
    g_RenderStateCache.SetState(GR_STATE_DESTBLEND, 6);
    std::vector<uint32_t> pixels = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    if (into)
    {
        EXPECT_TRUE(RenderTarget_Pop());
    }
    return pixels;
}

// Draws each case into the back buffer and into `target` with a device shortcut off and then on:
// the same bytes both ways, and the shortcut's counter up by `taken(case)` the second time.
template <class Case, size_t N, class Draw, class Taken>
void ExpectShortcutKeepsBytes(const Case (&cases)[N], Texture* target, bool GLDeviceTestHooks::*use,
                              uint64_t GLDeviceTestHooks::*counter, Draw draw, Taken taken)
{
    GLDeviceTestHooks& hooks = GLDevice_TestHooks();
    for (const Case& c : cases)
        for (Texture* into : {static_cast<Texture*>(nullptr), target})
        {
            const std::string what = std::string(c.name) + (into ? ", surface" : ", back buffer");
            hooks.*use = false;
            const std::vector<uint32_t> without = draw(c, into);
            hooks.*use = true;
            const uint64_t before = hooks.*counter;
            EXPECT_EQ(draw(c, into), without) << what;
            EXPECT_EQ(hooks.*counter - before, uint64_t(taken(c))) << what;
        }
}

// Makes a 16 x 16 render target and draws into it from here on; null (with a failure) if it
// cannot be made or bound.
Texture* BeginTarget16()
{
    Texture* target = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    EXPECT_NE(target, nullptr);
    if (!target) return nullptr;
    if (!RenderTarget_Push() || !RenderTarget_Set(0, target))
    {
        ADD_FAILURE() << "render target not bound";
        Texture_Free(target);
        return nullptr;
    }
    Graphics_SetDeviceViewport(0, 0, 16, 16);
    GLTest_Set2DView(16, 16);
    return target;
}

// Draws into the back buffer again, with its whole view.
void EndTarget()
{
    EXPECT_TRUE(RenderTarget_Pop());
    Graphics_SetDeviceViewport(0, 0, kGLTestSize, kGLTestSize);
    GLTest_Set2DView(kGLTestSize, kGLTestSize);
}
} // namespace

TEST_F(GLDevice, ClearsInBothFormsAndOnlyInsideAScene)
{
    GR_Clear(0x00FF0000, 1.0f, 0, 7); // script blue
    EXPECT_EQ(GLTest_Pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(GLTest_Pixel(63, 63) & 0xFFFFFF, 0x0000FFu);
    GR_Clear(0x8000FF00, 1.0f, 0, 1); // the top byte becomes the alpha
    EXPECT_EQ(GLTest_Pixel(10, 20), 0x8000FF00u);

    // The quad form: same result, matrices and states as they were, depth untouched by flags 1.
    g_Graphics.manualClear = true;
    Matrix4 before[3];
    for (int i = 0; i < 3; ++i)
        GR_GetMatrix(i, &before[i]);
    g_RenderStateCache.SetState(GR_STATE_CULLMODE, 2);
    GR_Clear(0xFF0000FF, 1.0f, 0, 1); // red
    EXPECT_EQ(GLTest_Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(GLTest_Pixel(63, 0), 0xFFFF0000u);
    EXPECT_EQ(GLTest_Pixel(0, 63), 0xFFFF0000u);
    EXPECT_EQ(GLTest_Pixel(63, 63), 0xFFFF0000u);
    for (int i = 0; i < 3; ++i)
    {
        Matrix4 after;
        GR_GetMatrix(i, &after);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(after.m[k], before[i].m[k]) << "matrix " << i << " element " << k;
    }
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_CULLMODE), 2);
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_COLORWRITEENABLE), 15);
    EXPECT_TRUE(GR_GetProjectionNudge());
    // Flags 2 clears depth only: the colour stays.
    GR_Clear(0xFF00FF00, 1.0f, 0, 2);
    EXPECT_EQ(GLTest_Pixel(5, 5), 0xFFFF0000u);
    g_RenderStateCache.SetState(GR_STATE_CULLMODE, 0);
    g_Graphics.manualClear = false;

    // Outside a scene nothing happens, in both forms.
    GLTest_End();
    GR_Clear(0xFFFFFFFF, 1.0f, 0, 7);
    g_Graphics.manualClear = true;
    GR_Clear(0xFFFFFFFF, 1.0f, 0, 7);
    g_Graphics.manualClear = false;
    EXPECT_EQ(GLTest_Pixel(5, 5), 0xFFFF0000u);
    Graphics_BeginScene();
}

TEST_F(GLDevice, FilledAndOutlinedRectanglesCoverTheSamePixels)
{
    // Filled: pixels 10..20 on both axes, 11 x 11.
    GLTest_FillRect(10, 10, 20, 20, 0xFFFFFFFF);
    GraphicsFlush();
    EXPECT_EQ(Lit(kGLTestSize, kGLTestSize), Box(10, 10, 20, 20, false));

    // Outlined as the rectangle outline is drawn: a closed line strip through the +1 vertices,
    // then the four corners as points; it lights exactly the edge pixels.
    GR_Clear(0, 1.0f, 0, 7);
    ColourVertex* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_LINESTRIP, nullptr, 16, 5));
    const float c[5][2] = {{11, 11}, {21, 11}, {21, 21}, {11, 21}, {11, 11}};
    for (int i = 0; i < 5; ++i)
        v[i] = {c[i][0], c[i][1], 0, 0xFFFFFFFF};
    v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_POINTLIST, nullptr, 16, 4));
    for (int i = 0; i < 4; ++i)
        v[i] = {c[i][0], c[i][1], 0, 0xFFFFFFFF};
    GraphicsFlush();
    EXPECT_EQ(Lit(kGLTestSize, kGLTestSize), Box(10, 10, 20, 20, true));
}

TEST_F(GLDevice, EachPrimitiveTypeDraws)
{
    struct Case
    {
        int type;
        std::vector<std::pair<float, float>> vertices;
        std::set<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases = {
        // Points land on the pixel one up and left of their +1 vertex.
        {GR_PRIM_POINTLIST, {{6, 6}, {41, 31}}, {{5, 5}, {40, 30}}},
        // Lines leave out their last pixel.
        {GR_PRIM_LINELIST, {{3, 8}, {7, 8}}, {{2, 7}, {3, 7}, {4, 7}, {5, 7}}},
        {GR_PRIM_LINESTRIP, {{3, 3}, {6, 3}, {6, 6}}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}, {5, 4}}},
        // Triangles cover the pixel centres inside them (no shift).
        {GR_PRIM_TRIANGLELIST, {{0, 0}, {2.2f, 0}, {0, 2.2f}}, {{0, 0}, {1, 0}, {0, 1}}},
        {GR_PRIM_TRIANGLESTRIP, {{4, 4}, {6, 4}, {4, 6}, {6, 6}}, Box(4, 4, 5, 5, false)},
        {GR_PRIM_TRIANGLEFAN, {{8, 8}, {11, 8}, {11, 11}, {8, 11}}, Box(8, 8, 10, 10, false)},
    };
    for (const Case& c : cases)
    {
        GR_Clear(0, 1.0f, 0, 7);
        ColourVertex* v =
            static_cast<ColourVertex*>(VertexBatch_Alloc(c.type, nullptr, 16, int(c.vertices.size())));
        for (size_t i = 0; i < c.vertices.size(); ++i)
            v[i] = {c.vertices[i].first, c.vertices[i].second, 0, 0xFF00FF00};
        GraphicsFlush();
        EXPECT_EQ(Lit(kGLTestSize, kGLTestSize), c.expected) << "primitive type " << c.type;
        EXPECT_EQ(GLTest_Pixel(c.expected.begin()->first, c.expected.begin()->second), 0xFF00FF00u);
    }
}

TEST_F(GLDevice, BlendModes)
{
    // Destination 0x404040, source red at alpha 128 (0.502).
    struct Case
    {
        const char* name;
        int src, dest;
        uint32_t expected;
    } cases[] = {
        {"normal", 5, 6, 0x00A02020},   // 255 a + 64 (1 - a)
        {"add", 5, 2, 0x00C04040},      // 255 a + 64
        {"max", 5, 4, 0x00804040},      // 255 a + 64 (1 - src colour): red 128 + 0, others 64
        {"subtract", 1, 4, 0x00004040}, // 0 + 64 (1 - src colour)
    };
    for (const Case& c : cases)
    {
        GR_Clear(0xFF404040, 1.0f, 0, 7);
        g_RenderStateCache.SetState(GR_STATE_SRCBLEND, c.src);
        g_RenderStateCache.SetState(GR_STATE_DESTBLEND, c.dest);
        GLTest_FillRect(0, 0, 7, 7, 0x80FF0000);
        GraphicsFlush();
        Near(GLTest_Pixel(3, 3) & 0xFFFFFF, c.expected, c.name);
    }
}

TEST_F(GLDevice, AlphaTestDiscardsFailingPixels)
{
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 0);
    g_RenderStateCache.SetState(GR_STATE_ALPHATESTENABLE, 1);
    g_RenderStateCache.SetState(GR_STATE_ALPHAREF, 128);
    GLTest_FillRect(0, 0, 3, 3, 0x80FFFFFF); // 128: not greater than 128
    GLTest_FillRect(4, 0, 7, 3, 0x81FFFFFF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(GLTest_Pixel(5, 1), 0x81FFFFFFu);
    g_RenderStateCache.SetState(GR_STATE_ALPHAFUNC, 7); // greater or equal
    GLTest_FillRect(0, 0, 3, 3, 0x80FFFFFF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(1, 1), 0x80FFFFFFu);
}

TEST_F(GLDevice, LinearTableFogByDepthInOrthographicViews)
{
    // The 2D view puts z = 0 halfway through the depth range (0.49997): about half fog.
    g_RenderStateCache.SetState(GR_STATE_FOGENABLE, 1);
    g_RenderStateCache.SetState(GR_STATE_FOGTABLEMODE, 3);
    g_RenderStateCache.SetState(GR_STATE_FOGCOLOR, int32_t(0xFFFF0000u));
    g_RenderStateCache.SetState(GR_STATE_FOGSTART, 0);        // 0.0f
    g_RenderStateCache.SetState(GR_STATE_FOGEND, 0x3F800000); // 1.0f
    GLTest_FillRect(0, 0, 7, 7, 0xFF0000FF);
    // Far away: nearly all fog.
    GLTest_FillRect(8, 0, 15, 7, 0xFF0000FF, 15000.0f);
    GraphicsFlush();
    Near(GLTest_Pixel(3, 3) & 0xFFFFFF, 0x00800080, "half fog");
    const uint32_t far = GLTest_Pixel(10, 3);
    EXPECT_GE((far >> 16) & 0xFF, 0xEFu);
    EXPECT_LE(far & 0xFF, 0x10u);
    g_RenderStateCache.SetState(GR_STATE_FOGENABLE, 0);
    GLTest_FillRect(0, 0, 7, 7, 0xFF0000FF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFF0000FFu);
}

TEST_F(GLDevice, TextureUploadAndPointSampling)
{
    // A 2 x 2 texture drawn at 8 x scale with point filtering: four exact 8 x 8 blocks, the
    // first texel at the top left.
    Texture* t = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    ASSERT_NE(t, nullptr);
    g_RenderStateCache.SetSamplerState(0, 0, 1);
    g_RenderStateCache.SetSamplerState(0, 1, 1);
    GLTest_TexturedRect(t, 0, 0, 16, 16);
    GraphicsFlush();
    const std::vector<uint32_t> px = GLTest_Read(0, 0, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint32_t want =
                (y < 8) ? (x < 8 ? 0xFFFF0000 : 0xFF00FF00) : (x < 8 ? 0xFF0000FF : 0xFFFFFFFF);
            ASSERT_EQ(px[size_t(y) * 16 + x], want) << x << "," << y;
        }
    // Modulated by the vertex colour; with stage blending off the texture alone.
    GLTest_TexturedRect(t, 0, 0, 16, 16, 0xFF808080);
    GraphicsFlush();
    Near(GLTest_Pixel(12, 12) & 0xFFFFFF, 0x808080, "modulate");
    Texture_SetStageBlend(false);
    GLTest_TexturedRect(t, 0, 0, 16, 16, 0xFF808080);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(12, 12), 0xFFFFFFFFu);
    Texture_SetStageBlend(true);

    // Read back from the texture: the part outside is zero.
    uint32_t* back = Graphics_ReadTexturePixels(t, 1, 1, 3, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0], 0xFFFFFFFFu);
    EXPECT_EQ(back[1], 0u);
    EXPECT_EQ(back[3], 0u);
    MemoryManager_Free(back);
    Texture_Free(t);
}

TEST_F(GLDevice, RenderTargetPushAndPop)
{
    Texture* target = BeginTarget16();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Texture_Width(target), 16);
    GR_Clear(0xFF00FF00, 1.0f, 0, 7);        // green
    GLTest_FillRect(0, 0, 3, 3, 0xFFFF0000); // red top-left corner
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(1, 1), 0xFFFF0000u); // read-back follows the target
    EXPECT_EQ(GLTest_Pixel(8, 8), 0xFF00FF00u);
    EndTarget();
    EXPECT_EQ(GLTest_Pixel(8, 8), 0xFF000000u); // the back buffer is untouched

    // Drawn on the screen the target keeps its orientation: red at the top left.
    g_RenderStateCache.SetSamplerState(0, 0, 1);
    g_RenderStateCache.SetSamplerState(0, 1, 1);
    GLTest_TexturedRect(target, 32, 32, 48, 48);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(33, 33), 0xFFFF0000u);
    EXPECT_EQ(GLTest_Pixel(46, 46), 0xFF00FF00u);
    Texture_Free(target);
}

// Targets bound again draw into themselves, and a target freed while attached leaves nothing
// behind: the next texture (which may get its GL name) is drawn into, not the freed one.
TEST_F(GLDevice, TargetsBoundAgainAndTargetsRemadeDrawIntoThemselves)
{
    Texture* a = BeginTarget16();
    ASSERT_NE(a, nullptr);
    GR_Clear(0xFF404040, 1.0f, 0, 7); // grey (clears take ABGR)
    Texture* b = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(RenderTarget_Set(0, b));
    GR_Clear(0xFF00FF00, 1.0f, 0, 7);
    GLTest_FillRect(0, 0, 3, 3, 0xFF0000FF);
    GraphicsFlush();
    ASSERT_TRUE(RenderTarget_Set(0, a));
    GLTest_FillRect(12, 12, 15, 15, 0xFFFFFFFF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(8, 8), 0xFF404040u);
    EXPECT_EQ(GLTest_Pixel(13, 13), 0xFFFFFFFFu);
    EXPECT_EQ(GLTest_Pixel(1, 1), 0xFF404040u);
    ASSERT_TRUE(RenderTarget_Set(0, b));
    EXPECT_EQ(GLTest_Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(GLTest_Pixel(13, 13), 0xFF00FF00u);

    // Freed while it is the bound target (GL takes it off the framebuffer), and while another
    // is (it stays on the framebuffer that is not bound); then remade and drawn into.
    for (int bound = 0; bound < 2; ++bound)
    {
        ASSERT_TRUE(RenderTarget_Set(0, bound ? b : a));
        GLTest_FillRect(0, 0, 15, 15, 0xFF808080);
        GraphicsFlush();
        ASSERT_TRUE(RenderTarget_Set(0, b));
        Texture_Free(a);
        a = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(RenderTarget_Set(0, a));
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        GLTest_FillRect(4, 4, 7, 7, 0xFFFFFF00);
        GraphicsFlush();
        EXPECT_EQ(GLTest_Pixel(5, 5), 0xFFFFFF00u) << "bound " << bound;
        EXPECT_EQ(GLTest_Pixel(10, 10), 0xFF000000u) << "bound " << bound;
    }
    EndTarget();
    GLTest_TexturedRect(a, 0, 0, 16, 16);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(5, 5), 0xFFFFFF00u);
    Texture_Free(a);
    Texture_Free(b);
}

TEST_F(GLDevice, DepthTestUsesTheZeroToOneRange)
{
    // Larger z is farther in the 2D view; with the default less-or-equal test a nearer quad
    // covers a farther one whatever the drawing order.
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 1);
    GLTest_FillRect(0, 0, 7, 7, 0xFFFF0000, 100.0f);
    GLTest_FillRect(0, 0, 7, 7, 0xFF00FF00, 200.0f);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFFFF0000u);
    GLTest_FillRect(0, 0, 7, 7, 0xFF0000FF, -15000.0f);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFF0000FFu);
    // A depth clear lets the far quad through again.
    GR_Clear(0, 1.0f, 0, 2);
    GLTest_FillRect(0, 0, 7, 7, 0xFF00FF00, 200.0f);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFF00FF00u);
}

TEST_F(GLDevice, CopyRectClipsToBothTextures)
{
    Texture* source = Texture_Create(8, 8, true, true, GR_TEXFMT_A8R8G8B8);
    Texture* destination = Texture_Create(8, 8, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(source && destination);
    RenderTarget_Push();
    RenderTarget_Set(0, source);
    GR_Clear(0xFF0000FF, 1.0f, 0, 1); // red
    RenderTarget_Pop();
    // Source origin -2: two columns fall away and the copy lands two further right; only the
    // four source rows from 4 on exist.
    Texture_CopyRect(destination, 0, 0, source, -2, 4, 20, 20);
    uint32_t* px = Graphics_ReadTexturePixels(destination, 0, 0, 8, 8);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[1], 0u);
    EXPECT_EQ(px[2], 0xFFFF0000u);
    EXPECT_EQ(px[3 * 8 + 7], 0xFFFF0000u);
    EXPECT_EQ(px[4 * 8 + 7], 0u);
    MemoryManager_Free(px);
    Texture_Free(source);
    Texture_Free(destination);
}

TEST_F(GLDevice, CullingFollowsTheScreenWinding)
{
    // Clockwise on a y-down screen: (0,0) -> (8,0) -> (0,8).
    const float cw[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    const float ccw[3][2] = {{16, 0}, {16, 8}, {24, 0}};
    for (int mode : {0, 1, 2})
    {
        GR_Clear(0, 1.0f, 0, 7);
        g_RenderStateCache.SetState(GR_STATE_CULLMODE, mode);
        ColourVertex* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 6));
        for (int i = 0; i < 3; ++i)
            v[i] = {cw[i][0], cw[i][1], 0, 0xFFFFFFFF};
        for (int i = 0; i < 3; ++i)
            v[3 + i] = {ccw[i][0], ccw[i][1], 0, 0xFFFFFFFF};
        GraphicsFlush();
        const bool cwDrawn = (GLTest_Pixel(1, 1) & 0xFFFFFF) != 0,
                   ccwDrawn = (GLTest_Pixel(17, 1) & 0xFFFFFF) != 0;
        EXPECT_EQ(cwDrawn, mode != 1) << "cull mode " << mode;
        EXPECT_EQ(ccwDrawn, mode != 2) << "cull mode " << mode;
    }
}

TEST_F(GLDevice, AntialiasingTakesEffectAtTheNextReset)
{
    auto edgeShades = []()
    {
        GR_Clear(0, 1.0f, 0, 7);
        ColourVertex* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 3));
        v[0] = {0, 0, 0, 0xFFFFFFFF};
        v[1] = {40, 0, 0, 0xFFFFFFFF};
        v[2] = {0, 13, 0, 0xFFFFFFFF};
        GraphicsFlush();
        int partial = 0;
        for (uint32_t p : GLTest_Read(0, 0, 40, 13))
            if ((p & 0xFF) != 0 && (p & 0xFF) != 0xFF) ++partial;
        return partial;
    };
    EXPECT_EQ(edgeShades(), 0);
    if (!(g_Graphics.antialiasMask & 4)) GTEST_SKIP() << "no 4-sample support";
    Graphics_SetAntialiasing(4);
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_EQ(g_Graphics.wantedSamples, 4);
    EXPECT_GT(edgeShades(), 10);
    Graphics_SetAntialiasing(0);
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_EQ(edgeShades(), 0);
    EXPECT_EQ(g_Graphics.drawWidth, kGLTestSize);
}

TEST_F(GLDevice, ABackBufferOfAnotherSizeDrawsIntoAWindowSurfaceFromTheNextFrame)
{
    // The test window's GL surface keeps its first size (64 x 64). A back buffer of another size
    // is an FBO for the frame of the change; after the present it is a window surface of its own
    // size, drawn and read like the FBO.
    const int w = 96, h = 80;
    auto scene = [&]()
    {
        Graphics_SetDeviceViewport(0, 0, w, h);
        GLTest_Set2DView(w, h);
        GR_Clear(0xFF404040, 1.0f, 0, 7);
        GLTest_FillRect(70, 60, 90, 75, 0xFFFF8000);
        GLTest_FillRect(0, 0, 4, 2, 0x80FFFFFF);
        GraphicsFlush();
        return GLTest_Read(0, 0, w, h);
    };
    ASSERT_NE(g_GRDevice, nullptr);
    g_Graphics.drawWidth = w, g_Graphics.drawHeight = h; // what screen reads are clipped to
    ASSERT_TRUE(g_GRDevice->Reset(w, h, false, 0));
    EXPECT_FALSE(GLDevice_BackBufferIsWindow());
    const std::vector<uint32_t> inFbo = scene();
    EXPECT_EQ(inFbo[size_t(75) * w + 90], 0xFFFF8000u);
    EXPECT_EQ(inFbo[size_t(76) * w + 91], 0xFF404040u);
    ASSERT_TRUE(g_GRDevice->Present());
    // Only where the context moves between surfaces; elsewhere it stays an FBO copied at present.
    EXPECT_EQ(GLDevice_BackBufferIsWindow(), GLDevice_LivePaths().surfaceWindows);
    EXPECT_EQ(scene(), inFbo);
    // Back to the first size: again a window surface after one present.
    g_Graphics.drawWidth = g_Graphics.drawHeight = kGLTestSize;
    ASSERT_TRUE(g_GRDevice->Reset(kGLTestSize, kGLTestSize, false, 0));
    ASSERT_TRUE(g_GRDevice->Present());
    EXPECT_TRUE(GLDevice_BackBufferIsWindow());
    Graphics_SetDeviceViewport(0, 0, kGLTestSize, kGLTestSize);
    GLTest_Set2DView(kGLTestSize, kGLTestSize);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    GLTest_FillRect(60, 60, 63, 63, 0xFFFFFFFF);
    GraphicsFlush();
    EXPECT_EQ(Lit(kGLTestSize, kGLTestSize), Box(60, 60, 63, 63, false));
}

TEST_F(GLDevice, ViewportPlacesTheViewInTheTarget)
{
    Graphics_SetDeviceViewport(32, 16, 32, 32);
    GLTest_Set2DView(32, 32);
    GLTest_FillRect(0, 0, 3, 3, 0xFFFFFFFF);
    GraphicsFlush();
    EXPECT_EQ(Lit(kGLTestSize, kGLTestSize), Box(32, 16, 35, 19, false));
}

TEST_F(GLDevice, LightingScalesTheVertexColour)
{
    // One white directional light shining into the screen onto faces turned to the viewer.
    GR_DeviceLight light = {};
    light.type = 3;
    light.colour[0] = light.colour[1] = light.colour[2] = light.colour[3] = 1.0f;
    light.direction[2] = 1.0f;
    g_GRDevice->SetLight(0, light);
    g_GRDevice->SetRenderState(GR_RS_AMBIENT, 0xFF404040);
    g_RenderStateCache.SetState(GR_STATE_LIGHTING, 1);
    auto quad = [](float x)
    {
        NormalVertex* v =
            static_cast<NormalVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, nullptr, 36, 4));
        const float c[4][2] = {{x, 0}, {x + 8, 0}, {x, 8}, {x + 8, 8}};
        for (int i = 0; i < 4; ++i)
            v[i] = {c[i][0], c[i][1], 0, 0, 0, -1, 0xFF808080, 0, 0};
        GraphicsFlush();
    };
    quad(0); // light off: the ambient alone, not tinted by the vertex colour
    g_GRDevice->EnableLight(0, true);
    quad(16);
    Near(GLTest_Pixel(4, 4) & 0xFFFFFF, 0x404040, "ambient only");
    Near(GLTest_Pixel(20, 4) & 0xFFFFFF, 0xC0C0C0, "lit: vertex colour x light + ambient");
    g_GRDevice->EnableLight(0, false);
    g_GRDevice->SetRenderState(GR_RS_AMBIENT, 0);
}

TEST_F(GLDevice, PointLightsFadeWithDistanceAndStopAtTheirRange)
{
    // A quad at z = 0 lit per vertex by a white point light 50 in front of its centre: each
    // corner is 67.4 away, N.L = 50 / 67.4, attenuation 1 / (1 + d / range).
    g_RenderStateCache.SetState(GR_STATE_LIGHTING, 1);
    g_GRDevice->SetRenderState(GR_RS_AMBIENT, 0);
    g_GRDevice->EnableLight(0, true);
    struct Case
    {
        float range;
        double expected; // 0..255
    } cases[] = {{100.0f, 0}, {60.0f, 0}};
    const double d = std::sqrt(32.0 * 32 + 32 * 32 + 50 * 50);
    cases[0].expected = 128.0 * (50 / d) / (1 + d / 100);
    for (const Case& c : cases)
    {
        GR_DeviceLight light = {};
        light.type = 1;
        light.colour[0] = light.colour[1] = light.colour[2] = 1.0f;
        light.position[0] = 32, light.position[1] = 32, light.position[2] = -50;
        light.range = c.range;
        g_GRDevice->SetLight(0, light);
        NormalVertex* v = static_cast<NormalVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, nullptr, 36, 4));
        const float corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
        for (int i = 0; i < 4; ++i)
            v[i] = {corners[i][0], corners[i][1], 0, 0, 0, -1, 0xFF808080, 0, 0};
        GraphicsFlush();
        Near(GLTest_Pixel(32, 32) & 0xFF, uint32_t(std::lround(c.expected)), "point light");
    }
    g_GRDevice->EnableLight(0, false);
}

TEST_F(GLDevice, FlatShadingTakesTheFirstVertex)
{
    g_RenderStateCache.SetState(GR_STATE_SHADEMODE, 1);
    ColourVertex* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 3));
    v[0] = {0, 0, 0, 0xFFFF0000};
    v[1] = {16, 0, 0, 0xFF00FF00};
    v[2] = {0, 16, 0, 0xFF0000FF};
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(GLTest_Pixel(1, 12), 0xFFFF0000u);
}

TEST_F(GLDevice, ImagesDecodeAtTheirOwnSizeAndBadDataFails)
{
    // A 3 x 2 24-bit BMP, bottom-up rows padded to 4 bytes.
    std::vector<uint8_t> bmp(54 + 2 * 12, 0);
    auto u32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    u32(2, uint32_t(bmp.size()));
    u32(10, 54);
    u32(14, 40);
    u32(18, 3);
    u32(22, 2);
    bmp[26] = 1, bmp[28] = 24;
    uint8_t* bottom = &bmp[54];
    uint8_t* top = &bmp[66];
    top[0] = 0xFF;    // top-left blue (B, G, R)
    bottom[8] = 0xFF; // bottom-right red
    TextureImageInfo info = {};
    Texture* t = Texture_CreateFromData(bmp.data(), bmp.size(), &info, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(Texture_Width(t), 3);
    uint32_t* px = Graphics_ReadTexturePixels(t, 0, 0, 3, 2);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0xFF0000FFu);
    EXPECT_EQ(px[5], 0xFFFF0000u);
    MemoryManager_Free(px);
    Texture_Free(t);

    std::vector<uint8_t> truncated(bmp.begin(), bmp.begin() + 60);
    EXPECT_EQ(Texture_CreateFromData(truncated.data(), truncated.size(), &info, 0), nullptr);
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    std::vector<uint8_t> brokenPng(png, png + sizeof(png));
    EXPECT_EQ(Texture_CreateFromData(brokenPng.data(), brokenPng.size(), &info, 0), nullptr);
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
    EXPECT_EQ(Texture_CreateFromData(jpeg.data(), jpeg.size(), &info, 0), nullptr);
}

TEST_F(GLDevice, BuiltinTexturesHaveTheirSizes)
{
    EmbeddedTexture_SetTable(EmbeddedTexture_BuiltinTable(), 0);
    EXPECT_EQ(EmbeddedTexture_Create(17), nullptr);
    EXPECT_EQ(EmbeddedTexture_Create(-1), nullptr);
    Texture* font = EmbeddedTexture_Create(15);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Texture_Width(font), 256);
    EXPECT_EQ(Texture_Height(font), 128);
    Texture* disk = EmbeddedTexture_Create(2); // pt_shape_disk
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(Texture_Width(disk), 64);
    uint32_t* px = Graphics_ReadTexturePixels(disk, 0, 0, 64, 64);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[32 * 64 + 32], 0xFFFFFFFFu); // opaque white in the middle
    EXPECT_EQ(px[0] >> 24, 0u);               // clear in the corner
    MemoryManager_Free(px);
    Texture* big = EmbeddedTexture_Create(16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(Texture_Width(big), 1024);
    Texture_Free(font);
    Texture_Free(disk);
    Texture_Free(big);
}

// Clears are held back until something needs them: whatever comes next (a draw over part of the
// target, sampling the cleared target, reading it, a quad that covers it) must see the clear.
// A depth-stencil buffer gets its memory at the first draw that tests depth in it. That draw sees
// it as it would have been all along: cleared to far when its target was made, or as the last
// depth clear left it. Render targets, and the back buffer when it is not the window (the
// multisampled one).
TEST_F(GLDevice, DepthBuffersMadeAtTheirFirstTestedDrawKeepTheirClears)
{
    // Whether a green quad at z = 0 (depth 0.49997) passes the test in the bound target after
    // `clear` (-1: none, else a depth-only clear to that value).
    auto passes = [](float clear)
    {
        if (clear >= 0.0f) g_GRDevice->Clear(GR_CLEAR_ZBUFFER, 0, clear, 0); // GR_Clear always clears to 1
        g_RenderStateCache.SetState(GR_STATE_ZENABLE, 1);
        GLTest_FillRect(0, 0, 7, 7, 0xFF00FF00, 0.0f);
        GraphicsFlush();
        g_RenderStateCache.SetState(GR_STATE_ZENABLE, 0);
        return GLTest_Pixel(3, 3) == 0xFF00FF00u;
    };
    const float cases[] = {-1.0f, 0.0f, 1.0f};
    for (float clear : cases)
    {
        Texture* target = BeginTarget16();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(passes(clear), clear != 0.0f) << "target, clear " << clear;
        EndTarget();
        Texture_Free(target);
    }
    if (!(g_Graphics.antialiasMask & 4)) GTEST_SKIP() << "no 4-sample support";
    for (float clear : cases)
    {
        Graphics_SetAntialiasing(4); // a new back buffer each time
        ASSERT_TRUE(Graphics_ResetDevice());
        GR_Clear(0xFF000000, 1.0f, 0, 1);
        EXPECT_EQ(passes(clear), clear != 0.0f) << "back buffer, clear " << clear;
        Graphics_SetAntialiasing(0);
        ASSERT_TRUE(Graphics_ResetDevice());
    }
}

TEST_F(GLDevice, HeldBackClearsKeepTheirResult)
{
    Texture* target = BeginTarget16();
    ASSERT_NE(target, nullptr);
    GR_Clear(0xFF0000FF, 1.0f, 0, 7); // red, then sampled before anything is drawn into it
    EndTarget();
    GLTest_TexturedRect(target, 0, 0, 16, 16);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(8, 8), 0xFFFF0000u);

    // Cleared twice, then covered by an opaque quad: the quad; cleared, then half drawn: both.
    GR_Clear(0xFF00FF00, 1.0f, 0, 1);
    GR_Clear(0xFFFF0000, 1.0f, 0, 1);
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 0);
    GLTest_FillRect(0, 0, kGLTestSize - 1, kGLTestSize - 1, 0x800000FF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(0, 0), 0x800000FFu);
    EXPECT_EQ(GLTest_Pixel(63, 63), 0x800000FFu);
    GR_Clear(0xFF00FF00, 1.0f, 0, 1);
    GLTest_FillRect(0, 0, 31, 63, 0xFF0000FF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(GLTest_Pixel(50, 10), 0xFF00FF00u);

    // A depth clear held back is done before the next draw that tests depth: a square behind
    // the one drawn before the clear still shows.
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 1);
    GLTest_FillRect(0, 0, 7, 7, 0xFF000080, -10000.0f);
    GraphicsFlush();
    GR_Clear(0, 1.0f, 0, 2);
    GLTest_FillRect(0, 0, 7, 7, 0xFFFFFFFF, 0.0f);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFFFFFFFFu);
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 0);
    Texture_Free(target);
}

// Quads drawn from the static index buffer give the pixels of the same quads as triangle lists,
// past the most one quad batch holds (the later quads of a pixel cover the earlier ones); frames
// that stream more than half the streaming buffer each wrap round it without new storage.
TEST_F(GLDevice, QuadBatchesMatchTriangleListsAndReuseTheStream)
{
    constexpr int kQuads = 20000, kPixels = kGLTestSize * kGLTestSize;
    ASSERT_GT(kQuads, VertexBatch_MaxQuads());
    auto corner = [](int q, int k, uint32_t* colour) -> TexturedVertex
    {
        const float x = float(q % kPixels % kGLTestSize), y = float(q % kPixels / kGLTestSize);
        *colour = 0xFF000000u | uint32_t(q * 2654435761u >> 8);
        static const float kAt[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        return {x + kAt[k][0], y + kAt[k][1], 0, *colour, 0, 0};
    };
    auto drawQuads = [&]
    {
        for (int q = 0; q < kQuads; ++q)
        {
            auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(nullptr, 24, 1));
            ASSERT_NE(v, nullptr);
            uint32_t c;
            for (int k = 0; k < 4; ++k)
                v[k] = corner(q, k, &c);
        }
        GraphicsFlush();
    };
    drawQuads();
    const std::vector<uint32_t> quads = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    uint32_t last = 0;
    corner(kQuads - 1, 0, &last);
    EXPECT_EQ(quads[(kQuads - 1) % kPixels], last);

    GR_Clear(0xFF000000, 1.0f, 0, 7);
    static const int kList[6] = {0, 1, 2, 2, 3, 0};
    for (int q = 0; q < kQuads; ++q)
    {
        auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 24, 6));
        uint32_t c;
        for (int k = 0; k < 6; ++k)
            v[k] = corner(q, kList[k], &c);
    }
    GraphicsFlush();
    EXPECT_EQ(GLTest_Read(0, 0, kGLTestSize, kGLTestSize), quads);

    // 20,000 quads are 1.9 MB a frame.
    const int storages = GLDevice_StreamStorageCount();
    for (int frame = 0; frame < 8; ++frame)
    {
        GLTest_End();
        Graphics_Present();
        ASSERT_TRUE(GLTest_Begin());
        drawQuads();
    }
    EXPECT_EQ(GLDevice_StreamStorageCount(), storages);
    EXPECT_EQ(GLTest_Read(0, 0, kGLTestSize, kGLTestSize), quads);
}

namespace
{
// Quads crossing every edge of the current 64 x 64 target (whole and fractional corners, turned
// ones, one reaching far past two edges) and a fan leaving it, point and then linear sampled,
// modulated by per-corner colours, alpha blended; drawn with or without the guard-band viewport.
std::vector<uint32_t> EdgeScene(Texture* t, bool guard)
{
    struct Quad
    {
        float x, y, w, h, angle;
    };
    static const Quad kQuads[] = {{-9.3f, 10, 24, 20, 0},      {50.6f, -7.25f, 20, 16, 0}, {40, 52.5f, 30, 30, 0.4f},
                                  {-30, -30, 140, 40, 0.1f},   {-12, 40, 16, 16, 0},       {20, 20, 12.5f, 12, 0},
                                  {30.25f, 60, 9, 9, -0.7f}};
    static const uint32_t kCorners[4] = {0xFFFFFFFF, 0x80FF8040, 0xC040FF80, 0xFF8080FF};
    GLDevice_TestHooks().guardBand = guard;
    GR_Clear(0xFF101010, 1.0f, 0, 7);
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 1);
    for (int point = 1; point >= 0; --point)
    {
        g_RenderStateCache.SetSamplerState(0, 0, point);
        g_RenderStateCache.SetSamplerState(0, 1, point);
        for (const Quad& q : kQuads)
        {
            const float c = std::cos(q.angle), s = std::sin(q.angle);
            const float dx[4] = {0, q.w, q.w, 0}, dy[4] = {0, 0, q.h, q.h}, u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
            auto* quad = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(t, 24, 1));
            for (int i = 0; i < 4; ++i)
                quad[i] = {q.x + dx[i] * c - dy[i] * s, q.y + dx[i] * s + dy[i] * c, 0, kCorners[i], u[i], v[i]};
        }
        GraphicsFlush();
    }
    auto* fan = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLEFAN, nullptr, 16, 4));
    fan[0] = {32, 32, 0, 0xFFFF0000};
    fan[1] = {70.5f, 10, 0, 0x8000FF00};
    fan[2] = {66, 80.75f, 0, 0xFF0000FF};
    fan[3] = {-5, 66, 0, 0x40FFFFFF};
    GraphicsFlush();
    EXPECT_EQ(GLDevice_GuardBandApplied(), guard && GLDevice_LivePaths().guardBand);
    GLDevice_TestHooks().guardBand = true;
    return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
}
} // namespace

TEST_F(GLDevice, TrianglesCrossingTheEdgesDrawTheSamePixelsWithTheGuardBand)
{
    // The guard-band viewport leaves the clipping of these triangles to the rasteriser's edges
    // instead of llvmpipe's clipper: every pixel must stay the same, in the window and in a
    // render target.
    Texture* t = MakeTexture(4, 4, {0xFFFF0000, 0x80FFFFFF, 0x4000FF00, 0xFF0000FF, 0xC0123456, 0xFFFFFFFF,
                                    0x7F808080, 0x81808080, 0x00000000, 0xFF00FFFF, 0x10FF00FF, 0xF0F0F0F0,
                                    0xFF000000, 0x20202020, 0x9F9F9F9F, 0xFFFF8000});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EdgeScene(t, true), EdgeScene(t, false));
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_Set(0, target));
    EXPECT_EQ(EdgeScene(t, true), EdgeScene(t, false));
    ASSERT_TRUE(RenderTarget_Pop());
    Texture_Free(target);
    Texture_Free(t);
}

// Draws that cannot change a pixel are left out, and a surface drawn over a target is drawn only
// where its texels are not its clear colour or the target not its own: the same pixels as drawing
// everything, in the window and in a render target. The surface is cleared and given a small
// patch off its centre (at its left edge in one scene), then drawn scaled up as QUENBO draws its
// shadow (four passes a pixel apart, subtracted) or turned and filtered.
TEST_F(GLDevice, DrawsThatCannotChangeAPixelGiveTheSamePixelsLeftOut)
{
    struct Quad
    {
        float x, y, size, turn, pad; // texture coordinates -pad .. 1 + pad (clamped past the edges)
    };
    struct Scene
    {
        const char* name;
        uint32_t surfaceClear, patch, targetClear;
        int patchX, src, dest, point;
        std::vector<Quad> quads;
        int narrows; // where quads are narrowed: 0 nowhere, 1 in a surface (its colour is known), 2 anywhere
    };
    const std::vector<Quad> passes = {{-2, 0, 64, 0, 0}, {2, 0, 64, 0, 0}, {0, -2, 64, 0, 0}, {0, 2, 64, 0, 0}};
    const std::vector<Scene> scenes = {
        {"subtracted shadow", 0xFF000000, 0xC0FFFFFF, 0xFF101018, 3, 1, 4, 1, passes, 1},
        {"subtracted over transparent", 0x00000000, 0xFFFF8040, 0x80203040, 3, 1, 4, 1, passes, 2},
        {"added, turned, filtered", 0x00000000, 0xFF80FF40, 0xFF204060, 5, 5, 2, 0, {{8, 4, 40, 0.5f, 0}}, 2},
        {"added, clamped past the edge", 0x00000000, 0xFF80FF40, 0xFF204060, 0, 5, 2, 1, {{8, 4, 40, 0, 0.5f}}, 2},
        {"normal over opaque", 0xFF000000, 0x80FFFFFF, 0xFF102030, 3, 5, 6, 1, passes, 1},
        // Half-transparent texels blend with rounding: nothing is known of the result.
        {"normal over translucent", 0x80000000, 0x80FFFFFF, 0xFF102030, 3, 5, 6, 1, passes, 0},
    };
    auto drawScene = [](const Scene& s, Texture* surface, Texture* target)
    {
        // The surface: 16 x 16, its clear colour but for a 3 x 4 patch.
        EXPECT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, surface));
        Graphics_SetDeviceViewport(0, 0, 16, 16);
        GLTest_Set2DView(16, 16);
        GR_Clear(s.surfaceClear, 1.0f, 0, 1);
        GLTest_FillRect(float(s.patchX), 9, float(s.patchX + 2), 12, s.patch);
        GraphicsFlush();
        EXPECT_TRUE(RenderTarget_Pop());
        if (target)
        {
            EXPECT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, target));
        }
        Graphics_SetDeviceViewport(0, 0, kGLTestSize, kGLTestSize);
        GLTest_Set2DView(kGLTestSize, kGLTestSize);
        GR_Clear(s.targetClear, 1.0f, 0, 1);
        GLTest_FillRect(40, 40, 47, 47, 0xFF30C060); // something of the target's own
        for (int kind = 0; kind < 4; ++kind)
            g_RenderStateCache.SetSamplerState(0, kind, kind < 2 ? s.point : 1);
        g_RenderStateCache.SetState(GR_STATE_SRCBLEND, s.src);
        g_RenderStateCache.SetState(GR_STATE_DESTBLEND, s.dest);
        auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(surface, 24, int(s.quads.size())));
        for (size_t q = 0; q < s.quads.size(); ++q)
        {
            const Quad& d = s.quads[q];
            static const float kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k)
            {
                const float cx = (kCorner[k][0] - 0.5f) * d.size, cy = (kCorner[k][1] - 0.5f) * d.size;
                const float x = d.x + d.size / 2 + cx * std::cos(d.turn) - cy * std::sin(d.turn);
                const float y = d.y + d.size / 2 + cx * std::sin(d.turn) + cy * std::cos(d.turn);
                v[q * 4 + k] = {x, y, 0, 0xFFFFFFFF, kCorner[k][0] * (1 + 2 * d.pad) - d.pad,
                                kCorner[k][1] * (1 + 2 * d.pad) - d.pad};
            }
        }
        // Nothing at alpha 0 changes a pixel: a fill in the normal and the additive blend.
        GraphicsFlush();
        g_RenderStateCache.SetState(GR_STATE_SRCBLEND, 5);
        for (int dest : {6, 2})
        {
            g_RenderStateCache.SetState(GR_STATE_DESTBLEND, dest);
            GLTest_FillRect(0, 0, kGLTestSize - 1, kGLTestSize - 1, 0x00FFFFFF);
            GraphicsFlush();
        }
        g_RenderStateCache.SetState(GR_STATE_DESTBLEND, 6);
        GLTest_FillRect(20, 0, 27, 63, 0x40FF0000); // and a translucent one does
        GraphicsFlush();
        std::vector<uint32_t> pixels = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
        if (target)
        {
            EXPECT_TRUE(RenderTarget_Pop());
        }
        return pixels;
    };
    Texture* surface = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(surface && target);
    for (const Scene& s : scenes)
        for (Texture* into : {static_cast<Texture*>(nullptr), target})
        {
            const char* where = into ? "render target" : "back buffer";
            GLDevice_TestHooks().leaveOutUnchanged = false;
            const std::vector<uint32_t> every = drawScene(s, surface, into);
            GLDevice_TestHooks().leaveOutUnchanged = true;
            uint64_t leftOut0, narrowed0, leftOut, narrowed;
            leftOut0 = GLDevice_TestHooks().leftOut, narrowed0 = GLDevice_TestHooks().narrowed;
            const std::vector<uint32_t> fewer = drawScene(s, surface, into);
            leftOut = GLDevice_TestHooks().leftOut, narrowed = GLDevice_TestHooks().narrowed;
            EXPECT_EQ(fewer, every) << s.name << ", " << where;
            EXPECT_EQ(leftOut - leftOut0, 2u) << s.name << ", " << where;
            EXPECT_EQ(narrowed > narrowed0, s.narrows == 2 || (s.narrows == 1 && into)) << s.name << ", " << where;
        }
    g_RenderStateCache.SetState(GR_STATE_SRCBLEND, 5);
    g_RenderStateCache.SetState(GR_STATE_DESTBLEND, 6);
    Texture_Free(surface);
    Texture_Free(target);
}

// A surface still holding only its clear, of bytes 0 and 255, is drawn untextured in that colour:
// the same bytes over a target of varied colours and alphas under each blend, point or linear
// sampled, in the back buffer and in a surface. Its clear is still there for a later draw that
// samples it (modulated by grey), and a surface drawn into or of another colour is sampled.
TEST_F(GLDevice, ASurfaceOfOneKnownColourDrawsTheSameBytesUntextured)
{
    Texture* background = MakeBackground();
    Texture* surface = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(background && surface && target);
    struct Case
    {
        const char* name;
        uint32_t clear;
        bool patch; // a rectangle drawn into the surface after its clear
        int src, dest, point;
        bool untextured;
    };
    const Case cases[] = {
        {"subtracted black", 0xFF000000, false, 1, 4, 1, true},
        {"subtracted black, linear", 0xFF000000, false, 1, 4, 0, true},
        {"normal, transparent", 0x00000000, false, 5, 6, 1, false}, // changes nothing: left out
        {"normal, opaque green", 0xFF00FF00, false, 5, 6, 0, true},
        {"added white", 0xFFFFFFFF, false, 5, 2, 1, true},
        {"multiplied magenta", 0xFFFF00FF, false, 9, 1, 1, true},
        {"normal, grey", 0xFF808080, false, 5, 6, 1, false},
        {"subtracted black, drawn into", 0xFF000000, true, 1, 4, 1, false},
    };
    auto draw = [&](const Case& c, Texture* into)
    {
        EXPECT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, surface));
        Graphics_SetDeviceViewport(0, 0, 16, 16);
        GLTest_Set2DView(16, 16);
        GR_Clear(c.clear, 1.0f, 0, 1);
        if (c.patch) GLTest_FillRect(3, 9, 5, 12, 0xC0FFFFFF);
        GraphicsFlush();
        EXPECT_TRUE(RenderTarget_Pop());
        Graphics_SetDeviceViewport(0, 0, kGLTestSize, kGLTestSize);
        GLTest_Set2DView(kGLTestSize, kGLTestSize);
        BeginBlendOver(background, into, c.src, c.dest);
        for (int kind = 0; kind < 4; ++kind)
            g_RenderStateCache.SetSamplerState(0, kind, kind < 2 ? c.point : 1);
        // Two quads of the surface over the target, then one modulated by grey, which samples.
        static const float kAt[3][4] = {{2, 3, 40, 37}, {30, 20, 62, 60}, {10, 44, 50, 63}};
        for (int q = 0; q < 3; ++q)
        {
            const uint32_t colour = q < 2 ? 0xFFFFFFFF : 0xFF808080;
            auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(surface, 24, 1));
            const float* r = kAt[q];
            v[0] = {r[0], r[1], 0, colour, 0, 0};
            v[1] = {r[2], r[1], 0, colour, 1, 0};
            v[2] = {r[2], r[3], 0, colour, 1, 1};
            v[3] = {r[0], r[3], 0, colour, 0, 1};
            GraphicsFlush();
        }
        return EndBlendOver(into);
    };
    ExpectShortcutKeepsBytes(cases, target, &GLDeviceTestHooks::untexturedKnownSurfaces,
                             &GLDeviceTestHooks::knownTexelDraws, draw,
                             [](const Case& c) { return c.untextured ? 2 : 0; });
    for (int kind = 0; kind < 4; ++kind)
        g_RenderStateCache.SetSamplerState(0, kind, 1);
    Texture_Free(background);
    Texture_Free(surface);
    Texture_Free(target);
}

// An untextured draw of one colour whose blend gives one colour over any target (the subtractive
// blend of white, the normal blend of an opaque colour) is drawn with blending off in that
// colour: the same bytes over a target of varied colours and alphas, as a rectangle and as a
// quad of the batch, in the back buffer and in a surface. Colours the target shows through are
// blended as usual.
TEST_F(GLDevice, DrawsWhoseBlendIgnoresTheTargetWriteOneColour)
{
    Texture* background = MakeBackground();
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(background && target);
    struct Case
    {
        const char* name;
        uint32_t src, dest, colour;
        bool fixed;
    };
    const Case cases[] = {
        {"subtracted white", 1, 4, 0xFFFFFFFF, true},
        {"normal, opaque", 5, 6, 0xFF4080C0, true},
        {"normal, translucent", 5, 6, 0x804080C0, false},
        {"subtracted grey", 1, 4, 0x80808080, false},
        {"added", 5, 2, 0xFF4080C0, false},
    };
    auto draw = [&](const Case& c, Texture* into)
    {
        BeginBlendOver(background, into, c.src, c.dest);
        GLTest_FillRect(4, 4, 27, 59, c.colour);
        GraphicsFlush();
        auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(nullptr, 24, 1));
        static const float kAt[4][2] = {{32, 8}, {60, 8}, {60, 50}, {32, 50}};
        for (int k = 0; k < 4; ++k)
            v[k] = {kAt[k][0], kAt[k][1], 0, c.colour, 0, 0};
        GraphicsFlush();
        return EndBlendOver(into);
    };
    ExpectShortcutKeepsBytes(
        cases, target, &GLDeviceTestHooks::leaveOutUnchanged, &GLDeviceTestHooks::fixedColourDraws, draw,
        [](const Case& c) { return c.fixed ? 2 : 0; });
    Texture_Free(background);
    Texture_Free(target);
}

// Untextured draws of opaque colours (interpolated across a strip) under blends that use the
// source alpha write the same bytes with the factors that alpha gives, over a target of varied
// colours and alphas, in the back buffer and in a surface; a draw with one vertex short of opaque
// keeps its blend.
TEST_F(GLDevice, OpaqueVertexColoursDrawTheSameBytesUnderSourceAlphaFactors)
{
    Texture* background = MakeBackground();
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(background && target);
    // Added, normal, both source alphas, and the destination scaled by the source alpha.
    const int blends[][2] = {{5, 2}, {5, 6}, {12, 1}, {13, 1}, {6, 5}, {2, 5}, {9, 6}, {5, 4}};
    auto draw = [&](const int* blend, Texture* into, uint32_t lastAlpha)
    {
        BeginBlendOver(background, into, blend[0], blend[1]);
        auto* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, nullptr, 16, 4));
        v[0] = {2, 3, 0, 0xFF10E060};
        v[1] = {61, 1, 0, 0xFFF02080};
        v[2] = {4, 62, 0, 0xFF8040C0};
        v[3] = {60, 58, 0, lastAlpha | 0x00FFFF20};
        GraphicsFlush();
        return EndBlendOver(into);
    };
    for (const auto& blend : blends)
        for (Texture* into : {static_cast<Texture*>(nullptr), target})
            for (uint32_t lastAlpha : {0xFF000000u, 0xFE000000u})
            {
                GLDevice_TestHooks().alphaOneFactors = false;
                const std::vector<uint32_t> blended = draw(blend, into, lastAlpha);
                GLDevice_TestHooks().alphaOneFactors = true;
                EXPECT_EQ(draw(blend, into, lastAlpha), blended)
                    << blend[0] << " " << blend[1] << (into ? ", surface" : ", back buffer") << ", alpha "
                    << (lastAlpha >> 24);
            }
    Texture_Free(background);
    Texture_Free(target);
}

// A tiled layer drawn over a surface that still holds its clear colour draws from a copy of the
// texture blended once over that colour, with blending off: the same bytes as blending, for
// varied clear colours, vertex colours and blends, with tiles at fractional places and scales, a
// tile overlapping an earlier one, pixels drawn before the layer, a second layer over the first,
// and new texels uploaded between frames.
TEST_F(GLDevice, TilesOverAKnownColourDrawTheSameBytesFromAPreBlendedCopy)
{
    std::vector<uint32_t> texels(16 * 8);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint32_t(i * 2654435761u) ^ uint32_t(i << 27);
    Texture* t = MakeTexture(16, 8, texels);
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(t && target);
    struct Case
    {
        uint32_t under, colour;
        int src, dest;
    };
    const Case cases[] = {
        {0xFF000000, 0x80FFFFFF, 5, 6}, {0x00000000, 0x80FFFFFF, 5, 6}, {0x7F3060C0, 0xC0408020, 5, 6},
        {0xFF102030, 0xFFFFFFFF, 5, 6}, {0x80FFFFFF, 0x40FFFFFF, 5, 2}, {0xFF405060, 0x80C0C0C0, 2, 6},
        {0x80A0B0C0, 0x80FFFFFF, 7, 6}, {0xC0808080, 0xFF804020, 9, 1}, {0x20FF0000, 0x01FFFFFF, 1, 4},
    };
    // Tiles of the whole texture, `scale` times its size, from (x, y) on.
    auto tiles = [&](float x, float y, float scale, uint32_t colour, int count)
    {
        auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(t, 24, count));
        const float w = 16 * scale, h = 8 * scale;
        for (int i = 0; i < count; ++i, v += 4)
        {
            const float l = x + float(i % 4) * w, top = y + float(i / 4) * h;
            v[0] = {l, top, 0, colour, 0, 0};
            v[1] = {l + w, top, 0, colour, 1, 0};
            v[2] = {l + w, top + h, 0, colour, 1, 1};
            v[3] = {l, top + h, 0, colour, 0, 1};
        }
    };
    auto scene = [&](const Case& c)
    {
        EXPECT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, target));
        for (int kind = 0; kind < 4; ++kind)
            g_RenderStateCache.SetSamplerState(0, kind, 1);
        for (int frame = 0; frame < 2; ++frame)
        {
            GR_Clear(c.under, 1.0f, 0, 1);
            GLTest_FillRect(40, 30, 63, 63, 0x80FF8000); // pixels no longer of the clear colour
            g_RenderStateCache.SetState(GR_STATE_SRCBLEND, c.src);
            g_RenderStateCache.SetState(GR_STATE_DESTBLEND, c.dest);
            tiles(-3.333f, -1.667f, 1.25f, c.colour, 16); // overlapping the rectangle at the bottom
            tiles(3.5f, 2.25f, 0.5f, c.colour, 1);        // a tile over the first layer
            GraphicsFlush();
            tiles(0.4f, 0.8f, 2.0f, c.colour, 8); // a second layer over the first
            GraphicsFlush();
            g_RenderStateCache.SetState(GR_STATE_SRCBLEND, 5);
            g_RenderStateCache.SetState(GR_STATE_DESTBLEND, 6);
            if (frame == 0)
            {
                // New texels: the copy of the old ones must not be drawn again.
                std::reverse(texels.begin(), texels.end());
                EXPECT_TRUE(Texture_UploadPixels(t, 0, 16, 8, texels.data()));
            }
        }
        std::vector<uint32_t> pixels = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
        std::reverse(texels.begin(), texels.end());
        EXPECT_TRUE(Texture_UploadPixels(t, 0, 16, 8, texels.data()));
        EXPECT_TRUE(RenderTarget_Pop());
        return pixels;
    };
    for (const Case& c : cases)
    {
        GLDevice_TestHooks().preBlend = false;
        const std::vector<uint32_t> blended = scene(c);
        GLDevice_TestHooks().preBlend = true;
        const uint64_t before = GLDevice_TestHooks().preBlendedQuads;
        EXPECT_EQ(scene(c), blended) << std::hex << c.under << " " << c.colour << std::dec << " " << c.src
                                     << " " << c.dest;
        // Each frame: the first layer's 16 tiles but the two over the rectangle; not the tile over them
        // nor the second layer.
        EXPECT_EQ(GLDevice_TestHooks().preBlendedQuads - before, GLDevice_LivePaths().preBlend ? 2u * 14 : 0u);
    }
    Texture_Free(target);
    Texture_Free(t);
}

// Quads that read only opaque texels under a blend that then writes the source as it is draw with
// blending off: the same bytes as blending, in the window and in a render target whose pixels are
// half transparent. Quads near the gap beside the image, with an edge on a pixel centre, filtered
// up to the edge, tinted or half transparent keep the blend.
TEST_F(GLDevice, QuadsOfOpaqueTexelsDrawTheSameBytesWithBlendingOff)
{
    // A 16 x 8 page: an opaque 6 x 8 image of varied colours, a transparent column, then a half
    // transparent image.
    std::vector<uint32_t> page(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            page[size_t(y) * 16 + x] =
                x < 6    ? 0xFF000000u | uint32_t((x * 40) << 16 | (y * 30) << 8 | (x + y) * 15)
                : x == 6 ? 0u
                         : 0x80C08040u;
    Texture* t = MakeTexture(16, 8, page);
    ASSERT_NE(t, nullptr);
    struct Sprite
    {
        float x, y, scale, u0, u1; // texel columns u0..u1 of every row
        uint32_t colour;
        bool point, opaque;
    };
    const Sprite sprites[] = {
        {3, 4, 1, 0, 6, 0xFFFFFFFF, true, true},      {20.3f, 9.8f, 1, 0, 6, 0xFFFFFFFF, true, true},
        {30, 30, 2.5f, 0, 6, 0xFFFFFFFF, true, true}, {50, 2, 1, 6, 0, 0xFFFFFFFF, true, true},
        {8.5f, 40, 1, 0, 6, 0xFFFFFFFF, true, false}, {2, 50, 2, 0, 7, 0xFFFFFFFF, true, false},
        {40, 50, 3, 0, 6, 0xFFFFFFFF, false, false},  {40, 14, 3, 1, 5, 0xFFFFFFFF, false, true},
        {12, 20, 1, 0, 6, 0xFF808080, true, false},   {24, 44, 2, 7, 16, 0xFFFFFFFF, true, false},
    };
    auto scene = [&](int src, int dest)
    {
        GR_Clear(0x80204060, 1.0f, 0, 1);
        GLTest_FillRect(0, 0, 31, 63, 0x40FF8000);
        g_RenderStateCache.SetState(GR_STATE_SRCBLEND, src);
        g_RenderStateCache.SetState(GR_STATE_DESTBLEND, dest);
        for (const Sprite& s : sprites)
        {
            for (int kind = 0; kind < 4; ++kind)
                g_RenderStateCache.SetSamplerState(0, kind, kind < 2 ? int(s.point) : 1);
            const float w = std::fabs(s.u1 - s.u0) * s.scale, h = 8 * s.scale;
            auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(t, 24, 1));
            v[0] = {s.x, s.y, 0, s.colour, s.u0 / 16, 0};
            v[1] = {s.x + w, s.y, 0, s.colour, s.u1 / 16, 0};
            v[2] = {s.x + w, s.y + h, 0, s.colour, s.u1 / 16, 1};
            v[3] = {s.x, s.y + h, 0, s.colour, s.u0 / 16, 1};
            GraphicsFlush();
        }
        g_RenderStateCache.SetState(GR_STATE_SRCBLEND, 5);
        g_RenderStateCache.SetState(GR_STATE_DESTBLEND, 6);
        return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    };
    int opaque = 0;
    for (const Sprite& s : sprites)
        opaque += s.opaque;
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    // The normal blend, the blend of premultiplied colours and the both-source-alpha blend.
    const int blends[3][2] = {{5, 6}, {2, 6}, {12, 1}};
    for (Texture* into : {static_cast<Texture*>(nullptr), target})
        for (const auto& blend : blends)
        {
            if (into)
            {
                ASSERT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, into));
            }
            GLDevice_TestHooks().blendOffForOpaqueTexels = false;
            const std::vector<uint32_t> blended = scene(blend[0], blend[1]);
            GLDevice_TestHooks().blendOffForOpaqueTexels = true;
            const uint64_t before = GLDevice_TestHooks().opaqueTexelDraws;
            EXPECT_EQ(scene(blend[0], blend[1]), blended)
                << (into ? "render target" : "back buffer") << ", blend " << blend[0] << " " << blend[1];
            EXPECT_EQ(GLDevice_TestHooks().opaqueTexelDraws - before, uint64_t(opaque));
            if (into)
            {
                ASSERT_TRUE(RenderTarget_Pop());
            }
        }
    Texture_Free(target);
    Texture_Free(t);
}

// Sprite quads are judged as the batch writes them; the draw takes the batch's answer only for
// the quads it covers and only while what they were judged against holds, else it reads the
// quads back. Each batch draws the same bytes as with the blend kept, and goes with blending off
// exactly when every quad reads opaque texels as drawn.
TEST_F(GLDevice, QuadsJudgedAsTheyAreWrittenGoWithBlendingOffOnlyWhenAllReadOpaqueTexels)
{
    // A 16 x 8 page: an opaque 6 x 8 image, a transparent column, a half-transparent image.
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[size_t(y) * 16 + x] = x < 6    ? 0xFF000000u | uint32_t((x * 40) << 16 | (y * 30) << 8)
                                         : x == 6 ? 0u
                                                  : 0x80C08040u;
    Texture* t = MakeTexture(16, 8, pixels);
    ASSERT_NE(t, nullptr);
    const int32_t page = TexturePage_Wrap(t, 16, 8);
    TexturePageEntry image = {0, 0, 6, 8, 0, 0, 6, 8, 6, 8, int16_t(page)};
    TexturePageEntry gap = {0, 0, 7, 8, 0, 0, 7, 8, 7, 8, int16_t(page)};
    // The same page with the image's first column made transparent.
    std::vector<uint32_t> changed = pixels;
    for (int y = 0; y < 8; ++y)
        changed[size_t(y) * 16] = 0;
    enum Step
    {
        kOpaque,      // the image at whole pixels
        kOnCentre,    // the image with an edge on a pixel centre
        kGap,         // the image and the transparent column beside it
        kTurned,      // the image turned a quarter
        kUnjudged,    // the image written without a judgement
        kUnjudgedGap, // the image and the column written without a judgement
        kReturn,      // the last quad handed back to the batch
        kUpload,      // a column of the image made transparent after the quads were judged
        kEnd
    };
    struct Case
    {
        const char* what;
        Step steps[5];
        bool opaque;
    };
    const Case cases[] = {
        {"two opaque quads", {kOpaque, kOpaque, kEnd}, true},
        {"an opaque quad, then one on a centre", {kOpaque, kOnCentre, kEnd}, false},
        {"a quad reading the gap, then an opaque one", {kGap, kOpaque, kEnd}, false},
        {"a turned quad", {kTurned, kEnd}, false},
        {"an opaque quad, then one not judged", {kOpaque, kUnjudged, kEnd}, true},
        {"an opaque quad, then one not judged reading the gap", {kOpaque, kUnjudgedGap, kEnd}, false},
        {"the quad that was not opaque handed back", {kOpaque, kOnCentre, kReturn, kOpaque, kEnd}, true},
        {"an opaque quad handed back for one reading the gap",
         {kOpaque, kOpaque, kReturn, kUnjudgedGap, kEnd},
         false},
        {"the texels changed after the judgement", {kOpaque, kOpaque, kUpload, kEnd}, false},
    };
    auto batch = [&](const Case& c)
    {
        GR_Clear(0x80204060, 1.0f, 0, 1);
        float x = 2;
        for (const Step* step = c.steps; *step != kEnd; ++step, x += 9)
            switch (*step)
            {
            case kOpaque:
                EXPECT_TRUE(TPE_Draw(&image, x, 4));
                break;
            case kOnCentre:
                EXPECT_TRUE(TPE_Draw(&image, x + 0.5f, 4));
                break;
            case kGap:
                EXPECT_TRUE(TPE_Draw(&gap, x, 4));
                break;
            case kTurned:
                EXPECT_TRUE(TPE_DrawExt(&image, 0, 0, x, 20, 1, 1, 1.5707964f, 0xFFFFFF, 1));
                break;
            case kUnjudged:
            case kUnjudgedGap:
            {
                const float w = *step == kUnjudged ? 6 : 7;
                auto* v =
                    static_cast<TexturedVertex*>(VertexBatch_AllocQuads(t, 24, 1, GR_COLOURS_OPAQUE_WHITE));
                v[0] = {x, 4, 0, 0xFFFFFFFF, 0, 0};
                v[1] = {x + w, 4, 0, 0xFFFFFFFF, w / 16, 0};
                v[2] = {x + w, 12, 0, 0xFFFFFFFF, w / 16, 1};
                v[3] = {x, 12, 0, 0xFFFFFFFF, 0, 1};
                break;
            }
            case kReturn:
                VertexBatch_Return(4);
                break;
            case kUpload:
                EXPECT_TRUE(Texture_UploadPixels(t, 0, 16, 8, changed.data()));
                break;
            case kEnd:
                break;
            }
        GraphicsFlush();
        std::vector<uint32_t> drawn = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
        EXPECT_TRUE(Texture_UploadPixels(t, 0, 16, 8, pixels.data()));
        return drawn;
    };
    for (int kind = 0; kind < 4; ++kind)
        g_RenderStateCache.SetSamplerState(0, kind, 1);
    for (const Case& c : cases)
    {
        GLDevice_TestHooks().blendOffForOpaqueTexels = false;
        const std::vector<uint32_t> blended = batch(c);
        GLDevice_TestHooks().blendOffForOpaqueTexels = true;
        const uint64_t before = GLDevice_TestHooks().opaqueTexelDraws;
        EXPECT_EQ(batch(c), blended) << c.what;
        EXPECT_EQ(GLDevice_TestHooks().opaqueTexelDraws - before, c.opaque ? 1u : 0u) << c.what;
    }
    TexturePage_Free(page);
}

// A four-vertex fan draws into the window the bytes it draws into a render target, inside,
// clipped, past the guard band, flat shaded and with a corner on the guard band's bound (32
// pixels out), and the back buffer stays the window.
TEST_F(GLDevice, FourVertexFansDrawInTheWindowAsInARenderTarget)
{
    const bool window = GLDevice_BackBufferIsWindow();
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    struct Fan
    {
        const char* name;
        float x[4], y[4];
        int shade; // 1 flat, 2 smooth
    };
    const Fan fans[] = {
        {"inside", {10, 30, 50, 30}, {40, 20, 40, 60}, 2},
        {"past the window's edge", {-10.5f, 60.1f, 50.7f, 7.2f}, {5.6f, -3.2f, 70.9f, 61.4f}, 2},
        {"past the guard band", {-40.5f, 60.1f, 50.7f, 7.2f}, {5.6f, 2.2f, 58.9f, 61.4f}, 2},
        {"flat shaded", {3.3f, 60.1f, 50.7f, 7.2f}, {5.6f, 2.2f, 58.9f, 61.4f}, 1},
        {"on the guard band's bound", {-32, 60.1f, 50.7f, 7.2f}, {5.6f, 2.2f, 58.9f, 61.4f}, 2},
    };
    const uint32_t colours[4] = {0xFF00FF00, 0x7FFF0000, 0x810000FF, 0xFFFFFF00};
    const float kDepths[4] = {-2000, 0, 2000, 8000};
    auto draw = [&](const Fan& f)
    {
        GR_Clear(0xFF202020, 1.0f, 0, 1);
        g_RenderStateCache.SetState(GR_STATE_SHADEMODE, f.shade);
        g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 1);
        auto* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLEFAN, nullptr, 16, 4));
        for (int i = 0; i < 4; ++i)
            v[i] = {f.x[i], f.y[i], kDepths[i], colours[i]};
        GraphicsFlush();
        return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    };
    for (const Fan& f : fans)
    {
        ASSERT_TRUE(RenderTarget_Push());
        ASSERT_TRUE(RenderTarget_Set(0, target));
        const std::vector<uint32_t> inTarget = draw(f);
        ASSERT_TRUE(RenderTarget_Pop());
        EXPECT_EQ(draw(f), inTarget) << f.name;
        EXPECT_EQ(GLDevice_BackBufferIsWindow(), window) << f.name;
    }
    g_RenderStateCache.SetState(GR_STATE_SHADEMODE, 2);
    Texture_Free(target);
}

// The window has the depth-stencil buffer a game draws with: a depth-tested draw there tests
// against the depth clear given before, keeps the pixels drawn so far, and the back buffer stays
// the window, presented or not.
TEST_F(GLDevice, DepthTestedDrawsUseTheWindowsOwnDepthBuffer)
{
    ASSERT_TRUE(GLDevice_BackBufferIsWindow()) << "the window lacks alpha or depth-stencil";
    GLTest_FillRect(10, 10, 19, 19, 0xFF0000FF);
    g_GRDevice->Clear(GR_CLEAR_ZBUFFER, 0, 0.0f, 0);
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 1);
    GLTest_FillRect(0, 0, 7, 7, 0xFF00FF00, 0.0f); // depth 0.49997: behind the clear to 0
    GraphicsFlush();
    EXPECT_TRUE(GLDevice_BackBufferIsWindow());
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFF000000u);
    EXPECT_EQ(GLTest_Pixel(15, 15), 0xFF0000FFu);
    g_GRDevice->Clear(GR_CLEAR_ZBUFFER, 0, 1.0f, 0);
    GLTest_FillRect(0, 0, 7, 7, 0xFF00FF00, 0.0f);
    GraphicsFlush();
    g_RenderStateCache.SetState(GR_STATE_ZENABLE, 0);
    EXPECT_EQ(GLTest_Pixel(3, 3), 0xFF00FF00u);
    GR_Clear(0xFF000000, 1.0f, 0, 1);
    g_GRDevice->Present();
    EXPECT_TRUE(GLDevice_BackBufferIsWindow());
}

namespace
{
// A row of 8 x 2 pixels at (0, y) of a 2 x 1 texture, u running 0..2 across it, point sampled.
void WrappedRow(Texture* texture, float y)
{
    auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 1));
    v[0] = {0, y, 0, 0xFFFFFFFF, 0, 0};
    v[1] = {8, y, 0, 0xFFFFFFFF, 2, 0};
    v[2] = {8, y + 2, 0, 0xFFFFFFFF, 2, 1};
    v[3] = {0, y + 2, 0, 0xFFFFFFFF, 0, 1};
    GraphicsFlush();
}
} // namespace

// The wrap mode a textured draw samples with is the one set last, however often it changed in
// between around draws that sample nothing (a model drawn untextured sets repeat on every stage
// and puts it back): those changes reach GL as nothing at all.
TEST_F(GLDevice, TexturedDrawsSampleWithTheWrapModeSetLastAndUntexturedOnesSetNone)
{
    Texture* texture = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
    ASSERT_NE(texture, nullptr);
    for (int kind = 0; kind < 2; ++kind)
        g_RenderStateCache.SetSamplerState(0, kind, 1);
    GR_SetTextureRepeat(true);
    WrappedRow(texture, 0);
    GR_SetTextureRepeat(false);
    WrappedRow(texture, 2);
    const uint64_t binds = GLDevice_TestHooks().samplerBinds;
    for (int i = 0; i < 20; ++i)
    {
        GR_SetTextureRepeat(i % 2 == 0);
        GLTest_FillRect(float(i % 8), 8, float(i % 8), 8, 0xFF00FF00);
        GraphicsFlush();
    }
    EXPECT_EQ(GLDevice_TestHooks().samplerBinds, binds) << "untextured draws bound samplers";
    GR_SetTextureRepeat(true); // changed back and forth above: only this last value counts
    WrappedRow(texture, 4);
    const uint32_t r = 0xFFFF0000, b = 0xFF0000FF;
    const std::vector<uint32_t> repeat = {r, r, b, b, r, r, b, b}, clamp = {r, r, b, b, b, b, b, b};
    EXPECT_EQ(GLTest_Read(0, 0, 8, 1), repeat);
    EXPECT_EQ(GLTest_Read(0, 2, 8, 1), clamp);
    EXPECT_EQ(GLTest_Read(0, 4, 8, 1), repeat);
    for (int kind = 0; kind < 4; ++kind)
        g_RenderStateCache.SetSamplerState(0, kind, 0);
    Texture_Free(texture);
}

// Quad draws larger than the renderer takes whole go in pieces where it is llvmpipe: the same
// pixels as one draw, translucent quads overlapping across the pieces' seams in order.
TEST_F(GLDevice, QuadDrawsCutIntoPiecesDrawTheSamePixels)
{
    constexpr int kQuads = 1500; // three pieces of at most 682 quads
    ASSERT_LE(kQuads, VertexBatch_MaxQuads());
    auto draw = [&]
    {
        GR_Clear(0xFF101010, 1.0f, 0, 7);
        auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(nullptr, 24, kQuads));
        for (int q = 0; q < kQuads; ++q)
        {
            const float x = float(q * 7 % 60), y = float(q * 13 % 60);
            const uint32_t colour = 0x80000000u | (uint32_t(q) * 2654435761u >> 8);
            static const float kAt[4][2] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
            for (int k = 0; k < 4; ++k)
                v[q * 4 + k] = {x + kAt[k][0], y + kAt[k][1], 0, colour, 0, 0};
        }
        GraphicsFlush();
        return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    };
    GLDeviceTestHooks& hooks = GLDevice_TestHooks();
    hooks.indexRangePieces = false;
    const uint64_t before = hooks.rangePieces;
    const std::vector<uint32_t> whole = draw();
    EXPECT_EQ(hooks.rangePieces, before);
    hooks.indexRangePieces = true;
    EXPECT_EQ(draw(), whole);
    EXPECT_EQ(hooks.rangePieces - before, GLDevice_LivePaths().indexRangePieces ? 3u : 0u);
}

// On a software renderer the presented frames are drawn before the call returns (their binned
// triangles freed); with none left it waits for nothing, and the next frame draws as before.
TEST_F(GLDevice, FinishingPresentedFramesWaitsForThemOnASoftwareRenderer)
{
    GLDeviceTestHooks& hooks = GLDevice_TestHooks();
    auto frame = [&](uint32_t colour)
    {
        GLTest_FillRect(0, 0, 16, 16, colour);
        GraphicsFlush();
        GLTest_End();
        Graphics_Present();
        EXPECT_TRUE(GLTest_Begin());
    };
    const uint64_t software = g_Graphics.caps.softwareRenderer ? 1 : 0;
    const uint64_t before = hooks.presentedFramesFinished;
    frame(0xFF2080C0);
    Graphics_FinishPresentedFrames();
    EXPECT_EQ(hooks.presentedFramesFinished - before, software);
    Graphics_FinishPresentedFrames();
    EXPECT_EQ(hooks.presentedFramesFinished - before, software);
    GLTest_FillRect(0, 0, 16, 16, 0xFF40C080);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Read(4, 4, 1, 1)[0], 0xFF40C080u);
}

// Where the renderer queues a scene for each surface a frame draws into, such a frame waits at
// present for every older one; what later frames draw from the surface is the same either way.
TEST_F(GLDevice, FramesThatDrewIntoSurfacesWaitAloneAndDrawTheSame)
{
    Texture* surface = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_NE(surface, nullptr);
    GLDeviceTestHooks& hooks = GLDevice_TestHooks();
    // One frame: into the surface (or not), then the surface onto the back buffer; presented.
    auto frame = [&](bool intoSurface, uint32_t colour, uint64_t* waitedAlone)
    {
        if (intoSurface)
        {
            EXPECT_TRUE(RenderTarget_Push() && RenderTarget_Set(0, surface));
            Graphics_SetDeviceViewport(0, 0, 16, 16);
            GLTest_Set2DView(16, 16);
            GR_Clear(0xFF000000, 1.0f, 0, 1);
            GLTest_FillRect(2, 2, 9, 9, colour);
            GraphicsFlush();
            EXPECT_TRUE(RenderTarget_Pop());
            Graphics_SetDeviceViewport(0, 0, kGLTestSize, kGLTestSize);
            GLTest_Set2DView(kGLTestSize, kGLTestSize);
        }
        GLTest_TexturedRect(surface, 0, 0, 16, 16);
        GraphicsFlush();
        const std::vector<uint32_t> pixels = GLTest_Read(0, 0, 16, 16);
        const uint64_t before = hooks.framesAlone;
        GLTest_End();
        Graphics_Present();
        *waitedAlone = hooks.framesAlone - before;
        EXPECT_TRUE(GLTest_Begin());
        return pixels;
    };
    const uint64_t alone = GLDevice_LivePaths().surfaceFrameAlone ? 1 : 0;
    uint64_t waited = 0;
    const std::vector<uint32_t> first = frame(true, 0xFF40C080, &waited);
    EXPECT_EQ(waited, alone);
    EXPECT_EQ(frame(false, 0, &waited), first);
    EXPECT_EQ(waited, 0u);
    hooks.surfaceFrameAlone = false;
    EXPECT_EQ(frame(true, 0xFF40C080, &waited), first);
    EXPECT_EQ(waited, 0u);
    hooks.surfaceFrameAlone = true;
    EXPECT_EQ(first[size_t(5) * 16 + 5], 0xFF40C080u);
    Texture_Free(surface);
}
