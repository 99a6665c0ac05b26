// The QUENBO timedemo: the real game (its data file and compiled logic) on the window and GL
// device of this machine (SDL's offscreen driver unless a display is set), frames unpaced, input
// played back from a recording. The title screen is clicked away first; then the level room is
// stepped and drawn for 3,000 frames, each timed. Reports the mean and worst frame time, the CPU
// time per frame (all threads, and the main thread alone), draw calls per frame and the process's
// peak resident memory, and what the LOVE port must match: the frames drawn, the drawn instances
// active per frame, and the sizes of the back buffer and the application surface.
//
// QUENBO skips every other frame's drawing while fps_real is below 50; the timedemo answers
// fps_real with the room speed instead, so that every frame is drawn, as the port draws them.
//
// With argument 1 the profiler runs in dump mode ("-profiledump"), taking every mark.
//
// Input: the committed playthrough (game/recordings/playthrough.rec.gz, recorded under Xvfb), or
// the "-record" file VANTOR_BENCH_RECORDING names. The playthrough's level runs 3,432 frames.
//
// VANTOR_BENCH_EXPORT=<file.lua> also writes what the LOVE port of the level (bench/love/quenbo)
// replays: every drawn instance as the level's first frame has it, then per frame the view, the
// ball, the GUI's numbers and, when it changed, which of those instances are active (the game
// deactivates what lies outside the view ten times a second).
#include "Game/Game_Common.h"
#include "Code/Code_Function.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Sprite/Sprite_Main.h"
#include "IO/IO_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager_Pools.h"
#include "Run/Run_Global.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_BuiltIn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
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

// The drawn box-like instances of the level (the ball, boxes, checkpoints, goal): the export's
// records, in the active list's order at the level's first frame.
bool IsDrawnBox(CInstance* i)
{
    using namespace Quenbo;
    const int object = i->object_index;
    return HasSlots(i) && i->visible && object != OBJ_CONTROL && object != OBJ_BACK_DRAW;
}

// The level as the LOVE port reads it (a Lua chunk returning one table), and the count of the
// level's instances active each frame, which the port must match.
class LevelExport
{
  public:
    explicit LevelExport(const char* path) : m_file(path ? std::fopen(path, "w") : nullptr) {}
    ~LevelExport()
    {
        if (!m_file) return;
        std::fprintf(m_file, "}}\n");
        std::fclose(m_file);
    }
    // Every drawn box-like instance: object, position, scale, angle, colour and its bobbing.
    void Instances()
    {
        using namespace Quenbo;
        if (m_file) std::fprintf(m_file, "return {instances = {\n");
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        {
            if (!IsDrawnBox(i)) continue;
            m_index.emplace(i->id, int(m_index.size()) + 1);
            if (!m_file) continue;
            std::fprintf(m_file, "{%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g},\n", i->object_index,
                         BuiltinGet(i, V_x), BuiltinGet(i, V_y), Get(i, S_xs), Get(i, S_ys), Get(i, S_angle),
                         Get(i, S_col), Get(i, S_sine), Get(i, S_baseHeight), Get(i, S_sineAmplitude),
                         Get(i, S_height), Get(i, S_bouncer));
        }
        if (m_file) std::fprintf(m_file, "}, frames = {\n");
    }
    // One frame: view x, y; ball x, y; strokes; room fade; then the active instances (their
    // indexes in the list above) when the set changed. Counts the active ones.
    void Frame()
    {
        using namespace Quenbo;
        if (!Run_Room) return;
        std::vector<int> active;
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        {
            const auto found = m_index.find(i->id);
            if (found != m_index.end()) active.push_back(found->second);
        }
        std::sort(active.begin(), active.end());
        m_activeTotal += int64_t(active.size());
        if (!m_file) return;
        const RoomView& v = Run_Room->views[0];
        std::fprintf(m_file, "{%.9g,%.9g,%.9g,%.9g,%.9g,%.9g", v.xview, v.yview, OtherBuiltinGet(OBJ_PLAYER, V_x),
                     OtherBuiltinGet(OBJ_PLAYER, V_y), GetGlobal(G_strokes), GetGlobal(G_roomFade));
        if (active != m_active)
        {
            std::fprintf(m_file, ",active={");
            for (int k : active)
                std::fprintf(m_file, "%d,", k);
            std::fprintf(m_file, "}");
            m_active = std::move(active);
        }
        std::fprintf(m_file, "},\n");
    }
    int64_t ActiveTotal() const { return m_activeTotal; }

  private:
    FILE* m_file;
    std::unordered_map<int32_t, int> m_index; // instance id -> export index (from 1)
    std::vector<int> m_active = {-1};          // the set last written (none yet)
    int64_t m_activeTotal = 0;
};

// fps_real as the timedemo answers it: the level's room speed, so QUENBO's frame skip (below 50)
// never starts and every frame is drawn.
bool BenchFpsReal(CInstance*, int32_t, Value& out)
{
    Value_SetReal(out, 60.0);
    return true;
}

void TurnFrameSkipOff()
{
    const int32_t id = Variable_FindBuiltin("fps_real");
    if (id >= 0) BuiltinVariables[id].getter = BenchFpsReal;
}

// Starts QUENBO from its data file as a pass does (headless unless a display is given, audio to
// the null device, no dialog ever waits), frames unpaced; false when it cannot start.
// With `profile` the profiler runs in dump mode, taking every mark (its report goes to the save
// area at the end of the run).
bool StartQuenbo(bool profile = false)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("VANTOR_UNATTENDED", "1", 1);
    const char* tokens[] = {"vantor_bench", "-game", QUENBO_DATA_FILE, "-profiledump", "bench_profile.txt", "0"};
    Runner_FillDescriptor = CompiledGame_FillDescriptor;
    CommandLine_ParseTokens(tokens, profile ? 6 : 3);
    Runner_SetGameFileName(QUENBO_DATA_FILE);
    // As a pass does: the data file's folder is the program area.
    FileArea_SetProgramArea(GetProgramAreaPath());
    FileArea_SetSaveArea(GetSaveAreaPath());
    Runner_InitSubsystems();
    if (!Runner_StartSequence()) return false;
    RunGlobal.framePacing = false;
    return true;
}

void StopQuenbo()
{
    Run_FinishGame();
    Runner_EndOfRun();
    Window_PostQuit();
    Runner_Shutdown();
    RunGlobal_Reset();
    FileArea_SetProgramArea(nullptr);
    FileArea_SetSaveArea(nullptr);
}

void BM_QuenboLevel(benchmark::State& state)
{
    const char* framesGiven = std::getenv("VANTOR_BENCH_LEVEL_FRAMES");
    const int levelFrames = framesGiven ? std::max(1, std::atoi(framesGiven)) : kLevelFrames;

    std::string recording;
    if (const char* given = std::getenv("VANTOR_BENCH_RECORDING"))
        recording = given;
    else
    {
        // A fresh account has no data folder yet.
        std::error_code ignored;
        std::filesystem::create_directories(Platform_DataRoot(), ignored);
        recording = Platform_DataRoot() + "/vantor_bench_quenbo.rec";
        if (!Gunzip(QUENBO_GAME_DIR "/recordings/playthrough.rec.gz", recording))
        {
            state.SkipWithError("the playthrough recording could not be unpacked");
            return;
        }
    }

    for (auto _ : state)
    {
        if (!StartQuenbo(state.range(0) != 0))
        {
            state.SkipWithError("QUENBO did not start (window, device or data file)");
            return;
        }
        TurnFrameSkipOff();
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

        LevelExport exported(std::getenv("VANTOR_BENCH_EXPORT"));
        exported.Instances();
        PlatformProcessUsage before{}, after{};
        Platform_GetProcessUsage(&before);
        const int64_t mainBefore = Platform_ThreadCpuMicros();
        const int drawsBefore = VertexBatch_GetStats().drawCalls;
        const uint64_t blocksBefore = MemoryManager_GetBlocksMade();
        int64_t worst = 0, total = 0;
        int frames = 0, drawn = 0;
        for (; frames < levelFrames && Runner_IsRunning(); ++frames)
        {
            const int64_t t0 = Platform_MonotonicMicros();
            Run_Frame();
            PumpMessages();
            const int64_t dt = Platform_MonotonicMicros() - t0;
            // The flag the begin step set decided this frame's drawing.
            drawn += RunGlobal.drawEnabled ? 1 : 0;
            exported.Frame();
            total += dt;
            worst = std::max(worst, dt);
        }
        Platform_GetProcessUsage(&after);
        const int64_t mainCpu = Platform_ThreadCpuMicros() - mainBefore;
        const int draws = VertexBatch_GetStats().drawCalls - drawsBefore;
        const double n = frames > 0 ? frames : 1;
        state.counters["main_cpu_ms_per_frame"] = double(mainCpu) / n / 1000.0;
        state.counters["draws_per_frame"] = double(draws) / n;
        state.counters["frames"] = frames;
        state.counters["frames_drawn"] = drawn;
        state.counters["objects_per_frame"] = double(exported.ActiveTotal()) / n;
        state.counters["width"] = g_Graphics.drawWidth;
        state.counters["height"] = g_Graphics.drawHeight;
        state.counters["surface_width"] = ApplicationSurface.width;
        state.counters["surface_height"] = ApplicationSurface.height;
        state.counters["mean_ms"] = double(total) / n / 1000.0;
        state.counters["worst_ms"] = double(worst) / 1000.0;
        state.counters["cpu_ms_per_frame"] = double(after.cpuMicros - before.cpuMicros) / n / 1000.0;
        state.counters["peak_rss_MiB"] = double(after.peakResidentKiB) / 1024.0;
        // The memory manager's blocks made a frame (the level's own instances and texts among them).
        state.counters["blocks_per_frame"] = double(MemoryManager_GetBlocksMade() - blocksBefore) / n;
        state.counters["level_room"] = Run_RoomIndex == 1 ? 1 : 0;

        IO_CloseRecordFile();
        StopQuenbo();
    }
    if (!std::getenv("VANTOR_BENCH_RECORDING")) std::remove(recording.c_str());
}

// Waits, frame by frame as the frame loop does, until the window has reached the drawing size
// `width` x `height`; false when it never did.
bool SettleDrawSize(int width, int height)
{
    for (int warm = 0; warm < kWarmUpLimit && Runner_IsRunning() &&
                       (g_Graphics.drawWidth != width || g_Graphics.drawHeight != height);
         ++warm)
    {
        Run_DisplayCountdownTick();
        PumpMessages();
    }
    return g_Graphics.drawWidth == width && g_Graphics.drawHeight == height;
}

// Starts QUENBO for a sprite scene of `width` x `height` (the title room's 1280 x 720 comes first,
// then the window is asked for the scene's size) and finds the drawing built-in and sprBox; false
// (the benchmark skipped with the reason, QUENBO stopped) when something is missing.
bool StartSpriteScene(benchmark::State& state, int width, int height, const char* builtin, int32_t* function,
                      int32_t* sprite)
{
    if (!StartQuenbo())
    {
        state.SkipWithError("QUENBO did not start (window, device or data file)");
        return false;
    }
    const char* missing = nullptr;
    if (!SettleDrawSize(1280, 720))
        missing = "the title room never sized the window to 1280 x 720";
    else if (width != 1280 || height != 720)
    {
        Window_SetSize(width, height);
        if (!SettleDrawSize(width, height)) missing = "the window never took the scene's size";
    }
    *sprite = Sprite_Find("sprBox");
    if (!missing && (!Code_Function_Find(builtin, function) || *sprite < 0)) missing = "no drawing built-in or no sprBox";
    if (!missing) return true;
    state.SkipWithError(missing);
    StopQuenbo();
    return false;
}

// The counters a sprite scene reports (the comparison with LOVE checks the work's).
void SpriteSceneCounters(benchmark::State& state, int frames, int count, int64_t cpu0, int draws0, int surfaceWidth,
                         int surfaceHeight)
{
    const double n = frames > 0 ? frames : 1;
    state.counters["main_cpu_ms_per_frame"] = double(Platform_ThreadCpuMicros() - cpu0) / n / 1000.0;
    state.counters["draws_per_frame"] = double(VertexBatch_GetStats().drawCalls - draws0) / n;
    state.counters["frames_drawn"] = frames;
    state.counters["objects_per_frame"] = count;
    state.counters["width"] = g_Graphics.drawWidth;
    state.counters["height"] = g_Graphics.drawHeight;
    state.counters["surface_width"] = surfaceWidth;
    state.counters["surface_height"] = surfaceHeight;
}

// Sprite throughput: N copies of the box sprite moving across the 1280 x 720 window, each drawn
// through the draw_sprite built-in as a draw event calls it, then the frame presented. The game
// only supplies the window, the device and the sprite: its title room runs until it has sized the
// window to 1280 x 720, then no room is stepped. One iteration is one presented frame; reports
// wall and main-thread CPU ms per frame, draw calls and the drawing size.
void BM_Sprites(benchmark::State& state)
{
    const int count = int(state.range(0));
    int32_t drawSprite = -1, sprite = -1;
    if (!StartSpriteScene(state, 1280, 720, "draw_sprite", &drawSprite, &sprite)) return;
    CInstance* self = Instance_ActiveFirst();
    const int W = g_Graphics.drawWidth, H = g_Graphics.drawHeight;
    Value args[4], result;
    Value* argv[4] = {&args[0], &args[1], &args[2], &args[3]};
    Value_SetReal(args[0], sprite);
    Value_SetReal(args[1], 0);
    const int64_t cpu0 = Platform_ThreadCpuMicros();
    const int draws0 = VertexBatch_GetStats().drawCalls;
    int frame = 0;
    for (auto _ : state)
    {
        Start_Frame();
        GR_SetViewport(0, 0, W, H);
        GR_SetView(0, 0, float(W), float(H), 0);
        GR_Clear(0, 1.0f, 0, GR_CLEAR_TARGET);
        for (int i = 0; i < count; ++i)
        {
            Value_SetReal(args[2], (i * 37 + frame * 3) % W);
            Value_SetReal(args[3], (i * 91 + frame * 2) % H);
            Builtin_CallByIndex(self, self, result, 4, drawSprite, argv);
        }
        End_Frame(true);
        PumpMessages();
        ++frame;
    }
    SpriteSceneCounters(state, frame, count, cpu0, draws0, W, H);
    StopQuenbo();
}

// One moving sprite: where it is and how far it moves each frame (fractional, so that it seldom
// sits on whole pixels), wrapping round the 640 x 360 drawing area. The LOVE port
// (bench/love/moving) computes the same values in the same order.
struct Mover
{
    double x, y, vx, vy;
};

double Wrapped(double v, double size) // Lua's a % b for b > 0
{
    return v - std::floor(v / size) * size;
}

// Moving sprites: N copies of the box sprite at a quarter of its size (8 x 8 on screen) drawn with
// draw_sprite_ext at fractional positions that every sprite updates each frame, in a 640 x 360
// window; argument 2 is 0 to draw straight into the back buffer (the window), 1 to draw into a
// 640 x 360 surface that is then drawn onto the window, as the application surface is. One
// iteration is one presented frame.
void BM_MovingSprites(benchmark::State& state)
{
    constexpr int W = 640, H = 360;
    const int count = int(state.range(0));
    const bool throughSurface = state.range(1) != 0;
    int32_t drawSprite = -1, sprite = -1;
    if (!StartSpriteScene(state, W, H, "draw_sprite_ext", &drawSprite, &sprite)) return;
    const int32_t surface = throughSurface ? Surface_Create(W, H, -1) : -1;
    if (throughSurface && surface < 0)
    {
        state.SkipWithError("no 640 x 360 surface");
        StopQuenbo();
        return;
    }
    std::vector<Mover> movers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        movers[size_t(i)] = {Wrapped(i * 37.31, W), Wrapped(i * 91.77, H), (i % 7 - 3) * 0.37 + 0.13,
                             (i % 5 - 2) * 0.29 + 0.11};
    CInstance* self = Instance_ActiveFirst();
    Value args[9], result;
    Value* argv[9];
    for (int k = 0; k < 9; ++k)
        argv[k] = &args[k];
    Value_SetReal(args[0], sprite);
    Value_SetReal(args[1], 0);
    Value_SetReal(args[4], 0.25);
    Value_SetReal(args[5], 0.25);
    Value_SetReal(args[6], 0);
    Value_SetReal(args[7], 0xFFFFFF);
    Value_SetReal(args[8], 1);
    const int64_t cpu0 = Platform_ThreadCpuMicros();
    const int draws0 = VertexBatch_GetStats().drawCalls;
    int frame = 0;
    for (auto _ : state)
    {
        Start_Frame();
        GR_SetViewport(0, 0, W, H);
        GR_SetView(0, 0, float(W), float(H), 0);
        if (throughSurface) Surface_SetTarget(0, surface);
        GR_Clear(0, 1.0f, 0, GR_CLEAR_TARGET);
        for (Mover& m : movers)
        {
            m.x += m.vx;
            m.y += m.vy;
            if (m.x < 0) m.x += W;
            else if (m.x >= W) m.x -= W;
            if (m.y < 0) m.y += H;
            else if (m.y >= H) m.y -= H;
            Value_SetReal(args[2], m.x);
            Value_SetReal(args[3], m.y);
            Builtin_CallByIndex(self, self, result, 9, drawSprite, argv);
        }
        if (throughSurface)
        {
            Surface_ResetTarget();
            GR_Clear(0, 1.0f, 0, GR_CLEAR_TARGET);
            Surface_Draw(surface, 0, 0);
        }
        End_Frame(true);
        PumpMessages();
        ++frame;
    }
    SpriteSceneCounters(state, frame, count, cpu0, draws0, throughSurface ? Surface_GetWidth(surface) : W,
                        throughSurface ? Surface_GetHeight(surface) : H);
    if (throughSurface) Surface_Free(surface, true);
    StopQuenbo();
}
} // namespace

BENCHMARK(BM_QuenboLevel)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sprites)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sprites)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovingSprites)->Args({10000, 0})->Args({10000, 1})->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovingSprites)->Args({100000, 0})->Args({100000, 1})->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
