// Sync groups: the mix (gain ramp, clamp), the group list's indexes, refusals, requests and the
// frame counters the worker keeps on OpenAL's null device, and the two audio overlays drawn
// through a recording painter (texts, boxes, marks, colours, the timing spans' pruning and widths).
#include "Graphics/Graphics_DebugOverlay.h"
#include "Linux/Platform_Audio.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Sync.h"
#include "Sound/AudioTestKit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace audiotest;

// Each case adds source to dest in place. The gain at value i of n is g0 + (g1 - g0) * i / n, so
// the first case gives 1000 x 0, 0.25, 0.5 and 0.75, and g1 itself is not reached inside the
// buffer.
TEST(AudioSyncMix, RampsTheGainAcrossTheBufferAndClampsBothWays)
{
    struct Case
    {
        std::vector<int16_t> dest, source;
        float g0, g1;
        std::vector<int16_t> expected;
    } cases[] = {
        {{0, 0, 0, 0}, {1000, 1000, 1000, 1000}, 0.0f, 1.0f, {0, 250, 500, 750}}, // ramp per sample value
        {{100, -100}, {1000, 1000}, 1.0f, 1.0f, {1100, 900}},
        {{30000, -30000}, {30000, -30000}, 1.0f, 1.0f, {32767, -32767}}, // never -32,768
        {{0, 0}, {-32768, 3}, 0.5f, 0.5f, {-16384, 1}},                  // truncated toward zero
        {{5, -5}, {2, -2}, 1e30f, 1e30f, {32767, -32767}},               // far past any int
        {{5, -5}, {2, 0}, NAN, NAN, {5, -5}},                            // no number: adds nothing
    };
    for (const Case& c : cases)
    {
        // Mix writes its result over the destination, so it works on a copy and the case table
        // stays const.
        std::vector<int16_t> d = c.dest;
        // The length is passed in bytes, two for each 16-bit value: four values make 8.
        CAudioSyncGroup::Mix(d.data(), c.source.data(), int32_t(2 * c.source.size()), c.g0, c.g1);
        EXPECT_EQ(d, c.expected);
    }
}

namespace
{
// Recorded overlay drawing: rectangles and texts with their places and colours.
struct Drawn
{
    float x, y, w, h;
    uint32_t colour;
    // Empty for a rectangle. Rects relies on this to tell the two kinds of entry apart, since both
    // land in the same list.
    std::string text;
    uint32_t outline;
};
// The painter's lambdas capture nothing, so they record here. Entries pile up in drawing order
// until a test clears the list, which it must do before each drawing it wants to look at alone.
std::vector<Drawn> g_drawn;
int g_clientWidth = 1000;

// The fixed 14 is the row height that the expected y values below are built from. The width is
// read from g_clientWidth at each call, so a test can change it between drawings.
const AudioOverlayPainter kRecorder{
    [](float x, float y, float w, float h, uint32_t colour) { g_drawn.push_back({x, y, w, h, colour, "", 0}); },
    [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
        g_drawn.push_back({x, y, 0, 0, colour, text, outline});
    },
    [] { return 14; }, [] { return g_clientWidth; }, [] { return 600; }};

// Returns copies, so the result stays valid after g_drawn is cleared, unlike the pointers from the
// two text searches.
std::vector<Drawn> Rects(uint32_t colour)
{
    std::vector<Drawn> r;
    for (const Drawn& d : g_drawn)
        if (d.text.empty() && d.colour == colour) r.push_back(d);
    return r;
}
// Gives the first match in drawing order, or null. The pointer goes into g_drawn and dangles once
// the list is cleared or grows.
const Drawn* TextStarting(const std::string& prefix)
{
    for (const Drawn& d : g_drawn)
        if (d.text.rfind(prefix, 0) == 0) return &d;
    return nullptr;
}
const Drawn* TextHolding(const std::string& part)
{
    for (const Drawn& d : g_drawn)
        if (d.text.find(part) != std::string::npos) return &d;
    return nullptr;
}

class AudioSync : public ::testing::Test
{
protected:
    // The values serve both as places in the SetUp table and as the sound ids given to the engine,
    // so the order here must match the table.
    enum : int32_t
    {
        SND_A = 0, // 1.0 s stereo at 44,100 Hz
        SND_B,     // 0.6 s stereo at 44,100 Hz
        SND_WAV,   // plain WAV data
        SND_BROKEN // not Ogg at all
    };
    void SetUp() override
    {
        // TearDown still runs after a skip, with engine left null; resetting it then does nothing.
        if (!HaveTool("oggenc")) GTEST_SKIP() << "oggenc not installed";
        std::vector<GameSound> s(4);
        s[SND_A] = {"a", 102, OggFromWav(SineWav(44100, 2, 44100, 440, 0.3), "sync_a")};
        s[SND_B] = {"b", 102, OggFromWav(SineWav(44100, 2, 26460, 660, 0.3), "sync_b")};
        s[SND_WAV] = {"wav", 101, SineWav(22050, 1, 2205, 440, 0.3)};
        // Kind 102, as the real Ogg sounds, so a group takes it as a member; that it cannot be
        // decoded shows only once the worker opens it.
        s[SND_BROKEN] = {"broken", 102, std::vector<uint8_t>(300, 0x55)};
        engine = std::make_unique<EngineScope>(s);
        Audio_SetChannelCount(AUDIO_DEFAULT_CHANNELS);
        // Spans belong to the class and not to one group, so any left by an earlier test would
        // upset the counts here.
        CAudioSyncGroup::ClearSpans();
    }
    // The streamer's debug group is put back while the engine still exists; the engine goes last.
    void TearDown() override
    {
        Audio_SetOverlayPainter(nullptr);
        DebugOverlay_SetFlags(0);
        Audio_OggStreamer().syncDebugGroup = -1;
        engine.reset();
    }
    // Null for an empty or unknown entry, so the callers below use it only on groups they have
    // created.
    static CAudioSyncGroup* Group(int32_t index) { return Audio_OggStreamer().SyncGroup(index); }
    // Waits (without a tight limit) until the worker has queued a start's two buffers.
    static bool Started(int32_t index, int64_t frames = 32768)
    {
        return RunFramesUntil([&] { return Group(index)->BaseFrames() >= frames; }, 60000);
    }
    std::unique_ptr<EngineScope> engine;
};
} // namespace

TEST_F(AudioSync, IndexesAreReusedAndUnknownIndexesAreIgnored)
{
    EXPECT_EQ(Audio_CreateSyncGroup(true), 0);
    EXPECT_EQ(Audio_CreateSyncGroup(false), 1);
    Audio_DestroySyncGroup(0);
    EXPECT_EQ(Group(0), nullptr);
    EXPECT_EQ(Audio_CreateSyncGroup(true), 0) << "the lowest empty entry is reused";
    // Entries 0 and 1 are in use here: -1 lies below the list, 2 is the first empty entry, 8 is
    // just past the first eight and 1000 is far outside.
    for (int32_t bad : {-1, 2, 8, 1000})
    {
        Audio_StartSyncGroup(bad);
        Audio_DestroySyncGroup(bad);
        EXPECT_EQ(Audio_GetSyncGroupTrackPos(bad), -1.0) << bad;
        EXPECT_FALSE(Audio_IsSyncGroupPlaying(bad)) << bad;
    }
    // Nine groups grow the list past its first eight entries.
    for (int32_t k = 2; k < 9; ++k) EXPECT_EQ(Audio_CreateSyncGroup(true), k);
    EXPECT_NE(Group(8), nullptr);
}

TEST_F(AudioSync, RefusalsAndAFullGroup)
{
    CaptureConsole console;
    const int32_t g = Audio_CreateSyncGroup(true);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, SND_WAV), -1);
    EXPECT_TRUE(console.Has("Error: cannot play uncompressed sounds in a sync group\n"));
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 77), -1);
    EXPECT_TRUE(console.Has("Error: no sound exists for soundid 77\n"));
    Audio_StartSyncGroup(g);
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(g)) << "a start of an empty group is ignored";
    ASSERT_EQ(Group(g)->SlotCount(), 32);
    // The same sound may join many times, and each time takes a slot of its own.
    for (int k = 0; k < 32; ++k) ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_A), 0);
    // Emptied so that the message found below can only come from the 33rd sound.
    console.text.clear();
    EXPECT_EQ(Audio_PlayInSyncGroup(g, SND_A), 0) << "the streamer's refusal still answers 0";
    EXPECT_TRUE(console.Has("Too many sounds added to sync group, not adding this one.\n"));
    EXPECT_EQ(Group(g)->SoundCount(), 32);
}

TEST_F(AudioSync, StartCountsBothBuffersAndARestartBeginsAgainWithAFail)
{
    const int32_t g = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_A), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_B), 0);
    Audio_StartSyncGroup(g);
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(g));
    ASSERT_TRUE(Started(g));
    // Stereo: 16,384 frames a buffer, both queued.
    const double pos = Audio_GetSyncGroupTrackPos(g);
    // 32,768 frames at 44,100 Hz are about 0.743 s. The expected value is rounded through float,
    // and the small margin absorbs what rounding is left.
    EXPECT_GE(pos, double(float(32768.0 / 44100.0)) - 1e-6);
    // Member k is always at (decoded frames mod its length): the 0.6 s member has wrapped once the
    // group is past it.
    ASSERT_TRUE(Started(g, 6 * 16384));
    // 0.6 s x 44,100 = 26,460 frames. At 98,304 group frames this member has wrapped three times
    // and stands at 98,304 - 3 x 26,460 = 18,924.
    EXPECT_EQ(Group(g)->GetMember(1).syncLength, 26460);
    EXPECT_EQ(Group(g)->GetMember(0).total, 44100);

    const int64_t before = Group(g)->DecodedFrames();
    const int32_t fails = Group(g)->Fails(); // a late worker may have found the source run dry
    Audio_StopSyncGroup(g);
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(g));
    // The playing flag drops at once, but the queue empties later. Waiting for it makes sure the
    // stop has taken effect before the next start is asked for.
    ASSERT_TRUE(RunFramesUntil([&] { return AudioDev_SourceBuffersQueued(Group(g)->Source()) == 0; }, 60000));
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(RunFramesUntil([&] { return Group(g)->Fails() == fails + 1; }, 60000))
        << "the source was stopped when the start was handled";
    // Compared with the old count and not with 0, because the worker may already have decoded new
    // buffers by the time this reads it.
    EXPECT_LT(Group(g)->DecodedFrames(), before) << "frame 0 again";
}

TEST_F(AudioSync, NonLoopingGroupPlaysSilenceAfterItsMembersEnd)
{
    CaptureConsole console;
    const int32_t g = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_B), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_BROKEN), 0);
    Audio_StartSyncGroup(g);
    // 0.6 s is 26,460 frames: by 64 K frames the member has ended and its stream is closed.
    ASSERT_TRUE(Started(g, 4 * 16384));
    // Once the stream is closed, total holds this negative code in place of a length, so code
    // reading it must not take it for a frame count.
    ASSERT_TRUE(RunFramesUntil([&] { return Group(g)->GetMember(0).total == -131; }, 60000));
    // The end of the members does not end the group: it counts as playing until it is stopped or
    // destroyed.
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(g));
    Audio_DestroySyncGroup(g);
    EXPECT_TRUE(console.Has("ov_read error: -131\n")) << "the broken member's log is printed at the end";
}

TEST_F(AudioSync, SwitchesReplaceTheWholeOverlayWord)
{
    // Another overlay is switched on first: if the audio switch only added its bit, the FPS bit
    // would survive and the comparison below would fail.
    DebugOverlay_SetFlags(OVERLAY_FPS);
    Audio_SetDebug(true);
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_AUDIO);
    Audio_SetSyncGroupDebug(0);
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_AUDIOSYNC);
    EXPECT_EQ(Audio_OggStreamer().syncDebugGroup, 0);
    // The general audio switch also clears the sync overlay, which the other switch had turned on.
    Audio_SetDebug(false);
    EXPECT_EQ(DebugOverlay_GetFlags(), 0u);
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(DebugOverlay_GetFlags(), 0u);
}

TEST_F(AudioSync, SyncOverlayShowsTheGroupAndItsMembers)
{
    Audio_SetOverlayPainter(&kRecorder);
    Audio_SetSyncGroupDebug(0);
    g_drawn.clear();
    Audio_DrawSyncDebug();
    EXPECT_TRUE(g_drawn.empty()) << "a group that does not exist draws nothing";

    const int32_t g = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_A), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_B), 0);
    Audio_SoundTable().Get(SND_B)->gain = 0.0f; // silent: drawn in blue
    Audio_StartSyncGroup(g);
    ASSERT_TRUE(Started(g));
    // Queued buffers alone do not mean that the source runs yet, and the colours checked below
    // depend on its state.
    ASSERT_TRUE(RunFramesUntil([&] { return AudioDev_SourceState(Group(g)->Source()) == AUDIO_STATE_PLAYING; }, 60000));
    g_drawn.clear();
    Audio_DrawSyncDebug();
    const Drawn* header = TextStarting("Audio Sync Debug 0, 2 channels, ");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->x, 10);
    EXPECT_EQ(header->y, 100);
    // One white box stands for each queued buffer, two after a start. The first is two rows of 14
    // below the header, the second 105 pixels to its right.
    const auto boxes = Rects(0xFFFFFFFFu);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].y, 100 + 2 * 14);
    EXPECT_EQ(boxes[1].x, 10 + 105);
    // The mark shares its blue with the silent member's line, but that line is a text, and Rects
    // leaves texts out.
    EXPECT_EQ(Rects(0xFF0000FFu).size() >= 1, true) << "the position mark";
    ASSERT_NE(TextStarting("2 buffers queued"), nullptr);
    // The 44100 after the name is the member's length in frames: 1.0 s at 44,100 Hz.
    const Drawn* a = TextHolding("Channel 0 : NULL : 44100 bytes 2 channels 44100 hz synclen 44100 (");
    const Drawn* b = TextHolding("Channel 1 : NULL : 26460 bytes 2 channels 44100 hz synclen 26460 (");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->colour, 0xFF00FF00u);
    EXPECT_EQ(b->colour, 0xFF0000FFu);
    EXPECT_EQ(b->y, a->y + 14);

    Audio_PauseSyncGroup(g);
    // The pause reaches the source with a delay, so the overlay is drawn again only once the
    // device reports it.
    ASSERT_TRUE(RunFramesUntil([&] { return AudioDev_SourceState(Group(g)->Source()) == AUDIO_STATE_PAUSED; }, 60000));
    g_drawn.clear();
    Audio_DrawSyncDebug();
    EXPECT_EQ(TextStarting("Channel 0 :")->colour, 0xFFFF0000u);
    // Paused red takes precedence over the blue that this silent member had while playing.
    EXPECT_EQ(TextStarting("Channel 1 :")->colour, 0xFFFF0000u);
}

namespace
{
// The fake clock's time in microseconds. It moves only when a test changes it, so span ages come
// out exact.
int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}
void NoSleep(int64_t) {}
} // namespace

TEST_F(AudioSync, TimingSpansArePrunedAfterTwoSecondsAndScaledToTheWindow)
{
    Audio_SetOverlayPainter(&kRecorder);
    Timing_SetClock(FakeNow, NoSleep);
    Timing_Init();
    // Ten seconds in, so that the spans placed up to 2.6 s back still have positive times.
    g_now = 10000000;
    CAudioSyncGroup::AddSpan(0xFF00FF00u, g_now - 2600000, g_now - 2500000); // ended 2.5 s ago
    CAudioSyncGroup::AddSpan(0xFF7F004Fu, g_now - 100000, g_now - 84000);    // 16 ms, 0.1 s ago
    EXPECT_EQ(CAudioSyncGroup::SpanCount(), 1) << "adding prunes as well";
    g_clientWidth = 1000;
    g_drawn.clear();
    CAudioSyncGroup::PruneSpans();
    CAudioSyncGroup::DrawSpans();
    ASSERT_EQ(g_drawn.size(), 1u);
    // At this width a second takes 500 pixels, so 16 ms are 8 pixels.
    EXPECT_EQ(g_drawn[0].w, 8.0f) << "8 x scale, scale 1 at 1,000 pixels";
    // The present lies at x = 990, and a start 0.1 s ago is 0.1 x 500 = 50 pixels to its left.
    EXPECT_EQ(g_drawn[0].x, 990.0f - 50.0f);
    EXPECT_EQ(g_drawn[0].y, 550.0f);
    // The remaining span now ended 3.084 s ago, past the two-second limit.
    g_now += 3000000;
    CAudioSyncGroup::PruneSpans();
    EXPECT_EQ(CAudioSyncGroup::SpanCount(), 0);
    // Takes the fake clock off again, in the same order as it was put on: first the clock, then
    // Timing_Init.
    Timing_SetClock(nullptr, nullptr);
    Timing_Init();
    g_clientWidth = 1000;
}

TEST_F(AudioSync, SourceOverlayShowsOneLinePerPlayingSource)
{
    Audio_SetOverlayPainter(&kRecorder);
    // Played looping, because the sound lasts only 0.1 s and its source must still be playing when
    // the overlay is drawn.
    const int32_t voice = Audio_PlaySound(SND_WAV, 0, 1);
    ASSERT_GT(voice, 0);
    CAudioVoice* v = Audio_FindVoice(voice);
    const uint32_t source = Audio_Source(v->sourceIndex);
    ASSERT_TRUE(RunFramesUntil([&] { return AudioDev_SourceState(source) == AUDIO_STATE_PLAYING; }, 60000));
    // The gain in 16.16; OpenAL takes gains past what that can hold.
    const std::pair<float, const char*> gains[] = {{0.5f, "32768"}, {40000.0f, "2147483647"}};
    // 0.5 x 65,536 = 32,768. 40,000 x 65,536 = 2,621,440,000 is more than a signed 32-bit integer
    // holds, so the largest such value is shown.
    for (const auto& [gain, shown] : gains)
    {
        SCOPED_TRACE(gain);
        // Set on the device directly, with no audio frame run before the drawing, since a tick
        // would push the voice's own gain over it.
        AudioDev_SourceFloat(source, AudioSourceFloat::Gain, gain);
        ASSERT_FLOAT_EQ(AudioDev_GetSourceFloat(source, AudioSourceFloat::Gain), gain);
        g_drawn.clear();
        Audio_DrawDebug();
        ASSERT_FALSE(g_drawn.empty());
        const Drawn* name = &g_drawn[0];
        EXPECT_EQ(name->text, std::to_string(source));
        EXPECT_EQ(name->x, 10);
        EXPECT_EQ(name->y, 100);
        EXPECT_EQ(name->outline, 0x0FF00000u);
        EXPECT_NE(TextStarting(shown), nullptr);
        EXPECT_EQ(Rects(0xFFFFFFFFu).size(), 1u) << "a plain sound has its one buffer attached";
    }
}

// Meant for ThreadSanitizer (tools/tsan.sh): the overlay and the track position read what the
// worker publishes while it opens the members at each start, and a member's gain changes while the
// worker mixes it.
TEST_F(AudioSync, OverlayAndGainsMeetTheWorkerWithoutRaces)
{
    Audio_SetOverlayPainter(&kRecorder);
    const int32_t g = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_A), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_B), 0);
    Audio_SetSyncGroupDebug(g);
    for (int round = 0; round < 3; ++round)
    {
        // From the second round on, this restarts a group that is already playing, so the members
        // are opened again while the overlay reads them.
        Audio_StartSyncGroup(g);
        for (int k = 0; k < 20; ++k)
        {
            // The gain flips at each step, so the worker keeps meeting a changed value; adding the
            // round makes odd rounds begin at 1 and even ones at 0.
            Audio_SetGain(SND_B, (k + round) % 2 ? 1.0f : 0.0f, 0);
            g_drawn.clear();
            Audio_DrawSyncDebug();
            // A start still waiting to be handled must not show as a negative position; -1 is the
            // answer for an unknown group.
            EXPECT_GE(Audio_GetSyncGroupTrackPos(g), 0.0);
            RunFrames(5, 5);
        }
    }
    // The member texts are checked only after this wait, because drawings inside the loop may come
    // before the worker has published the lengths.
    ASSERT_TRUE(Started(g));
    g_drawn.clear();
    Audio_DrawSyncDebug();
    EXPECT_NE(TextStarting("Channel 1 : NULL : 26460 bytes"), nullptr);
}
