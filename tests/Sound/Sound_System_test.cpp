// The legacy sound device and its slot table: round-robin sources, fades in whole ticks, music
// names, and the switched-off state; and the start of the sound subsystem with audio switched off.
#include "Linux/Platform_Audio.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"
#include "Sound/Sound_Hardware.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
// Drives the slot-based sound calls from start to shutdown: a WAV built in memory is loaded into a
// slot, the slot number goes to the play, stop and volume calls, and the result is read from the
// sample behind the slot or from the device. The switches g_fNoAudio and g_UseNewAudio are
// globals, so the fixture sets them before SoundSystem_Init. Fades move when SoundTick is called,
// which lets a test step time by hand. The last test stands outside the fixture because it has to
// start the system with audio already off.
class LegacySound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NameAudioBackEnd();
        g_fNoAudio = false;
        g_UseNewAudio = false; // the legacy system serves the game
        SoundSystem_Init();
        wav = SineWav(8000, 1, 800, 400, 0.5);
    }
    void TearDown() override
    {
        SoundSystem_Quit();
        // The flag is global; left set, it would silence tests that run after this fixture.
        g_fNoAudio = false;
    }
    // The slot must exist, since it is dereferenced here; its sample is null when the load
    // produced no sound.
    SoundHardwareSample* Sample(int32_t slot) { return SoundSystem_GetSlot(slot)->sample; }
    std::vector<uint8_t> wav;
};
} // namespace

TEST_F(LegacySound, SamplesPlayRoundRobinOnFourSources)
{
    ASSERT_TRUE(SoundHardware_IsInitialised());
    int32_t slot = SoundSystem_LoadFromStream(wav.data(), int32_t(wav.size()), 0);
    SoundHardwareSample* s = Sample(slot);
    ASSERT_NE(s, nullptr);
    // Four plays move nextSource 0, 1, 2, 3 and back to 0, so the next play would reuse the first
    // source.
    for (int i = 0; i < 4; ++i) SoundSystem_Play(nullptr, slot, true);
    for (uint32_t src : s->sources) EXPECT_EQ(AudioDev_SourceState(src), AUDIO_STATE_PLAYING);
    EXPECT_EQ(s->nextSource, 0);
    // Stopped by hand so that the playing state seen below can come only from the fifth play.
    AudioDev_SourceStop(s->sources[0]);
    SoundSystem_Play(nullptr, slot, true); // the fifth play restarts the first source
    EXPECT_EQ(AudioDev_SourceState(s->sources[0]), AUDIO_STATE_PLAYING);
    EXPECT_EQ(s->nextSource, 1);
    EXPECT_TRUE(SoundSystem_IsPlaying(nullptr, slot));
    SoundSystem_Stop(nullptr, slot);
    EXPECT_FALSE(SoundSystem_IsPlaying(nullptr, slot));
    EXPECT_FALSE(SoundSystem_IsPlaying(nullptr, 99));
}

TEST_F(LegacySound, FadesTakeWholeTicksAndClamp)
{
    int32_t slot = SoundSystem_LoadFromStream(wav.data(), int32_t(wav.size()), 0);
    SoundHardwareSample* s = Sample(slot);
    ASSERT_NE(s, nullptr);
    // No room: 30 steps a second, 33 ms a step.
    struct Case
    {
        int32_t ms, steps;
    };
    // Whole steps are ms / 33 with a floor of one: 1000 / 33 gives 30, 100 / 33 gives 3, while 20
    // and 0 would give none and are raised to 1.
    for (const Case& c : {Case{1000, 30}, Case{20, 1}, Case{0, 1}, Case{100, 3}})
    {
        SoundSystem_SetVolume(slot, 0.0, c.ms);
        EXPECT_EQ(s->stepsLeft, c.steps) << c.ms;
    }
    s->volume = 0.4f;
    SoundSystem_SetVolume(slot, 1.5, 100); // a sample's volume stops at 1
    for (int i = 0; i < 3; ++i) SoundTick();
    EXPECT_FLOAT_EQ(s->volume, 1.0f);
    EXPECT_EQ(s->stepsLeft, 0);

    int32_t music = SoundSystem_LoadFromWave(nullptr, 3); // kind 3 is kept as music
    EXPECT_EQ(SoundSystem_GetSlot(music)->kind, 1);
    float before = SoundHardware_MusicVolume();
    // 66 ms is two steps of 33 ms, hence the two ticks.
    SoundSystem_SetVolume(music, before + 0.5, 66);
    SoundTick();
    SoundTick();
    EXPECT_FLOAT_EQ(SoundHardware_MusicVolume(), before + 0.5f) << "the music volume is not clamped";
    // Leaves the music volume at 1. A fade of 0 ms is still one step, so it needs the tick below
    // to arrive.
    SoundSystem_SetVolume(music, 1.0, 0);
    SoundTick();
}

TEST_F(LegacySound, MusicNamesAndSlots)
{
    int32_t slot = SoundSystem_LoadFromStream(wav.data(), int32_t(wav.size()), 0);
    SoundSystem_Play("loud.MP3", slot, false); // the ending's case matters: a sample
    EXPECT_EQ(SoundSystem_CurrentMusic(), nullptr);
    EXPECT_TRUE(SoundSystem_IsPlaying(nullptr, slot));

    struct Case
    {
        const char* name;
        const char* playing;
    };
    // A MIDI name has its last three characters replaced by "mp3" for the player: "song.midi"
    // loses "idi" and becomes "song.mmp3". The name asked for is kept beside it.
    for (const Case& c : {Case{"theme.mp3", "theme.mp3"}, Case{"song.mid", "song.mp3"}, Case{"song.midi", "song.mmp3"}})
    {
        SoundSystem_Play(c.name, slot, true);
        EXPECT_STREQ(SoundSystem_CurrentMusic(), c.name);
        EXPECT_STREQ(SoundHardware_MusicName(), c.playing);
    }
    EXPECT_FALSE(SoundSystem_IsPlaying("song.midi", slot)) << "no MP3 player: the music is silent";
    EXPECT_TRUE(SoundSystem_IsPlaying("other.mp3", slot)) << "another name asks the slot";
    SoundSystem_Stop("song.midi", slot);
    EXPECT_EQ(SoundSystem_CurrentMusic(), nullptr);
    EXPECT_STREQ(SoundHardware_MusicName(), "");

    // A kind-1 sound of the game data gets no sample; the same sound from a file does.
    const uint32_t size = uint32_t(wav.size());
    // Game data holds a sound as a 4-byte length followed by the WAV bytes.
    std::vector<uint8_t> entry(4);
    std::memcpy(entry.data(), &size, 4);
    entry.insert(entry.end(), wav.begin(), wav.end());
    EXPECT_EQ(Sample(SoundSystem_LoadFromWave(entry.data(), 1)), nullptr);
    EXPECT_NE(Sample(SoundSystem_LoadFromStream(wav.data(), int32_t(wav.size()), 1)), nullptr);
    EXPECT_NE(Sample(SoundSystem_LoadFromWave(entry.data(), 0)), nullptr);

    CaptureConsole console;
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(Sample(SoundSystem_LoadFromStream(junk, 16, 0)), nullptr);
    EXPECT_TRUE(console.Has("ALUT error on load")) << console.text;
}

TEST_F(LegacySound, SwitchedOffAudioPlaysNothing)
{
    int32_t slot = SoundSystem_LoadFromStream(wav.data(), int32_t(wav.size()), 0);
    g_fNoAudio = true;
    SoundSystem_Play(nullptr, slot, true);
    EXPECT_FALSE(SoundSystem_IsPlaying(nullptr, slot));
    // Switched on again before asking once more: the play was dropped, not merely hidden by the
    // flag.
    g_fNoAudio = false;
    EXPECT_FALSE(SoundSystem_IsPlaying(nullptr, slot));
    g_fNoAudio = true;
    SoundSystem_SetMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(SoundSystem_Hardware()->masterVolume, 0.25f);
    SoundSystem_SetMasterVolume(1.0f);
    g_fNoAudio = false;
}

TEST(AudioSwitchedOff, ChunksLoadButNothingPlays)
{
    g_fNoAudio = true;
    g_UseNewAudio = true;
    GameData g = BuildGameData({{"a", 101, SineWav(8000, 1, 80, 400, 0.5)}});
    ASSERT_TRUE(LoadGameSounds(g));
    SoundSystem_Init();
    EXPECT_FALSE(g_UseNewAudio) << "the start clears the engine option";
    Audio_Prepare();
    EXPECT_EQ(Audio_SoundTable().Length(), 1);
    // The sound is in the table, but no device buffer was made for it.
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, 0u);
    EXPECT_EQ(Audio_SourceCount(), 0);
    EXPECT_EQ(Audio_PlaySound(0, 0, 0), -1);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    SoundTick();
    SoundSystem_Quit();
    Audio_FreeSoundTables();
    g_fNoAudio = false;
}
