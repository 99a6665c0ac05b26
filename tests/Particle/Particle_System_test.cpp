// Particle systems: birth, ageing and spawning, motion under gravity (against float32 arithmetic
// done by Python), emitters and their regions, destroyed types, endless spawn chains and the depth
// queries of the room draw.
#include "Particle/ParticleTestKit.h"
#include "Runner/GameFixture.h"
#include "Support/FileTestRoot.h"
#include "Support/PythonOracle.h"

#include <cmath>
#include <sstream>

namespace
{
using ParticleSystems = ParticleTest;
} // namespace

// A parent with a life of 1 dies in the first update and leaves two children at its position. They
// are appended while the pass is still running, so it reaches them too and their age is 1, not 0.
// The parent itself is gone, which is why index 0 already holds a child.
TEST_F(ParticleSystems, DeathSpawnsAreBornAndAgedInTheSamePass)
{
    int32_t parent;
    const int32_t s = OneParticle(parent, 1, 5, 6);
    const int32_t child = ParticleType_Create();
    ParticleType_SetLife(child, 10, 10);
    ParticleType_SetDeath(parent, 2, child);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(At(s, i).type, child);
        EXPECT_EQ(At(s, i).age, 1);
        EXPECT_EQ(At(s, i).x, 5.0f);
    }
}

TEST_F(ParticleSystems, LivesAtTheEndsOfTheIntRangeAreKept)
{
    // Lives pass through floats on the way to a particle: 2147483647 becomes 2^31 there.
    struct Case
    {
        // The bounds every created life must keep to. 2^31 does not fit an int32_t, so the
        // conversion back from float has to stop at INT32_MAX; 2147483520 is 2^31 - 128, which a
        // float holds exactly, and must come through unchanged.
        int32_t min, max, lowest, highest;
    } cases[] = {
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {2147483520, 2147483520, 2147483520, 2147483520}, // the largest float under 2^31
        {0, INT32_MAX, 0, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        int32_t type;
        // This first particle is born with a life of 1, before the range under test is set. It
        // stays at index 0, so the checks below start at 1.
        const int32_t s = OneParticle(type, 1);
        ParticleType_SetLife(type, c.min, c.max);
        ParticleSystem_CreateParticles(s, 0, 0, type, 20);
        for (int32_t i = 1; i <= 20; ++i)
        {
            EXPECT_GE(At(s, i).life, c.lowest) << c.min << " " << c.max;
            EXPECT_LE(At(s, i).life, c.highest) << c.min << " " << c.max;
        }
    }
}

TEST_F(ParticleSystems, NegativeSpawnNumbersAreChances)
{
    int32_t parent;
    const int32_t s = OneParticle(parent, 1000000);
    const int32_t child = ParticleType_Create();
    // Lives of a million steps outlast the 3000 updates, so nothing dies and the count less the
    // parent is the number spawned.
    ParticleType_SetLife(child, 1000000, 1000000);
    ParticleType_SetStep(parent, -3, child);
    for (int i = 0; i < 3000; ++i)
        ParticleSystem_Update(s);
    const int32_t spawned = ParticleSystem_ParticleCount(s) - 1;
    // 3000 steps at a chance of 1/3 give 1000 on average with a standard deviation of about 26, so
    // the margin of 100 is nearly four deviations wide.
    EXPECT_NEAR(spawned, 1000, 100) << "about one step in three";
}

TEST_F(ParticleSystems, OwnTypeStepSpawnsAreRefusedAndDeathSpawnsAllowed)
{
    ErrorCapture capture;
    int32_t looping;
    const int32_t s = OneParticle(looping, 100);
    ParticleType_SetStep(looping, 2, looping);
    ParticleSystem_Update(s);
    // The refused spawn costs the particle nothing: it lives on alone, and the refusal is reported
    // as an error.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("a particle cannot spawn another of the same type"),
              std::string::npos);

    int32_t phoenix;
    // With a life of 2 the first update only ages the particle and the second kills it. The one
    // found afterwards has age 1, so it is the successor and not the parent.
    const int32_t t = OneParticle(phoenix, 2);
    ParticleType_SetDeath(phoenix, 1, phoenix);
    ParticleSystem_Update(t);
    ParticleSystem_Update(t);
    ASSERT_EQ(ParticleSystem_ParticleCount(t), 1);
    EXPECT_EQ(At(t, 0).age, 1) << "born of the death and aged in the same pass";
}

// Built on FileTestRoot rather than ParticleTest because these tests read the console log back, so
// it has to empty the particle tables itself.
class ParticleChains : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        Console_SetLogFile(true, log.c_str());
        Particle_Reset();
    }
    // Undoes SetUp in reverse: the console is taken off this test's log before the base class
    // tears down.
    void TearDown() override
    {
        Particle_Reset();
        Console_SetLogFile(true, nullptr);
        FileTestRoot::TearDown();
    }
};

// A type that dies at once and spawns itself never ends; the update cuts it, once, with a line.
TEST_F(ParticleChains, AnEndlessSpawnChainIsCut)
{
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 1, 1);
    ParticleType_SetDeath(t, 1, t);
    const int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    ParticleSystem_Update(s);
    // The last particle before the cut dies like the others but leaves no successor, so the system
    // ends up empty.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    const std::string text = Console();
    const size_t first = text.find("spawning stopped after 1000000 particles");
    EXPECT_NE(first, std::string::npos);
    // Searching again from just behind the first hit shows that the line was written once and not
    // for each refused spawn.
    EXPECT_EQ(text.find("spawning stopped", first + 1), std::string::npos);

    // A missing system and a missing type each have their own message; the system exists in the
    // second call, so only the type can be at fault there.
    ParticleSystem_CreateParticles(-1, 0, 0, t, 1);
    ParticleSystem_CreateParticles(s, 0, 0, 99, 1);
    EXPECT_NE(Console().find("part_particles_create :: particle system does not exist!"), std::string::npos);
    EXPECT_NE(Console().find("part_particles_create :: particle type does not exist!"), std::string::npos);
}

TEST_F(ParticleSystems, DestroyedTypesLeaveEverySystem)
{
    const int32_t kept = ParticleType_Create(), gone = ParticleType_Create();
    const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create();
    for (int32_t s : {a, b})
    {
        // The doomed particles go in first, so the survivors have to move down from indices 3 and
        // 4 to 0 and 1.
        ParticleSystem_CreateParticles(s, 0, 0, gone, 3);
        ParticleSystem_CreateParticles(s, 0, 0, kept, 2);
    }
    ParticleType_Destroy(gone);
    // The new type gets the old id. A particle left behind would silently take on the settings of
    // this unrelated type, which is why destroying a type must sweep every system.
    const int32_t reused = ParticleType_Create();
    EXPECT_EQ(reused, gone);
    for (int32_t s : {a, b})
    {
        ASSERT_EQ(ParticleSystem_ParticleCount(s), 2);
        EXPECT_EQ(At(s, 0).type, kept);
        EXPECT_EQ(At(s, 1).type, kept);
        ParticleSystem_Update(s);
    }
}

// A still particle under gravity 0.5 pointing down: 0.5, then 1, then 1.5 pixels down, direction
// 270; every value as Python computes it with the same formulas rounded to float32 where stored.
TEST_F(ParticleSystems, GravityAccumulatesAsFloat32)
{
    // The script rounds pi to float32 as well, so the cosine of 270 degrees comes out tiny but not
    // zero. That takes the vx != 0 branch, which works out the direction; without it d would stay
    // 0 and the particle would move sideways.
    std::string out;
    if (!Python_Run("import math, struct\n"
                    "f = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
                    "pi = f(math.pi)\n"
                    "rad = lambda d: d * pi / 180\n"
                    "x = y = s = d = 0.0\n"
                    "for step in range(3):\n"
                    "    vx = 0.5 * math.cos(rad(270.0)) + s * math.cos(rad(d))\n"
                    "    vy = -0.5 * math.sin(rad(270.0)) - s * math.sin(rad(d))\n"
                    "    s = f(math.sqrt(vx * vx + vy * vy))\n"
                    "    if vx != 0:\n"
                    "        c = math.atan2(vy, vx) * 180 / pi\n"
                    "        d = f(-c if c <= 0 else 360 - c)\n"
                    "    d = f(math.fmod(d, 360.0))\n"
                    "    x = f(x + math.cos(rad(d)) * s)\n"
                    "    y = f(y - math.sin(rad(d)) * s)\n"
                    "    print(x.hex(), y.hex(), s.hex(), d.hex())\n",
                    out))
        GTEST_SKIP() << "no python3";
    int32_t t;
    const int32_t s = OneParticle(t, 100, 0, 0);
    ParticleType_SetGravity(t, 0.5f, 270);
    std::istringstream in(out);
    // Running sums of the speeds 0.5, 1 and 1.5. They check the script as well as the game, since
    // both could agree on a wrong formula.
    const float drops[] = {0.5f, 1.5f, 3.0f};
    for (int step = 0; step < 3; ++step)
    {
        ParticleSystem_Update(s);
        std::string hx, hy, hs, hd;
        ASSERT_TRUE(in >> hx >> hy >> hs >> hd);
        const Particle& p = At(s, 0);
        // The values travel as hexadecimal floats, which lose no bits, so exact equality can be
        // asked for.
        EXPECT_EQ(p.x, float(std::strtod(hx.c_str(), nullptr))) << step;
        EXPECT_EQ(p.y, float(std::strtod(hy.c_str(), nullptr))) << step;
        EXPECT_EQ(p.speed, float(std::strtod(hs.c_str(), nullptr))) << step;
        EXPECT_EQ(p.direction, float(std::strtod(hd.c_str(), nullptr))) << step;
        EXPECT_NEAR(p.y, drops[step], 1e-5) << step;
        EXPECT_NEAR(p.direction, 270, 1e-3) << step;
    }
}

TEST_F(ParticleSystems, EmittersPlaceParticlesInTheirRegion)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create();
    const int32_t e = ParticleEmitter_Create(s);
    struct Case
    {
        const char* what;
        float x1, x2, y1, y2;
        int32_t shape, distribution;
    };
    // The inverse Gaussian favours the ends of the range, so it puts many particles near the
    // border, where a faulty shape would show first.
    const Case cases[] = {
        {"a point, whatever the shape", 7, 7, 9, 9, PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN},
        {"a line from corner to corner", 0, 100, 0, 50, PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN},
        {"an ellipse", 0, 100, 0, 100, PS_SHAPE_ELLIPSE, PS_DISTR_INVGAUSSIAN},
        {"a diamond", 0, 100, 0, 100, PS_SHAPE_DIAMOND, PS_DISTR_LINEAR},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, so the count is exactly the burst and indices 0 to 199 belong to
        // this region.
        ParticleSystem_ClearParticles(s);
        ParticleEmitter_SetRegion(s, e, c.x1, c.x2, c.y1, c.y2, c.shape, c.distribution);
        ParticleEmitter_Burst(s, e, t, 200);
        ASSERT_EQ(ParticleSystem_ParticleCount(s), 200) << c.what;
        for (int i = 0; i < 200; ++i)
        {
            const float x = At(s, i).x, y = At(s, i).y;
            // Position relative to the centre, in units of the 100-pixel region, so the borders
            // lie at -0.5 and 0.5. A particle at (50, 100) gives ax 0 and ay 0.5: the ellipse sum
            // is 0.25 and the diamond sum 0.5, both right on the edge. The limits add 0.0001 for
            // rounding.
            const float ax = (x - c.x1) / 100 - 0.5f, ay = (y - c.y1) / 100 - 0.5f;
            // The region is 100 wide and 50 high, so on its diagonal y is half of x.
            if (c.shape == PS_SHAPE_LINE)
                EXPECT_NEAR(y, x / 2, 1e-4) << c.what;
            else if (c.x1 == c.x2)
                EXPECT_TRUE(x == 7 && y == 9) << c.what;
            else if (c.shape == PS_SHAPE_ELLIPSE)
                EXPECT_LE(ax * ax + ay * ay, 0.2501f) << c.what;
            else
                EXPECT_LE(std::fabs(ax) + std::fabs(ay), 0.5001f) << c.what;
        }
    }
    // A stream of -1000 emits now and then; a stream of 3 every update.
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_SetStream(s, e, t, 3);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
    // Replaces the stream of 3 instead of adding to it. One chance in a million per update makes
    // an emission here all but impossible, so the count stays at 3.
    ParticleEmitter_SetStream(s, e, t, -1000000);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
}

TEST_F(ParticleSystems, EmitterIdsAreReused)
{
    const int32_t s = ParticleSystem_Create();
    EXPECT_EQ(ParticleEmitter_Create(s), 0);
    EXPECT_EQ(ParticleEmitter_Create(s), 1);
    EXPECT_EQ(ParticleEmitter_Create(s), 2);
    ParticleEmitter_Destroy(s, 1);
    EXPECT_FALSE(ParticleEmitter_Exists(s, 1));
    // The lowest free id is taken, not the next unused one, which would be 3.
    EXPECT_EQ(ParticleEmitter_Create(s), 1);
    ParticleSystem_DestroyEmitters(s);
    EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
    EXPECT_EQ(ParticleEmitter_Create(s), 0);
    ParticleSystem_Destroy(s);
    // Without its system an emitter cannot be made and the answer is -1; counting the particles of
    // a missing system gives 0.
    EXPECT_EQ(ParticleEmitter_Create(s), -1);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleSystems, DepthQueriesSeeOnlyAutomaticallyDrawnSystems)
{
    EXPECT_EQ(ParticleSystem_MaxDepth(), PARTICLE_NO_DEPTH);
    const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
    ParticleSystem_SetDepth(a, 50);
    ParticleSystem_SetDepth(b, -20);
    // The deepest of the three, but it is taken out of automatic drawing, so the maximum must be
    // 50 and not 500.
    ParticleSystem_SetDepth(c, 500);
    ParticleSystem_SetAutomaticDraw(c, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 50.0f);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(50), -20.0f);
    // The query is strict: asking below -20 does not answer -20 again. A loop that walks down from
    // the maximum depth therefore ends.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(-20), PARTICLE_NO_DEPTH);
    ParticleSystem_SetAutomaticDraw(a, false);
    ParticleSystem_SetAutomaticDraw(b, false);
    // The systems still exist, but with none drawn automatically the answer is the same as for an
    // empty table.
    EXPECT_EQ(ParticleSystem_MaxDepth(), PARTICLE_NO_DEPTH);
}
