// Physics particles and debug drawing: creation and free fall, groups and their slots, data into
// buffers, deletion between updates, water held by a box, and the debug colour and flag mapping.
#include "Physics/PhysicsTestKit.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Physics/Physics_Debug.h"
#include "Physics/Physics_Particles.h"

#include <cmath>
#include <cstring>

using namespace physics_test;

namespace
{
class PhysicsParticlesTest : public PhysicsGame
{
  protected:
    // The room has no instances, so the particles P() reaches through the world are the only
    // things that move.
    void StartEmpty()
    {
        FormWriter w = PhysicsGameWriter();
        Start(w);
    }
    CPhysicsParticles& P() { return World()->Particles(); }
    // Takes pixels and half sizes: 15 by 15 makes a box of 30 x 30 pixels, 3 m a side. The box
    // call adds its shape to the group opened by begin, and end returns the new group's id, so the
    // three calls must keep this order.
    double Group(double x, double y, double hw, double hh, double groupFlags = 0)
    {
        Call("physics_particle_group_begin", {R(0), R(groupFlags), R(x), R(y), R(0), R(0), R(0), R(0), R(0xFF), R(1), R(1), R(7)});
        Call("physics_particle_group_box", {R(hw), R(hh)});
        return Real("physics_particle_group_end");
    }
};
} // namespace

TEST_F(PhysicsParticlesTest, SingleParticlesFallAtGravityTimesScale)
{
    StartEmpty();
    Call("physics_particle_set_gravity_scale", {R(0.5)});
    EXPECT_EQ(Real("physics_particle_create", {R(0), R(100), R(50), R(0), R(0), R(0x0000FF), R(1), R(3)}), 0);
    EXPECT_EQ(Real("physics_particle_count"), 1);
    for (int k = 0; k < 30; ++k)
        Run_Frame();
    // One second at 5 m/s² (a step's position follows the step's new velocity).
    double v = 0, y = 5.0;
    // Velocity is updated before position, as in the step itself. The sum runs over 1 to 30, so y
    // ends at 5 + 5 * 465 / 900, about 7.583 m, where the exact parabola would give 7.5; the 1e-3
    // tolerance tells the two apart.
    for (int k = 0; k < 30; ++k)
        v += (1.0 / 30) * 5.0, y += (1.0 / 30) * v;
    EXPECT_NEAR(P().velocity[0].y, 5.0, 1e-4);
    EXPECT_NEAR(P().position[0].y, y, 1e-3);
    Call("physics_particle_delete", {R(0)});
    EXPECT_EQ(Real("physics_particle_count"), 1) << "deletions wait for the next update";
    Run_Frame();
    EXPECT_EQ(Real("physics_particle_count"), 0);
}

TEST_F(PhysicsParticlesTest, GroupSlotsStatisticsAndData)
{
    StartEmpty();
    Call("physics_particle_set_radius", {R(5)}); // 0.5 m: lattice stride 0.75 m
    Call("physics_particle_set_gravity_scale", {R(0)});
    EXPECT_EQ(Group(100, 100, 15, 15), 0);
    // Slots grow ahead of need: 1, then 3, then 6. Id 2 still fits in the three slots, and id 3
    // forces the next growth.
    EXPECT_EQ(P().GroupSlots(), 1);
    EXPECT_EQ(Group(300, 100, 15, 15), 1);
    EXPECT_EQ(P().GroupSlots(), 3);
    EXPECT_EQ(Group(500, 100, 15, 15), 2);
    EXPECT_EQ(Group(700, 100, 15, 15), 3);
    EXPECT_EQ(P().GroupSlots(), 6);
    // Unlike a single particle, a group gives up its id without a frame in between. Slots 4 and 5
    // are free as well, so getting 0 back shows that the lowest free slot is taken.
    Call("physics_particle_group_delete", {R(0)});
    EXPECT_EQ(Group(100, 100, 15, 15), 0) << "the freed slot is taken again";
    Call("physics_particle_group_join", {R(0), R(1)});
    EXPECT_EQ(Group(100, 300, 15, 15), 1) << "joining frees the second id";

    // 3 m boxes at stride 0.75 m: a 5 x 5 lattice per group (the edges count as inside).
    const double n = Real("physics_particle_group_count", {R(2)});
    EXPECT_EQ(n, 25);
    // Density 1 times the stride squared: 0.5625 a particle, 14.0625 for the group of 25.
    const double m = 1.0 * 0.75 * 0.75;
    EXPECT_NEAR(Real("physics_particle_group_get_mass", {R(2)}), n * m, 1e-4);
    EXPECT_NEAR(Real("physics_particle_group_get_centre_x", {R(2.9)}), 500, 1e-3) << "the id is truncated";
    // The float 0.1f is slightly more than 0.1, so the result is just under 500. The exact
    // comparison has to repeat the same conversion instead of naming 500.
    EXPECT_EQ(Real("physics_particle_group_get_x", {R(2)}), static_cast<double>(50.0f) / static_cast<double>(0.1f));
    EXPECT_EQ(Real("physics_particle_group_get_mass", {R(42)}), 0);
    // Particles count as point masses about the group's centre. The squared offsets add up to 100
    // * 0.5625 = 56.25, which times m gives about 31.64.
    double inertia = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            inertia += m * (std::pow((i - 2) * 0.75, 2) + std::pow((j - 2) * 0.75, 2));
    EXPECT_NEAR(Real("physics_particle_group_get_inertia", {R(2)}), inertia, 1e-3);

    // Flags 2 and 8: 12 bytes a particle, the position left alone.
    const int32_t buffer = Buffer_Create(256, 0, 1);
    IBuffer* b = Buffer_Get(buffer);
    // Starting at 8 shows that the data goes in at the buffer's current position: x at byte 8, y
    // at 12 and the colour at 16.
    b->Seek(0, 8);
    Real("physics_particle_get_data_particle", {R(0), R(buffer), R(10)});
    EXPECT_EQ(b->GetPosition(), 8);
    float x;
    uint32_t colour;
    memcpy(&x, b->GetData() + 8, 4);
    // The group was made with 0xFF, red in the low byte, and alpha 1. The data holds red in bits
    // 16 to 23 instead, with alpha on top.
    memcpy(&colour, b->GetData() + 16, 4);
    EXPECT_EQ(x, P().position[0].x * (1.0f / 0.1f));
    EXPECT_EQ(colour, 0xFFFF0000u) << "alpha, red, green, blue";
    ErrorCapture capture;
    EXPECT_EQ(Real("physics_particle_get_data", {R(999), R(10)}), -1);
    EXPECT_NE(LastError().find("Illegal Buffer Index"), std::string::npos);
    Buffer_Delete(buffer);
}

TEST_F(PhysicsParticlesTest, WaterInAClosedBoxStaysInAndSettles)
{
    FormWriter w = PhysicsGameWriter();
    w.AddObject("box");
    w.rooms[0]->instances = {At(0, 100001, 0, 0)};
    Start(w);
    // A closed box of 200 x 200 pixels as a loop chain.
    const double f = Real("physics_fixture_create");
    // The 1 closes the chain from the last point back to the first, which gives the box its left
    // side. The instance stands at (0, 0), so the points are also room positions.
    Call("physics_fixture_set_chain_shape", {R(f), R(1)});
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {200, 0}, {200, 200}, {0, 200}})
        Call("physics_fixture_add_point", {R(f), R(x), R(y)});
    EXPECT_EQ(As(100001, "physics_fixture_bind", {R(f), R(-1)}), 0);
    Call("physics_particle_set_radius", {R(4)});
    Group(100, 60, 40, 40);
    const int32_t count = P().Count();
    // Also keeps the average speed below from dividing by zero.
    ASSERT_GT(count, 50);
    // Eight seconds at 30 steps a second, for the block to fall, spread and calm down.
    for (int k = 0; k < 240; ++k)
        Run_Frame();
    double speed = 0, lowest = 0;
    for (int32_t i = 0; i < P().Count(); ++i)
    {
        const b2Vec2 p = P().position[i];
        EXPECT_TRUE(p.x > 0.0f && p.x < 20.0f && p.y > 0.0f && p.y < 20.0f) << i << ": " << p.x << "," << p.y;
        speed += P().velocity[i].Length() / P().Count();
        // y grows downwards, so the lowest particle has the largest y. The floor is at 20 m and
        // the radius is 0.4 m.
        lowest = std::max<double>(lowest, p.y);
    }
    // The loop sees only particles that still exist, so a lost one would show up here alone.
    EXPECT_EQ(P().Count(), count);
    EXPECT_LT(speed, 0.5) << "settled";
    EXPECT_GT(lowest, 19.0) << "on the floor";
}

TEST_F(PhysicsParticlesTest, DebugColoursAndFlags)
{
    // Scaling is by 256 and only the low byte stays: 0.9 gives 230.4, cut to 230, while 1.0 gives
    // 256, which wraps to 0.
    EXPECT_EQ(Physics_DebugColourByte(0.5f), 128);
    EXPECT_EQ(Physics_DebugColourByte(0.9f), 230);
    EXPECT_EQ(Physics_DebugColourByte(1.0f), 0);
    // The bits are mapped one by one, not passed through: 65 is 1 (shapes) plus 64 (pairs), while
    // 16 and 32 draw nothing.
    EXPECT_EQ(Physics_DebugFlags(65), uint32_t(b2Draw::e_shapeBit | b2Draw::e_pairBit));
    EXPECT_EQ(Physics_DebugFlags(16 | 32), 0u);
    EXPECT_EQ(Physics_DebugFlags(257 & 0xFF), uint32_t(b2Draw::e_shapeBit));
    EXPECT_EQ(Physics_DebugFlags(4 | 8), uint32_t(b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit));
}
