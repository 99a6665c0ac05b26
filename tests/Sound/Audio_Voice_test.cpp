// Voices on OpenAL Soft's null device: allocation order and priority stealing over the full pool,
// the play operations' refusals, soft and immediate stops, pause and resume, the channel-count
// change, the per-tick gain and the emitter step.
#include "Linux/Platform_Audio.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
enum : int32_t
{
    SND_LOOP = 0, // 0.1 s, played looping so it stays busy
    SND_BLIP,     // 5 ms, finishes at once
    SND_BROKEN,   // bytes that are no WAV: no AL buffer
    SND_NODATA,   // no AUDO entry
    SND_HALF,     // volume 0.5
    SND_MUSIC,    // kind 102 Ogg (when oggenc is present)
};

std::vector<GameSound> Sounds()
{
    std::vector<GameSound> s(6);
    s[SND_LOOP] = {"loop", 101, SineWav(8000, 1, 800, 400, 0.5)};
    s[SND_BLIP] = {"blip", 101, SineWav(8000, 1, 40, 400, 0.5)};
    s[SND_BROKEN] = {"broken", 101, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}};
    s[SND_NODATA] = {"nodata", 101, {}};
    s[SND_HALF] = {"half", 101, SineWav(8000, 1, 800, 400, 0.5), 0.5f};
    s[SND_MUSIC] = {"music", 102, {}};
    if (HaveTool("oggenc")) s[SND_MUSIC].data = OggFromWav(SineWav(8000, 1, 4000, 300, 0.5), "voice_music");
    return s;
}

uint32_t SourceOf(const CAudioVoice* v)
{
    return Audio_Source(v->sourceIndex);
}

// Waits (without audio frames) until the mixer has played the voice's sound to its end.
bool WaitSourceStopped(const CAudioVoice* v, int limitMs = 30000)
{
    for (int t = 0; t < limitMs; t += 5)
    {
        if (AudioDev_SourceState(SourceOf(v)) == AUDIO_STATE_STOPPED) return true;
        usleep(5000);
    }
    return false;
}

class AudioVoices : public ::testing::Test
{
protected:
    // The channel limit outlives an engine restart; every test starts from the default pool.
    void SetUp() override { Audio_SetChannelCount(AUDIO_DEFAULT_CHANNELS); }

    EngineScope engine{Sounds()};
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
};
} // namespace

TEST_F(AudioVoices, AllocationAndStealingOverTheWholePool)
{
    ASSERT_EQ(Audio_SourceCount(), 128);
    int32_t first = Audio_NextVoiceId();
    for (int32_t i = 0; i < 128; ++i)
    {
        int32_t id = Audio_PlaySound(SND_LOOP, 0, 1);
        ASSERT_EQ(id, first + i);
        ASSERT_EQ(voices.Get(i)->voiceId, id);
        ASSERT_EQ(voices.Get(i)->sourceIndex, i);
    }
    EXPECT_EQ(voices.Length(), 128);
    EXPECT_EQ(Audio_PlaySound(SND_LOOP, 0, 1), -1) << "a tie never steals";

    voices.Get(5)->priority = -3;
    voices.Get(9)->priority = -3;
    voices.Get(20)->priority = -1;
    struct Step
    {
        double priority;
        int32_t stolen; // voice index, or -1 for no voice
    };
    const Step steps[] = {
        {-3, -1}, // nothing strictly below
        {-2, 5},  // the lowest, first of equals
        {-2, 9},
        {-2, -1}, // 5 and 9 now hold -2, 20 holds -1
        {0, 5},
        {1, 9},
        {1, 20},
        {1, 0}, // then the first of the zeros
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.priority);
        int32_t expectedId = Audio_NextVoiceId();
        int32_t id = Audio_PlaySound(SND_LOOP, s.priority, 1);
        if (s.stolen < 0)
        {
            EXPECT_EQ(id, -1);
            continue;
        }
        EXPECT_EQ(id, expectedId);
        EXPECT_EQ(voices.Get(s.stolen)->voiceId, id);
        EXPECT_FLOAT_EQ(voices.Get(s.stolen)->priority, float(s.priority));
        EXPECT_EQ(AudioDev_SourceState(SourceOf(voices.Get(s.stolen))), AUDIO_STATE_PLAYING);
    }
    EXPECT_EQ(voices.Length(), 128);
}

TEST_F(AudioVoices, FreeThenFinishedVoicesComeBeforeNewOnes)
{
    Audio_SetChannelCount(4);
    // Every sound loops, so none ends before the test ends it: a short sound could finish (and
    // free its voice) before the later ones are asked for.
    int32_t ended = Audio_PlaySound(SND_LOOP, 0, 1); // voice 0: its source stopped, as at a sound's end
    Audio_PlaySound(SND_LOOP, 0, 1);                  // voice 1
    int32_t soft = Audio_PlaySound(SND_LOOP, 0, 1);   // voice 2: freed by a soft stop
    ASSERT_EQ(voices.Length(), 3);
    Audio_StopSound(soft);
    SoundTick();
    EXPECT_EQ(voices.Get(2)->playing, 0);
    AudioDev_SourceStop(SourceOf(voices.Get(0)));
    ASSERT_EQ(AudioDev_SourceState(SourceOf(voices.Get(0))), AUDIO_STATE_STOPPED);
    ASSERT_EQ(voices.Get(0)->playing, 1) << "a finished plain voice stays marked until reused";
    EXPECT_EQ(Audio_FindVoice(ended), voices.Get(0));

    // Voice 0 (finished) comes first in table order, then voice 2 (free), then a new voice 3.
    const int32_t expected[] = {0, 2, 3};
    for (int32_t index : expected)
    {
        int32_t id = Audio_PlaySound(SND_LOOP, 0, 1);
        EXPECT_EQ(voices.Get(index)->voiceId, id) << index;
    }
    EXPECT_EQ(Audio_PlaySound(SND_LOOP, 0, 1), -1);
}

TEST_F(AudioVoices, AReusedVoiceStartsWithFreshPitchAndMask)
{
    Audio_SetChannelCount(2);
    int32_t id = Audio_PlaySound(SND_BLIP, 0, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    v->pitch = 3.0f;
    v->listenerMask = 7;
    ASSERT_TRUE(WaitSourceStopped(v));
    int32_t again = Audio_PlaySoundAt(SND_LOOP, 1, 2, 3, 100, 1000, 1, 1, 0);
    ASSERT_EQ(Audio_FindVoice(again), v);
    EXPECT_FLOAT_EQ(v->pitch, 1.0f);
    EXPECT_EQ(v->listenerMask, int32_t(g_AudioListenerMask));
}

TEST_F(AudioVoices, RefusalsAnswerMinusOne)
{
    CaptureConsole console;
    EXPECT_EQ(Audio_PlaySound(99, 0, 0), -1);
    EXPECT_TRUE(console.Has("Error: no sound exists for soundid 99\n"));
    EXPECT_EQ(Audio_PlaySoundAt(99, 0, 0, 0, 1, 1, 1, 0, 0), -1);
    int32_t before = Audio_NextVoiceId();
    for (int32_t snd : {SND_BROKEN, SND_NODATA})
    {
        EXPECT_EQ(Audio_PlaySound(snd, 0, 0), -1) << snd;
        EXPECT_EQ(Audio_FindVoice(Audio_NextVoiceId() - 1), nullptr);
    }
    EXPECT_EQ(Audio_NextVoiceId(), before + 2) << "a failed start still uses up its voice id";
    EXPECT_EQ(voices.Get(0)->playing, 0) << "and leaves the voice free";

    EXPECT_EQ(Audio_PlaySoundOn(1000, SND_LOOP, 0, 0), -1);
    g_fNoAudio = true;
    EXPECT_EQ(Audio_PlaySound(SND_LOOP, 0, 0), -1);
    g_fNoAudio = false;
    g_UseNewAudio = false;
    EXPECT_EQ(Audio_PlaySound(SND_LOOP, 0, 0), -1);
    g_UseNewAudio = true;
}

TEST_F(AudioVoices, SoftAndImmediateStops)
{
    int32_t a = Audio_PlaySound(SND_LOOP, 0, 1);
    int32_t b = Audio_PlaySound(SND_LOOP, 0, 1);
    int32_t other = Audio_PlaySound(SND_HALF, 0, 1);
    CAudioVoice* va = Audio_FindVoice(a);
    CAudioVoice* vb = Audio_FindVoice(b);

    Audio_StopSound(a); // by voice id
    EXPECT_EQ(Audio_FindVoice(a), nullptr);
    EXPECT_EQ(va->stopping, 1);
    EXPECT_FLOAT_EQ(AudioDev_GetSourceFloat(SourceOf(va), AudioSourceFloat::Gain), 0.0f) << "muted at once";
    EXPECT_FLOAT_EQ(va->priority, -1e9f);

    Audio_StopSound(SND_LOOP); // by sound id: b joins, a is left alone
    Audio_StopSound(SND_LOOP);
    EXPECT_EQ(vb->stopping, 1);
    EXPECT_EQ(va->stopping, 1);
    EXPECT_NE(Audio_FindVoice(other), nullptr);

    SoundTick();
    for (CAudioVoice* v : {va, vb})
    {
        EXPECT_EQ(v->playing, 0);
        EXPECT_EQ(v->stopping, 0);
        EXPECT_EQ(AudioDev_SourceState(SourceOf(v)), AUDIO_STATE_STOPPED);
    }
    CAudioVoice* vo = Audio_FindVoice(other);
    ASSERT_NE(vo, nullptr);
    Audio_StopAll(true);
    EXPECT_EQ(vo->playing, 0);
    EXPECT_EQ(AudioDev_SourceState(SourceOf(vo)), AUDIO_STATE_STOPPED);
}

TEST_F(AudioVoices, PauseAndResume)
{
    int32_t id = Audio_PlaySound(SND_LOOP, 0, 1);
    int32_t blip = Audio_PlaySound(SND_BLIP, 0, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    Audio_PauseSound(id);
    EXPECT_EQ(AudioDev_SourceState(SourceOf(v)), AUDIO_STATE_PAUSED);
    EXPECT_EQ(Audio_FindVoice(id), v) << "a paused voice keeps its id";
    EXPECT_TRUE(Audio_IsVoicePlaying(v));
    Audio_ResumeSound(id);
    EXPECT_EQ(AudioDev_SourceState(SourceOf(v)), AUDIO_STATE_PLAYING);
    Audio_ResumeSound(id); // not paused: nothing
    EXPECT_EQ(AudioDev_SourceState(SourceOf(v)), AUDIO_STATE_PLAYING);

    CAudioVoice* vb = Audio_FindVoice(blip);
    ASSERT_NE(vb, nullptr);
    ASSERT_TRUE(WaitSourceStopped(vb));
    Audio_PauseSound(blip); // finished: stays stopped
    EXPECT_EQ(AudioDev_SourceState(SourceOf(vb)), AUDIO_STATE_STOPPED);
    EXPECT_FALSE(Audio_IsVoicePlaying(vb));

    Audio_PauseAll();
    EXPECT_EQ(AudioDev_SourceState(SourceOf(v)), AUDIO_STATE_PAUSED);
    Audio_ResumeAll();
    EXPECT_EQ(AudioDev_SourceState(SourceOf(v)), AUDIO_STATE_PLAYING);
}

TEST_F(AudioVoices, ChannelCountChange)
{
    int32_t old = Audio_PlaySound(SND_LOOP, 0, 1);
    CaptureConsole console;
    Audio_SetChannelCount(1);
    EXPECT_TRUE(console.Has("Audio setting channel count to 2\n"));
    EXPECT_EQ(Audio_SourceCount(), 2);
    EXPECT_EQ(voices.Length(), 0);
    EXPECT_EQ(Audio_FindVoice(old), nullptr);
    console.text.clear();
    Audio_SetChannelCount(2);
    EXPECT_EQ(console.text, "");
    int32_t id = Audio_PlaySound(SND_LOOP, 0, 1);
    EXPECT_GT(id, old);
    EXPECT_EQ(Audio_FindVoice(id)->sourceIndex, 0);

    // A relaunch in the same process keeps the limit it had, not one more.
    Audio_SetChannelCount(16);
    SoundSystem_Quit();
    g_UseNewAudio = true;
    SoundSystem_Init();
    EXPECT_EQ(Audio_SourceCount(), 16);
    Audio_SetChannelCount(AUDIO_DEFAULT_CHANNELS);
}

TEST_F(AudioVoices, ARaisedChannelCountPlaysThatManyVoices)
{
    // Past the library's default of 256 sources, then past the limit the first raise set.
    for (int32_t count : {300, 700})
    {
        Audio_SetChannelCount(count);
        ASSERT_EQ(Audio_SourceCount(), count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_NE(Audio_PlaySound(SND_LOOP, 0, 1), -1) << count << " voice " << i;
        ASSERT_EQ(voices.Length(), count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(AudioDev_SourceState(SourceOf(voices.Get(i))), AUDIO_STATE_PLAYING) << count << " voice " << i;
        EXPECT_EQ(Audio_PlaySound(SND_LOOP, 0, 1), -1) << "a tie never steals";
    }
    Audio_SetChannelCount(AUDIO_DEFAULT_CHANNELS);
}

TEST_F(AudioVoices, TickPushesEffectiveGainAndStepsEmitters)
{
    auto* em = Audio_New<CAudioEmitter>();
    em->active = true;
    em->gain = 0.5f;
    em->pitch = 2.0f;
    em->listenerMask = 6;
    em->posX = 10;
    Audio_EmitterTable().Append(em);
    int32_t emitter = Audio_EmitterTable().Length() - 1;

    int32_t id = Audio_PlaySoundOn(emitter, SND_HALF, 1, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->emitter, em);
    EXPECT_EQ(v->listenerMask, 6);
    EXPECT_STREQ(Audio_GetName(id), "half") << "a voice id names its sound";
    EXPECT_FLOAT_EQ(AudioDev_GetSourceFloat(SourceOf(v), AudioSourceFloat::Gain), 0.25f);
    EXPECT_FLOAT_EQ(AudioDev_GetSourceFloat(SourceOf(v), AudioSourceFloat::Pitch), 2.0f);

    v->gain = 0.5f;
    Audio_GetSound(SND_HALF)->fadeSteps = 2;
    Audio_GetSound(SND_HALF)->gainStep = 0.3f;
    SoundTick(); // sound gain 0.8; voice 0.5 x 0.8 x emitter 0.5
    EXPECT_FLOAT_EQ(Audio_GetSound(SND_HALF)->gain, 0.8f);
    EXPECT_FLOAT_EQ(AudioDev_GetSourceFloat(SourceOf(v), AudioSourceFloat::Gain), float(0.5 * double(0.8f) * 0.5));
    SoundTick(); // the fade clamps at 1
    EXPECT_FLOAT_EQ(Audio_GetSound(SND_HALF)->gain, 1.0f);
    EXPECT_EQ(Audio_GetSound(SND_HALF)->fadeSteps, 0);

    // A plain voice on an emitter whose sound has ended is freed by the emitter step.
    int32_t blip = Audio_PlaySoundOn(emitter, SND_BLIP, 0, 0);
    CAudioVoice* vb = Audio_FindVoice(blip);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(em->voices.Get(1), vb);
    ASSERT_TRUE(WaitSourceStopped(vb));
    SoundTick();
    EXPECT_EQ(vb->playing, 0);
    EXPECT_EQ(vb->emitter, nullptr);
    EXPECT_EQ(em->voices.Get(1), nullptr);
    EXPECT_EQ(em->voices.Get(0), v);

    em->active = false;
    CaptureConsole console;
    EXPECT_EQ(Audio_PlaySoundOn(emitter, SND_LOOP, 0, 0), -1);
    EXPECT_TRUE(console.Has("Audio_PlaySound Attempting to play sound on inactive emitter"));
}

TEST_F(AudioVoices, OggVoicesAreStolenOnlyForOggSounds)
{
    if (Audio_GetSound(SND_MUSIC)->compressedSize == 0) GTEST_SKIP() << "oggenc not available";
    Audio_SetChannelCount(2);
    int32_t a = Audio_PlaySound(SND_MUSIC, 0, 1);
    int32_t b = Audio_PlaySound(SND_MUSIC, 0, 1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(Audio_PlaySound(SND_LOOP, 5, 1), -1) << "a plain sound never steals an Ogg voice";
    int32_t c = Audio_PlaySound(SND_MUSIC, 5, 1);
    ASSERT_GT(c, 0);
    EXPECT_EQ(Audio_FindVoice(c), voices.Get(0));
    EXPECT_EQ(voices.Get(0)->ogg, 1);
    EXPECT_TRUE(RunFramesUntil([] { return AudioDev_SourceState(Audio_Source(0)) == AUDIO_STATE_PLAYING; }, 30000))
        << "the new stream plays on the stolen voice";
    EXPECT_EQ(voices.Get(0)->playing, 1);
    EXPECT_EQ(voices.Get(0)->voiceId, c);
}
