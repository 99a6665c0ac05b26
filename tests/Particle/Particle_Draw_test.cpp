// Particle drawing: the corners of a turned shape quad against float32 arithmetic done by Python,
// and shape quads drawn on the OpenGL device and read back (size, turning, additive blending,
// alpha, drawing order and depth selection).
#include "Linux/GLTestDevice.h"
#include "Particle/ParticleTestKit.h"
#include "Support/PythonOracle.h"

#include "Graphics/Graphics_DrawState.h"

#include <sstream>

namespace
{
using ParticleQuads = ParticleTest;

class ParticleDrawing : public ParticleTest
{
  protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        GR_SetTextureInterpolation(false);
        Particle_InitTextures();
        type = ParticleType_Create();
        ParticleType_SetShape(type, 2); // a square over the middle 80 % of its quad
        ParticleType_SetSize(type, 0.5f, 0.5f, 0, 0);
        system = ParticleSystem_Create();
    }
    void TearDown() override
    {
        Particle_Shutdown();
        GLTest_End();
        ParticleTest::TearDown();
    }
    // A particle at (x, y) with a fixed colour and alpha.
    void Add(float x, float y, uint32_t colour, float alpha = 1, float orientation = 0)
    {
        ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
        ParticleSystem* s = ParticleSystem_Get(system);
        s->particles[s->count - 1].alpha = alpha;
        s->particles[s->count - 1].orientation = orientation;
    }
    uint32_t DrawAndRead(int x, int y)
    {
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        ParticleSystem_Draw(system);
        GraphicsFlush();
        return GLTest_Pixel(x, y) & 0xFFFFFF;
    }
    int32_t type = -1, system = -1;
};
} // namespace

TEST_F(ParticleQuads, TurnedCornersMatchFloat32Arithmetic)
{
    std::string out;
    if (!Python_Run("import math, struct\n"
                    "f = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
                    "a = 30.0 * 0.017453292\n"
                    "c, s = f(math.cos(a)), f(math.sin(a))\n"
                    "cx, cy = 10.0, -3.0\n"
                    "hx, hy = f(f(32 * f(1.5)) * f(0.7)), f(f(32 * f(0.5)) * f(0.7))\n"
                    "for kx, ky in ((-1, -1), (1, -1), (1, 1), (-1, 1)):\n"
                    "    dx, dy = f(kx * hx), f(ky * hy)\n"
                    "    x = f(f(cx + f(dx * c)) + f(dy * s))\n"
                    "    y = f(f(cy - f(dx * s)) + f(dy * c))\n"
                    "    print(x.hex(), y.hex())\n",
                    out))
        GTEST_SKIP() << "no python3";
    const int32_t t = ParticleType_Create();
    ParticleType_SetScale(t, 1.5f, 0.5f);
    Particle p{};
    p.colour = 0x0000FF;
    p.alpha = 0.5f;
    TexturedVertex v[4];
    Particle_ShapeQuad(p, *ParticleType_Get(t), 10.7f, -3.2f, 30, 0.7f, v);
    std::istringstream in(out);
    for (int i = 0; i < 4; ++i)
    {
        std::string hx, hy;
        ASSERT_TRUE(in >> hx >> hy);
        EXPECT_EQ(v[i].x, float(std::strtod(hx.c_str(), nullptr))) << i;
        EXPECT_EQ(v[i].y, float(std::strtod(hy.c_str(), nullptr))) << i;
        EXPECT_EQ(v[i].colour, 0x7FFF0000u) << "ARGB with the alpha truncated";
    }
    EXPECT_TRUE(v[0].u == 0 && v[0].v == 0 && v[2].u == 1 && v[2].v == 1);
}

TEST_F(ParticleDrawing, SquaresAreSizedTurnedAndBlended)
{
    // Size 0.5: a 32-pixel quad whose square covers 12.8 pixels each way from the centre.
    Add(32, 32, 0x0000FF);
    EXPECT_EQ(DrawAndRead(32, 32), 0xFF0000u);
    EXPECT_EQ(DrawAndRead(32 - 12, 32), 0xFF0000u);
    EXPECT_EQ(DrawAndRead(32 - 14, 32), 0u);
    EXPECT_EQ(DrawAndRead(32 - 11, 32 - 11), 0xFF0000u);

    // Turned by 45 degrees the corners reach out along the axes and pull in on the diagonals.
    ParticleSystem_Get(system)->particles[0].orientation = 45;
    EXPECT_EQ(DrawAndRead(32 - 14, 32), 0xFF0000u);
    EXPECT_EQ(DrawAndRead(32 - 11, 32 - 11), 0u);

    // Half alpha over black; then red and green added.
    ParticleSystem_ClearParticles(system);
    Add(32, 32, 0x0000FF, 0.5f);
    const uint32_t half = DrawAndRead(32, 32);
    EXPECT_NEAR(int(half >> 16), 127, 2);
    EXPECT_EQ(half & 0xFFFF, 0u);
    ParticleType_SetBlend(type, true);
    ParticleSystem_ClearParticles(system);
    Add(32, 32, 0x0000FF);
    Add(32, 32, 0x00FF00);
    EXPECT_EQ(DrawAndRead(32, 32), 0xFFFF00u);
    EXPECT_FALSE(GR_GetTextureInterpolation()) << "the interpolation setting is put back";
}

TEST_F(ParticleDrawing, OrderOffsetAndDepthSelection)
{
    Add(32, 32, 0x0000FF);
    Add(32, 32, 0x00FF00);
    EXPECT_EQ(DrawAndRead(32, 32), 0x00FF00u) << "oldest first: the newer one on top";
    ParticleSystem_SetDrawOrder(system, false);
    EXPECT_EQ(DrawAndRead(32, 32), 0xFF0000u);
    ParticleSystem_SetPosition(system, -20, 0);
    EXPECT_EQ(DrawAndRead(12, 32), 0xFF0000u);

    // DrawAtDepth takes the systems within 0.01 of the depth.
    ParticleSystem_SetPosition(system, 0, 0);
    ParticleSystem_SetDepth(system, 0.005f);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    ParticleSystem_DrawAtDepth(0);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(32, 32) & 0xFFFFFF, 0xFF0000u);
    ParticleSystem_SetDepth(system, 0.02f);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    ParticleSystem_DrawAtDepth(0);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(32, 32) & 0xFFFFFF, 0u);

    // A particle whose shape has no texture stops the drawing there.
    ParticleSystem_SetDepth(system, 0);
    ParticleType_SetShape(type, 99);
    EXPECT_EQ(DrawAndRead(32, 32), 0u);
}
