// MP3 music through the media control interface when the open fails: the alias numbers, the
// mapped paths and the error lines of every refused command.
#include "Sound/AudioTestKit.h"
#include "Sound/Sound_Mp3.h"
#include "Support/Support_File.h"

#include <gtest/gtest.h>

#include <string>

using namespace audiotest;

namespace
{
class Mp3Music : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area = TempDir() + "/mp3-area";
        ASSERT_TRUE(Directory_CreateTree(area.c_str()));
        FileArea_SetProgramArea(area.c_str());
    }
    void TearDown() override { FileArea_SetProgramArea(nullptr); }
    std::string area;
    CaptureConsole console;
};
} // namespace

TEST_F(Mp3Music, AliasNumbersRiseUntilAStopCloses)
{
    WriteFile(area + "/song.mp3", {0xFF, 0xFB, 0x90, 0x00});
    int32_t before = MP3_AliasNumber();
    MP3_Play("song.mp3", true);
    int32_t n = before + 1;
    EXPECT_EQ(MP3_AliasNumber(), n);
    // The file is found in the program area, but it holds no MP3 frame: each later command of the
    // sequence names an alias that never opened and writes its own line.
    std::string path = area + "/song.mp3";
    EXPECT_TRUE(console.Has("error opening mp3 file " + path + " - The file cannot be decoded"));
    EXPECT_TRUE(console.Has("error opening set file time format for " + path));
    EXPECT_TRUE(console.Has("error opening set file seek exactly for " + path));
    EXPECT_TRUE(console.Has("error playing file for " + path));
    EXPECT_TRUE(console.Has("error setting mp3 volume to 1(1000)"));
    EXPECT_FALSE(MP3_IsPlaying());
    EXPECT_TRUE(console.Has("error getting mp3 status"));

    // Not playing or paused: the stop leaves the alias and the next music takes the next number.
    MP3_Stop();
    EXPECT_EQ(MP3_AliasNumber(), n);
    MP3_Play("song.mp3", false);
    EXPECT_EQ(MP3_AliasNumber(), n + 1);
}

TEST_F(Mp3Music, NamesAreMappedIntoTheAreasAndVolumesScaled)
{
    struct Case
    {
        const char* name;
        std::string path; // as the open names it
    };
    const Case cases[] = {
        {"C:music.mp3", area + "/C:music.mp3"}, // a drive letter is no root: prefixed by the area
        {"/etc/hostname", ""},                  // outside every area: nothing is opened
        {"../../escape.mp3", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        console.text.clear();
        MP3_Play(c.name, false);
        EXPECT_TRUE(console.Has("error opening mp3 file " + c.path + " - ")) << console.text;
    }
    struct Level
    {
        float volume;
        const char* line;
    };
    const Level levels[] = {{0.5f, "to 0.5(500)"}, {1.0f, "to 1(1000)"}, {0.0004f, "(0)"}, {2.0f, "to 2(2000)"}};
    for (const Level& l : levels)
    {
        console.text.clear();
        MP3_SetVolume(l.volume);
        EXPECT_TRUE(console.Has(l.line)) << console.text;
    }
}
