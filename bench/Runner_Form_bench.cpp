// Game data loading and variable access: a container of the shipped game's shape (12 objects with
// 35 events, 265 script-table entries, 4 rooms) loaded through both passes and prepared, and the
// by-id paths compiled code takes for built-in and list variables and for slots of other instances.
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/Code_Console.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_Main.h"

#include <benchmark/benchmark.h>

namespace
{
void NoEvent(CInstance*, CInstance*) {}

// The table is built on first use and never resized, so the pointer handed to the game descriptor
// stays valid for the whole process.
std::vector<ScriptTableEntry>& Table()
{
    static std::vector<ScriptTableEntry> table(265, ScriptTableEntry{"e", NoEvent, nullptr});
    return table;
}

std::vector<uint8_t> GameShapedContainer()
{
    FormWriter w;
    for (int r = 0; r < 4; ++r)
        w.AddRoom("room" + std::to_string(r));
    w.header.roomOrder = {0, 1, 2, 3};
    w.scripts = {FormScript{"sec", 0}};
    // Code 0 belongs to the script, so events take 1 to 35. Twelve objects with three events each
    // would need 36; the limit leaves the last object with two, codes 34 and 35.
    int code = 1;
    for (int o = 0; o < 12; ++o)
    {
        FormObject& object = w.AddObject("obj" + std::to_string(o), o > 0 && o < 7 ? 0 : -100);
        for (int e = 0; e < 3 && code < 36; ++e)
            object.events[e == 0 ? 0 : 3].push_back({e, code++});
    }
    return w.Build();
}

// Game data, scripts, objects, code and variables live in globals, so each benchmark that loads or
// declares a game starts and ends with this.
void ResetAll()
{
    Game_Unload();
    Script_Clear();
    Object_Clear();
    Code_ClearTable();
    Code_Variable_ResetForTest();
}

void BM_LoadGameShapedContainer(benchmark::State& state)
{
    // Console output during loading would otherwise be part of the measured time.
    Console_SetStdoutEnabled(false);
    std::vector<uint8_t> data = GameShapedContainer();
    for (auto _ : state)
    {
        // Runs inside the timed loop, so the figure includes taking down the game loaded by the
        // previous iteration.
        ResetAll();
        // The 265 must match the length of Table().
        CompiledGameDescriptor d{nullptr, 0, 13, 91, 265, nullptr, nullptr, Table().data()};
        Game_SetDescriptor(d);
        Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
        bool ok = Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
        benchmark::DoNotOptimize(ok);
    }
    ResetAll();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LoadGameShapedContainer);

void BM_ListVariableSetGet(benchmark::State& state)
{
    CVariableList list;
    Value v = Value_MakeReal(1.0);
    Value out = Value_MakeUndefined();
    int32_t id = 100000;
    for (auto _ : state)
    {
        // The first 128 iterations add variables; from then on Set overwrites existing ones.
        list.Set(id, ARRAY_INDEX_NONE, v);
        list.Get(id, ARRAY_INDEX_NONE, out);
        // The mask wraps the offset: after 100127 comes 128 & 127 = 0, so the id returns to
        // 100000.
        id = 100000 + ((id - 100000 + 1) & 127); // 128 variables: chains of two per bucket
        benchmark::DoNotOptimize(out.real);
    }
}
BENCHMARK(BM_ListVariableSetGet);

void BM_SlotBySelectorObject(benchmark::State& state)
{
    Console_SetStdoutEnabled(false);
    ResetAll();
    // Declares 91 variable slots, so slot 83 used below is in range. This and object 0 are set up
    // before the instances that refer to them.
    CompiledGameDescriptor d{nullptr, 0, 0, 91, 0, nullptr, nullptr, nullptr};
    Game_SetDescriptor(d);
    Object_Add();
    std::vector<CInstance*> instances;
    for (int i = 0; i < 200; ++i)
        instances.push_back(new CInstance(0, 0, 100001 + i, 0, true));
    Value v = Value_MakeReal(2.0);
    Value out = Value_MakeUndefined();
    for (auto _ : state)
    {
        // Selector 0 is an object index and writes to 200 instances, while 100100 is an instance
        // id and reads from one, the hundredth made.
        Variable_SetSlotBySelector(0, 83, ARRAY_INDEX_NONE, v); // every instance of the object
        Variable_GetSlotBySelector(100100, 83, ARRAY_INDEX_NONE, out);
        benchmark::DoNotOptimize(out.real);
    }
    // Instances are deleted while their object still exists; ResetAll clears the objects
    // afterwards.
    for (CInstance* i : instances)
        delete i;
    ResetAll();
}
BENCHMARK(BM_SlotBySelectorObject);
} // namespace
