// What buffer sounds, play queues and streams sound like: each scene runs in a child process of
// this test binary on OpenAL Soft's wave writer, and the capture is matched sample by sample
// against its source: a 16-bit and an 8-bit buffer sound, one sweep cut into three queued pieces
// (heard without a gap, their events in playing order), and a streamed Ogg file against oggdec's
// decode of the same file. A frequency sweep has a single place where it matches.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioEvents.h"
#include "Sound/AudioTestKit.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
constexpr int kRate = 22050;

// A sweep from 200 to 2000 Hz at half scale.
std::vector<int16_t> Sweep(int frames)
{
    std::vector<int16_t> s(size_t(frames), 0);
    const double T = double(frames) / kRate, f0 = 200, f1 = 2000;
    for (int i = 0; i < frames; ++i)
    {
        const double t = double(i) / kRate;
        s[size_t(i)] = int16_t(std::lround(16000 * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * T)))));
    }
    return s;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s, size_t from, size_t to)
{
    std::vector<uint8_t> b;
    for (size_t i = from; i < to; ++i)
    {
        b.push_back(uint8_t(uint16_t(s[i]) & 0xFF));
        b.push_back(uint8_t(uint16_t(s[i]) >> 8));
    }
    return b;
}

// The same sweep as unsigned 8-bit samples, and back as the 16-bit values OpenAL makes of them.
std::vector<uint8_t> Bytes8(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b;
    for (int16_t x : s) b.push_back(uint8_t((x >> 8) + 128));
    return b;
}
std::vector<int16_t> Widened8(const std::vector<int16_t>& s)
{
    std::vector<int16_t> w;
    for (uint8_t x : Bytes8(s)) w.push_back(int16_t((int(x) - 128) * 256));
    return w;
}

int32_t MakeBuffer(const std::vector<uint8_t>& bytes)
{
    int32_t id = Buffer_Create(int32_t(bytes.size()), BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(id);
    std::copy(bytes.begin(), bytes.end(), b->GetData());
    b->SetUsedSize(int32_t(bytes.size()));
    return id;
}

const int kSweep = kRate * 2 / 5;                                     // 0.4 s
const int kQueueSweep = kRate * 3 / 5;                                // 0.6 s, cut at two odd places
const size_t kCuts[4] = {0, size_t(kRate) * 13 / 100, size_t(kRate) * 41 / 100, size_t(kQueueSweep)};

// --- Child side ---------------------------------------------------------------------------------

void RunScene(const std::string& scene)
{
    CaptureConsole console;
    EngineScope engine({});
    RunFrames(150);
    if (scene == "buffer")
    {
        const std::vector<int16_t> sweep = Sweep(kSweep);
        int32_t s16 = Audio_CreateBufferSound(MakeBuffer(Bytes16(sweep, 0, sweep.size())), BUFFER_S16, kRate, 0, 0, 0);
        int32_t u8 = Audio_CreateBufferSound(MakeBuffer(Bytes8(sweep)), BUFFER_U8, kRate, 0, 0, 0);
        ASSERT_GE(s16, AUDIO_BUFFER_SOUND_BASE);
        ASSERT_GE(u8, AUDIO_BUFFER_SOUND_BASE);
        RunFramesUntilSilent(Audio_PlaySound(s16, 1, 0), 300);
        RunFramesUntilSilent(Audio_PlaySound(u8, 1, 0), 300);
    }
    else if (scene == "queue")
    {
        const std::vector<int16_t> sweep = Sweep(kQueueSweep);
        int32_t q = Audio_CreatePlayQueue(BUFFER_S16, kRate, 0);
        std::vector<int32_t> buffers;
        for (int k = 0; k < 3; ++k)
        {
            // The middle piece sits behind 6 bytes of other data and is taken by offset and length.
            std::vector<uint8_t> bytes = Bytes16(sweep, kCuts[k], kCuts[k + 1]);
            const int32_t skip = k == 1 ? 6 : 0;
            bytes.insert(bytes.begin(), size_t(skip), 0x55);
            buffers.push_back(MakeBuffer(bytes));
            EXPECT_GE(Audio_QueueSound(q, buffers.back(), skip, k == 1 ? int32_t(bytes.size()) - skip : 0),
                      AUDIO_VOICE_BASE);
        }
        int32_t voice = Audio_PlaySound(q, 1, 0);
        std::vector<QueueEvent> events;
        RunFramesUntil([&] {
            for (const QueueEvent& e : TakeQueueEvents()) events.push_back(e);
            return events.size() >= 3;
        }, 20000);
        RunFramesUntilSilent(voice, 300);
        ASSERT_EQ(events.size(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(events[k], (QueueEvent{double(q), double(buffers[k]), 0})) << k;
        for (int32_t b : buffers) EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
    }
    else if (scene == "stream")
    {
        FileArea_SetProgramArea(TempDir().c_str());
        int32_t stream = Audio_CreateStream("stream_sweep.ogg");
        ASSERT_GE(stream, AUDIO_STREAM_BASE) << console.text;
        RunFramesUntilSilent(Audio_PlaySound(stream, 1, 0), 300);
        EXPECT_EQ(Audio_DestroyStream(stream), 1);
        FileArea_SetProgramArea(nullptr);
    }
    Buffer_FreeAll();
}

// --- Parent side --------------------------------------------------------------------------------

struct Match
{
    long offset = -1;
    double gain = 0, residual = 1;
};

// Where `ref` lies in `cap` from `from` on: coarsely by the first loud sample, then by least
// squares within 300 samples; the gain that fits best and the relative error left over, taken
// after the first 10 ms (the mixer ramps a starting source in).
Match Locate(const std::vector<int16_t>& cap, size_t from, const std::vector<int16_t>& ref)
{
    auto loud = [](const std::vector<int16_t>& v, size_t start) {
        for (size_t i = start; i < v.size(); ++i)
            if (std::abs(int(v[i])) > 2000) return long(i);
        return -1L;
    };
    const long c0 = loud(cap, from), r0 = loud(ref, 0);
    Match m;
    if (c0 < 0 || r0 < 0) return m;
    const size_t skip = size_t(kRate / 100), window = 4000;
    double best = -1;
    for (long o = c0 - r0 - 300; o <= c0 - r0 + 300; ++o)
    {
        if (o < 0 || size_t(o) + ref.size() > cap.size()) continue;
        double e = 0;
        for (size_t i = skip; i < skip + window && i < ref.size(); ++i)
        {
            const double d = double(cap[size_t(o) + i]) - ref[i];
            e += d * d;
        }
        if (best < 0 || e < best) best = e, m.offset = o;
    }
    if (m.offset < 0) return m;
    double cr = 0, rr = 0;
    for (size_t i = skip; i < ref.size(); ++i)
    {
        cr += double(cap[size_t(m.offset) + i]) * ref[i];
        rr += double(ref[i]) * ref[i];
    }
    m.gain = cr / rr;
    double err = 0;
    for (size_t i = skip; i < ref.size(); ++i)
    {
        const double d = cap[size_t(m.offset) + i] - m.gain * ref[i];
        err += d * d;
    }
    m.residual = std::sqrt(err / (m.gain * m.gain * rr));
    return m;
}

class AudioBufferHeard : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveTool("oggenc") || !HaveTool("oggdec")) GTEST_SKIP() << "vorbis-tools are needed";
    }

    bool Capture(const std::string& scene, Wav& w)
    {
        const std::string dir = TempDir();
        const std::string conf = dir + "/alsoft-buffers-" + scene + ".conf";
        const std::string out = dir + "/heard-buffers-" + scene + ".wav";
        const std::string text = "[general]\ndrivers=wave\nfrequency=" + std::to_string(kRate) +
                                 "\nchannels=mono\nsample-type=int16\ndither=false\nhrtf=false\n[wave]\nfile=" + out +
                                 "\n";
        WriteFile(conf, std::vector<uint8_t>(text.begin(), text.end()));
        int status = 0;
        const std::string log = RunCommand("ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave VANTOR_AUDIO_DIR='" + dir +
                                               "' VANTOR_BUFFER_SCENE=" + scene + " /proc/" + std::to_string(getpid()) +
                                               "/exe --gtest_filter=AudioBufferHeardScene.Child",
                                           &status);
        EXPECT_EQ(status, 0) << log;
        return ParseWav(ReadFile(out), w) && w.rate == kRate && w.channels == 1;
    }
};
} // namespace

TEST(AudioBufferHeardScene, Child)
{
    const char* scene = std::getenv("VANTOR_BUFFER_SCENE");
    if (!scene) GTEST_SKIP() << "runs only as the child of an AudioBufferHeard test";
    RunScene(scene);
}

TEST_F(AudioBufferHeard, BufferSoundsMatchTheirSamples)
{
    Wav w;
    ASSERT_TRUE(Capture("buffer", w));
    const std::vector<int16_t> sweep = Sweep(kSweep);
    const Match s16 = Locate(w.samples, 0, sweep);
    ASSERT_GE(s16.offset, 0);
    EXPECT_NEAR(s16.gain, 1.0, 0.05);
    EXPECT_LT(s16.residual, 0.01);
    const Match u8 = Locate(w.samples, size_t(s16.offset) + sweep.size() + kRate / 10, Widened8(sweep));
    ASSERT_GE(u8.offset, 0);
    EXPECT_NEAR(u8.gain, 1.0, 0.05);
    EXPECT_LT(u8.residual, 0.01);
}

TEST_F(AudioBufferHeard, ThreeQueuedPiecesPlayWithoutAGap)
{
    Wav w;
    ASSERT_TRUE(Capture("queue", w)); // the child checks the three events
    const Match m = Locate(w.samples, 0, Sweep(kQueueSweep));
    ASSERT_GE(m.offset, 0);
    EXPECT_NEAR(m.gain, 1.0, 0.05);
    // A gap or an overlap of even one sample at a cut shifts the rest of the sweep against itself.
    EXPECT_LT(m.residual, 0.01);
}

TEST_F(AudioBufferHeard, AStreamSoundsLikeOggdecsDecode)
{
    std::vector<int16_t> sweep = Sweep(kRate);
    std::vector<uint8_t> wav = SineWav(kRate, 1, kRate, 440, 0.5);
    const std::vector<uint8_t> samples = Bytes16(sweep, 0, sweep.size());
    std::copy(samples.begin(), samples.end(), wav.begin() + 44);
    ASSERT_FALSE(OggFromWav(wav, "stream_sweep").empty());
    RunCommand("oggdec -Q -o '" + TempDir() + "/stream_sweep_ref.wav' '" + TempDir() + "/stream_sweep.ogg'");
    Wav ref;
    ASSERT_TRUE(ParseWav(ReadFile(TempDir() + "/stream_sweep_ref.wav"), ref));
    Wav w;
    ASSERT_TRUE(Capture("stream", w));
    const Match m = Locate(w.samples, 0, ref.samples);
    ASSERT_GE(m.offset, 0);
    EXPECT_NEAR(m.gain, 1.0, 0.05);
    // Both decoders of the same file: only the integer decoder's rounding differs.
    EXPECT_LT(m.residual, 0.02);
}
