// The QUENBO timedemo: the real game (its data file and compiled logic) on the window and GL
// device of this machine (SDL's offscreen driver unless a display is set), frames unpaced, input
// played back from a recording. The title screen is clicked away first; then the level room is
// stepped and drawn for 3,000 frames, each timed. Reports the mean and worst frame time, the CPU
// time per frame and the process's peak resident memory.
//
// With argument 1 the profiler runs in dump mode ("-profiledump"), taking every mark.
//
// Input: the committed playthrough (game/recordings/playthrough.rec.gz, recorded under Xvfb), or
// the "-record" file VANTOR_BENCH_RECORDING names. The playthrough's level runs 3,432 frames.
#include "IO/IO_Main.h"
#include "Linux/Platform.h"
#include "Run/Run_Global.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Support/Support_File.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
constexpr int kLevelFrames = 3000;
constexpr int kWarmUpLimit = 600; // frames allowed for the title screen to hand over to the level
// Unpacks the gzipped recording; false when it cannot be read or written.
bool Gunzip(const std::string& from, const std::string& to)
{
    gzFile in = gzopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[1 << 15];
    int n = 0;
    while (ok && (n = gzread(in, buffer, sizeof buffer)) > 0)
        ok = std::fwrite(buffer, 1, size_t(n), out) == size_t(n);
    gzclose(in);
    if (out) ok = std::fclose(out) == 0 && ok;
    return ok && n == 0;
}

void BM_QuenboLevel(benchmark::State& state)
{
    // Headless unless a display is given; audio to the null device; no dialog ever waits.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("VANTOR_UNATTENDED", "1", 1);

    std::string recording;
    if (const char* given = std::getenv("VANTOR_BENCH_RECORDING"))
        recording = given;
    else
    {
        recording = Platform_DataRoot() + "/vantor_bench_quenbo.rec";
        if (!Gunzip(QUENBO_GAME_DIR "/recordings/playthrough.rec.gz", recording))
        {
            state.SkipWithError("the playthrough recording could not be unpacked");
            return;
        }
    }

    for (auto _ : state)
    {
        // Argument 1: the same run with the profiler taking every mark (its report goes to the
        // save area at the end of the run).
        const char* tokens[] = {"vantor_bench", "-game", QUENBO_DATA_FILE, "-profiledump", "bench_profile.txt", "0"};
        Runner_FillDescriptor = CompiledGame_FillDescriptor;
        CommandLine_ParseTokens(tokens, state.range(0) ? 6 : 3);
        Runner_SetGameFileName(QUENBO_DATA_FILE);
        // As a pass does: the data file's folder is the program area.
        FileArea_SetProgramArea(GetProgramAreaPath());
        FileArea_SetSaveArea(GetSaveAreaPath());
        Runner_InitSubsystems();
        if (!Runner_StartSequence())
        {
            state.SkipWithError("QUENBO did not start (window, device or data file)");
            return;
        }
        RunGlobal.framePacing = false;
        IO_OpenRecordFile(recording.c_str(), false, true);

        int warm = 0;
        while (Runner_IsRunning() && Run_RoomIndex != 1 && warm < kWarmUpLimit)
        {
            Run_Frame();
            PumpMessages();
            ++warm;
        }
        if (Run_RoomIndex != 1)
        {
            state.SkipWithError("the title screen never handed over to the level");
            break;
        }

        PlatformProcessUsage before{}, after{};
        Platform_GetProcessUsage(&before);
        int64_t worst = 0, total = 0;
        int frames = 0;
        for (; frames < kLevelFrames && Runner_IsRunning(); ++frames)
        {
            const int64_t t0 = Platform_MonotonicMicros();
            Run_Frame();
            PumpMessages();
            const int64_t dt = Platform_MonotonicMicros() - t0;
            total += dt;
            worst = std::max(worst, dt);
        }
        Platform_GetProcessUsage(&after);
        const double n = frames > 0 ? frames : 1;
        state.counters["frames"] = frames;
        state.counters["mean_ms"] = double(total) / n / 1000.0;
        state.counters["worst_ms"] = double(worst) / 1000.0;
        state.counters["cpu_ms_per_frame"] = double(after.cpuMicros - before.cpuMicros) / n / 1000.0;
        state.counters["peak_rss_MiB"] = double(after.peakResidentKiB) / 1024.0;
        state.counters["level_room"] = Run_RoomIndex == 1 ? 1 : 0;

        IO_CloseRecordFile();
        Run_FinishGame();
        Runner_EndOfRun();
        Window_PostQuit();
        Runner_Shutdown();
        RunGlobal_Reset();
        FileArea_SetProgramArea(nullptr);
        FileArea_SetSaveArea(nullptr);
    }
    if (!std::getenv("VANTOR_BENCH_RECORDING")) std::remove(recording.c_str());
}
} // namespace

BENCHMARK(BM_QuenboLevel)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
