// The built-in effects: the speed factor, the settings of a kind at a given speed, sizes, the two
// effect systems and their life across destroys and clears.
#include "Particle/ParticleTestKit.h"

#include "Room/Room_Main.h"
#include "Run/Run_Main.h"

namespace
{
// Gives each test a 640 by 480 room of its own as the current room. A test first sets the pace,
// then creates effects and looks at the particles that arrive in the above or below system.
class Effects : public ParticleTest
{
  protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        saved = Run_Room;
        savedFps = RunGlobal.fps;
        room.width = 640;
        room.height = 480;
        Run_Room = &room;
    }
    // Run_Room points at a member of this fixture, so it must be put back before the fixture
    // object goes away.
    void TearDown() override
    {
        Run_Room = saved;
        RunGlobal.fps = savedFps;
        ParticleTest::TearDown();
    }
    // Sets the two values the speed factor is computed from; call it before Effect_Create.
    void Pace(int32_t speed, int32_t fps)
    {
        room.speed = speed;
        RunGlobal.fps = fps;
    }
    CRoom room;
    CRoom* saved = nullptr;
    int32_t savedFps = 0;
};
} // namespace

TEST_F(Effects, SpeedFactorFollowsTheRoomSpeedAndTheFrameRate)
{
    struct Case
    {
        int32_t speed, fps;
        // At room speed 60 the factor is 30 / fps while the game lags well behind, as 30 / 45 at
        // 45 fps, but 55 fps already counts as full speed and gives 0.5, not 30 / 55. Zero speed
        // and zero fps give 1.
        double f;
    } cases[] = {{60, 60, 0.5}, {60, 45, 30.0 / 45}, {60, 55, 0.5}, {30, 60, 1}, {60, 30, 1}, {0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Effect_SpeedFactor(c.speed, c.fps), c.f) << c.speed << " " << c.fps;
}

TEST_F(Effects, ASmallExplosionAtSixtyLastsTwiceAsManySteps)
{
    Pace(60, 60);
    Effect_Create(false, EF_EXPLOSION, 100, 200, 0, 0x0000FF);
    const int32_t above = Effect_AboveSystem();
    ASSERT_TRUE(ParticleSystem_Exists(above));
    EXPECT_EQ(ParticleSystem_Get(above)->depth, EFFECT_ABOVE_DEPTH);
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, EFFECT_BELOW_DEPTH);
    // Twenty coloured particles and one dark centre, which is added last and so sits at index 20.
    ASSERT_EQ(ParticleSystem_ParticleCount(above), 21);
    for (int i = 0; i < 20; ++i)
    {
        const Particle& p = At(above, i);
        // With the factor at 0.5 lives are doubled: 20 to 30 steps here stand for 10 to 15 at
        // factor 1.
        EXPECT_TRUE(p.life >= 20 && p.life <= 30) << p.life;
        EXPECT_FLOAT_EQ(p.speed, 1.0f);
        EXPECT_EQ(p.colour, 0x0000FFu);
        EXPECT_TRUE(p.x == 100 && p.y == 200);
    }
    EXPECT_EQ(At(above, 20).life, 30);
    EXPECT_EQ(At(above, 20).colour, 0u) << "the dark centre";
    EXPECT_FLOAT_EQ(ParticleType_Get(At(above, 0).type)->speedIncrement, -0.05f);
}

TEST_F(Effects, SizesOtherThanSmallAndLargeAreMedium)
{
    Pace(30, 30);
    for (int32_t size : {1, 3, -1})
    {
        Effect_Create(true, EF_RING, 0, 0, size, 0);
        const int32_t below = Effect_BelowSystem();
        const ParticleSystem* s = ParticleSystem_Get(below);
        // Particles pile up over the loop, so the newest, at count - 1, is the one made with this
        // size.
        EXPECT_FLOAT_EQ(ParticleType_Get(s->particles[s->count - 1].type)->sizeIncrement, 0.25f) << size;
    }
    Effect_Create(true, EF_RING, 0, 0, 2, 0);
    const ParticleSystem* s = ParticleSystem_Get(Effect_BelowSystem());
    EXPECT_FLOAT_EQ(ParticleType_Get(s->particles[s->count - 1].type)->sizeIncrement, 0.4f);
}

TEST_F(Effects, TheSystemsSurviveClearsAndAreRemadeAfterADestroy)
{
    Pace(30, 30);
    Effect_Create(true, EF_SNOW, 0, 0, 2, 0xFFFFFF);
    Effect_Create(false, EF_FIREWORK, 10, 10, 0, 0xFFFFFF);
    const int32_t below = Effect_BelowSystem(), above = Effect_AboveSystem();
    EXPECT_EQ(ParticleSystem_ParticleCount(below), 7);
    EXPECT_EQ(ParticleSystem_ParticleCount(above), 75);
    for (int i = 0; i < 7; ++i)
        EXPECT_LT(At(below, i).y, -10.0f) << "snow starts above the room";
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(below) + ParticleSystem_ParticleCount(above), 0);
    EXPECT_TRUE(ParticleSystem_Exists(below) && ParticleSystem_Exists(above));

    // A script destroys the below system and takes its id for a system of its own.
    ParticleSystem_Destroy(below);
    // The freed id is handed out again, so an existence check alone would take the script's system
    // for the effects' own. The star must go to a new system and leave this one empty.
    const int32_t scripts = ParticleSystem_Create();
    EXPECT_EQ(scripts, below);
    Effect_Create(true, EF_STAR, 0, 0, 0, 0);
    EXPECT_NE(Effect_BelowSystem(), scripts);
    EXPECT_EQ(ParticleSystem_ParticleCount(scripts), 0);
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, EFFECT_BELOW_DEPTH);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 1);

    const int32_t count = ParticleSystem_ParticleCount(Effect_AboveSystem());
    // 12 and -1 lie just outside the known kinds at either end.
    Effect_Create(false, 12, 0, 0, 0, 0);
    Effect_Create(false, -1, 0, 0, 0, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), count) << "unknown kinds make nothing";
}
