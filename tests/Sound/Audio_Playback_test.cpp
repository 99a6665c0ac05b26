// What was heard: each scene runs in a child process of this test binary on OpenAL Soft's wave
// writer (ALSOFT_CONF names a config with drivers=wave and the output file), so the device sees
// its configuration before OpenAL first starts. The captured output is then measured against the
// sources: the length of the audible span, its loudness (RMS through sox) and pitch (sox's rough
// frequency), the seamlessness of a looping Ogg, and where soft and immediate stops cut the sound.
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
constexpr int kRate = 22050;

std::vector<uint8_t> Tone(double freq, int frames)
{
    return SineWav(kRate, 1, frames, freq, 0.5);
}

// --- Child side ---------------------------------------------------------------------------------

void RunScene(const std::string& scene)
{
    std::vector<GameSound> sounds(1);
    if (scene == "wav")
        sounds[0] = {"tone", 101, Tone(440, kRate / 2)};
    else if (scene == "ogg")
        sounds[0] = {"tone", 102, OggFromWav(Tone(660, kRate / 2), "scene_ogg")};
    else if (scene == "loop")
        sounds[0] = {"tone", 102, OggFromWav(Tone(525, kRate / 5), "scene_loop")}; // 105 whole periods
    else if (scene == "stops")
        sounds[0] = {"tone", 101, Tone(440, kRate * 2)}; // never reaches its loop point here
    else if (scene == "nodevice")
        sounds = {{"tone", 101, Tone(440, kRate / 10)}, {"music", 102, OggFromWav(Tone(440, kRate / 10), "nodev")}};
    CaptureConsole console;
    EngineScope engine(sounds);
    if (scene == "nodevice")
    {
        // No device could be opened: the run goes on with audio switched off (said once), silent,
        // without device errors, and shuts down cleanly.
        EXPECT_TRUE(console.Has("no sound device could be opened")) << console.text;
        Audio_PlaySound(0, 0, 0);
        Audio_PlaySound(1, 0, 1);
        RunFrames(100);
        Audio_StopAll(false);
        RunFrames(50);
        EXPECT_FALSE(console.Has("OpenAL error")) << console.text;
        return;
    }
    RunFrames(150);
    if (scene == "wav" || scene == "ogg")
    {
        // Waited out until it has been heard to its end: a loaded machine's device may lag behind.
        RunFramesUntilSilent(Audio_PlaySound(0, 0, 0), 300);
    }
    else if (scene == "loop")
    {
        Audio_PlaySound(0, 0, 1);
        RunFrames(1500);
        Audio_StopAll(true);
        RunFrames(300);
    }
    else if (scene == "stops")
    {
        // Each play runs until the mixer has played 300 ms of it: timed on the device's own clock,
        // so late frames on a loaded machine don't lengthen what is heard.
        auto playedFor = [](int32_t id, float seconds)
        { RunFramesUntil([=] { return Audio_GetTrackPos(id) >= seconds; }, 120000, 5); };
        int32_t id = Audio_PlaySound(0, 0, 1);
        playedFor(id, 0.3f);
        Audio_StopSound(id); // soft
        RunFrames(300);
        id = Audio_PlaySound(0, 0, 1);
        playedFor(id, 0.3f);
        Audio_StopVoice(Audio_FindVoice(id), true); // immediate
        RunFrames(300);
    }
}

// --- Parent side --------------------------------------------------------------------------------

struct Span
{
    double start, end; // seconds
};

// Audible spans of a mono capture: 5 ms windows whose RMS exceeds a tenth of the tone's.
std::vector<Span> AudibleSpans(const Wav& w)
{
    const int win = w.rate / 200;
    std::vector<Span> spans;
    bool in = false;
    for (size_t i = 0; i + win <= w.samples.size(); i += win)
    {
        double sum = 0;
        for (int k = 0; k < win; ++k) sum += double(w.samples[i + k]) * w.samples[i + k];
        bool loud = std::sqrt(sum / win) > 1100.0;
        double t = double(i) / w.rate;
        if (loud && !in) spans.push_back({t, t});
        if (loud) spans.back().end = t + double(win) / w.rate;
        in = loud;
    }
    // Merge gaps shorter than one window pair (a sine's zero crossings never make one, but a
    // window edge may).
    std::vector<Span> merged;
    for (const Span& s : spans)
        if (!merged.empty() && s.start - merged.back().end < 0.011)
            merged.back().end = s.end;
        else
            merged.push_back(s);
    return merged;
}

double SoxStat(const std::string& file, const std::string& trim, const char* key)
{
    std::string text = RunCommand("sox '" + file + "' -n " + trim + " stat");
    size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    at = text.find(':', at);
    return std::atof(text.c_str() + at + 1);
}

class AudioPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox") || !HaveTool("oggenc")) GTEST_SKIP() << "sox and vorbis-tools are needed";
    }

    // Runs the scene in a child on the wave writer; the capture's path, or "" on failure.
    std::string Capture(const std::string& scene, const char* driver = "wave")
    {
        std::string dir = TempDir();
        std::string conf = dir + "/alsoft-" + scene + ".conf";
        std::string out = dir + "/heard-" + scene + ".wav";
        std::string text = "[general]\ndrivers=wave\nfrequency=" + std::to_string(kRate) +
                           "\nchannels=mono\nsample-type=int16\n[wave]\nfile=" + out + "\n";
        WriteFile(conf, std::vector<uint8_t>(text.begin(), text.end()));
        int status = 0;
        std::string log = RunCommand("ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=" + driver + " VANTOR_AUDIO_DIR='" + dir + "' VANTOR_AUDIO_SCENE=" + scene +
                                         " /proc/" + std::to_string(getpid()) +
                                         "/exe --gtest_filter=AudioPlaybackScene.Child",
                                     &status);
        EXPECT_EQ(status, 0) << log;
        return out;
    }

    // Loudness and pitch of the heard span against the source file.
    void ExpectLike(const std::string& heard, const Span& s, const std::string& source)
    {
        char trim[64];
        // Away from the edges, where the mixer's fade-in and the window edges sit.
        std::snprintf(trim, sizeof trim, "trim %.3f %.3f", s.start + 0.02, s.end - s.start - 0.04);
        double rms = SoxStat(heard, trim, "RMS     amplitude");
        double srcRms = SoxStat(source, "", "RMS     amplitude");
        EXPECT_NEAR(rms, srcRms, srcRms * 0.08) << "loudness";
        double f = SoxStat(heard, trim, "Rough   frequency");
        double srcF = SoxStat(source, "", "Rough   frequency");
        EXPECT_NEAR(f, srcF, srcF * 0.03) << "pitch";
    }
};
} // namespace

TEST(AudioPlaybackScene, Child)
{
    const char* scene = std::getenv("VANTOR_AUDIO_SCENE");
    if (!scene) GTEST_SKIP() << "runs only as the child of an AudioPlayback test";
    RunScene(scene);
}

TEST_F(AudioPlayback, WavAndOggSoundsSoundLikeTheirSources)
{
    struct Case
    {
        const char* scene;
        const char* source;
    };
    for (const Case& c : {Case{"wav", ""}, Case{"ogg", "scene_ogg.ogg"}})
    {
        SCOPED_TRACE(c.scene);
        std::string heard = Capture(c.scene);
        Wav w;
        ASSERT_TRUE(ParseWav(ReadFile(heard), w));
        ASSERT_EQ(w.rate, kRate);
        std::vector<Span> spans = AudibleSpans(w);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_NEAR(spans[0].end - spans[0].start, 0.5, 0.02) << "length";
        std::string source = TempDir() + "/source-" + c.scene + ".wav";
        if (*c.source)
            source = TempDir() + "/" + c.source;
        else
            WriteFile(source, Tone(440, kRate / 2));
        ExpectLike(heard, spans[0], source);
    }
}

TEST_F(AudioPlayback, LoopingOggLoopsSeamlessly)
{
    std::string heard = Capture("loop");
    Wav w;
    ASSERT_TRUE(ParseWav(ReadFile(heard), w));
    std::vector<Span> spans = AudibleSpans(w);
    ASSERT_EQ(spans.size(), 1u) << "no gap at any of the loop points";
    // The stream starts once its first two 64 KiB buffers are decoded (many turns of this short
    // loop, slow in a sanitised build under load); from then on it must run until the stop.
    double heardFor = spans[0].end - spans[0].start;
    EXPECT_GE(heardFor, 0.7) << "at least three loop points crossed";
    EXPECT_LE(heardFor, 1.6);
    // Across the loop points the wave stays a sine: no step larger than the tone's own slope
    // (2 pi f / rate of its amplitude) plus the codec's noise.
    const double amplitude = 0.5 * 32767;
    const double slope = amplitude * 2 * M_PI * 525 / kRate;
    size_t from = size_t((spans[0].start + 0.02) * kRate), to = size_t((spans[0].end - 0.02) * kRate);
    int worst = 0;
    for (size_t i = from + 1; i < to; ++i) worst = std::max(worst, std::abs(w.samples[i] - w.samples[i - 1]));
    EXPECT_LT(worst, slope * 1.3);
    ExpectLike(heard, spans[0], TempDir() + "/scene_loop.ogg");
}

TEST_F(AudioPlayback, SoftAndImmediateStopsCutTheSound)
{
    std::string heard = Capture("stops");
    Wav w;
    ASSERT_TRUE(ParseWav(ReadFile(heard), w));
    std::vector<Span> spans = AudibleSpans(w);
    ASSERT_EQ(spans.size(), 2u);
    // Each play was stopped once 300 ms of it had been mixed; a looping 2 s tone would otherwise go on.
    for (const Span& s : spans) EXPECT_NEAR(s.end - s.start, 0.3, 0.1) << s.start << ".." << s.end;
    // Silent from the soft stop through the 300 ms of frames before the second play (a late frame
    // can only lengthen that silence).
    const double gap = spans[1].start - spans[0].end;
    EXPECT_GE(gap, 0.2);
    EXPECT_LT(gap, 3.0);
}

TEST_F(AudioPlayback, WithoutADeviceTheRunGoesOn)
{
    Capture("nodevice", "no-such-back-end"); // the child's own checks and its exit status
}
