// CPU cost of simultaneous Ogg Vorbis streams: N looping voices of a 44.1 kHz stereo Ogg sound
// (kind 102, decoded while it plays on the streaming threads) on OpenAL Soft's null device, run
// in real time for two seconds with an audio frame every 16 ms. The same N voices of the sound as
// a plain WAV (no decoding, same mixing) give the baseline; the difference is what streaming
// costs. Figures: process CPU seconds per second of audio, in total and per stream.
#include "../tests/Sound/AudioTestKit.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace
{
constexpr int kSeconds = 2;
// The engine's log lines would interleave with the figures.
const bool g_quiet = (Console_SetStdoutEnabled(false), true);

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

const std::vector<uint8_t>& MusicWav()
{
    static std::vector<uint8_t> wav = audiotest::SineWav(44100, 2, 44100 * 2, 440, 0.5);
    return wav;
}

const std::vector<uint8_t>& MusicOgg()
{
    static std::vector<uint8_t> ogg = audiotest::OggFromWav(MusicWav(), "bench_music");
    return ogg;
}

// CPU seconds per second of audio with `streams` looping voices of the sound.
double Measure(int streams, bool ogg)
{
    audiotest::NameAudioBackEnd();
    audiotest::EngineScope engine({{"music", ogg ? 102 : 101, ogg ? MusicOgg() : MusicWav()}});
    for (int i = 0; i < streams; ++i) Audio_PlaySound(0, 0, 1);
    audiotest::RunFrames(300); // let every stream start and fill its two buffers
    double cpu0 = ProcessCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    audiotest::RunFrames(kSeconds * 1000);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return (ProcessCpuSeconds() - cpu0) / wall;
}

void BM_OggStreams(benchmark::State& state)
{
    int streams = int(state.range(0));
    if (MusicOgg().empty())
    {
        state.SkipWithError("oggenc not available");
        return;
    }
    double ogg = 0, plain = 0;
    for (auto _ : state)
    {
        ogg = Measure(streams, true);
        plain = Measure(streams, false);
        state.SetIterationTime(2.0 * kSeconds);
    }
    state.counters["cpu_per_audio_s"] = ogg;
    state.counters["plain_cpu_per_audio_s"] = plain;
    state.counters["stream_cpu_per_audio_s"] = ogg - plain;
    state.counters["stream_cpu_ms_per_stream_s"] = (ogg - plain) * 1000.0 / streams;
}
} // namespace

BENCHMARK(BM_OggStreams)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
