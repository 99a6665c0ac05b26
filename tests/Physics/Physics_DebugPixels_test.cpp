// The physics world's debug drawing on the OpenGL device: particles drawn with the shapes, each an
// outline of the particles' radius in its own colour, and none without the shapes flag.
#include "Linux/GLTestDevice.h"
#include "Physics/PhysicsTestKit.h"

#include "Graphics/Graphics_Primitive.h"

#include <set>

using namespace physics_test;

namespace
{
class PhysicsDebugPixels : public PhysicsGame
{
  protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
    }
    void TearDown() override
    {
        if (g_GRDevice) GLTest_End();
        PhysicsGame::TearDown();
    }
};

// The colours other than black in pixels x1..x2, y1..y2 (RGB).
std::set<uint32_t> Colours(int x1, int y1, int x2, int y2)
{
    std::set<uint32_t> out;
    const std::vector<uint32_t> px = GLTest_Read(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    for (uint32_t p : px)
        if (p & 0xFFFFFF) out.insert(p & 0xFFFFFF);
    return out;
}
} // namespace

TEST_F(PhysicsDebugPixels, ParticlesAreOutlinesOfTheirRadiusInTheirOwnColours)
{
    FormWriter w = PhysicsGameWriter();
    w.AddObject("ball");
    w.rooms[0]->instances = {At(0, 100001, 52, 12)};
    Start(w);
    // A static circle of 4 pixels on the instance: a library shape, drawn with the same flag.
    const double f = Real("physics_fixture_create");
    Call("physics_fixture_set_circle_shape", {R(f), R(4)});
    Call("physics_fixture_set_density", {R(f), R(0)});
    ASSERT_EQ(As(100001, "physics_fixture_bind", {R(f), R(-1)}), 0);
    Call("physics_particle_set_gravity_scale", {R(0)});
    Call("physics_particle_set_radius", {R(8)}); // 8 pixels at 10 pixels a metre
    Call("physics_particle_create", {R(0), R(16), R(16), R(0), R(0), R(0x0000FF), R(1), R(0)});
    Call("physics_particle_create", {R(0), R(40), R(44), R(0), R(0), R(0x00FF00), R(1), R(0)});

    struct Case
    {
        int flags;
        bool shapes;
    };
    for (const Case c : {Case{1, true}, Case{257, true}, Case{1 | 2 | 64, true}, Case{2 | 16 | 32, false}})
    {
        SCOPED_TRACE(c.flags);
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        Call("physics_world_draw_debug", {R(c.flags)});
        GraphicsFlush();
        using Set = std::set<uint32_t>;
        EXPECT_EQ(Colours(6, 6, 26, 26), c.shapes ? Set{0xFF0000} : Set{}) << "the red particle";
        EXPECT_EQ(Colours(30, 34, 50, 54), c.shapes ? Set{0x00FF00} : Set{}) << "the green particle";
        EXPECT_EQ(Colours(12, 12, 20, 20), Set{}) << "an outline leaves the middle";
        EXPECT_EQ(Colours(22, 15, 25, 17).size() + Colours(15, 7, 17, 10).size(), c.shapes ? 2u : 0u)
            << "8 pixels right of and above the centre";
        EXPECT_EQ(Colours(46, 6, 58, 18).empty(), !c.shapes) << "the body's circle";
    }
}
