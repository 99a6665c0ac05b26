// The QUENBO timedemo: the real game (its data file and compiled logic) on the window and GL
// device of this machine (SDL's offscreen driver unless a display is set), frames unpaced, input
// played back from a recording. The title screen is clicked away first; then the level room is
// stepped and drawn for 3,000 frames, each timed. Reports the mean and worst frame time, the CPU
// time per frame and the process's peak resident memory.
//
// Input: VANTOR_BENCH_RECORDING names a "-record" file to play; without it a synthetic one is
// written: one click on the title, then in the level an aim and shot every 150 steps, each in a
// new direction, so the ball rolls, bounces, falls and respawns.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kLevelFrames = 3000;
constexpr int kWarmUpLimit = 600; // frames allowed for the title screen to hand over to the level
constexpr int kShotPeriod = 150;
constexpr int kHoldSteps = 30;

void SetMouse(int x, int y, bool down, bool pressed, bool released)
{
    // The display position (what the shot reads) and the window position (the room mouse) agree:
    // the window sits at the display's corner under the offscreen driver.
    g_Keyboard.cursorX = x;
    g_Keyboard.cursorY = y;
    g_Mouse.lastX = x;
    g_Mouse.lastY = y;
    g_Mouse.down[0] = down ? 1 : 0;
    g_Mouse.pressed[0] = pressed ? 1 : 0;
    g_Mouse.released[0] = released ? 1 : 0;
    g_Mouse.button[0] = down ? 1 : 0;
    if (pressed) g_Mouse.lastbutton[0] = 1;
}

// Writes `frames` recorded steps of synthetic input; false when the file cannot be written.
bool WriteSyntheticRecording(const char* path, int frames)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    IO_Clear();
    std::vector<uint8_t> frame(IO_RECORD_FRAME_BYTES);
    const int cx = 640, cy = 360;
    for (int step = 0; step < frames; ++step)
    {
        if (step < 20)
        {
            // The title: one click while its overlay is still white, which leaves at once.
            SetMouse(cx, cy, step == 5, step == 5, step == 6);
        }
        else
        {
            const int cycle = (step - 20) / kShotPeriod, c = (step - 20) % kShotPeriod;
            // Each shot pulls in a new direction, 40 to 160 pixels back from the press point.
            const double angle = cycle * 2.39996; // the golden angle: directions never repeat
            const double pull = 40.0 + 120.0 * (cycle % 4) / 3.0;
            const double t = std::min(1.0, double(c) / (kHoldSteps - 5));
            const int x = cx + int(std::lround(std::cos(angle) * pull * t));
            const int y = cy + int(std::lround(std::sin(angle) * pull * t));
            if (c == 0)
                SetMouse(cx, cy, true, true, false);
            else if (c < kHoldSteps)
                SetMouse(x, y, true, false, false);
            else
                SetMouse(x, y, false, false, c == kHoldSteps);
        }
        InputRecord_Encode(frame.data());
        if (std::fwrite(frame.data(), 1, frame.size(), f) != frame.size())
        {
            std::fclose(f);
            return false;
        }
    }
    std::fclose(f);
    IO_Clear();
    return true;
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
        if (!WriteSyntheticRecording(recording.c_str(), kWarmUpLimit + kLevelFrames + 100))
        {
            state.SkipWithError("the synthetic recording could not be written");
            return;
        }
    }

    for (auto _ : state)
    {
        const char* tokens[] = {"vantor_bench", "-game", QUENBO_DATA_FILE};
        Runner_FillDescriptor = CompiledGame_FillDescriptor;
        CommandLine_ParseTokens(tokens, 3);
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

BENCHMARK(BM_QuenboLevel)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
