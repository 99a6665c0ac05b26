// What the controls do to what is heard: scenes run in a child process of this test binary on
// OpenAL Soft's wave writer, and the capture is measured: the master gain in decibels (sox), a
// gain fade over its time, a pitch of 2 as one octave, an emitter on one side heard on that side
// (stereo capture), and the distance models' gains against their formulas computed here.
// Test sounds are mono: OpenAL spatialises mono buffers only.
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioMeasure.h"
#include "Sound/AudioTestKit.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace audiotest;
using namespace audiomeasure;

namespace
{
constexpr int kRate = 22050;

std::vector<uint8_t> Tone(int frames)
{
    return SineWav(kRate, 1, frames, 440, 0.5);
}

// One falloff case: model, reference distance, maximum distance, factor, distance straight ahead.
struct FalloffCase
{
    int model;
    double ref, max, factor, distance;
};

const FalloffCase kFalloff[] = {
    {0, 100, 1000, 2, 300},  {1, 100, 1000, 2, 200},  {1, 100, 1000, 2, 400}, {1, 100, 1000, 1, 1500},
    {2, 100, 1000, 2, 200},  {2, 100, 1000, 1, 1500}, {3, 100, 1000, 2, 200}, {3, 100, 1000, 2, 400},
    {4, 100, 1000, 2, 50},   {4, 100, 1000, 2, 400},  {5, 100, 1000, 2, 200}, {5, 100, 1000, 1, 1500},
    {6, 100, 1000, 1, 1500}, {6, 100, 1000, 2, 150},
};

// The distance attenuation of each model, as OpenAL defines it, with the source gain's clamp to 1.
double ExpectedFalloff(const FalloffCase& c)
{
    double d = c.distance, g = 1.0;
    bool clamped = c.model == 2 || c.model == 4 || c.model == 6;
    if (clamped) d = std::min(std::max(d, c.ref), c.max);
    switch (c.model)
    {
    case 1:
    case 2:
        g = c.ref / (c.ref + c.factor * (d - c.ref));
        break;
    case 3:
    case 4:
        g = 1.0 - c.factor * (d - c.ref) / (c.max - c.ref);
        break;
    case 5:
    case 6:
        g = std::pow(d / c.ref, -c.factor);
        break;
    }
    return std::min(1.0, std::max(0.0, g));
}

// --- Child side ---------------------------------------------------------------------------------

void RunScene(const std::string& scene)
{
    CaptureConsole console;
    EngineScope engine(
        {{"tone", 101, Tone(scene == "falloff" ? kRate / 4 : kRate * 2 / 5)}, {"long", 101, Tone(kRate)}});
    RunFrames(150);
    // Each play is waited out until it has been heard to its end, then a gap of silence follows.
    if (scene == "master")
    {
        RunFramesUntilSilent(Audio_PlaySound(0, 0, 0), 300);
        Audio_SetMasterGain(0, 0.5);
        RunFramesUntilSilent(Audio_PlaySound(0, 0, 0), 300);
    }
    else if (scene == "pitch")
    {
        RunFramesUntilSilent(Audio_PlaySound(0, 0, 0), 300);
        Audio_SetPitch(0, 2.0f);
        RunFramesUntilSilent(Audio_PlaySound(0, 0, 0), 300);
    }
    else if (scene == "fade")
    {
        // At the default pace of 30 ticks a second a 1000 ms fade takes 30 ticks.
        int32_t voice = Audio_PlaySound(1, 0, 1);
        RunFrames(300, 33);
        Audio_SetGain(voice, 0.0f, 1000);
        RunFrames(1400, 33);
        Audio_StopAll(true);
        RunFramesUntilSilent(voice, 100);
    }
    else if (scene == "side")
    {
        int32_t e = Audio_EmitterCreate();
        Audio_EmitterSetPosition(e, 100, 0, 0);
        RunFramesUntilSilent(Audio_PlaySoundOn(e, 0, 0, 0), 300);
        Audio_EmitterSetPosition(e, -100, 0, 0);
        RunFramesUntilSilent(Audio_PlaySoundOn(e, 0, 0, 0), 300);
    }
    else if (scene == "falloff")
    {
        int32_t e = Audio_EmitterCreate();
        for (const FalloffCase& c : kFalloff)
        {
            Audio_SetFalloffModel(c.model);
            Audio_EmitterSetFalloff(e, c.ref, c.max, c.factor);
            Audio_EmitterSetPosition(e, 0, 0, c.distance); // straight ahead of the default listener
            RunFramesUntilSilent(Audio_PlaySoundOn(e, 0, 0, 0), 200);
        }
    }
}

// --- Parent side --------------------------------------------------------------------------------

class AudioHeard : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveTool("sox")) GTEST_SKIP() << "sox is needed";
    }

    bool Capture(const std::string& scene, const char* channels, Wav& w)
    {
        std::string dir = TempDir();
        std::string conf = dir + "/alsoft-heard-" + scene + ".conf";
        path = dir + "/heard-controls-" + scene + ".wav";
        std::string text = "[general]\ndrivers=wave\nfrequency=" + std::to_string(kRate) +
                           "\nchannels=" + channels +
                           "\nsample-type=int16\ndither=false\nhrtf=false\n[wave]\nfile=" + path + "\n";
        WriteFile(conf, std::vector<uint8_t>(text.begin(), text.end()));
        int status = 0;
        std::string log =
            RunCommand("ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave VANTOR_AUDIO_DIR='" + dir +
                           "' VANTOR_HEARD_SCENE=" + scene + " /proc/" + std::to_string(getpid()) +
                           "/exe --gtest_filter=AudioHeardScene.Child",
                       &status);
        EXPECT_EQ(status, 0) << log;
        return ParseWav(ReadFile(path), w) && w.rate == kRate;
    }
    std::string path;
};
} // namespace

TEST(AudioHeardScene, Child)
{
    const char* scene = std::getenv("VANTOR_HEARD_SCENE");
    if (!scene) GTEST_SKIP() << "runs only as the child of an AudioHeard test";
    RunScene(scene);
}

TEST_F(AudioHeard, MasterGainHalfIsMinusSixDecibels)
{
    Wav w;
    ASSERT_TRUE(Capture("master", "mono", w));
    std::vector<Span> s = Spans(w, 0, 1000);
    ASSERT_EQ(s.size(), 2u);
    double full = SoxStat(path, s[0].start + 0.03, 0.3, "RMS     amplitude");
    double half = SoxStat(path, s[1].start + 0.03, 0.3, "RMS     amplitude");
    ASSERT_GT(full, 0);
    EXPECT_NEAR(20 * std::log10(half / full), -6.02, 0.2);
}

TEST_F(AudioHeard, PitchTwoIsOneOctaveUp)
{
    Wav w;
    ASSERT_TRUE(Capture("pitch", "mono", w));
    std::vector<Span> s = Spans(w, 0, 1000);
    ASSERT_EQ(s.size(), 2u);
    double f1 = SoxStat(path, s[0].start + 0.03, 0.3, "Rough   frequency");
    double f2 = SoxStat(path, s[1].start + 0.03, 0.14, "Rough   frequency");
    EXPECT_NEAR(f2 / f1, 2.0, 0.06);
    // Twice as fast: half as long.
    EXPECT_NEAR(s[1].end - s[1].start, (s[0].end - s[0].start) / 2, 0.02);
}

TEST_F(AudioHeard, GainFadeRunsOverItsTime)
{
    Wav w;
    ASSERT_TRUE(Capture("fade", "mono", w));
    std::vector<Span> s = Spans(w, 0, 1000);
    ASSERT_EQ(s.size(), 1u);
    const double t0 = s[0].start, fadeStart = t0 + 0.3;
    double full = Rms(w, 0, t0 + 0.05, t0 + 0.25);
    // Halfway through, half the gain; the sound falls below a tenth about 0.9 s into the fade.
    double mid = Rms(w, 0, fadeStart + 0.45, fadeStart + 0.55);
    EXPECT_NEAR(mid / full, 0.5, 0.12);
    double heardAfterFadeStart = s[0].end - fadeStart;
    EXPECT_GT(heardAfterFadeStart, 0.8);
    EXPECT_LT(heardAfterFadeStart, 1.2);
}

TEST_F(AudioHeard, EmitterIsHeardOnItsSide)
{
    Wav w;
    ASSERT_TRUE(Capture("side", "stereo", w));
    ASSERT_EQ(w.channels, 2);
    std::vector<Span> s = Spans(w, 0, 300);
    std::vector<Span> r = Spans(w, 1, 300);
    ASSERT_FALSE(s.empty());
    ASSERT_FALSE(r.empty());
    // Two plays: the first at +x, the second at -x. Take each play's window from the union.
    double a0 = std::min(s.front().start, r.front().start), b0 = a0 + 0.35;
    double a1 = std::max(s.back().start, r.back().start), b1 = a1 + 0.35;
    ASSERT_GT(a1 - a0, 0.5);
    double l0 = Rms(w, 0, a0 + 0.03, b0), r0 = Rms(w, 1, a0 + 0.03, b0);
    double l1 = Rms(w, 0, a1 + 0.03, b1), r1 = Rms(w, 1, a1 + 0.03, b1);
    // Looking along +z with +y up, +x lies to the left.
    EXPECT_GT(l0, 2 * r0) << "a source at +x is heard on the left";
    EXPECT_GT(r1, 2 * l1) << "a source at -x is heard on the right";
}

TEST_F(AudioHeard, FalloffModelsFollowTheirFormulas)
{
    Wav w;
    ASSERT_TRUE(Capture("falloff", "mono", w));
    std::vector<Span> s = Spans(w, 0, 30);
    const size_t n = sizeof kFalloff / sizeof kFalloff[0];
    ASSERT_EQ(s.size(), n);
    ASSERT_NEAR(ExpectedFalloff(kFalloff[0]), 1.0, 1e-12); // the first play is the reference
    double reference = Rms(w, 0, s[0].start + 0.03, s[0].end - 0.03);
    for (size_t i = 0; i < n; ++i)
    {
        const FalloffCase& c = kFalloff[i];
        SCOPED_TRACE(testing::Message()
                     << "model " << c.model << " factor " << c.factor << " distance " << c.distance);
        double heard = Rms(w, 0, s[i].start + 0.03, s[i].end - 0.03) / reference;
        double expected = ExpectedFalloff(c);
        EXPECT_NEAR(heard, expected, 0.03 + 0.05 * expected);
    }
}
