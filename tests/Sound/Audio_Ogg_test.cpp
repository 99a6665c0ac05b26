// The Ogg streamer: the memory data source, decoding checked against the reference tools (oggdec
// for the samples, ogginfo for lengths), the whole decode into one AL buffer, and streams on the
// worker threads: ending, stopping, looping of a stream that decodes nothing, pausing before the
// start, seeking while paused, and the worker's message log.
#include "Linux/Platform_Audio.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/AudioTestKit.h"
#include "Support/Support_File.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace audiotest;

namespace
{
bool HaveVorbisTools()
{
    // oggenc makes the inputs, oggdec gives the reference samples and ogginfo the reference
    // length, so the comparison test needs all three. The stream fixture further down needs oggenc
    // alone.
    return HaveTool("oggenc") && HaveTool("oggdec") && HaveTool("ogginfo");
}

// Decodes the whole stream through the engine's memory data source.
std::vector<int16_t> DecodeInMemory(CSoundAsset& sound, int32_t* channels, int32_t* rate)
{
    // The channel lives on the stack and belongs to no worker thread. Open needs only its sound
    // set, and it fills in the decoder and the format.
    SOggChannel ch;
    ch.sound = &sound;
    int error = 0;
    bool missing = false;
    std::vector<int16_t> pcm;
    // On failure the result is empty and the caller's channels and rate keep their old values, so
    // a caller must initialise both.
    if (!ch.Open(&error, &missing)) return pcm;
    *channels = ch.formatChannels;
    *rate = ch.formatRate;
    char buf[4096];
    long r;
    // OggDec_Read returns bytes, not samples: a full 4096-byte buffer is 2048 samples. Zero or a
    // negative result ends the loop, so a decode error shows up only as a result that is too
    // short.
    while ((r = OggDec_Read(ch.decoder, buf, sizeof buf)) > 0)
        pcm.insert(pcm.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + r));
    OggDec_Close(ch.decoder);
    return pcm;
}

// The asset points into the vector's storage, so the vector must outlive it and must not be
// resized. The caller owns the returned asset.
CSoundAsset* MemorySound(const std::vector<uint8_t>& ogg)
{
    auto* s = new CSoundAsset();
    s->compressed = 1;
    s->compressedData = ogg.data();
    s->compressedSize = int32_t(ogg.size());
    return s;
}
} // namespace

TEST(AudioOgg, MemoryDataSource)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CSoundAsset sound;
    sound.compressedData = bytes;
    sound.compressedSize = 10;
    SOggChannel ch;
    ch.sound = &sound;
    struct Case
    {
        uint32_t from;
        int64_t offset;
        int origin;
        int result;
        uint32_t position;
    };
    // A seek outside the 10 bytes fails but still moves the position to the end: 3 - 4 = -1 gives
    // -1 and position 10, as does an absolute 11. An unknown origin (3) fails and leaves the
    // position at 3. Seeking to exactly 10 is allowed.
    const Case cases[] = {
        {3, 0, SEEK_END, 0, 10},   {3, 11, SEEK_SET, -1, 10}, {3, 4, SEEK_CUR, 0, 7},
        {3, -4, SEEK_CUR, -1, 10}, {3, 2, 3, -1, 3},          {3, -2, SEEK_END, 0, 8},
    };
    for (const Case& c : cases)
    {
        // Set anew for each case, because even a failed seek can move the position.
        ch.readPosition = c.from;
        EXPECT_EQ(OggMem_Seek(&ch, c.offset, c.origin), c.result) << c.origin << " " << c.offset;
        EXPECT_EQ(ch.readPosition, c.position) << c.origin << " " << c.offset;
    }
    uint8_t out[8];
    ch.readPosition = 7;
    // From position 7 only three of the ten bytes are left, so a request for eight returns 3. The
    // next read starts at the end and returns 0.
    EXPECT_EQ(OggMem_Read(out, 1, 8, &ch), 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(OggMem_Read(out, 1, 8, &ch), 0u);
    EXPECT_EQ(OggMem_Tell(&ch), 10);
}

TEST(AudioOgg, DecodingMatchesOggdecAndLengthsMatchOgginfo)
{
    if (!HaveVorbisTools()) GTEST_SKIP() << "vorbis-tools not installed";
    NameAudioBackEnd();
    g_fNoAudio = false;
    g_UseNewAudio = true;
    SoundSystem_Init(); // a context for the whole decode's AL buffer
    struct Case
    {
        int rate, channels, frames;
    };
    // These last 1.5 s, 0.5 s and 1 s, and cover mono and stereo.
    const Case cases[] = {{8000, 1, 12000}, {22050, 2, 11025}, {11025, 1, 441 * 25}};
    for (const Case& c : cases)
    {
        std::string name = "ref" + std::to_string(c.rate) + "_" + std::to_string(c.channels);
        SCOPED_TRACE(name);
        // The encoder also leaves the stream as a file of this name in the temporary folder, which
        // oggdec and ogginfo read below.
        std::vector<uint8_t> ogg = OggFromWav(SineWav(c.rate, c.channels, c.frames, 440, 0.6), name);
        ASSERT_FALSE(ogg.empty());
        std::unique_ptr<CSoundAsset> sound(MemorySound(ogg));

        int32_t channels = 0, rate = 0;
        std::vector<int16_t> ours = DecodeInMemory(*sound, &channels, &rate);
        std::string base = TempDir() + "/" + name;
        // Raw output without a header, 16-bit, little-endian and signed, so each pair of bytes
        // lines up with one decoded sample.
        RunCommand("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + base + ".raw' '" + base + ".ogg'");
        std::vector<uint8_t> raw = ReadFile(base + ".raw");
        // Samples times two against bytes. This must be fatal: the loop below indexes raw by the
        // size of ours and would run past its end if raw were shorter.
        ASSERT_EQ(ours.size() * 2, raw.size());
        int maxDiff = 0;
        for (size_t i = 0; i < ours.size(); ++i)
        {
            // Low byte first, to match -e 0. The cast restores the sign: bytes FF FF give 65535,
            // which becomes -1.
            int16_t ref = int16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
            maxDiff = std::max(maxDiff, std::abs(int(ours[i]) - int(ref)));
        }
        EXPECT_LE(maxDiff, 8) << "integer and float decoders agree within a few steps";
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, c.rate);

        COggAudio info;
        info.GetSoundInfo(sound.get());
        std::string text = RunCommand("ogginfo '" + base + ".ogg'");
        size_t at = text.find("Playback length: ");
        ASSERT_NE(at, std::string::npos);
        int minutes = 0;
        double seconds = 0;
        std::sscanf(text.c_str() + at, "Playback length: %dm:%lfs", &minutes, &seconds);
        // ogginfo prints the seconds to three decimals, so the tolerance leaves room for its
        // rounding. The first case, 12000 frames at 8000 Hz, reads as 0 minutes and 1.5 seconds.
        EXPECT_NEAR(sound->length, minutes * 60 + seconds, 0.0015);
        EXPECT_EQ(sound->totalFrames, c.frames);
        EXPECT_EQ(sound->sampleRate, c.rate);
        EXPECT_EQ(sound->channels, c.channels);

        uint32_t buffer = DecompressOgg(sound.get());
        ASSERT_NE(buffer, 0u);
        int32_t size = 0, bits = 0, chans = 0, freq = 0;
        AudioDev_BufferInfo(buffer, &size, &bits, &chans, &freq);
        // Two bytes a sample for each channel: 12000 mono frames make 24000 bytes, 11025 stereo
        // frames make 44100.
        EXPECT_EQ(size, c.frames * 2 * c.channels);
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(chans, c.channels);
        EXPECT_EQ(freq, c.rate);
        // The buffer returned by DecompressOgg is deleted here, while the context it was made in
        // still exists.
        AudioDev_DeleteBuffers(1, &buffer);
    }
    SoundSystem_Quit();
    g_UseNewAudio = false;
}

TEST(AudioOgg, WholeDecodeRefusals)
{
    g_fNoAudio = false;
    CSoundAsset none;
    EXPECT_EQ(DecompressOgg(&none), 0u);
    // Starts with the Ogg page marker and goes on with zeros, so there is data to open but no
    // valid stream behind the marker.
    const uint8_t junk[64] = {'O', 'g', 'g', 'S'};
    CSoundAsset bad;
    bad.compressedData = junk;
    bad.compressedSize = sizeof junk;
    CaptureConsole console;
    EXPECT_EQ(DecompressOgg(&bad), 0u);
    EXPECT_TRUE(console.Has("opening ogg stream for")) << console.text;
}

TEST(AudioOgg, ChannelsMapToThreadsAndSlots)
{
    COggAudio o;
    // The total is rounded up so that each thread gets the same number of slots: 130 over 4
    // threads needs 33 each, 132 in all, while 128 divides evenly into 32 each.
    o.SetChannels(4, 130);
    EXPECT_EQ(o.ChannelTotal(), 132);
    o.SetChannels(4, 128);
    EXPECT_EQ(o.ChannelTotal(), 128);
    o.Shutdown();

    NameAudioBackEnd();
    g_fNoAudio = false;
    g_UseNewAudio = true;
    SoundSystem_Init();
    COggAudio& ogg = Audio_OggStreamer();
    EXPECT_EQ(ogg.FindChannel(5), nullptr) << "thread 1 has not started";
    ogg.StopSound(5); // starts thread 1 on demand
    SOggChannel* ch = ogg.FindChannel(5);
    ASSERT_NE(ch, nullptr);
    // Voice 5 goes to thread 5 % 4 = 1 and to slot 5 / 4 = 1 within it. The channel still keeps
    // the overall index 5, which selects its AL source.
    EXPECT_EQ(ch, ogg.Thread(1)->Channel(1));
    EXPECT_EQ(ch->voiceIndex, 5);
    EXPECT_EQ(ch->alSource, Audio_Source(5));
    SoundSystem_Quit();
    g_UseNewAudio = false;
}

// Gives each test a fresh engine holding the same six sounds. The workers decode in the background
// while the test drives the main thread's frames, so the tests wait on a state with a generous
// limit instead of counting frames.
class AudioOggStreams : public ::testing::Test
{
protected:
    enum : int32_t
    {
        SND_SHORT = 0, // 0.25 s mono at 8000 Hz
        SND_EMPTY,     // a valid stream of no samples
        SND_CORRUPT,   // not Ogg at all
        SND_FILE,      // streamed from a file (kind 100)
        SND_NOFILE,    // streamed from a file that is not there
        SND_DECODED,   // kind 103: decoded whole at preparation
    };
    static std::vector<GameSound> Sounds()
    {
        // The entries are placed by the enum above, so a new enumerator also needs a larger size
        // here.
        std::vector<GameSound> s(6);
        s[SND_SHORT] = {"short", 102, OggFromWav(SineWav(8000, 1, 2000, 300, 0.5), "stream_short")};
        s[SND_EMPTY] = {"empty", 102, OggFromWav(SineWav(8000, 1, 0, 300, 0.5), "stream_empty")};
        s[SND_CORRUPT] = {"corrupt", 102, std::vector<uint8_t>(300, 0x55)};
        // Only the file left behind matters, so the returned bytes are dropped. The next entry
        // names that file and carries no data of its own.
        OggFromWav(SineWav(11025, 2, 5512, 300, 0.5), "stream_file");
        s[SND_FILE] = {"file", 100, {}, 1.0f, 0, "stream_file.ogg"};
        s[SND_NOFILE] = {"nofile", 100, {}, 1.0f, 0, "missing.ogg"};
        s[SND_DECODED] = {"decoded", 103, OggFromWav(SineWav(8000, 1, 1600, 300, 0.5), "stream_decoded")};
        return s;
    }
    void SetUp() override
    {
        if (!HaveTool("oggenc")) GTEST_SKIP() << "oggenc not installed";
        FileArea_SetProgramArea(TempDir().c_str()); // streamed files are found there
        engine = std::make_unique<EngineScope>(Sounds());
        Audio_SetChannelCount(AUDIO_DEFAULT_CHANNELS);
    }
    void TearDown() override
    {
        // The engine goes first, so the program area stays set for as long as streams can run.
        // This also runs after a skip in SetUp, when engine is still null and the reset does
        // nothing.
        engine.reset();
        FileArea_SetProgramArea(nullptr);
    }

    // Frames until the voice is released or the time runs out.
    static void WaitReleased(CAudioVoice* v, int limitMs) { RunFramesUntil([v] { return !v->playing; }, limitMs); }
    // Pauses a stream that was just asked for: its source has not started, so the stream starts
    // paused and cannot end before the test has seen it opened and queued.
    static void ExpectStartsPaused(int32_t id, uint32_t source)
    {
        Audio_PauseSound(id);
        // The source stays in its initial state until the worker starts it, so leaving that state
        // marks the end of the worker's start.
        EXPECT_TRUE(RunFramesUntil([&] { return AudioDev_SourceState(source) != AUDIO_STATE_INITIAL; }, 30000));
        EXPECT_EQ(AudioDev_SourceState(source), AUDIO_STATE_PAUSED);
        EXPECT_GT(AudioDev_SourceBuffersQueued(source), 0);
    }
    static void ExpectResumes(int32_t id, uint32_t source)
    {
        Audio_ResumeSound(id);
        // Checked without running a frame: resuming has to act on the source within the call.
        EXPECT_EQ(AudioDev_SourceState(source), AUDIO_STATE_PLAYING);
    }
    std::unique_ptr<EngineScope> engine;
};

TEST_F(AudioOggStreams, PlaysToItsEndAndReleasesTheVoice)
{
    int32_t id = Audio_PlaySound(SND_SHORT, 0, 0);
    ASSERT_GT(id, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ogg, 1);
    ExpectStartsPaused(id, Audio_Source(v->sourceIndex));
    ExpectResumes(id, Audio_Source(v->sourceIndex));
    WaitReleased(v, 30000);
    EXPECT_EQ(v->playing, 0);
    // No wait separates this from the release, so the worker must have closed the stream by the
    // time the voice is given up.
    EXPECT_EQ(Audio_OggStreamer().FindChannel(v->sourceIndex)->streamState, OGG_STREAM_CLOSED);
}

namespace
{
// A worker that took a stream's start is held here until the test lets it go.
std::atomic<bool> g_holdStart{false}, g_workerHeld{false}, g_releaseWorker{false};
void HoldTheStart(int32_t, bool startsAStream)
{
    // The exchange makes the hold work once: the first stream start takes it and later ones pass.
    // Testing startsAStream first keeps other commands from using it up.
    if (!startsAStream || !g_holdStart.exchange(false)) return;
    g_workerHeld = true;
    while (!g_releaseWorker) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

// A pause given after the worker took the play request but before it started the source is kept:
// the stream starts paused, not playing.
TEST_F(AudioOggStreams, APauseWhileTheWorkerStartsTheStreamIsKept)
{
    // The flags are set before the hook is installed and the sound is played. A release left over
    // from an earlier run would let the worker straight through.
    g_workerHeld = false;
    g_releaseWorker = false;
    g_holdStart = true;
    Ogg_SetWorkerHookForTests(HoldTheStart);
    int32_t id = Audio_PlaySound(SND_SHORT, 0, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    // Sleeps without running frames, so the worker has to take the request without help from the
    // main thread's update.
    for (int i = 0; i < 30000 && !g_workerHeld; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool held = g_workerHeld;
    if (held) Audio_PauseSound(id);
    // Released before the fatal check below, which leaves the test at once. Otherwise a worker
    // could stay in HoldTheStart's loop while TearDown shuts the engine down.
    g_releaseWorker = true;
    Ogg_SetWorkerHookForTests(nullptr);
    ASSERT_TRUE(held) << "the worker never took the start";
    const uint32_t source = Audio_Source(v->sourceIndex);
    EXPECT_TRUE(RunFramesUntil([&] { return AudioDev_SourceState(source) != AUDIO_STATE_INITIAL; }, 30000));
    EXPECT_EQ(AudioDev_SourceState(source), AUDIO_STATE_PAUSED);
    ExpectResumes(id, source);
}

TEST_F(AudioOggStreams, StopInTheSameFrameAsThePlay)
{
    // Looping, so the release below must come from the stop and not from the sound reaching its
    // end.
    int32_t id = Audio_PlaySound(SND_SHORT, 0, 1);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    Audio_StopVoice(v, true);
    EXPECT_EQ(v->playing, 1) << "the streamer's update releases it";
    EXPECT_EQ(v->stopRequest, 1);
    WaitReleased(v, 30000);
    EXPECT_EQ(v->playing, 0);
    EXPECT_EQ(AudioDev_SourceBuffersQueued(Audio_Source(v->sourceIndex)), 0);
}

TEST_F(AudioOggStreams, LoopingStreamThatDecodesNothingEnds)
{
    // Rewinding this stream at its end yields nothing again, so the worker has to give up on it
    // instead of looping forever.
    int32_t id = Audio_PlaySound(SND_EMPTY, 0, 1);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    WaitReleased(v, 30000);
    EXPECT_EQ(v->playing, 0);
    // Shutdown (in TearDown) must not hang on a spinning worker.
}

TEST_F(AudioOggStreams, WorkerMessagesReachTheConsoleOnTheMainThread)
{
    CaptureConsole console;
    int32_t id = Audio_PlaySound(SND_CORRUPT, 0, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    WaitReleased(v, 30000);
    EXPECT_EQ(v->playing, 0);
    int32_t thread = v->sourceIndex % OGG_THREAD_COUNT;
    // -132 is the Vorbis library's code for data that is not a Vorbis stream. The number in
    // brackets is the worker's, found from the source index as above.
    EXPECT_TRUE(console.Has("(" + std::to_string(thread) + "): ov_open_callbacks error -132\n")) << console.text;

    // The log keeps 2,047 characters; the rest of a frame's messages are lost.
    console.text.clear();
    // Starts thread 2 if it is not running yet, so that the lookup on the next line finds it.
    Audio_OggStreamer().StopSound(2);
    COggThread* t2 = Audio_OggStreamer().Thread(2);
    std::string m(300, 'x');
    // Ten messages make 3000 characters. Six fit whole (1800) and the seventh is cut after 247.
    // The thread prefix is added on top of the 2,047.
    for (int i = 0; i < 10; ++i) t2->Log("%s", m.c_str());
    t2->FlushLog();
    EXPECT_EQ(console.text, "(2): " + std::string(2047, 'x'));
}

TEST_F(AudioOggStreams, PauseBeforeTheStartAndSeekWhilePaused)
{
    int32_t id = Audio_PlaySound(SND_SHORT, 0, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    uint32_t src = Audio_Source(v->sourceIndex);
    ExpectStartsPaused(id, src);

    // The seek refills the queue from 0.1 s: its first buffer then holds the 0.15 s left (1,200
    // mono 16-bit frames), not the whole 0.25 s, and the source is paused again.
    Audio_OggStreamer().SetTrackPosition(v->sourceIndex, 0.1f);
    const SOggChannel* ch = Audio_OggStreamer().FindChannel(v->sourceIndex);
    ASSERT_NE(ch, nullptr);
    // Before the seek this buffer holds the whole sound, 2000 frames or 4000 bytes, so a size of
    // 2400 tells the refilled buffer from the old one.
    auto firstBufferBytes = [&] {
        int32_t size = 0;
        AudioDev_BufferInfo(ch->alBuffers[0], &size, nullptr, nullptr, nullptr);
        return size;
    };
    // Both conditions are needed together: the source was already paused before the seek, so its
    // state alone would prove nothing.
    EXPECT_TRUE(RunFramesUntil(
        [&] { return firstBufferBytes() == 2400 && AudioDev_SourceState(src) == AUDIO_STATE_PAUSED; }, 30000))
        << "a seek keeps a paused stream paused";
    // Refilling the queue must not be taken for the end of the sound, which would release the
    // voice.
    EXPECT_EQ(v->playing, 1);
    ExpectResumes(id, src);
}

TEST_F(AudioOggStreams, StreamsFromFiles)
{
    CSoundAsset* sound = Audio_GetSound(SND_FILE);
    EXPECT_EQ(sound->streamFileName, nullptr) << "found at first use";
    Audio_OggStreamer().GetSoundInfo(sound);
    ASSERT_NE(sound->streamFileName, nullptr);
    EXPECT_EQ(std::string(sound->streamFileName), TempDir() + "/stream_file.ogg");
    // 5512 frames at 11025 Hz last 0.49995 s, just under the half second.
    EXPECT_NEAR(sound->length, 0.5, 0.001);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->sampleRate, 11025);

    int32_t id = Audio_PlaySound(SND_FILE, 0, 0);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    ExpectStartsPaused(id, Audio_Source(v->sourceIndex));
    ExpectResumes(id, Audio_Source(v->sourceIndex));
    WaitReleased(v, 30000);
    EXPECT_EQ(v->playing, 0);

    CaptureConsole console;
    // A missing file is refused by the play call itself, with no voice. Corrupt data, by contrast,
    // gets a voice first and fails later on the worker.
    EXPECT_EQ(Audio_PlaySound(SND_NOFILE, 0, 0), -1);
    EXPECT_TRUE(console.Has("COggAudio::PlaySound- could not find audio file for sound")) << console.text;
}

TEST_F(AudioOggStreams, DecodedAtPreparationPlaysLikeAPlainSound)
{
    CSoundAsset* sound = Audio_GetSound(SND_DECODED);
    ASSERT_NE(sound->alBuffer, 0u);
    EXPECT_NE(sound->compressedData, nullptr);
    int32_t size = 0;
    AudioDev_BufferInfo(sound->alBuffer, &size, nullptr, nullptr, nullptr);
    // 1600 mono frames of two bytes each, the whole sound in one buffer.
    EXPECT_EQ(size, 1600 * 2);
    int32_t id = Audio_PlaySound(SND_DECODED, 0, 1); // looping: still playing when asked
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    // The voice is not marked as a stream, so its source plays within the call, with no worker to
    // wait for and no frame run.
    EXPECT_EQ(v->ogg, 0);
    EXPECT_EQ(AudioDev_SourceState(Audio_Source(v->sourceIndex)), AUDIO_STATE_PLAYING);
}
