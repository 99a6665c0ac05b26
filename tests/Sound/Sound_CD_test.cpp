// CD operations against a scripted drive: the command sequences they send and how they read the
// answers; and the machine without a drive, where everything answers 0 or false.
#include "Linux/Platform_Mci.h"
#include "Sound/Sound_CD.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// A disc of five tracks; answers by command, recording every command sent.
class FakeDrive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        answers = {{"status cdaudio media present", "true"},
                   {"status cdaudio number of tracks", "5"},
                   {"status cdaudio mode", "playing"},
                   {"status cdaudio position", "01:02:33:12"}};
        Mci_SetCdDrive([this](const char* command, char* answer, int32_t size) {
            sent.push_back(command);
            auto it = answers.find(command);
            if (it != answers.end()) std::snprintf(answer, size_t(size), "%s", it->second.c_str());
            return 0;
        });
    }
    void TearDown() override
    {
        // The answer buffer is shared and never cleared: leave it empty for the next test.
        answers["status cdaudio media present"] = "";
        CD_Present();
        Mci_SetCdDrive(nullptr);
    }
    // The commands sent that change the disc (queries and the opens left out).
    std::vector<std::string> Actions() const
    {
        std::vector<std::string> out;
        for (const auto& c : sent)
            if (c.rfind("status", 0) != 0 && c != "open cdaudio") out.push_back(c);
        return out;
    }
    std::map<std::string, std::string> answers;
    std::vector<std::string> sent;
};
} // namespace

TEST_F(FakeDrive, PlayRangesEndAtTheNextTrack)
{
    struct Case
    {
        int32_t first, last;
        std::vector<std::string> actions;
    };
    const std::string tmsf = "set cdaudio time format tmsf wait";
    const Case cases[] = {
        {2, 3, {tmsf, "play cdaudio from 2 to 4"}},
        {2, 5, {tmsf, "play cdaudio from 2"}},
        {2, 9, {tmsf, "play cdaudio from 2"}},
        {3, 2, {tmsf}},
        {0, 2, {tmsf, "play cdaudio from 1 to 3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        sent.clear();
        CD_Play(c.first, c.last);
        EXPECT_EQ(Actions(), c.actions);
    }
}

TEST_F(FakeDrive, PositionsAndModesAreReadFromTheAnswers)
{
    EXPECT_TRUE(CD_Present());
    EXPECT_EQ(CD_TrackCount(), 5);
    EXPECT_EQ(CD_Track(), 1);
    EXPECT_EQ(CD_TrackPosition(), 2 * 60000 + 33 * 1000);
    EXPECT_TRUE(CD_Playing());
    EXPECT_FALSE(CD_Paused());
    answers["status cdaudio mode"] = "stopped";
    EXPECT_TRUE(CD_Paused());
    answers["status cdaudio mode"] = "Playing"; // case matters
    EXPECT_FALSE(CD_Playing());

    sent.clear();
    EXPECT_EQ(CD_TrackLength(0), 0);
    for (const auto& c : sent) EXPECT_EQ(c.find("milliseconds"), std::string::npos) << c;

    // 1 minute 35.5 seconds on track 4, not playing: a seek to 4:1:35, then tmsf again.
    answers["status cdaudio position"] = "04:00:10:00";
    answers["status cdaudio mode"] = "paused";
    sent.clear();
    CD_SetTrackPosition(95500);
    std::vector<std::string> actions = Actions();
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions[actions.size() - 2], "seek cdaudio to 4:1:35");
    EXPECT_EQ(actions.back(), "set cdaudio time format tmsf");
}

TEST(CdWithoutDrive, EveryQueryAnswersZeroOrFalse)
{
    CD_Init();
    EXPECT_FALSE(CD_Present());
    EXPECT_FALSE(CD_Playing());
    EXPECT_FALSE(CD_Paused());
    EXPECT_EQ(CD_TrackCount(), 0);
    EXPECT_EQ(CD_Track(), 0);
    EXPECT_EQ(CD_Length(), 0);
    EXPECT_EQ(CD_TrackLength(1), 0);
    EXPECT_EQ(CD_Position(), 0);
    EXPECT_EQ(CD_TrackPosition(), 0);
    CD_Play(1, 2);
    CD_SetPosition(1000);
    CD_SetTrackPosition(1000);
    CD_OpenDoor();
    CD_CloseDoor();
}
