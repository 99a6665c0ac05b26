// The action built-ins against the built-ins they wrap, called through the built-in table as
// compiled code calls them, with the same arguments: action_draw_sprite / draw_sprite (on the
// dropping device, so only the engine's side counts), action_if_empty / place_free and
// action_if_object / place_meeting in a room of 200 walls. Blocks of calls of the two alternate
// inside one run, so both see the same machine state; the counters give ns per call of each and
// their ratio (action / built-in, goal at most 1.1).
#include "Graphics/BenchDevice.h"

#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Runner/Runner_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Readers.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace
{
struct ActionRoom
{
    CInstance* ball = nullptr;
    int32_t sprite = -1;
    bool ok = false;
    std::vector<uint8_t> bytes;

    ActionRoom()
    {
        FormWriter w;
        w.AddRoom("room0");
        w.rooms[0]->width = w.rooms[0]->height = 1024;
        w.header.roomOrder = {0};
        w.AddObject("wall").solid = true;
        w.AddObject("ball");
        bytes = w.Build();
        Game_Unload();
        Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame())) return;
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
        CSprite* s = new CSprite();
        CBitmap32** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
        frames[0] = CBitmap32::FromPixels(px.data(), 16, 16);
        s->AdoptBitmaps(frames, 1);
        s->InitTexture();
        sprite = Sprite_Append(s);
        for (int i = 0; i < 200; ++i)
            Run_Room->CreateInstance(float((i * 37) % 1000), float((i * 101) % 1000), 0)->SetSpriteIndex(sprite);
        ball = Run_Room->CreateInstance(500.5f, 500.5f, 1);
        ball->SetSpriteIndex(sprite);
        Code_Function_Free();
        GameFunctions_Register();
        GraphicsFunctions_Register();
        ActionFunctions_Register();
        ok = true;
    }
    ~ActionRoom()
    {
        Code_Function_Free();
        Run_FinishGame();
        CarryList_Free();
        Runner_SetRunning(false);
        Room_Free();
        Sprite_Clear();
        Object_Clear();
        ObjectLists_Free();
        Game_Unload();
    }
};

struct Pair
{
    const char* action;
    const char* builtin;
    int kind; // 0 draw sprite, 1 free place, 2 meeting: which arguments the two take
};
const Pair kPairs[] = {
    {"action_draw_sprite", "draw_sprite", 0},
    {"action_if_empty", "place_free", 1},
    {"action_if_object", "place_meeting", 2},
};

using Clock = std::chrono::steady_clock;

// Times `n` calls of one function id with the arguments given.
double Block(CInstance* self, int32_t id, std::vector<Value>& args, int n)
{
    std::vector<Value*> pointers;
    for (Value& v : args)
        pointers.push_back(&v);
    Value result{};
    const auto start = Clock::now();
    for (int k = 0; k < n; ++k)
    {
        Builtin_CallByIndex(self, self, result, int(args.size()), id, pointers.data());
        benchmark::DoNotOptimize(result);
    }
    const auto end = Clock::now();
    Value_Release(result);
    return std::chrono::duration<double, std::nano>(end - start).count();
}

void BM_ActionVsBuiltin(benchmark::State& state)
{
    const Pair& pair = kPairs[state.range(0)];
    state.SetLabel(std::string(pair.action) + " / " + pair.builtin);
    BenchDevice_OpenNull(256);
    {
        ActionRoom room;
        int32_t action = -1, builtin = -1;
        if (!room.ok || !Code_Function_Find(pair.action, &action) || !Code_Function_Find(pair.builtin, &builtin))
        {
            state.SkipWithError("no room or no built-in");
            BenchDevice_Close(false);
            return;
        }
        std::vector<Value> actionArgs, builtinArgs;
        auto r = [](double d) { return Value_MakeReal(d); };
        switch (pair.kind)
        {
        case 0: // sprite, subimage, x, y / sprite, x, y, subimage
            builtinArgs = {r(room.sprite), r(0), r(40), r(60)};
            actionArgs = {r(room.sprite), r(40), r(60), r(0)};
            break;
        case 1: // x, y, objects 0 / x, y
            builtinArgs = {r(510), r(510)};
            actionArgs = {r(510), r(510), r(0)};
            break;
        default: // x, y, obj / obj, x, y
            builtinArgs = {r(510), r(510), r(0)};
            actionArgs = {r(0), r(510), r(510)};
            break;
        }
        constexpr int kBlock = 256;
        double actionNs = 0, builtinNs = 0;
        int64_t calls = 0;
        bool actionFirst = true;
        for (auto _ : state)
        {
            // Each goes first in turn, so neither always meets the state the other left.
            if (actionFirst) actionNs += Block(room.ball, action, actionArgs, kBlock);
            builtinNs += Block(room.ball, builtin, builtinArgs, kBlock);
            if (!actionFirst) actionNs += Block(room.ball, action, actionArgs, kBlock);
            actionFirst = !actionFirst;
            calls += kBlock;
            if (pair.kind == 0) GraphicsFlush();
        }
        state.counters["action_ns"] = actionNs / double(calls);
        state.counters["builtin_ns"] = builtinNs / double(calls);
        state.counters["ratio"] = builtinNs > 0 ? actionNs / builtinNs : 0.0;
        state.SetItemsProcessed(calls * 2);
    }
    BenchDevice_Close(false);
}
BENCHMARK(BM_ActionVsBuiltin)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
} // namespace
