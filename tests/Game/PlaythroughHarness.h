// The playthrough harness: runs QUENBO through the whole runner in this process with a hook ahead
// of the step of each screen's controller (the title, the level's controller in its begin step,
// the end screen), which sees the game's state once per frame and may set that frame's input.
// The solver (PlaythroughSolver_test.cpp) and the playthrough test (Playthrough_test.cpp) use it.
// Depends on: the runner's entry and descriptor filler, the input state, the game's slots.
#pragma once
#include "Game/Game_Common.h"
#include "IO/IO_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace Playthrough
{
// Script table indexes the hook goes ahead of.
constexpr int kTitleStep = 29;    // objTitle, step
constexpr int kControlBegin = 10; // objControl, begin step: first in the level's frame
constexpr int kEndStep = 33;      // objEnd, step
constexpr int kPlayerDraw = 20;   // objPlayer, draw: hooked only when g_hookPlayerDraw is set
constexpr int kObjPlayer = 3, kObjCheck = 8;
constexpr int kScriptCount = 265;

// The hooks: the screen they run in (one of the indexes above). `g_hook` runs ahead of the event,
// `g_hookAfter` after it: the level controller's begin step turns the draw events on or off for
// the frame (its frame skip), so a hook that decides which frames are drawn runs after it.
inline void (*g_hook)(int where) = nullptr;
inline void (*g_hookAfter)(int where) = nullptr;
inline bool g_hookPlayerDraw = false;
inline CompiledEventFunction g_original[kScriptCount];
inline ScriptTableEntry g_table[kScriptCount];

template <int N> void Hooked(CInstance* self, CInstance* other)
{
    if (g_hook) g_hook(N);
    g_original[N](self, other);
    if (g_hookAfter) g_hookAfter(N);
}

inline void FillDescriptor(CompiledGameDescriptor* d)
{
    CompiledGame_FillDescriptor(d);
    for (int i = 0; i < d->scriptCount && i < kScriptCount; ++i)
    {
        g_table[i] = d->scriptTable[i];
        g_original[i] = d->scriptTable[i].event;
    }
    g_table[kTitleStep].event = Hooked<kTitleStep>;
    g_table[kControlBegin].event = Hooked<kControlBegin>;
    g_table[kEndStep].event = Hooked<kEndStep>;
    if (g_hookPlayerDraw) g_table[kPlayerDraw].event = Hooked<kPlayerDraw>;
    d->scriptTable = g_table;
}

// Runs the game from a data file with extra switches ("-playback", "-record" ...); the exit code.
inline int RunGame(const std::string& dataFile, const std::vector<std::string>& extra)
{
    Runner_FillDescriptor = FillDescriptor;
    std::vector<std::string> args = {"quenbo", "-game", dataFile};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return Runner_Main(int(args.size()), argv.data());
}

// --- What the game shows ------------------------------------------------------------------------
inline double Real(const Value& v)
{
    return Value_AsReal(v);
}
inline CInstance* Ball()
{
    for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        if (i->object_index == kObjPlayer) return i;
    return nullptr;
}
// The respawn point: a checkpoint taken moves it to its centre. (The checkpoints themselves may be
// deactivated outside the view, so counting them tells nothing.)
inline std::pair<double, double> RespawnPoint()
{
    return {Real(GlobalSlots[Quenbo::G_checkX]), Real(GlobalSlots[Quenbo::G_checkY])};
}
inline double Strokes()
{
    return Real(GlobalSlots[Quenbo::G_strokes]);
}
inline double GameState()
{
    return Real(GlobalSlots[Quenbo::G_gameState]);
}
// The ball has landed, lives, rests and takes a shot.
inline bool BallReady(CInstance* b)
{
    using namespace Quenbo;
    return b && b->slots && Real(b->slots[S_fade]) == 0 && Real(b->slots[S_dead]) == 0 &&
           Real(b->slots[S_can]) >= 1 && Real(b->slots[S_holding]) == 0 && GameState() == 0;
}

// --- Input ------------------------------------------------------------------------------------
// The frame's mouse: the left button and the cursor (screen pixels; the window at the origin).
inline void SetMouse(bool down, bool pressed, bool released, int cx, int cy)
{
    g_Mouse.down[0] = down;
    g_Mouse.pressed[0] = pressed;
    g_Mouse.released[0] = released;
    g_Mouse.button[0] = down ? 1 : 0;
    if (pressed) g_Mouse.lastbutton[0] = 1;
    g_Keyboard.cursorX = cx;
    g_Keyboard.cursorY = cy;
    g_Mouse.x[0] = g_Mouse.lastX = cx;
    g_Mouse.y[0] = g_Mouse.lastY = cy;
}

// A shot as the mouse gives it: pressed at the hold point, released `distance` pixels away on the
// side opposite the direction of travel (degrees, anticlockwise from east, screen y down).
struct Shot
{
    int holdX, holdY, releaseX, releaseY;
};
inline Shot MakeShot(double degrees, double distance)
{
    constexpr int kHoldX = 640, kHoldY = 360;
    const double a = degrees * M_PI / 180.0;
    Shot s{kHoldX, kHoldY, 0, 0};
    s.releaseX = kHoldX - int(std::lround(std::cos(a) * distance));
    s.releaseY = kHoldY + int(std::lround(std::sin(a) * distance));
    return s;
}

// The shot list file: one "frame holdX holdY releaseX releaseY" line per shot; the frame counts the
// level's steps from its first.
struct PlannedShot
{
    int frame;
    Shot shot;
};
inline std::vector<PlannedShot> ReadShots(const std::string& path)
{
    std::vector<PlannedShot> shots;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        PlannedShot p{};
        if (ls >> p.frame >> p.shot.holdX >> p.shot.holdY >> p.shot.releaseX >> p.shot.releaseY)
            shots.push_back(p);
    }
    return shots;
}
} // namespace Playthrough
