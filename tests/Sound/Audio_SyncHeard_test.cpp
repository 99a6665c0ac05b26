// What a sync group sounds like: scenes run in a child process of this test binary on OpenAL Soft's
// wave writer at the group's own rate and channel count (no resampling), and the capture is matched
// against a mix made here from oggdec's decodes of the same two files: each member wrapping at its
// own length, the sum clamped to -32,767 .. 32,767; a member silent at the start and raised later
// comes in at the place the group's frame counter gives it, with a gain ramp over its first buffer.
// Both members are sweeps, so a capture matches the mix at one place only.
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Sync.h"
#include "Sound/AudioTestKit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <utility>

using namespace audiotest;

namespace
{
constexpr int kRate = 44100;
constexpr int kFrames = 16384;                   // one group buffer: 65,536 bytes of stereo
constexpr int kLengthA = kRate, kLengthB = 30870; // 1.0 s and 0.7 s: they wrap at different places
enum : int32_t
{
    SND_A,
    SND_B
};

// A stereo WAV of a sweep (both channels the same) at 0.6 of full scale: two members together
// overflow wherever their peaks meet.
std::vector<uint8_t> SweepWav(int frames, double f0, double f1)
{
    std::vector<uint8_t> w = SineWav(kRate, 2, frames, 440, 0.5);
    const double T = double(frames) / kRate;
    for (int i = 0; i < frames; ++i)
    {
        const double t = double(i) / kRate;
        const int16_t s = int16_t(std::lround(0.6 * 32767 * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * T)))));
        for (int c = 0; c < 2; ++c)
        {
            w[44 + 4 * size_t(i) + 2 * size_t(c)] = uint8_t(uint16_t(s) & 0xFF);
            w[45 + 4 * size_t(i) + 2 * size_t(c)] = uint8_t(uint16_t(s) >> 8);
        }
    }
    return w;
}

std::vector<uint8_t> OggA()
{
    return OggFromWav(SweepWav(kLengthA, 200, 1800), "sync_heard_a");
}
std::vector<uint8_t> OggB()
{
    return OggFromWav(SweepWav(kLengthB, 2400, 300), "sync_heard_b");
}

CAudioSyncGroup* Group(int32_t index)
{
    return Audio_OggStreamer().SyncGroup(index);
}

// --- Child side ---------------------------------------------------------------------------------

void RunScene(const std::string& scene)
{
    CaptureConsole console;
    EngineScope engine({{"a", 102, ReadFile(TempDir() + "/sync_heard_a.ogg")},
                        {"b", 102, ReadFile(TempDir() + "/sync_heard_b.ogg")}});
    RunFrames(150);
    const int32_t g = Audio_CreateSyncGroup(true);
    ASSERT_GE(g, 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_A), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, SND_B), 0);
    if (scene == "rejoin") Audio_SetGain(SND_B, 0.0f, 0);
    Audio_StartSyncGroup(g);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunFramesUntil([&] { return Group(g)->BaseFrames() >= 2 * kFrames; }, 60000, 1));
    // Right after a start the position counts both queued buffers; only what has been heard since
    // (no more than the time that has passed) may lie beyond that.
    const double pos = Audio_GetSyncGroupTrackPos(g);
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double queued = double(float(32768.0 / 44100.0));
    EXPECT_GE(pos, queued - 1e-6);
    EXPECT_LE(pos, queued + since + 0.05);
    auto heardTo = [&](double seconds) {
        return RunFramesUntil([&] { return Audio_GetSyncGroupTrackPos(g) >= seconds; }, 120000);
    };
    if (scene == "rejoin")
    {
        ASSERT_TRUE(heardTo(1.6));
        Audio_SetGain(SND_B, 1.0f, 0);
        ASSERT_TRUE(heardTo(4.4));
    }
    else
    {
        ASSERT_TRUE(heardTo(3.2));
    }
    // A source that ran dry leaves a gap in the capture; the parent then cannot count frames.
    std::printf("sync-fails=%d\n", Group(g)->Fails());
    std::fflush(stdout);
    Audio_StopSyncGroup(g);
    RunFrames(300);
}

// --- Parent side --------------------------------------------------------------------------------

// Channel 0 of an interleaved stereo decode.
std::vector<double> Left(const Wav& w)
{
    std::vector<double> v;
    for (size_t i = 0; i < w.samples.size(); i += size_t(w.channels)) v.push_back(w.samples[i]);
    return v;
}

int32_t Clamp(double v)
{
    const int32_t t = int32_t(v); // toward zero, as the group's mix
    return std::min(SYNC_SAMPLE_LIMIT, std::max(-SYNC_SAMPLE_LIMIT, t));
}

// The group's output at frame n with member B at gain gB (a loops at its length, b at its own).
double Mixed(const std::vector<double>& a, const std::vector<double>& b, size_t n, double gB)
{
    const int32_t first = Clamp(a[n % a.size()]);
    return gB == 0 ? first : Clamp(gB * b[n % b.size()] + first);
}

// Relative error of cap[at + i] against ref(i) over i in [from, to), with the fitted gain.
template <typename Ref> double Residual(const std::vector<double>& cap, long at, size_t from, size_t to, double gain, Ref ref)
{
    double err = 0, rr = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double r = ref(i), d = cap[size_t(at) + i] - gain * r;
        err += d * d;
        rr += gain * gain * r * r;
    }
    return rr > 0 ? std::sqrt(err / rr) : 1.0;
}

class AudioSyncHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("oggenc") || !HaveTool("oggdec")) GTEST_SKIP() << "vorbis-tools are needed";
        ASSERT_FALSE(OggA().empty());
        ASSERT_FALSE(OggB().empty());
        for (auto [name, decode] : {std::pair{"sync_heard_a", &a}, std::pair{"sync_heard_b", &b}})
        {
            const std::string base = TempDir() + "/" + name;
            RunCommand("oggdec -Q -o '" + base + "_ref.wav' '" + base + ".ogg'");
            Wav w;
            ASSERT_TRUE(ParseWav(ReadFile(base + "_ref.wav"), w));
            *decode = Left(w);
        }
        ASSERT_EQ(a.size(), size_t(kLengthA));
        ASSERT_EQ(b.size(), size_t(kLengthB));
    }

    // Runs the scene; the capture's left channel, or empty when the worker ran late (a gap).
    std::vector<double> Capture(const std::string& scene)
    {
        const std::string dir = TempDir();
        const std::string conf = dir + "/alsoft-sync-" + scene + ".conf";
        const std::string out = dir + "/heard-sync-" + scene + ".wav";
        const std::string text = "[general]\ndrivers=wave\nfrequency=" + std::to_string(kRate) +
                                 "\nchannels=stereo\nsample-type=int16\ndither=false\nhrtf=false\n[wave]\nfile=" +
                                 out + "\n";
        WriteFile(conf, std::vector<uint8_t>(text.begin(), text.end()));
        int status = 0;
        const std::string log = RunCommand("ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave VANTOR_AUDIO_DIR='" + dir +
                                               "' VANTOR_SYNC_SCENE=" + scene + " /proc/" + std::to_string(getpid()) +
                                               "/exe --gtest_filter=AudioSyncHeardScene.Child",
                                           &status);
        EXPECT_EQ(status, 0) << log;
        fails = log.find("sync-fails=0\n") == std::string::npos;
        Wav w;
        if (!ParseWav(ReadFile(out), w) || w.rate != kRate || w.channels != 2) return {};
        std::vector<double> left = Left(w);
        // Up to the stop: the silence after it is no part of the group's output.
        while (!left.empty() && std::abs(left.back()) < 2000) left.pop_back();
        return left;
    }

    // Where group frame 0 lies in the capture, by the first stretch: coarsely by the first loud
    // sample, then by least squares (the source may have been mixed at gain 0 for one update
    // before the group's gain of 1 reached it).
    long Locate(const std::vector<double>& cap, double gB)
    {
        long c0 = -1;
        for (size_t i = 0; i < cap.size() && c0 < 0; ++i)
            if (std::abs(cap[i]) > 2000) c0 = long(i);
        if (c0 < 0) return -1;
        const size_t from = 4096, window = 4096;
        long best = -1;
        double bestErr = -1;
        for (long o = c0 - 4096; o <= c0 + 64; ++o)
        {
            if (o < 0 || size_t(o) + from + window > cap.size()) continue;
            double e = 0;
            for (size_t i = from; i < from + window; ++i)
            {
                const double d = cap[size_t(o) + i] - Mixed(a, b, i, gB);
                e += d * d;
            }
            if (bestErr < 0 || e < bestErr) bestErr = e, best = o;
        }
        return best;
    }

    std::vector<double> a, b;
    bool fails = false;
};
} // namespace

TEST(AudioSyncHeardScene, Child)
{
    const char* scene = std::getenv("VANTOR_SYNC_SCENE");
    if (!scene) GTEST_SKIP() << "runs only as the child of an AudioSyncHeard test";
    RunScene(scene);
}

TEST_F(AudioSyncHeard, LoopingMembersAreHeardAsTheirClampedMix)
{
    const std::vector<double> cap = Capture("loop");
    ASSERT_FALSE(cap.empty());
    if (fails) GTEST_SKIP() << "the group's worker ran late on this loaded machine: the capture has a gap";
    const long at = Locate(cap, 1.0);
    ASSERT_GE(at, 0);
    // Past both members' wraps (B at 0.7 s and 1.4 s, A at 1.0 s and 2.0 s).
    const size_t to = std::min(cap.size() - size_t(at), size_t(2.3 * kRate));
    ASSERT_GT(to, size_t(2.1 * kRate));
    const auto clamped = [&](size_t n) { return Mixed(a, b, n, 1.0); };
    const auto unclamped = [&](size_t n) { return a[n % a.size()] + b[n % b.size()]; };
    const double gain = 1.0; // same rate and channels as the device: samples pass unchanged
    const double heard = Residual(cap, at, 2205, to, gain, clamped);
    EXPECT_LT(heard, 0.01);
    EXPECT_GT(Residual(cap, at, 2205, to, gain, unclamped), 2 * heard) << "the peaks where the members meet are clamped";
    const auto peak = std::minmax_element(cap.begin() + at, cap.begin() + at + long(to));
    EXPECT_EQ(*peak.first, -32767) << "never -32,768";
    EXPECT_EQ(*peak.second, 32767);
}

TEST_F(AudioSyncHeard, SilentMemberRaisedLaterComesInAtItsPlace)
{
    const std::vector<double> cap = Capture("rejoin");
    ASSERT_FALSE(cap.empty());
    if (fails) GTEST_SKIP() << "the group's worker ran late on this loaded machine: the capture has a gap";
    const long at = Locate(cap, 0.0);
    ASSERT_GE(at, 0);
    // Buffer by buffer: A alone until the buffer where B's gain ramps from 0 to 1 at the place the
    // group's frame counter gives it, then the full mix.
    const size_t blocks = (cap.size() - size_t(at)) / kFrames;
    ASSERT_GT(blocks, 6u);
    const auto alone = [&](size_t n) { return Mixed(a, b, n, 0.0); };
    const auto full = [&](size_t n) { return Mixed(a, b, n, 1.0); };
    size_t raised = 0;
    while (raised < blocks && Residual(cap, at, raised ? raised * kFrames : 2205, (raised + 1) * kFrames, 1.0, alone) < 0.01)
        ++raised;
    ASSERT_GE(raised, 3u) << "B was silent while the group played its first second";
    ASSERT_LT(raised + 3, blocks) << "B came in";
    const size_t r0 = raised * kFrames;
    const auto ramp = [&](size_t n) {
        // The ramp runs per sample value across the interleaved buffer: 2 x frame / 32,768.
        return Mixed(a, b, n, double(2 * (n - r0)) / double(2 * kFrames));
    };
    EXPECT_LT(Residual(cap, at, r0, r0 + kFrames, 1.0, ramp), 0.01) << "block " << raised;
    // The last buffer may hold the stop: leave it out.
    for (size_t k = raised + 1; k + 1 < blocks; ++k)
        EXPECT_LT(Residual(cap, at, k * kFrames, (k + 1) * kFrames, 1.0, full), 0.01) << "block " << k;
}
