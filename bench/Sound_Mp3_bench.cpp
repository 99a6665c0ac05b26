// CPU cost of MP3 music through the media control interface's stand-in, against a bare libmpg123
// decode loop of the same file. The music (a 44.1 kHz stereo MP3 made with lame) loops through
// MP3_Play on OpenAL Soft's null device for a few seconds of real time, and the CPU time of the
// player's own thread (decoding, filling and queueing buffers) is read from the kernel's
// per-thread accounting; the mixing of the source is the device's, as for any sound, and is not
// counted. The anchor decodes the file with libmpg123 in a loop, as fast as it goes. Figures: CPU
// seconds per second of audio for both, and their ratio (goal: at most 1.2). The two measures are
// interleaved, three rounds, medians taken.
#include "../tests/Sound/AudioTestKit.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Mp3.h"
#include "Sound/Sound_Readers.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mpg123.h>

namespace
{
constexpr int kAudioSeconds = 4;
constexpr int kPlayMs = 5000;
const bool g_quiet = (Console_SetStdoutEnabled(false), true);

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

const std::vector<uint8_t>& MusicWav()
{
    static std::vector<uint8_t> wav = audiotest::SineWav(44100, 2, 44100 * kAudioSeconds, 440, 0.5);
    return wav;
}

std::string MusicFile()
{
    static std::string path = [] {
        audiotest::Mp3FromWav(MusicWav(), "bench_mp3");
        return audiotest::TempDir() + "/bench_mp3.mp3";
    }();
    return path;
}

// CPU seconds the MP3 player's thread has run (nanoseconds from /proc's schedstat); -1 when none.
double PlayerThreadCpuSeconds()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "vantor-mp3") continue;
        std::ifstream stat(task.path() / "schedstat");
        double ns = -1;
        stat >> ns;
        return ns * 1e-9;
    }
    return -1;
}

// CPU seconds of the player's thread per second of real time while the legacy device plays the
// MP3 music, looping.
double PlayMusic()
{
    audiotest::NameAudioBackEnd();
    g_fNoAudio = false;
    g_UseNewAudio = false;
    FileArea_SetProgramArea(audiotest::TempDir().c_str());
    SoundSystem_Init();
    MP3_Play("bench_mp3.mp3", true);
    usleep(300000);
    double cpu0 = PlayerThreadCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    usleep(kPlayMs * 1000);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = (PlayerThreadCpuSeconds() - cpu0) / wall;
    MP3_Stop();
    SoundSystem_Quit();
    FileArea_SetProgramArea(nullptr);
    return cpu;
}

// CPU seconds per second of audio of decoding the file with libmpg123 alone, to 16-bit samples.
double DecodeBare()
{
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<unsigned char> pcm(8192 * 4);
    double frames = 0;
    double cpu0 = ProcessCpuSeconds();
    for (int pass = 0; pass < 5; ++pass)
    {
        if (mpg123_open(h, MusicFile().c_str()) != MPG123_OK) break;
        size_t done = 0;
        int r;
        while ((r = mpg123_read(h, pcm.data(), pcm.size(), &done)) == MPG123_OK || r == MPG123_NEW_FORMAT)
            frames += double(done) / 4;
        frames += double(done) / 4;
        mpg123_close(h);
    }
    double cpu = ProcessCpuSeconds() - cpu0;
    mpg123_delete(h);
    return frames > 0 ? cpu / (frames / 44100.0) : 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_Mp3Music(benchmark::State& state)
{
    if (audiotest::ReadFile(MusicFile()).empty())
    {
        state.SkipWithError("lame not available");
        return;
    }
    std::vector<double> music, bare;
    for (auto _ : state)
        for (int round = 0; round < 3; ++round)
        {
            music.push_back(PlayMusic());
            bare.push_back(DecodeBare());
        }
    double standIn = Median(music);
    double anchor = Median(bare);
    state.SetIterationTime(3.0 * kPlayMs / 1000.0);
    state.counters["mp3_cpu_per_audio_s"] = standIn;
    state.counters["bare_decode_cpu_per_audio_s"] = anchor;
    state.counters["ratio"] = anchor > 0 ? standIn / anchor : 0;
}
} // namespace

BENCHMARK(BM_Mp3Music)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
