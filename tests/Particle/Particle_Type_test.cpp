// Particle types: the table and its id reuse, clear and the setters, the random distributions
// (checked against the truncated normal computed by Python's math.erf) and the colour and alpha
// of a particle over its life.
#include "Particle/ParticleTestKit.h"
#include "Support/PythonOracle.h"

#include "Graphics/Colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <tuple>
#include <vector>

namespace
{
using ParticleTypes = ParticleTest;

// Runs `draw` after reseeding and answers how many generator values it took (by finding the next
// value in the known sequence).
template <typename F> int DrawsTaken(F draw)
{
    // Seeded twice with the same value: first to write down the start of the sequence, then so
    // that draw begins at that same start.
    Random_SetSeed(77);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(Random_Next());
    Random_SetSeed(77);
    draw();
    // The value that follows draw sits at the index equal to the number taken: after two draws it
    // is expected[2]. -1 means that 16 or more were taken.
    const uint32_t next = Random_Next();
    for (int i = 0; i < 16; ++i)
        if (expected[size_t(i)] == next) return i;
    return -1;
}
} // namespace

TEST_F(ParticleTypes, IdsAreReusedAndBadIdsDoNothing)
{
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    ParticleType_Destroy(0);
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Create(), 0) << "the first empty slot is taken";
    EXPECT_EQ(ParticleType_Create(), 2);
    // Ids 0 to 2 are in use, so these are one below the table, one past the last type and one far
    // outside. The calls have no result to check; they only have to return without touching
    // memory.
    for (int32_t bad : {-1, 3, 1000000})
    {
        EXPECT_FALSE(ParticleType_Exists(bad));
        ParticleType_SetSize(bad, 1, 2, 3, 4);
        ParticleType_Clear(bad);
        ParticleType_Destroy(bad);
    }
}

TEST_F(ParticleTypes, ClearKeepsAdditiveAndTheUpperColourWords)
{
    const int32_t t = ParticleType_Create();
    // A copy, not a reference, so it keeps the values of a new type while the setters below change
    // the one in the table.
    ParticleType fresh = *ParticleType_Get(t);
    EXPECT_FALSE(fresh.additive);
    EXPECT_EQ(fresh.gravityDirection, 270);
    EXPECT_EQ(fresh.lifeMin, 100);
    EXPECT_EQ(fresh.colour[3], 0u);

    ParticleType_SetSprite(t, 3, false, true, true);
    ParticleType_SetSize(t, 1, 2, 3, 4);
    ParticleType_SetLife(t, 5, 6);
    ParticleType_SetGravity(t, 1, 90);
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_SetAlpha3(t, 0.1f, 0.2f, 0.3f);
    ParticleType_SetBlend(t, true);
    ParticleType_Clear(t);

    ParticleType expected = fresh;
    expected.additive = true;
    // The RGB setter filled all six words with 1 to 6. Clearing resets the first three and leaves
    // 4, 5 and 6.
    expected.colour[3] = 4, expected.colour[4] = 5, expected.colour[5] = 6;
    // Comparing the whole struct catches a field that Clear forgets, even one not named in this
    // test.
    EXPECT_EQ(std::memcmp(ParticleType_Get(t), &expected, sizeof expected), 0);
}

TEST_F(ParticleTypes, SettersWriteTheirFields)
{
    const int32_t t = ParticleType_Create();
    const ParticleType& r = *ParticleType_Get(t);

    ParticleType_SetAlpha2(t, 1, 0);
    EXPECT_EQ(r.alpha[0], 1.0f);
    // Two alphas fill three slots; the middle one is their average, (1 + 0) / 2.
    EXPECT_EQ(r.alpha[1], 0.5f);
    EXPECT_EQ(r.alpha[2], 0.0f);
    ParticleType_SetAlpha1(t, 0.25f);
    EXPECT_TRUE(r.alpha[0] == 0.25f && r.alpha[1] == 0.25f && r.alpha[2] == 0.25f);

    ParticleType_SetSprite(t, 4, true, false, true);
    EXPECT_EQ(r.sprite, 4);
    ParticleType_SetShape(t, 7);
    EXPECT_EQ(r.sprite, -1) << "a shape makes the type draw its shape again";
    EXPECT_EQ(r.shape, 7);

    // A colour mode writes its own words and leaves the rest as they were.
    ParticleType_SetColourHSV(t, 10, 20, 30, 40, 50, 60);
    ParticleType_SetColour2(t, 0x0000FF, 0x00FF00);
    EXPECT_EQ(r.colourMode, PT_COLOUR_TWO);
    // The two-colour mode overwrites words 0 and 1, which held 10 and 20; 30 to 60 are left from
    // the HSV call.
    const uint32_t words[6] = {0x0000FF, 0x00FF00, 30, 40, 50, 60};
    EXPECT_EQ(std::memcmp(r.colour, words, sizeof words), 0);
}

TEST_F(ParticleTypes, EmptyRangesReturnTheMinimumWithoutADraw)
{
    // 7 is not a known distribution; the range check has to come before the choice of distribution
    // for it as well.
    for (int32_t distribution : {0, 1, 2, 7})
    {
        EXPECT_EQ(DrawsTaken([&] { EXPECT_EQ(Particle_RandomDistribution(5, 5, distribution), 5.0f); }), 0);
        // Reversed bounds are not swapped: the answer is the first argument, 5, and not 3.
        EXPECT_EQ(DrawsTaken([&] { EXPECT_EQ(Particle_RandomDistribution(5, 3, distribution), 5.0f); }), 0);
    }
    // The counterpart: a real range takes one value, so the zeros above are not just a counter
    // that never moves.
    EXPECT_EQ(DrawsTaken([] { Particle_RandomDistribution(0, 1, PS_DISTR_LINEAR); }), 1);
}

// Kolmogorov-Smirnov: 20,000 draws of each distribution against its cumulative distribution
// (uniform; the normal truncated to [-3, 3) and mapped onto [0, 1); the same with its halves
// swapped), tabulated by Python at steps of 0.001.
TEST_F(ParticleTypes, DistributionsFollowTheTruncatedNormal)
{
    std::string table;
    if (!Python_Run("import math\n"
                    "Phi = lambda x: 0.5 * (1 + math.erf(x / math.sqrt(2)))\n"
                    "Z = Phi(3) - Phi(-3)\n"
                    "for k in range(1001):\n"
                    "    u = k / 1000\n"
                    "    g = (Phi(6 * u - 3) - Phi(-3)) / Z\n"
                    "    i = (Phi(6 * u) - Phi(0)) / Z if u < 0.5 else (Phi(3) - Phi(0) + Phi(6 * u - 6) - "
                    "Phi(-3)) / Z\n"
                    "    print(repr(u), repr(g), repr(i))\n",
                    table))
        GTEST_SKIP() << "no python3";
    // Indexed by distribution number: 0 uniform, 1 Gaussian, 2 inverse Gaussian, in the column
    // order of the script.
    std::vector<double> cdf[3];
    std::istringstream in(table);
    double u, g, inv;
    while (in >> u >> g >> inv)
    {
        cdf[0].push_back(u);
        cdf[1].push_back(g);
        cdf[2].push_back(inv);
    }
    // Steps of 0.001 with both ends included make 1001 points; a shorter table would be read past
    // its end below.
    ASSERT_EQ(cdf[0].size(), 1001u);
    constexpr int kDraws = 20000;
    // 1.95 / sqrt(20000) is about 0.0138, the largest distance between the two curves that is put
    // down to chance.
    const double critical = 1.95 / std::sqrt(double(kDraws)); // 0.1 % level
    for (int32_t distribution = 0; distribution < 3; ++distribution)
    {
        std::vector<double> draws;
        for (int i = 0; i < kDraws; ++i)
            draws.push_back(Particle_RandomDistribution(10, 30, distribution));
        std::sort(draws.begin(), draws.end());
        ASSERT_GE(draws.front(), 10.0);
        ASSERT_LT(draws.back(), 30.0);
        double worst = 0;
        for (int i = 0; i < kDraws; ++i)
        {
            // Turns a draw into a position in the table: 25 lies 15 / 20 of the way through the
            // range, which is entry 750.
            const double at = (draws[size_t(i)] - 10) / 20 * 1000;
            // Held to 999 because the interpolation also reads entry k + 1, and 1000 is the last
            // one.
            const size_t k = std::min<size_t>(size_t(at), 999);
            const double f =
                cdf[distribution][k] + (cdf[distribution][k + 1] - cdf[distribution][k]) * (at - double(k));
            // The measured distribution jumps from i / kDraws to (i + 1) / kDraws at each sorted
            // draw, so the distance is taken on both sides of the jump.
            worst =
                std::max({worst, std::fabs(f - double(i) / kDraws), std::fabs(f - double(i + 1) / kDraws)});
        }
        EXPECT_LT(worst, critical) << "distribution " << distribution;
    }
}

TEST_F(ParticleTypes, ColourAndAlphaOverTheLife)
{
    const int32_t t = ParticleType_Create();
    ParticleType& type = *ParticleType_Get(t);
    Particle p{};
    p.life = 10;
    struct Case
    {
        const char* what;
        int32_t mode;
        uint32_t words[6];
        int32_t age;
        uint32_t colour;
        int draws;
    };
    // Colours hold red in the low byte. In the RGB case red has reversed bounds and green equal
    // ones, so they stay at 255 and 7 without a draw; blue draws once from 9 up to but not
    // including 10 and is truncated to 9, giving 0x0907FF. The mix runs between two blacks, so its
    // colour is known whatever amount is drawn.
    const Case cases[] = {
        {"one colour, fixed", PT_COLOUR_ONE, {0x123456}, 0, 0x123456, 0},
        {"two colours, past the end stays at the end", PT_COLOUR_TWO, {0x000000, 0x0000FF}, 15, 0x0000FF, 0},
        {"three colours at half life: the middle",
         PT_COLOUR_THREE,
         {0xFF0000, 0x00FF00, 0x0000FF},
         5,
         0x00FF00,
         0},
        {"three colours at birth: the first",
         PT_COLOUR_THREE,
         {0xFF0000, 0x00FF00, 0x0000FF},
         0,
         0xFF0000,
         0},
        {"red bounds above each other: no draw for red",
         PT_COLOUR_RGB,
         {255, 0, 7, 7, 9, 10},
         0,
         0x0907FF,
         1},
        {"fixed hue, saturation and value", PT_COLOUR_HSV, {0, 0, 0, 0, 255, 255}, 0, 0xFFFFFF, 0},
        {"a mix draws its amount", PT_COLOUR_MIX, {0x000000, 0x000000}, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        type.colourMode = c.mode;
        std::memcpy(type.colour, c.words, sizeof c.words);
        p.age = c.age;
        // A colour that no case expects, so a mode that writes nothing is noticed.
        p.colour = 0xABCDEF;
        const int draws = DrawsTaken([&] { Particle_ColourForAge(p, type); });
        EXPECT_EQ(p.colour, c.colour) << c.what;
        EXPECT_EQ(draws, c.draws) << c.what;
    }

    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    // The last entry has a life of 0, where age / life cannot be formed; the middle alpha, 0.5, is
    // expected there.
    for (auto [age, life, alpha] : {std::tuple{0, 10, 1.0f}, {5, 10, 0.5f}, {10, 10, 0.0f}, {3, 0, 0.5f}})
    {
        p.age = age, p.life = life;
        Particle_AlphaForAge(p, type);
        EXPECT_FLOAT_EQ(p.alpha, alpha) << age << "/" << life;
    }
}
