// Recording from real capture devices: a private sound server (its own runtime folder, a null
// sink and two sine sources at 440 and 1000 Hz) serves OpenAL Soft's pulse back end in a child
// process of this test binary. The child checks the device and recorder indexes, the events 73
// and the tone in their buffers, and that shutting the engine down closes what was left open.
// Without the server program those tests skip. A scripted device in place of the capture calls
// covers the poll's threshold and ring, a device that cannot be opened, and the shutdown, on any
// machine.
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Record.h"
#include "Sound/AudioEvents.h"
#include "Sound/AudioTestKit.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <map>

using namespace audiotest;

namespace
{
// The index of the first listed device whose name holds `part`, or -1.
int32_t DeviceWith(const std::vector<std::string>& names, const char* part)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(part) != std::string::npos) return int32_t(i);
    return -1;
}

std::vector<std::string> DeviceNames(int32_t count)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        TakenEvent info;
        info.map = DsMap_GetById(Audio_GetRecorderInfo(i));
        Value k;
        Value_SetString(k, "name");
        DsMapEntry* e = info.map ? info.map->Find(k) : nullptr;
        Value_Release(k);
        names.push_back(e && e->value.Kind() == VALUE_STRING ? e->value.str : "");
        EXPECT_EQ(info.Real("index"), i);
        EXPECT_EQ(info.Real("data_format"), 4);
        EXPECT_EQ(info.Real("sample_rate"), 16000);
        EXPECT_EQ(info.Real("channels"), 0);
    }
    return names;
}

// Frequency of a recorded tone from its zero crossings (16-bit little-endian mono at 16000 Hz).
double ToneFrequency(const std::vector<int16_t>& s)
{
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return s.empty() ? 0 : crossings / 2.0 / (double(s.size()) / 16000.0);
}

double Rms(const std::vector<int16_t>& s)
{
    double sum = 0;
    for (int16_t x : s) sum += double(x) * x;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

struct Recorded
{
    std::map<int, std::vector<int16_t>> samples; // by recorder index
    std::vector<double> lengths;
};

void TakeRecorded(Recorded& r)
{
    TakeEvents(AUDIO_ASYNC_RECORDING, [&](const TakenEvent& e) {
        const double len = e.Real("data_len");
        r.lengths.push_back(len);
        EXPECT_EQ(e.Real("buffer_id"), e.bufferId);
        EXPECT_EQ(e.bufferKind, 3) << "a fast buffer";
        EXPECT_EQ(double(e.bytes.size()), len) << "the used size is the data";
        std::vector<int16_t>& out = r.samples[int(e.Real("channel_index"))];
        for (size_t i = 0; i + 1 < e.bytes.size(); i += 2) out.push_back(int16_t(e.bytes[i] | (e.bytes[i + 1] << 8)));
    });
}

std::string SourceOutputs()
{
    return RunCommand("pactl list short source-outputs");
}

void RunRecordingScene()
{
    CaptureConsole console;
    NameAudioBackEnd();
    g_fNoAudio = false;
    g_UseNewAudio = true;
    SoundSystem_Init();
    // Nothing listed yet.
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(Audio_GetRecorderInfo(0), -1);
    EXPECT_TRUE(console.Has("audio_start_recording: device 0 not available\n"));
    EXPECT_TRUE(console.Has("audio_get_recorder_info: device 0 no longer attached\n"));

    const int32_t n = Audio_GetRecorderCount();
    ASSERT_GE(n, 2) << "the server's sources are listed";
    const std::vector<std::string> names = DeviceNames(n);
    const int32_t low = DeviceWith(names, "440"), high = DeviceWith(names, "1000");
    ASSERT_GE(low, 0);
    ASSERT_GE(high, 0);

    struct Case
    {
        int32_t (*op)(int32_t);
        int32_t index;
        std::string message;
    };
    const std::string N = std::to_string(n), N1 = std::to_string(n + 1);
    const Case cases[] = {
        {Audio_GetRecorderInfo, n, "audio_get_recorder_info: device " + N + " no longer attached\n"},
        {Audio_GetRecorderInfo, n + 1, "audio_get_recorder_info: device " + N1 + " not available\n"},
        {Audio_StartRecording, n, "audio_start_recording: device " + N + " not available\n"},
        {Audio_StartRecording, n + 1, "audio_start_recording: device " + N1 + " out of range\n"},
        {Audio_StopRecording, 5, "audio_stop_recording : recorder 5 is not currently recording\n"},
    };
    for (const Case& c : cases)
    {
        console.text.clear();
        EXPECT_EQ(c.op(c.index), -1) << c.message;
        EXPECT_EQ(console.text, c.message);
    }

    // Indexes of recorders: the lowest free slot; one recorder a device, also across a rebuild.
    EXPECT_EQ(Audio_StartRecording(low), 0);
    EXPECT_EQ(Audio_StartRecording(high), 1);
    EXPECT_EQ(Audio_GetRecorderCount(), n);
    console.text.clear();
    EXPECT_EQ(Audio_StartRecording(low), -1);
    EXPECT_EQ(console.text, "audio_start_recording: device " + std::to_string(low) + " already recording\n");
    EXPECT_EQ(Audio_StopRecording(0), 0);
    console.text.clear();
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_EQ(console.text, "audio_stop_recording : recorder 0 is not currently recording\n");
    EXPECT_EQ(Audio_StartRecording(low), 0);
    TakeEvents(AUDIO_ASYNC_RECORDING, [](const TakenEvent&) {});

    // Frames deliver what gathered, more than a tenth of a second at a time, with the tones.
    Recorded frames;
    RunFramesUntil([&] {
        TakeRecorded(frames);
        return frames.samples[0].size() >= 8000 && frames.samples[1].size() >= 8000;
    }, 30000);
    ASSERT_FALSE(frames.lengths.empty());
    for (double len : frames.lengths) EXPECT_GE(len, 3202);
    EXPECT_NEAR(ToneFrequency(frames.samples[0]), 440, 440 * 0.05);
    EXPECT_NEAR(ToneFrequency(frames.samples[1]), 1000, 1000 * 0.05);
    EXPECT_GT(Rms(frames.samples[0]), 1000);
    EXPECT_GT(Rms(frames.samples[1]), 1000);

    // A long step (four seconds without a frame; the server hands its samples over in pieces of
    // up to two seconds): everything gathered meanwhile comes as one event a recorder, the ring's
    // two seconds at most.
    SoundTick();
    TakeEvents(AUDIO_ASYNC_RECORDING, [](const TakenEvent&) {});
    usleep(4000000);
    SoundTick();
    Recorded late;
    TakeRecorded(late);
    EXPECT_EQ(late.lengths.size(), 2u);
    EXPECT_EQ(late.samples.size(), 2u) << "one event from each recorder";
    for (double len : late.lengths)
    {
        EXPECT_GE(len, 3202);
        EXPECT_LE(len, 2 * AUDIO_RECORD_RING);
    }

    // Shutting down closes both recorders still open.
    const std::string open = SourceOutputs();
    EXPECT_EQ(std::count(open.begin(), open.end(), '\n'), 2) << open;
    SoundSystem_Quit();
    g_UseNewAudio = false;
    EXPECT_EQ(SourceOutputs(), "");
}

class AudioRecording : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveTool("pulseaudio") || !HaveTool("pactl")) GTEST_SKIP() << "the pulseaudio server is not installed";
        char tmpl[] = "/tmp/vantor-pulse-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        env = "XDG_RUNTIME_DIR='" + dir + "' HOME='" + dir + "' ";
        int status = 0;
        std::string log = RunCommand(env +
                                         "pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 "
                                         "--disallow-exit --log-target=stderr "
                                         "-L 'module-native-protocol-unix auth-anonymous=1' -L module-null-sink "
                                         "-L 'module-sine-source rate=16000 frequency=440 source_name=tone440' "
                                         "-L 'module-sine-source rate=16000 frequency=1000 source_name=tone1000'",
                                     &status);
        for (int i = 0; i < 100 && status == 0; ++i)
        {
            int st = 0;
            RunCommand(env + "pactl info", &st);
            if (st == 0)
            {
                started = true;
                return;
            }
            usleep(100000);
        }
        GTEST_SKIP() << "the pulseaudio server did not start: " << log;
    }
    void TearDown() override
    {
        std::vector<uint8_t> pid = ReadFile(dir + "/pulse/pid");
        int p = std::atoi(std::string(pid.begin(), pid.end()).c_str());
        if (started && p > 0) kill(p, SIGTERM);
        for (int i = 0; i < 50 && p > 0 && kill(p, 0) == 0; ++i) usleep(100000);
        if (!dir.empty()) RunCommand("rm -rf '" + dir + "'");
    }
    std::string dir, env;
    bool started = false;
};
} // namespace

namespace
{
// A scripted capture device: devices "mic A", "broken" (cannot be opened) and "mic B"; each open
// device holds `available` gathered samples, numbered from 0 as they were captured.
struct FakeCapture
{
    int32_t available = 0, next = 0;
    bool started = false, stopped = false, closed = false;
};
FakeCapture g_fake[2];

const AudioCaptureCalls kFakeCalls = {
    [] { return "mic A\0broken\0mic B\0"; },
    [](const char* name, uint32_t rate, int32_t format, int32_t ring) -> AudioCaptureDevice* {
        if (rate != 16000 || format != 0x1101 || ring != 32000 || std::string(name) == "broken") return nullptr;
        FakeCapture* f = &g_fake[std::string(name) == "mic B" ? 1 : 0];
        *f = FakeCapture{};
        return reinterpret_cast<AudioCaptureDevice*>(f);
    },
    [](AudioCaptureDevice* d) { reinterpret_cast<FakeCapture*>(d)->started = true; },
    [](AudioCaptureDevice* d) { reinterpret_cast<FakeCapture*>(d)->stopped = true; },
    [](AudioCaptureDevice* d) { reinterpret_cast<FakeCapture*>(d)->closed = true; },
    [](AudioCaptureDevice* d) { return reinterpret_cast<FakeCapture*>(d)->available; },
    [](AudioCaptureDevice* d, void* out, int32_t frames) {
        FakeCapture* f = reinterpret_cast<FakeCapture*>(d);
        auto* s = static_cast<int16_t*>(out);
        for (int32_t i = 0; i < frames; ++i) s[i] = int16_t(f->next++);
        f->available -= frames;
    },
};

class AudioRecordingScripted : public ::testing::Test
{
  protected:
    void SetUp() override { Audio_SetCaptureCalls(&kFakeCalls); }
    void TearDown() override
    {
        Audio_CloseRecorders();
        TakeEvents(AUDIO_ASYNC_RECORDING, [](const TakenEvent&) {});
        Audio_SetCaptureCalls(nullptr);
    }
};
} // namespace

TEST_F(AudioRecordingScripted, ThePollTakesWhatGatheredPastATenthOfASecond)
{
    ASSERT_EQ(Audio_GetRecorderCount(), 3);
    ASSERT_EQ(Audio_StartRecording(2), 0);
    EXPECT_TRUE(g_fake[1].started);
    struct Case
    {
        int32_t gathered, events, bytes;
    };
    // 1600 / 16000 is not above the single-precision 0.1; the ring never gives more than 32000.
    const Case cases[] = {{1600, 0, 0}, {1601, 1, 3202}, {8000, 1, 16000}, {40000, 1, 64000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gathered);
        g_fake[1].available = c.gathered;
        const int32_t first = g_fake[1].next;
        Audio_RecordingTick();
        int events = 0;
        TakeEvents(AUDIO_ASYNC_RECORDING, [&](const TakenEvent& e) {
            ++events;
            EXPECT_EQ(e.Real("data_len"), c.bytes);
            EXPECT_EQ(e.Real("channel_index"), 0);
            EXPECT_EQ(e.Real("buffer_id"), e.bufferId);
            EXPECT_EQ(e.bufferKind, 3);
            ASSERT_EQ(int32_t(e.bytes.size()), c.bytes);
            for (int32_t i = 0; i < c.bytes / 2; ++i)
                ASSERT_EQ(int16_t(e.bytes[size_t(2 * i)] | (e.bytes[size_t(2 * i + 1)] << 8)), int16_t(first + i)) << i;
        });
        EXPECT_EQ(events, c.events);
        g_fake[1].available = 0;
    }
}

TEST_F(AudioRecordingScripted, ADeviceThatCannotOpenLeavesNoRecorder)
{
    CaptureConsole console;
    Audio_GetRecorderCount();
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_TRUE(console.Has("audio_start_recording : Unable to open recording device 'broken'\n")) << console.text;
    EXPECT_EQ(Audio_StartRecording(0), 0) << "the slot was given back";
    EXPECT_EQ(Audio_StopRecording(1), -1);
}

TEST_F(AudioRecordingScripted, ShutdownStopsAndClosesOpenRecorders)
{
    Audio_GetRecorderCount();
    ASSERT_EQ(Audio_StartRecording(0), 0);
    ASSERT_EQ(Audio_StartRecording(2), 1);
    Audio_CloseRecorders();
    for (const FakeCapture& f : g_fake) EXPECT_TRUE(f.stopped && f.closed);
    CaptureConsole console;
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_EQ(Audio_StartRecording(0), -1) << "the device list went with them";
    EXPECT_TRUE(console.Has("audio_start_recording: device 0 not available\n"));
}

TEST(AudioRecordingScene, Child)
{
    if (!std::getenv("VANTOR_RECORD_SCENE")) GTEST_SKIP() << "runs only as the child of an AudioRecording test";
    RunRecordingScene();
}

TEST_F(AudioRecording, DevicesRecordersAndTheirEvents)
{
    int status = 0;
    std::string log = RunCommand(env + "ALSOFT_DRIVERS=pulse VANTOR_RECORD_SCENE=1 /proc/" + std::to_string(getpid()) +
                                     "/exe --gtest_filter=AudioRecordingScene.Child",
                                 &status);
    EXPECT_EQ(status, 0) << log;
}
