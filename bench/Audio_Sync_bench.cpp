// CPU cost of a sync group against plain Ogg streams: N members of one sync group (one worker
// decoding every member and mixing them into one source) against N looping voices of the same
// 44.1 kHz stereo Ogg sound on the streamer's threads (N decoders, N sources mixed by the device),
// both on OpenAL Soft's null device, run in real time with an audio frame every 16 ms. Figures:
// process CPU seconds per second of audio for both, and their ratio (goal: at most 1.2). The two
// measures are interleaved, three rounds, medians taken.
#include "../tests/Sound/AudioTestKit.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Sync.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

namespace
{
constexpr int kSeconds = 2;
constexpr int kRounds = 3;
const bool g_quiet = (Console_SetStdoutEnabled(false), true);

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

const std::vector<uint8_t>& MusicOgg()
{
    static std::vector<uint8_t> ogg =
        audiotest::OggFromWav(audiotest::SineWav(44100, 2, 44100 * 2, 440, 0.5), "bench_sync_music");
    return ogg;
}

// CPU seconds per second of audio with `members` sounds in one sync group, or as many voices.
double Measure(int members, bool sync)
{
    audiotest::NameAudioBackEnd();
    audiotest::EngineScope engine({{"music", 102, MusicOgg()}});
    if (sync)
    {
        const int32_t g = Audio_CreateSyncGroup(true);
        for (int i = 0; i < members; ++i) Audio_PlayInSyncGroup(g, 0);
        Audio_StartSyncGroup(g);
    }
    else
    {
        for (int i = 0; i < members; ++i) Audio_PlaySound(0, 0, 1);
    }
    audiotest::RunFrames(400); // every member opened and its first buffers decoded
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    audiotest::RunFrames(kSeconds * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return (ProcessCpuSeconds() - cpu0) / wall;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_SyncGroup(benchmark::State& state)
{
    const int members = int(state.range(0));
    if (MusicOgg().empty())
    {
        state.SkipWithError("oggenc not available");
        return;
    }
    std::vector<double> sync, plain;
    for (auto _ : state)
    {
        for (int r = 0; r < kRounds; ++r)
        {
            sync.push_back(Measure(members, true));
            plain.push_back(Measure(members, false));
        }
        state.SetIterationTime(2.0 * kRounds * kSeconds);
    }
    const double s = Median(sync), p = Median(plain);
    state.counters["sync_cpu_per_audio_s"] = s;
    state.counters["streams_cpu_per_audio_s"] = p;
    state.counters["ratio_sync_to_streams"] = p > 0 ? s / p : 0;
}
} // namespace

BENCHMARK(BM_SyncGroup)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
