// Collision queries in a room of N instances of 16 x 16 boxes spread over a 4096 x 4096 room:
// place_meeting against one object (the game's per-step test of its ball) and against all, and
// instance_position at a point. Every query takes its candidates from the collision index, so the
// cost of a query should stay about the same as N grows (the density grows too: a few more meet);
// items per second = queries per second. Also the activation cycle the game runs every 0.1 s.
#include "Graphics/Graphics_Bitmap32.h"
#include "Motion/Motion_Main.h"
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
#include <vector>

namespace
{
struct Room
{
    CInstance* ball = nullptr;
    bool ok = false;

    explicit Room(int count)
    {
        FormWriter w;
        w.AddRoom("room0");
        w.rooms[0]->width = w.rooms[0]->height = 4096;
        w.header.roomOrder = {0};
        w.AddObject("wall").solid = true;
        w.AddObject("ball");
        std::vector<uint8_t> data = w.Build();
        bytes = data;
        Game_Unload();
        Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame()))
            return;
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
        CSprite* s = new CSprite();
        CBitmap32** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
        frames[0] = CBitmap32::FromPixels(px.data(), 16, 16);
        s->AdoptBitmaps(frames, 1);
        const int32_t sprite = Sprite_Append(s);
        // A grid of walls with gaps, so most boxes are rejected and a few are met.
        for (int i = 0; i < count; ++i)
        {
            CInstance* wall = Run_Room->CreateInstance(float((i * 37) % 4080), float((i * 101) % 4080), 0);
            wall->SetSpriteIndex(sprite);
        }
        ball = Run_Room->CreateInstance(2000.5f, 2000.5f, 1);
        ball->SetSpriteIndex(sprite);
        ok = true;
    }
    ~Room()
    {
        Run_FinishGame();
        CarryList_Free();
        Runner_SetRunning(false);
        Room_Free();
        Sprite_Clear();
        Object_Clear();
        ObjectLists_Free();
        Game_Unload();
    }
    std::vector<uint8_t> bytes;
};

void BM_PlaceMeetingObject(benchmark::State& state)
{
    Room room(int(state.range(0)));
    if (!room.ok) return state.SkipWithError("the game did not load");
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x >= 4000.0f ? 0.0f : x + 7.0f;
        benchmark::DoNotOptimize(Instance_Place(room.ball, x, 2000.0f, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlaceFree(benchmark::State& state)
{
    Room room(int(state.range(0)));
    if (!room.ok) return state.SkipWithError("the game did not load");
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x >= 4000.0f ? 0.0f : x + 7.0f;
        benchmark::DoNotOptimize(Place_Free(room.ball, x, 2000.0f));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_InstancePosition(benchmark::State& state)
{
    Room room(int(state.range(0)));
    if (!room.ok) return state.SkipWithError("the game did not load");
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x >= 4000.0f ? 0.0f : x + 7.0f;
        benchmark::DoNotOptimize(Instance_Position(x, 1234.0f, TARGET_ALL));
    }
    state.SetItemsProcessed(state.iterations());
}
// The game's pattern every 0.1 s: everything back, then whatever lies outside a 640 x 360 view
// away, and the lists updated.
void BM_ActivationCycle(benchmark::State& state)
{
    Room room(int(state.range(0)));
    if (!room.ok) return state.SkipWithError("the game did not load");
    for (auto _ : state)
    {
        Instance_ActivateAll();
        Instance_DeactivateRegion(room.ball, 1700.0f, 1800.0f, 640.0f, 360.0f, false, true);
        Run_UpdateActiveLists();
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_ActivationCycle)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceMeetingObject)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceFree)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstancePosition)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
