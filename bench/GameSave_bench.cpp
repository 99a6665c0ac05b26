// Saved games and time lines, unpaced.
// BM_GameSaveLoad: game_save to a file plus the applied game_load of a level of 500 instances (the
// size of a QUENBO level), each with 8 variable slots, and 100 tiles; one save and one load a
// pass. Anchor: bench/love/save (LÖVE 11.4 packing, writing, reading and unpacking the same
// fields).
// BM_GameSaveTwoTexts: game_save and the applied game_load of a game whose globals hold two texts
// of 150 MB (a stream past any one text's length): seconds, the texts' lengths read back and the
// process's peak resident memory (run it alone for its own peak).
// BM_TimeLineStage / BM_AlarmStage: 10,000 instances, each running one moment a step through a
// time line, against the same instances re-arming an alarm every step.
#include "Code/Code_Variable.h"
#include "Linux/Platform.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_GameSave.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Support/Support_File.h"
#include "TimeLine/TimeLine_Main.h"
#include "TimeLine/TimeLine_Readers.h"
#include "Variable/Variable_Main.h"
#include "../tests/Code/ValueShapes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Moment(CInstance* self, CInstance*)
{
    self->x += 1.0f;
}
void Alarm(CInstance* self, CInstance*)
{
    self->x += 1.0f;
    self->SetAlarm(0, 1);
}
void Create(CInstance* self, CInstance*)
{
    self->SetAlarm(0, 1);
}
ScriptTableEntry g_table[] = {{"moment", Moment, nullptr}, {"alarm", Alarm, nullptr}, {"create", Create, nullptr}};

// Loads and starts a one-room game of `count` instances of object 0 (with the given events).
bool StartGame(int count, int slots, bool alarm, int tiles, std::vector<uint8_t>& data)
{
    FormWriter w;
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    w.header.lastInstanceId = 100000 + count;
    FormObject& o = w.AddObject("obj");
    if (alarm)
    {
        o.events[EVENT_ALARM].push_back({0, 1});
        o.events[EVENT_CREATE].push_back({0, 2});
    }
    for (int i = 0; i < count; ++i)
    {
        FormRoomInstance n;
        n.id = 100001 + i;
        n.x = i % 640;
        n.y = i / 640;
        w.rooms[0]->instances.push_back(n);
    }
    for (int i = 0; i < tiles; ++i)
    {
        FormRoomTile t;
        t.id = 10000001 + i;
        t.x = (i % 20) * 16;
        t.y = (i / 20) * 16;
        w.rooms[0]->tiles.push_back(t);
    }
    w.timeLines.push_back(FormTimeLine{"every_step", {{0, 0}}}); // one moment at 0: code "moment"
    data = w.Build();
    Game_Unload();
    CompiledGameDescriptor d{nullptr, 0, 0, slots, 3, nullptr, nullptr, g_table};
    Game_SetDescriptor(d);
    Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
    if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame())) return false;
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    return true;
}

void StopGame()
{
    Run_FinishGame();
    CarryList_Free();
    Runner_SetRunning(false);
    Room_Free();
    Object_Clear();
    ObjectLists_Free();
    Game_Unload();
}

void BM_GameSaveLoad(benchmark::State& state)
{
    std::vector<uint8_t> data;
    if (!StartGame(500, 8, false, 100, data))
    {
        state.SkipWithError("the game did not load");
        return;
    }
    for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        for (int32_t k = 0; k < i->slotCount; ++k)
            Value_SetReal(i->slots[k], k * 1.5);
    char folder[] = "/tmp/vantor_bench_save_XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    FileArea_SetSaveArea(folder);
    for (auto _ : state)
    {
        GameSave_WriteFile("level.sav");
        GameSave_LoadFile("level.sav");
        if (!GameSave_Apply()) state.SkipWithError("the load failed");
    }
    state.SetItemsProcessed(state.iterations());
    FileArea_SetSaveArea(nullptr);
    std::system((std::string("rm -rf ") + folder).c_str());
    StopGame();
}

void BM_GameSaveTwoTexts(benchmark::State& state)
{
    std::vector<uint8_t> data;
    char folder[] = "/tmp/vantor_bench_save_XXXXXX";
    if (!StartGame(1, 8, false, 0, data) || !mkdtemp(folder))
    {
        state.SkipWithError("the game did not start");
        return;
    }
    FileArea_SetSaveArea(folder);
    if (!GlobalVariables) Variable_InitGlobals();
    constexpr size_t kBytes = 150000000;
    const int32_t names[] = {Code_Variable_AddName("big_a"), Code_Variable_AddName("big_b")};
    for (int k = 0; k < 2; ++k)
    {
        Value v = FilledText(kBytes, static_cast<char>('a' + k));
        GlobalVariables->Set(names[k], ARRAY_INDEX_NONE, v);
        Value_Release(v);
    }
    for (auto _ : state)
    {
        if (!GameSave_WriteFile("big.sav")) state.SkipWithError("the save was refused");
        GameSave_LoadFile("big.sav");
        if (!GameSave_Apply()) state.SkipWithError("the load failed");
    }
    double read = 0;
    for (const int32_t name : names)
    {
        Value out = Value_MakeUndefined();
        if (GlobalVariables->Get(name, ARRAY_INDEX_NONE, out) && out.Kind() == VALUE_STRING)
            read += double(std::strlen(out.str));
        Value_Release(out);
        Value zero = Value_MakeReal(0.0);
        GlobalVariables->Set(name, ARRAY_INDEX_NONE, zero);
    }
    PlatformProcessUsage usage{};
    Platform_GetProcessUsage(&usage);
    state.counters["bytes_read_back"] = read;
    state.counters["peak_MiB"] = double(usage.peakResidentKiB) / 1024.0;
    FileArea_SetSaveArea(nullptr);
    std::system((std::string("rm -rf ") + folder).c_str());
    StopGame();
}

// 10,000 instances; with `timeline` each runs a time line whose one moment at 0 it loops over
// every step, else each runs an alarm that re-arms itself every step.
void StageBench(benchmark::State& state, bool timeline)
{
    std::vector<uint8_t> data;
    if (!StartGame(10000, 0, !timeline, 0, data))
    {
        state.SkipWithError("the game did not load");
        return;
    }
    if (timeline)
    {
        // Looping over a single moment at 0 runs it every step.
        int32_t line = TimeLine_Find("every_step");
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        {
            i->timeline_index = line;
            i->timeline_speed = 1.0f;
            i->timeline_loop = true;
            i->timeline_running = true;
        }
    }
    for (auto _ : state)
        Run_Frame();
    state.SetItemsProcessed(state.iterations() * 10000);
    StopGame();
}

void BM_TimeLineStage(benchmark::State& state)
{
    StageBench(state, true);
}
void BM_AlarmStage(benchmark::State& state)
{
    StageBench(state, false);
}
} // namespace

BENCHMARK(BM_GameSaveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameSaveTwoTexts)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeLineStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmStage)->Unit(benchmark::kMillisecond);
