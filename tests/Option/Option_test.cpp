// Game options from OPTN: both layouts, the version check, user constants.
#include "Runner/GameFixture.h"
#include "Runner/Runner_CommandLine.h"
#include "Support/Support_Ini.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// The tests load into globals such as Options and GameLoad, so the game state is reset after each
// one and an option set by one test cannot satisfy the next.
class OptionTest : public ::testing::Test
{
  protected:
    void TearDown() override { ResetGameState(); }
};

// Answers the offset of the body of the first chunk with this tag, or 0 if there is none. 0 cannot
// be a real answer, since the first body starts at 16.
size_t ChunkBody(const std::vector<uint8_t>& b, const char* tag)
{
    // Starts past the 8 bytes of the outer header. Each step skips a tag, a length and the body: a
    // 20-byte body in the chunk at 8 puts the next chunk at 36.
    for (size_t pos = 8; pos + 8 <= b.size(); pos += 8 + Form_U32(b.data() + pos + 4))
        if (memcmp(b.data() + pos, tag, 4) == 0) return pos + 8;
    return 0;
}
} // namespace

TEST_F(OptionTest, FlagsOfTheGameSetTheirOptions)
{
    // The flag bits of the shipped game: 2, 4, 9, 11, 12, 13, 14, 18, 19, 22, 23.
    FormWriter w = MinimalGame();
    w.options.flags = (1u << 2) | (1u << 4) | (1u << 9) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14) |
                      (1u << 18) | (1u << 19) | (1u << 22) | (1u << 23);
    w.options.windowColour = 0x123456;
    ASSERT_TRUE(LoadContainer(w.Build()));
    EXPECT_TRUE(Options.newAudioEngine);
    EXPECT_TRUE(Options.showCursor);
    EXPECT_TRUE(Options.altEnterFullScreen);
    EXPECT_TRUE(Options.unsetVariableErrors);
    EXPECT_TRUE(Options.flag23);
    EXPECT_FALSE(Options.pauseWhileInactive);
    EXPECT_FALSE(Options.abortOnAllErrors);
    // Index 0 is bit 10, left clear above, and index 1 is bit 11, which is set.
    EXPECT_FALSE(Options.flags10to14[0]);
    EXPECT_TRUE(Options.flags10to14[1]);
    EXPECT_EQ(Options.windowColour, 0x123456);
    EXPECT_EQ(UserConstantCount, 0);
}

TEST_F(OptionTest, WrongLayoutVersionKeepsTheDefaultsAndTheLoadGoesOn)
{
    // One number below and one above are tried, so accepting any newer layout would fail as well.
    for (uint32_t version : {1u, 3u})
    {
        FormWriter w = MinimalGame();
        w.options.layoutVersion = version;
        w.options.flags = 1u << 15; // pause while inactive: must not be read
        // Had the constants been read, versionMajor would become 2 instead of staying at -1.
        w.options.constants = {{"VersionMajor", "2"}};
        std::vector<uint8_t> data = w.Build();
        ASSERT_TRUE(LoadContainer(data)) << version;
        EXPECT_FALSE(Options.pauseWhileInactive);
        EXPECT_TRUE(Options.showCursor);
        EXPECT_EQ(Options.scale, 100);
        EXPECT_EQ(Options.versionMajor, -1);
        // LoadContainer succeeds even so, hence the refusal is checked by calling the chunk loader
        // directly; the word before the body is its length.
        size_t body = ChunkBody(data, "OPTN");
        EXPECT_FALSE(OPTN_Load(GameLoad.base + body, Form_U32(GameLoad.base + body - 4), GameLoad.base));
    }
}

TEST_F(OptionTest, OlderLayoutHasOneWordPerOption)
{
    std::vector<uint8_t> body(148, 0);
    auto put = [&](size_t at, uint32_t v) { Form_PutU32(body.data() + at, v); };
    put(16, 1);  // show cursor
    put(20, 75); // scale
    put(88, 1);  // pause while inactive
    put(128, 1); // every error is fatal
    // The sense is reversed: 1 here must leave unsetVariableErrors false.
    put(132, 1); // uninitialised variables read as 0
    FormWriter w = MinimalGame();
    // The writer's own OPTN is switched off so that the raw one is the only one.
    w.writeOptions = false;
    w.AddRawChunk("OPTN", body);
    ASSERT_TRUE(LoadContainer(w.Build()));
    EXPECT_TRUE(Options.showCursor);
    EXPECT_EQ(Options.scale, 75);
    EXPECT_TRUE(Options.pauseWhileInactive);
    EXPECT_TRUE(Options.abortOnAllErrors);
    EXPECT_FALSE(Options.unsetVariableErrors);
    EXPECT_FALSE(Options.altEnterFullScreen);
}

TEST_F(OptionTest, OptionsIniSetsOrientationsDebugAndTrace)
{
    IniFile ini;
    ini.OpenFromString("[DEFAULT]\nOrientPortrait=0\nOrientLandscape=1\nDebug=1\nTrace=0\n");
    RunnerSwitches& switches = CommandLine_Switches();
    RunnerSwitches saved = switches;
    // Set beforehand, so Trace=0 has to clear it actively.
    switches.trace = true;
    Options_ReadIni(&ini);
    EXPECT_TRUE(OrientationPermissions[0]);
    EXPECT_FALSE(OrientationPermissions[1]);
    EXPECT_TRUE(OrientationPermissions[3]); // absent: allowed
    EXPECT_EQ(switches.debugOverlayFlags, 2);
    EXPECT_FALSE(switches.trace);
    switches.debugOverlayFlags = saved.debugOverlayFlags;
    switches.trace = saved.trace;
    for (bool& b : OrientationPermissions)
        b = true;
}
