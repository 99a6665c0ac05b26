// The in-process media control interface: which commands it knows, what it answers, that a
// failed command leaves the answer alone, and the MP3 device's aliases on OpenAL Soft's null back
// end (what is heard is measured in tests/Sound/Sound_Mp3Heard_test.cpp).
#include "Linux/Platform_Audio.h"
#include "Linux/Platform_Mci.h"
#include "Sound/AudioTestKit.h"
#include "Support/Support_File.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace audiotest;

namespace
{
// Gives each test its own program area for files and closes what it opened. The audio context is
// left to the tests that want one, since commands must also answer correctly without it.
class Mci : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area = TempDir() + "/mci-area";
        ASSERT_TRUE(Directory_CreateTree(area.c_str()));
        // Relative names such as junk.mp3 are looked up here, and paths outside the areas count as
        // not found.
        FileArea_SetProgramArea(area.c_str());
    }
    void TearDown() override
    {
        // Aliases go first because a playing one holds a source that belongs to the context; the
        // context is ended only if OpenContext made one.
        Mci_CloseAll();
        if (context) AudioDev_AlutExit();
        FileArea_SetProgramArea(nullptr);
    }
    void OpenContext()
    {
        // The back end has to be named before the init, which is when OpenAL Soft chooses it.
        NameAudioBackEnd();
        context = AudioDev_AlutInit();
        ASSERT_TRUE(context);
    }
    // A short mono tone as MP3 in the program area; its path.
    std::string Song(const char* name, int frames)
    {
        // An empty path tells the caller that the encoder is missing, and the test is then
        // skipped.
        if (!HaveTool("lame")) return "";
        // At 22050 samples a second the length is frames / 22050 seconds, so 6615 frames last 0.3
        // s.
        std::vector<uint8_t> mp3 = Mp3FromWav(SineWav(22050, 1, frames, 440, 0.5), name);
        WriteFile(area + "/" + name + ".mp3", mp3);
        return area + "/" + name + ".mp3";
    }
    std::string Mode(const std::string& alias)
    {
        // Starts empty, and a failed command leaves it so; an unknown alias therefore gives "" and
        // not a mode name.
        char answer[32] = "";
        Mci_SendString(("status " + alias + " mode").c_str(), answer, sizeof answer);
        return answer;
    }
    std::string area;
    bool context = false;
};

// Waits (up to a generous limit) for a condition the device's own thread brings about.
template <typename F> bool WaitUntil(F done, int limitMs)
{
    // Polls every 10 ms. The condition is tested once more after the loop, so a change during the
    // last sleep still counts.
    for (int t = 0; t < limitMs && !done(); t += 10) usleep(10000);
    return done();
}

int32_t Send(const std::string& command)
{
    return Mci_SendString(command.c_str(), nullptr, 0);
}
} // namespace

TEST_F(Mci, AnswersEveryCommandFormWithItsCode)
{
    // Both files exist, one with no bytes and one with 3000 equal bytes, so opening them must fail
    // at decoding and not at finding the file.
    WriteFile(area + "/empty.mp3", {});
    WriteFile(area + "/junk.mp3", std::vector<uint8_t>(3000, 0x41));
    std::string outside = TempDir() + "/outside.mp3";
    WriteFile(outside, {});
    struct Case
    {
        std::string command;
        int32_t code;
    };
    // The form of a command is judged before its alias: with MediaFile3 never opened, "volume to
    // 500" is an unknown alias but "volume to loud" is unrecognised. CD commands likewise report
    // the missing drive only when well formed, so a position with trailing text is unrecognised.
    const Case cases[] = {
        {"open \"" + area + "/empty.mp3\" type mpegvideo alias MediaFile1", MCI_ERR_UNDECODABLE},
        {"open \"junk.mp3\" type mpegvideo alias MediaFile1", MCI_ERR_UNDECODABLE},
        {"open \"" + area + "\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        {"open \"/no/such/file.mp3\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        // A file outside the areas is "not found" whether or not it exists.
        {"open \"" + outside + "\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        {"open \"/etc/hostname\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        {"open \"\" type mpegvideo alias MediaFile1", MCI_ERR_FILE_NOT_FOUND},
        {"open \"a b.mp3\" type waveaudio alias X", MCI_ERR_UNRECOGNISED},
        {"open \"a.mp3\" type mpegvideo alias cdaudio", MCI_ERR_UNRECOGNISED},
        {"open \"unclosed type mpegvideo alias X", MCI_ERR_UNRECOGNISED},
        {"status MediaFile0 mode", MCI_ERR_UNKNOWN_ALIAS},
        {"set MediaFile1 time format milliseconds", MCI_ERR_UNKNOWN_ALIAS},
        {"setaudio MediaFile3 volume to 500", MCI_ERR_UNKNOWN_ALIAS},
        {"setaudio MediaFile3 volume to loud", MCI_ERR_UNRECOGNISED},
        {"play MediaFile2 repeat", MCI_ERR_UNKNOWN_ALIAS},
        {"seek MediaFile2 to start", MCI_ERR_UNKNOWN_ALIAS},
        {"stop MediaFile2", MCI_ERR_UNKNOWN_ALIAS},
        {"close MediaFile2", MCI_ERR_UNKNOWN_ALIAS},
        {"pause MediaFile2", MCI_ERR_UNRECOGNISED},
        {"open cdaudio", MCI_ERR_NO_DRIVE},
        {"status cdaudio media present", MCI_ERR_NO_DRIVE},
        {"status cdaudio length track 3", MCI_ERR_NO_DRIVE},
        {"play cdaudio from 2 to 4", MCI_ERR_NO_DRIVE},
        {"seek cdaudio to 4:1:35", MCI_ERR_NO_DRIVE},
        {"seek cdaudio to 4;rm -rf", MCI_ERR_UNRECOGNISED},
        {"delete MediaFile1", MCI_ERR_UNRECOGNISED},
        {"", MCI_ERR_UNRECOGNISED},
        {"play", MCI_ERR_UNRECOGNISED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        // Preset so that any write to the answer by a failing command shows up.
        char answer[32] = "untouched";
        EXPECT_EQ(Mci_SendString(c.command.c_str(), answer, sizeof answer), c.code);
        EXPECT_STREQ(answer, "untouched");
        char text[256];
        // Each code in the table must also have a text that is not empty.
        EXPECT_TRUE(Mci_GetErrorString(c.code, text, sizeof text));
        EXPECT_GT(std::string(text).size(), 0u);
    }
    EXPECT_EQ(Mci_SendString(nullptr, nullptr, 0), MCI_ERR_UNRECOGNISED);
    char text[8];
    EXPECT_FALSE(Mci_GetErrorString(999, text, sizeof text));
    // This file lies outside the program area, so it is removed by hand.
    std::remove(outside.c_str());
}

TEST_F(Mci, AnMp3AliasPlaysEndsAndGivesBackWhatItHeld)
{
    // 22050 * 3 / 10 = 6615 frames, a tone of 0.3 s: short enough to play out within the test.
    std::string song = Song("mci-short", 22050 * 3 / 10);
    if (song.empty()) GTEST_SKIP() << "lame is needed";
    const std::string open = "open \"" + song + "\" type mpegvideo alias M";
    ASSERT_EQ(Send(open), MCI_OK);
    // A second open under a live alias is refused and leaves the first one usable, as the commands
    // below show.
    EXPECT_EQ(Send(open), MCI_ERR_ALIAS_IN_USE);
    EXPECT_EQ(Send("set M time format milliseconds"), MCI_OK);
    EXPECT_EQ(Send("set M seek exactly on"), MCI_OK);
    // Without a context there is nothing to play on.
    EXPECT_EQ(Send("play M"), MCI_ERR_NO_CONTEXT);
    EXPECT_EQ(Mode("M"), "stopped");

    OpenContext();
    ASSERT_EQ(Send("play M"), MCI_OK);
    EXPECT_EQ(Mode("M"), "playing");
    bool decoder = false, source = false;
    ASSERT_TRUE(Mci_AliasHolds("M", &decoder, &source));
    EXPECT_TRUE(decoder && source);
    // Volumes run from 0 to 1000, so the first two are one step outside each end. The last does
    // not fit in 32 bits and must still be reported as out of range.
    for (const char* level : {"-1", "1001", "99999999999"})
    {
        SCOPED_TRACE(level);
        EXPECT_EQ(Send(std::string("setaudio M volume to ") + level), MCI_ERR_OUT_OF_RANGE);
    }
    EXPECT_EQ(Send("setaudio M volume to 0"), MCI_OK);
    EXPECT_EQ(Send("setaudio M volume to 1000"), MCI_OK);

    // Played to its end: "stopped", holding neither decoder nor source, and the alias stays open.
    EXPECT_TRUE(WaitUntil([&] { return Mode("M") == "stopped"; }, 20000));
    ASSERT_TRUE(Mci_AliasHolds("M", &decoder, &source));
    EXPECT_FALSE(decoder || source);
    // A later play opens the file again; a repeating one is still playing after the file's length.
    ASSERT_EQ(Send("play M repeat"), MCI_OK);
    // 0.6 s is twice the tone's length, so a play that did not repeat would have ended by now.
    usleep(600000);
    EXPECT_EQ(Mode("M"), "playing");
    // Seeking restarts the sound without changing the mode: a playing alias goes on playing.
    EXPECT_EQ(Send("seek M to start"), MCI_OK);
    EXPECT_EQ(Mode("M"), "playing");
    EXPECT_EQ(Send("stop M"), MCI_OK);
    EXPECT_EQ(Mode("M"), "stopped");
    ASSERT_TRUE(Mci_AliasHolds("M", &decoder, &source));
    EXPECT_FALSE(source);
    EXPECT_EQ(Send("close M"), MCI_OK);
    // After close the alias is unknown, so the query returns false; the results are not wanted,
    // hence the null pointers.
    EXPECT_FALSE(Mci_AliasHolds("M", nullptr, nullptr));
    EXPECT_EQ(Send("status M mode"), MCI_ERR_UNKNOWN_ALIAS);
}

TEST_F(Mci, OpenAliasesAreBoundedAndEndedOnesMakeWay)
{
    std::string song = Song("mci-bound", 2205);
    if (song.empty()) GTEST_SKIP() << "lame is needed";
    int opened = 0;
    // Opens A0, A1 and so on until one is refused; the limit of 1000 ends the loop should no bound
    // be enforced.
    while (opened < 1000 && Send("open \"" + song + "\" type mpegvideo alias A" + std::to_string(opened)) == MCI_OK)
        ++opened;
    // A0 to A63 are open now. None has been played, yet each still counts as in use, so one more
    // is refused and not swapped in.
    EXPECT_EQ(opened, 64);
    EXPECT_EQ(Send("open \"" + song + "\" type mpegvideo alias Extra"), MCI_ERR_TOO_MANY);
    // Once they hold nothing, the oldest makes way for a new one.
    Mci_StopAll();
    EXPECT_EQ(Mode("A0"), "stopped");
    EXPECT_EQ(Send("open \"" + song + "\" type mpegvideo alias Extra"), MCI_OK);
    // Only the oldest alias gave up its place; A1, the next in age, is untouched.
    EXPECT_EQ(Send("status A0 mode"), MCI_ERR_UNKNOWN_ALIAS);
    EXPECT_EQ(Mode("A1"), "stopped");
}

TEST(MciCd, AScriptedDriveAnswersOnlyRecognisedCdCommands)
{
    std::vector<std::string> heard;
    // The drive logs what reaches it and answers "true" to everything, so any refusal below must
    // come from the command parser.
    Mci_SetCdDrive([&](const char* command, char* answer, int32_t size) {
        heard.push_back(command);
        std::snprintf(answer, size_t(size), "%s", "true");
        return 0;
    });
    char answer[21] = "";
    EXPECT_EQ(Mci_SendString("status cdaudio media present", answer, 20), 0);
    EXPECT_STREQ(answer, "true");
    // Nearly the valid command, but refused before the drive hears it, as the log confirms at the
    // end.
    EXPECT_EQ(Mci_SendString("status cdaudio media absent", answer, 20), MCI_ERR_UNRECOGNISED);
    // The drive must be removed before the test returns, because its lambda refers to the local
    // log.
    Mci_SetCdDrive(nullptr);
    EXPECT_EQ(Mci_SendString("open cdaudio", answer, 20), MCI_ERR_NO_DRIVE);
    EXPECT_EQ(heard, std::vector<std::string>{"status cdaudio media present"});
}
