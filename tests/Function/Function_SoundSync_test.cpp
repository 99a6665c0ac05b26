// The sync-group and audio-overlay built-ins without an audio engine: creation answers -1, the
// group requests answer real 0 for any group, and the two switches replace the overlay word.
#include "Function/BuiltinTestSupport.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Sound/Audio_Ogg.h"

#include <gtest/gtest.h>

// Calls the sync-group and overlay built-ins by name through the shared BuiltinTest helpers, then
// reads the answer, the error or the state they leave. The overlay flag word and the streamer's
// syncDebugGroup outlive a call, so TearDown puts both back before the base class cleans up.
class SoundSyncBuiltins : public BuiltinTest
{
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Use(SoundFunctions_Register);
    }
    void TearDown() override
    {
        DebugOverlay_SetFlags(0);
        Audio_OggStreamer().syncDebugGroup = -1;
        BuiltinTest::TearDown();
    }
};

TEST_F(SoundSyncBuiltins, AnswersWithoutAnAudioEngine)
{
    EXPECT_EQ(CallReal("audio_create_sync_group", {R(1)}), -1) << "no streamer to hold a group";
    for (const char* name : {"audio_destroy_sync_group", "audio_start_sync_group", "audio_pause_sync_group",
                             "audio_resume_sync_group", "audio_stop_sync_group", "audio_sync_group_is_playing"})
        EXPECT_EQ(CallReal(name, {R(0)}), 0) << name;
    EXPECT_EQ(CallReal("audio_sync_group_get_track_pos", {R(0)}), -1);
    EXPECT_EQ(CallReal("audio_play_in_sync_group", {R(0), R(0)}), -1);
    EXPECT_EQ(TakeError(), "");
    // The answer is 0 here as for a plain number, so the error text is what shows that the String
    // was refused.
    EXPECT_EQ(CallReal("audio_start_sync_group", {S("0")}), 0);
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
}

TEST_F(SoundSyncBuiltins, OverlaySwitchesRoundTheirArguments)
{
    // Starting from another flag makes the equality below prove replacement: adding bits would
    // leave OVERLAY_FPS set.
    DebugOverlay_SetFlags(OVERLAY_FPS);
    CallReal("audio_debug", {R(0.6)});
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_AUDIO);
    CallReal("audio_sync_group_debug", {R(2.4)});
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_AUDIOSYNC);
    EXPECT_EQ(Audio_OggStreamer().syncDebugGroup, 2);
    // 0.4 rounds to 0, which clears the word, while 0.6 above rounded to 1.
    CallReal("audio_debug", {R(0.4)});
    EXPECT_EQ(DebugOverlay_GetFlags(), 0u);
}
