// The high-score table: insertion order, clearing, and the "hiscore.dat" form and its reader.
#include "Run/Run_HighScore.h"
#include "Run/Run_Startup.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::vector<int32_t> Scores()
{
    std::vector<int32_t> v;
    for (int p = 1; p <= HIGHSCORE_PLACES; ++p) v.push_back(HighScore_GetValue(p));
    return v;
}

std::vector<uint8_t> Encoded()
{
    std::vector<uint8_t> out(size_t(HighScore_Encode(nullptr, 0)));
    HighScore_Encode(out.data(), int32_t(out.size()));
    return out;
}

TEST(HighScore, AddKeepsOlderEntriesFirstAmongEqualScores)
{
    HighScore_Clear();
    HighScore_Add("zero", 0); // nothing is lower than 0
    EXPECT_STREQ(HighScore_GetName(1), "<nobody>");
    HighScore_Add("a", 100);
    HighScore_Add("b", 50);
    HighScore_Add("c", 50);
    HighScore_Add("d", 10);
    HighScore_Add("e", 50);
    EXPECT_EQ(HighScore_LastPlace(), 3);
    EXPECT_STREQ(HighScore_GetName(4), "e");
    EXPECT_STREQ(HighScore_GetName(3), "c");
    EXPECT_EQ(Scores(), (std::vector<int32_t>{100, 50, 50, 50, 10, 0, 0, 0, 0, 0}));
    for (int i = 0; i < 12; ++i) HighScore_Add(nullptr, 200 + i);
    EXPECT_EQ(HighScore_GetValue(1), 211);
    EXPECT_EQ(HighScore_GetName(1), nullptr);
    EXPECT_EQ(HighScore_GetValue(10), 202);
    EXPECT_EQ(HighScore_GetValue(0), 0);
    EXPECT_EQ(HighScore_GetName(11), nullptr);
    EXPECT_TRUE(HighScore_Changed());
}

TEST(HighScore, FileFormRoundTripsAndRefusesForeignFiles)
{
    HighScore_Clear();
    auto cleared = Encoded();
    ASSERT_EQ(cleared.size(), 168u);
    EXPECT_EQ(std::memcmp(cleared.data(), "HISC\xa8\0\0\0\x08\0\0\0<nobody>", 20), 0);

    HighScore_Add("Marta", 77);
    auto saved = Encoded();
    ASSERT_EQ(saved.size(), 168u); // five bytes pad to eight, as "<nobody>" takes
    // "Marta": length 5, the bytes, three 0xF0, then the score.
    const uint8_t entry[] = {5, 0, 0, 0, 'M', 'a', 'r', 't', 'a', 0xF0, 0xF0, 0xF0, 77, 0, 0, 0};
    EXPECT_EQ(std::memcmp(saved.data() + 8, entry, sizeof entry), 0);

    HighScore_Clear();
    ASSERT_TRUE(HighScore_Decode(saved.data(), int32_t(saved.size())));
    EXPECT_STREQ(HighScore_GetName(1), "Marta");
    EXPECT_EQ(HighScore_GetValue(1), 77);
    EXPECT_EQ(Encoded(), saved);

    // A total beyond the real size, a foreign magic, a short file: ignored.
    HighScore_Clear();
    auto longer = saved;
    longer[4] = uint8_t(saved.size() + 1);
    EXPECT_FALSE(HighScore_Decode(longer.data(), int32_t(longer.size())));
    auto foreign = saved;
    foreign[0] = 'X';
    EXPECT_FALSE(HighScore_Decode(foreign.data(), int32_t(foreign.size())));
    EXPECT_FALSE(HighScore_Decode(saved.data(), 6));
    EXPECT_STREQ(HighScore_GetName(1), "<nobody>");

    // A name longer than 256 stops the reading: that place loses its name, the rest keep theirs.
    auto bad = saved;
    bad[8 + 16 + 0] = 0x01; // place 2's length becomes 257
    bad[8 + 16 + 1] = 0x01;
    ASSERT_TRUE(HighScore_Decode(bad.data(), int32_t(bad.size())));
    EXPECT_STREQ(HighScore_GetName(1), "Marta");
    EXPECT_EQ(HighScore_GetName(2), nullptr);
    EXPECT_STREQ(HighScore_GetName(3), "<nobody>");
}

TEST(HighScore, ClearUsesTheNobodyName)
{
    HighScore_SetNobodyName("---");
    HighScore_Clear();
    EXPECT_STREQ(HighScore_GetName(10), "---");
    HighScore_SetNobodyName(nullptr);
    HighScore_Clear();
    EXPECT_STREQ(HighScore_GetName(10), "<nobody>");
}
} // namespace
