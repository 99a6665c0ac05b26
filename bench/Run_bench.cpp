// Steps per second: a room of N instances, each with a step event and an alarm that re-arms
// itself, stepped through whole frames with pacing off (items per second = steps per second).
// Instances found by id: n instances outside any room, every id found in the order the ids were
// taken or in a shuffled order (items per second = finds per second).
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
#include "Script/Script_Main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
void Step(CInstance* self, CInstance*)
{
    self->x += 1.0f;
}
void Alarm(CInstance* self, CInstance*)
{
    self->SetAlarm(0, 5);
}
void Create(CInstance* self, CInstance*)
{
    self->SetAlarm(0, 1 + self->id % 5);
}

ScriptTableEntry g_table[] = {
    {"step", Step, nullptr}, {"alarm", Alarm, nullptr}, {"create", Create, nullptr}};

void BM_StepRoom(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FormWriter w;
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    w.header.lastInstanceId = 100000 + count;
    FormObject& o = w.AddObject("obj");
    o.events[EVENT_STEP].push_back({0, 0});
    o.events[EVENT_ALARM].push_back({0, 1});
    o.events[EVENT_CREATE].push_back({0, 2});
    for (int i = 0; i < count; ++i)
    {
        FormRoomInstance n;
        n.id = 100001 + i;
        n.x = i % 640;
        n.y = i / 640;
        w.rooms[0]->instances.push_back(n);
    }
    std::vector<uint8_t> data = w.Build();
    Game_Unload();
    CompiledGameDescriptor d{nullptr, 0, 0, 4, 3, nullptr, nullptr, g_table};
    Game_SetDescriptor(d);
    Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
    if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame()))
    {
        state.SkipWithError("the game did not load");
        return;
    }
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    for (auto _ : state)
        Run_Frame();
    state.SetItemsProcessed(state.iterations());
    Run_FinishGame();
    CarryList_Free();
    Runner_SetRunning(false);
    Room_Free();
    Object_Clear();
    ObjectLists_Free();
    Game_Unload();
}

void BM_InstanceFindById(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    std::vector<CInstance*> made;
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < count; ++k)
    {
        made.push_back(new CInstance(0.0f, 0.0f, 100001 + k, 0, false));
        InstanceHash_Add(made.back());
        ids.push_back(100001 + k);
    }
    if (state.range(1)) std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    int64_t found = 0;
    for (auto _ : state)
        for (int32_t id : ids)
            found += Instance_FindById(id) != nullptr;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(state.range(1) ? "shuffled" : "in a row");
    for (CInstance* i : made)
        delete i;
}
} // namespace

BENCHMARK(BM_StepRoom)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstanceFindById)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
