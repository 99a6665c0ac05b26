// The high-score table: insertion order, clearing, the "hiscore.dat" form and its reader, and the
// layout of the drawn table.
#include "Run/Run_HighScore.h"
#include "Run/Run_Startup.h"
#include "Support/FileTestRoot.h"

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

// What the game did to the table is what the next start reads: an add, and a clear after it. The
// start-up defaults alone write nothing.
class HighScoreFile : public FileTestRoot
{
};

TEST_F(HighScoreFile, AddsAndClearsSurviveARestart)
{
    const std::string file = save + "/hiscore.dat";
    auto restart = [] {
        HighScore_Save();
        HighScore_Init();
        HighScore_Load();
    };
    HighScore_Init();
    HighScore_Load();
    EXPECT_FALSE(HighScore_Changed());
    restart();
    EXPECT_FALSE(File_Exists(file.c_str())) << "nothing to keep yet";

    HighScore_Add("Marta", 77);
    restart();
    EXPECT_STREQ(HighScore_GetName(1), "Marta");
    EXPECT_EQ(HighScore_GetValue(1), 77);

    HighScore_Clear();
    EXPECT_TRUE(HighScore_Changed());
    restart();
    EXPECT_STREQ(HighScore_GetName(1), "<nobody>");
    EXPECT_EQ(HighScore_GetValue(1), 0);
    EXPECT_FALSE(HighScore_Changed());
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

namespace
{
struct DrawnText
{
    float x, y;
    std::string text;
};
std::vector<DrawnText> g_drawn;
void RecordText(float x, float y, const char* text, int32_t separation, int32_t wrapWidth)
{
    EXPECT_EQ(separation, -1);
    EXPECT_EQ(wrapWidth, -1);
    g_drawn.push_back({x, y, text});
}
// Eight pixels per character, like a fixed-width font.
int32_t FixedWidth(const char* text, int32_t, int32_t)
{
    return int32_t(std::strlen(text)) * 8;
}
} // namespace

TEST(HighScore, DrawPutsNamesLeftAndScoresRightInTenRows)
{
    HighScore_Clear();
    HighScore_Add("ann", 1234);
    HighScore_Add("bob", 7);
    g_drawn.clear();
    HighScore_Draw(0, 0, 200, 100, RecordText, FixedWidth);
    ASSERT_EQ(g_drawn.size(), 20u);
    for (int row = 0; row < HIGHSCORE_PLACES; ++row)
    {
        const DrawnText& name = g_drawn[size_t(row) * 2];
        const DrawnText& score = g_drawn[size_t(row) * 2 + 1];
        EXPECT_EQ(name.x, 0.0f);
        EXPECT_EQ(name.y, float(row * 10));
        EXPECT_EQ(score.y, name.y);
        EXPECT_EQ(score.x + FixedWidth(score.text.c_str(), -1, -1), 200.0f) << score.text;
    }
    EXPECT_EQ(g_drawn[0].text, "ann");
    EXPECT_EQ(g_drawn[1].text, "1234");
    EXPECT_EQ(g_drawn[2].text, "bob");
    EXPECT_EQ(g_drawn[4].text, "<nobody>");
    EXPECT_EQ(g_drawn[5].text, "0");

    // Corners are rounded to whole pixels, and the row height is a tenth of the height, rounded.
    g_drawn.clear();
    HighScore_Draw(10.4, 20.6, 110.4, 90.6, RecordText, FixedWidth);
    EXPECT_EQ(g_drawn[0].x, 10.0f);
    EXPECT_EQ(g_drawn[0].y, 21.0f);
    EXPECT_EQ(g_drawn[2].y, 28.0f); // rows of 70 / 10 = 7 pixels
    EXPECT_EQ(g_drawn[1].x + 4 * 8, 110.0f);
    HighScore_Clear();
}
