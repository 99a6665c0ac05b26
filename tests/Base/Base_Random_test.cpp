// The generator's sequence is pinned: saved games, replays and container shuffles rely on it.
// Reference values come from an independent script of the WELL512 step and the LCG seeding.
#include "Base/Base_Random.h"

#include <gtest/gtest.h>

namespace
{
struct PinnedSequence
{
    uint32_t seed;
    uint32_t first[6];
};
} // namespace

TEST(BaseRandom, SequencesArePinned)
{
    const PinnedSequence cases[] = {
        {0, {0x27c5f82d, 0x15b1730f, 0xb48c6b74, 0x6de81c14, 0xa6e448cd, 0x23381ba2}},
        {5, {0x17184084, 0xf8bc38cc, 0x32b58ce4, 0x0b84fcc4, 0x03bc9c92, 0xa674fa91}},
        {0xFFFFFFFFu, {0x231cf9d9, 0x6cd802e6, 0x08b06007, 0x96e8d832, 0x153056e3, 0xd0bc12aa}},
    };
    for (const PinnedSequence& c : cases)
    {
        EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
        EXPECT_EQ(Random_GetSeed(), c.seed);
        for (uint32_t expected : c.first) EXPECT_EQ(Random_Next(), expected) << "seed " << c.seed;
    }
    // Far into the stream, where every state word has been rewritten many times.
    Random_SetSeed(0);
    for (int i = 0; i < 9999; ++i) Random_Next();
    EXPECT_EQ(Random_Next(), 0x39e892b6u);
}

TEST(BaseRandom, DrawsStayInRange)
{
    Random_SetSeed(1234);
    bool seen[6] = {};
    for (int i = 0; i < 2000; ++i)
    {
        uint32_t v = Random_Int(-6); // the bound's sign does not matter
        ASSERT_LT(v, 6u);
        seen[v] = true;
        double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_LT(Random_Int(INT32_MIN), 0x80000000u);
    EXPECT_EQ(Random_Int(0), 0u); // a careless caller gets 0, never a division by zero

    // Random_Real scales the next number by 2^-32 (checked against the raw stream).
    Random_SetSeed(0);
    EXPECT_DOUBLE_EQ(Random_Real(1.0), 0x27c5f82d / 4294967296.0);
    EXPECT_EQ(Random_Int(1000), 0x15b1730fu % 1000);
}
