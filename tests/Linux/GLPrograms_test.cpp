// The programs cached by fixed-function state against the reference program that makes every
// choice at run time: the same scene under each state combination must give the same pixels,
// in the window and in a render target, and an unchanged state must reuse its program.
#include "Linux/GLTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class GLPrograms : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        const uint32_t texels[16] = {0xFFFF0000, 0x80FFFFFF, 0x4000FF00, 0x000000FF, 0xC0123456, 0xFFFFFFFF,
                                     0x7F808080, 0x81808080, 0x00000000, 0xFF00FFFF, 0x10FF00FF, 0xF0F0F0F0,
                                     0xFF000000, 0x20202020, 0x9F9F9F9F, 0xFFFF8000};
        m_texture = Texture_Create(4, 4, false, true, GR_TEXFMT_A8R8G8B8);
        ASSERT_NE(m_texture, nullptr);
        ASSERT_TRUE(Texture_UploadPixels(m_texture, 0, 4, 4, texels));
    }
    void TearDown() override
    {
        GLDevice_TestHooks().cachedPrograms = true;
        if (m_texture) Texture_Free(m_texture);
        for (int i = 0; i < 8; ++i)
            if (g_GRDevice) g_GRDevice->EnableLight(i, false);
        if (g_GRDevice) GLTest_End();
    }
    Texture* m_texture = nullptr;
};

// One state combination; every field cycles through its values over the table's rows.
struct Combination
{
    int shade;        // 1 flat, 2 smooth
    int texture;      // 0 none, 1 alone, 2 modulated
    int alphaFunc;    // 0 no test, 1..8
    int tableFog;     // 0..3
    int vertexFog;    // 0..3
    bool rangeFog;
    int lights;       // 0 lighting off; else bit 0 directional light 0, bit 1 point light 1
    int blend;        // 0 off, 1 normal, 2 second colour
};

Combination Row(int i)
{
    Combination c;
    c.shade = 1 + i % 2;
    c.texture = i % 3;
    c.alphaFunc = i % 9;
    c.tableFog = (i / 2) % 4;
    c.vertexFog = (i / 3) % 4;
    c.rangeFog = (i / 5) % 2 != 0;
    c.lights = i % 5 == 4 ? 4 : i % 4; // 4: lighting on with no light (ambient only)
    c.blend = (i / 7) % 3;
    return c;
}

void Apply(const Combination& c)
{
    CRenderStateCache& s = g_RenderStateCache;
    s.SetState(GR_STATE_SHADEMODE, c.shade);
    Texture_SetStageBlend(c.texture != 1);
    s.SetState(GR_STATE_ALPHATESTENABLE, c.alphaFunc != 0);
    s.SetState(GR_STATE_ALPHAFUNC, c.alphaFunc);
    s.SetState(GR_STATE_ALPHAREF, 0x80);
    s.SetState(GR_STATE_FOGENABLE, c.tableFog != 0 || c.vertexFog != 0);
    s.SetState(GR_STATE_FOGTABLEMODE, c.tableFog);
    s.SetState(GR_STATE_FOGVERTEXMODE, c.vertexFog);
    s.SetState(GR_STATE_RANGEFOGENABLE, c.rangeFog);
    s.SetState(GR_STATE_FOGCOLOR, int32_t(0xFF3366CCu));
    s.SetState(GR_STATE_FOGSTART, 0x3E800000); // 0.25
    s.SetState(GR_STATE_FOGEND, 0x3F400000);   // 0.75
    s.SetState(GR_STATE_LIGHTING, c.lights != 0);
    s.SetState(GR_STATE_ALPHABLENDENABLE, c.blend != 0);
    s.SetState(GR_STATE_SRCBLEND, 5);
    s.SetState(GR_STATE_DESTBLEND, c.blend == 2 ? 17 : 6);
    GR_DeviceLight directional = {3, {1.0f, 0.8f, 0.6f, 1.0f}, {0, 0, 0}, {0.3f, 0.4f, 1.0f}, 0};
    GR_DeviceLight point = {1, {0.5f, 0.7f, 1.0f, 1.0f}, {20, 30, -40}, {0, 0, 0}, 90.0f};
    g_GRDevice->SetLight(0, directional);
    g_GRDevice->SetLight(1, point);
    g_GRDevice->EnableLight(0, (c.lights & 1) != 0);
    g_GRDevice->EnableLight(1, (c.lights & 2) != 0);
    g_GRDevice->SetRenderState(GR_RS_AMBIENT, 0xFF303848);
}

// A scene that reaches every part of the program: a lit, textured strip with colours, alphas
// and depths varying across it, an untextured triangle fan and a line list.
void DrawScene(Texture* texture, bool textured)
{
    NormalVertex* v =
        static_cast<NormalVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, textured ? texture : nullptr, 36, 4));
    v[0] = {2, 2, -9000, 0, 0, -1, 0xFFFF8040, 0, 0};
    v[1] = {60, 4, 100, 0.3f, 0, -1, 0x8040FF80, 1.5f, 0};
    v[2] = {4, 58, 4000, 0, 0.3f, -1, 0x208040FF, 0, 1.5f};
    v[3] = {62, 62, 15000, -0.2f, -0.2f, -1, 0xC0FFFFFF, 1.5f, 1.5f};
    ColourVertex* f = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLEFAN, nullptr, 16, 4));
    f[0] = {10, 40, -2000, 0xFF00FF00};
    f[1] = {30, 20, 0, 0x7FFF0000};
    f[2] = {50, 40, 2000, 0x810000FF};
    f[3] = {30, 60, 8000, 0xFFFFFF00};
    ColourVertex* l = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_LINELIST, nullptr, 16, 4));
    l[0] = {0, 10, 0, 0xFFFFFFFF};
    l[1] = {63, 12, 12000, 0x40FFFFFF};
    l[2] = {5, 0, -5000, 0xFF00FFFF};
    l[3] = {8, 63, 5000, 0x90FF00FF};
    GraphicsFlush();
}

std::vector<uint32_t> Render(const Combination& c, Texture* texture, bool reference)
{
    GLDevice_TestHooks().cachedPrograms = !reference;
    GR_Clear(0xFF101010, 1.0f, 0, 7);
    Apply(c);
    DrawScene(texture, c.texture != 0);
    return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
}
} // namespace

TEST_F(GLPrograms, EachStateCombinationMatchesTheReferenceProgram)
{
    Texture* target = Texture_Create(kGLTestSize, kGLTestSize, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    // Where the window can be the back buffer it is, so both kinds of target are compared.
    EXPECT_TRUE(GLDevice_BackBufferIsWindow());
    for (int i = 0; i < 24; ++i)
    {
        const Combination c = Row(i);
        SCOPED_TRACE(testing::Message() << "row " << i);
        // The window (or the back-buffer FBO where the window cannot serve), then a render target.
        const std::vector<uint32_t> cached = Render(c, m_texture, false);
        EXPECT_EQ(cached, Render(c, m_texture, true));
        ASSERT_TRUE(RenderTarget_Push());
        ASSERT_TRUE(RenderTarget_Set(0, target));
        const std::vector<uint32_t> inTarget = Render(c, m_texture, false);
        EXPECT_EQ(inTarget, cached) << "the render target and the back buffer differ";
        EXPECT_EQ(inTarget, Render(c, m_texture, true));
        ASSERT_TRUE(RenderTarget_Pop());
    }
    Texture_Free(target);
}

// A quad drawn with the whole texture, its corners in one colour, through the cached programs or
// the reference program.
std::vector<uint32_t> TexturedQuad(Texture* texture, uint32_t colour, bool modulate, bool reference)
{
    GLDevice_TestHooks().cachedPrograms = !reference;
    Texture_SetStageBlend(modulate);
    GR_Clear(0xFF101010, 1.0f, 0, 7);
    TexturedVertex* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLESTRIP, texture, 24, 4));
    v[0] = {2, 2, 0, colour, 0, 0};
    v[1] = {62, 2, 0, colour, 1, 0};
    v[2] = {2, 62, 0, colour, 0, 1};
    v[3] = {62, 62, 0, colour, 1, 1};
    GraphicsFlush();
    GLDevice_TestHooks().cachedPrograms = true;
    return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
}

TEST_F(GLPrograms, OpaqueWhiteVerticesDrawTheTextureAloneWithTheSamePixels)
{
    // Texture times opaque white is the texture: a modulated draw in opaque white takes the
    // texture-alone program (no program of its own) and matches the reference program, which
    // multiplies. Any other colour keeps the multiply.
    Apply(Row(0));
    const std::vector<uint32_t> alone = TexturedQuad(m_texture, 0xFFFFFFFF, false, false);
    const int count = GLDevice_ProgramCount();
    EXPECT_EQ(TexturedQuad(m_texture, 0xFFFFFFFF, true, false), alone);
    EXPECT_EQ(GLDevice_ProgramCount(), count);
    EXPECT_EQ(TexturedQuad(m_texture, 0xFFFFFFFF, true, true), alone);
    for (uint32_t colour : {0xFEFFFFFFu, 0xFFFFFEFFu})
    {
        const std::vector<uint32_t> modulated = TexturedQuad(m_texture, colour, true, false);
        EXPECT_NE(modulated, alone) << std::hex << colour;
        EXPECT_EQ(modulated, TexturedQuad(m_texture, colour, true, true)) << std::hex << colour;
    }
}

namespace
{
// One batch of two quads side by side, each in one colour and with what its writer told the
// batch of it, through the cached programs or the reference program.
struct NotedQuad
{
    uint32_t colour;
    int note; // GR_VertexColours
};
std::vector<uint32_t> NotedQuads(Texture* texture, const NotedQuad (&quads)[2], bool reference)
{
    GLDevice_TestHooks().cachedPrograms = !reference;
    GR_Clear(0xFF101010, 1.0f, 0, 7);
    for (int q = 0; q < 2; ++q)
    {
        const float x0 = 2.0f + 32.0f * float(q), x1 = x0 + 28.0f;
        const uint32_t c = quads[q].colour;
        auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 1, quads[q].note));
        v[0] = {x0, 2, 0, c, 0, 0};
        v[1] = {x1, 2, 0, c, 1, 0};
        v[2] = {x1, 62, 0, c, 1, 1};
        v[3] = {x0, 62, 0, c, 0, 1};
    }
    GraphicsFlush();
    GLDevice_TestHooks().cachedPrograms = true;
    return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
}
} // namespace

TEST_F(GLPrograms, TheBatchTellsTheDeviceWhetherADrawIsOpaqueWhite)
{
    // The writers' notes decide the program without reading the colours back: a batch where one
    // writer wrote another colour, or said nothing, must keep the multiply.
    const uint32_t white = 0xFFFFFFFF, grey = 0xFF808080;
    const NotedQuad cases[][2] = {{{white, GR_COLOURS_OPAQUE_WHITE}, {white, GR_COLOURS_OPAQUE_WHITE}},
                                  {{white, GR_COLOURS_OPAQUE_WHITE}, {grey, GR_COLOURS_OTHER}},
                                  {{grey, GR_COLOURS_OTHER}, {white, GR_COLOURS_OPAQUE_WHITE}},
                                  {{white, GR_COLOURS_OPAQUE_WHITE}, {grey, GR_COLOURS_UNKNOWN}}};
    Apply(Row(0));
    Texture_SetStageBlend(true);
    for (const auto& quads : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << quads[0].colour << " " << quads[1].colour << std::dec << " "
                                        << quads[1].note);
        EXPECT_EQ(NotedQuads(m_texture, quads, false), NotedQuads(m_texture, quads, true));
    }
}

TEST_F(GLPrograms, AnUnchangedStateReusesItsProgram)
{
    const Combination c = Row(5);
    Render(c, m_texture, false);
    const int count = GLDevice_ProgramCount();
    ASSERT_GT(count, 0);
    for (int i = 0; i < 3; ++i)
        Render(c, m_texture, false);
    EXPECT_EQ(GLDevice_ProgramCount(), count);
    // Alpha test "always" draws exactly what no test draws, with the same program.
    Combination always = c;
    always.alphaFunc = 8;
    Combination none = c;
    none.alphaFunc = 0;
    EXPECT_EQ(Render(always, m_texture, false), Render(none, m_texture, false));
}

namespace
{
enum Scene
{
    kOneDepth,      // 2D quads and a fan at depth 0 (clip z -1, on the near plane)
    kDepths,        // quads at depths inside the volume
    kPastGuardBand, // a quad reaching past the guard-band viewport: clipped
    kPerspective,   // a projection whose w varies
    kNaNCorner,     // a corner that is not a number
};

// The scene through the cached programs, with screen-space interpolation allowed or not; how many
// draws took it.
std::vector<uint32_t> Interpolated(Texture* texture, Scene scene, bool screenSpace, int* linearDraws)
{
    GLDevice_TestHooks().screenSpaceInterpolation = screenSpace;
    GR_Clear(0xFF101010, 1.0f, 0, 7);
    if (scene == kPerspective)
    {
        Matrix4 projection;
        Matrix_BuildPerspectiveFov(&projection, 1.2, 1.0, 1, 32000);
        GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
    }
    const uint64_t before = GLDevice_TestHooks().screenLinearDraws;
    const float z = scene == kDepths ? 9000.0f : 0.0f, far = scene == kPastGuardBand ? 400.0f : 0.0f;
    const float nan = scene == kNaNCorner ? std::nanf("") : 0.0f;
    auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 3));
    v[0] = {1.5f - far, 2.25f, -z, 0xFFFF8040, -0.2f, 0.1f};
    v[1] = {40.75f, 3.5f, z, 0x8040FF80, 1.7f, 0};
    v[2] = {38.25f, 30.5f, z, 0x208040FF, 1.3f, 1.6f};
    v[3] = {3.0f + nan, 29.0f, -z, 0xC0FFFFFF, 0.1f, 1.2f};
    v[4] = {30.5f, 33.25f, z / 2, 0xFF00FF00, 0, 0};
    v[5] = {61.0f, 35.0f, z / 2, 0x7FFF0000, 2.5f, 0};
    v[6] = {62.5f, 62.5f, z / 2, 0x810000FF, 2.5f, 0.7f};
    v[7] = {29.0f, 60.0f, z / 2, 0xFFFFFF00, 0, 0.7f};
    v[8] = {44.0f, 4.0f, -z / 3, 0xFF8080FF, 0.5f, 0.5f};
    v[9] = {60.0f, 6.0f, -z / 3, 0xFFFF80FF, 0.9f, 0.5f};
    v[10] = {58.0f, 26.0f, -z / 3, 0xFF80FFFF, 0.9f, 0.9f};
    v[11] = {46.0f, 24.0f, -z / 3, 0xFFFFFFFF, 0.5f, 0.9f};
    ColourVertex* f = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLEFAN, nullptr, 16, 3));
    f[0] = {4, 36, z, 0xFF00FF00};
    f[1] = {24, 40, -z, 0x7FFF0000};
    f[2] = {10, 61, z, 0x810000FF};
    GraphicsFlush();
    *linearDraws = int(GLDevice_TestHooks().screenLinearDraws - before);
    GLTest_Set2DView(kGLTestSize, kGLTestSize);
    GLDevice_TestHooks().screenSpaceInterpolation = true;
    return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
}
} // namespace

TEST_F(GLPrograms, TrianglesAtUnitWInterpolateInScreenSpaceWithTheSamePixels)
{
    // With w exactly 1 at every vertex and no vertex clipped, screen-space interpolation gives the
    // bits perspective interpolation gives; any draw where that is not known keeps perspective.
    const struct
    {
        Scene scene;
        bool screenSpace;
    } cases[] = {{kOneDepth, true},
                 {kDepths, true},
                 {kPastGuardBand, false},
                 {kPerspective, false},
                 {kNaNCorner, false}};
    for (const auto& c : cases)
        for (int row : {0, 1, 2, 9, 19})
        {
            SCOPED_TRACE(testing::Message() << "scene " << c.scene << ", state row " << row);
            Apply(Row(row));
            int linear = 0, perspective = 0;
            const std::vector<uint32_t> pixels = Interpolated(m_texture, c.scene, true, &linear);
            EXPECT_EQ(pixels, Interpolated(m_texture, c.scene, false, &perspective));
            EXPECT_EQ(perspective, 0);
            if (!GLDevice_LivePaths().screenLinear)
                EXPECT_EQ(linear, 0) << "the plain way interpolates in perspective";
            else if (c.screenSpace)
                EXPECT_EQ(linear, 2) << "the quads and the fan";
            else
                EXPECT_EQ(linear, c.scene == kPerspective ? 0 : 1) << "only the fan";
        }
}
