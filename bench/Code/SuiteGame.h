// The game a script-suite program runs in (bench/Code/ScriptSuite*_bench.cpp): its scripts and
// objects from a game description, a room with one instance that is self, loaded afresh for each
// run as byte code or as source text, and the program timed around its work in processor seconds
// beside its anchor.
#pragma once
#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Variable.h"
#include "Code/LuaSide.h"
#include "Function/Function_Register.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "ScriptPack.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A figure the environment gives one program: VANTOR_SUITE_N="walk_1m=131072,sort_1m=100000"
// gives those two their n (VANTOR_SUITE_R their repeat count, the same way); else the default.
inline long SuiteGame_Figure(const char* variable, const char* name, long otherwise)
{
    const char* list = std::getenv(variable);
    if (!list) return otherwise;
    const size_t length = std::strlen(name);
    for (const char* at = list; *at;)
    {
        if (std::strncmp(at, name, length) == 0 && at[length] == '=')
        {
            const long figure = std::strtol(at + length + 1, nullptr, 10);
            if (figure > 0) return figure;
        }
        const char* comma = std::strchr(at, ',');
        if (!comma) break;
        at = comma + 1;
    }
    return otherwise;
}

// Whether a program runs: all of them, or those VANTOR_SUITE_ONLY names ("sieve,movers_xy"), so
// that one program can be measured alone (under callgrind, say) whatever its index.
inline bool SuiteGame_Chosen(const char* name)
{
    const char* list = std::getenv("VANTOR_SUITE_ONLY");
    if (!list) return true;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ',') && (at[length] == ',' || at[length] == '\0')) return true;
    return false;
}

// One game per program and form: its declarations, the object of the instance that runs it, and
// a room holding that instance.
inline bool SuiteGame_Build(const char* declarations, bool sourceText, std::vector<uint8_t>& out, std::string& error)
{
    ScriptPackGame game;
    const std::string description =
        std::string(declarations) + "\n@object suite_runner\n@room suite_room\n@instance suite_runner 0 0\n";
    if (!ScriptPack_Parse(description, game, error)) return false;
    game.sourceText = sourceText;
    return ScriptPack_Build(game, out, error);
}

inline void SuiteGame_RegisterBuiltins()
{
    BuiltinVariables_Init();
    Variable_InitGlobals();
    Constant_RegisterBuiltins();
    // Other benchmarks of this executable may have registered some of these already.
    if (Code_Function_FindBuiltin("string_length") < 0) MathFunctions_Register();
    if (Code_Function_FindBuiltin("instance_create") < 0) GameFunctions_Register();
    if (Code_Function_FindBuiltin("ds_map_create") < 0) DSFunctions_Register();
    if (Code_Function_FindBuiltin("json_decode") < 0) FileFunctions_Register();
}

inline bool SuiteGame_Start(const std::vector<uint8_t>& data)
{
    Game_SetData(data.data(), static_cast<uint32_t>(data.size()));
    if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame())) return false;
    RunGlobal_Init();
    RunGlobal.framePacing = false;
    Run_Start();
    return Instance_ActiveFirst() != nullptr;
}

inline void SuiteGame_Stop()
{
    Run_FinishGame();
    CarryList_Free();
    Runner_SetRunning(false);
    Room_Free();
    Script_Clear();
    Object_Clear();
    ObjectLists_Free();
    Code_ClearTable();
    Game_Unload();
}

// Loads the game in the interpreter's form and runs the code once by the room's instance:
// processor seconds (-1 when the game did not load or the code did not compile) and the global
// "result" as a number.
inline double SuiteGame_Run(const char* name, const char* code, const std::vector<uint8_t>& game, bool tree,
                            double& result)
{
    CodeUseTreeMode = tree;
    double seconds = -1;
    result = 0;
    if (SuiteGame_Start(game))
    {
        CInstance* self = Instance_ActiveFirst();
        const int32_t resultId = Code_Variable_FindOrAdd("result");
        Value none = Value_MakeUndefined();
        Variable_SetGlobal(resultId, ARRAY_INDEX_NONE, none); // a run that sets nothing agrees with nobody
        CCode compiled(code, 0);
        if (compiled.Compile(name))
        {
            Value out = Value_MakeUndefined();
            const double start = CpuSeconds();
            Code_Execute(self, self, &compiled, out);
            seconds = CpuSeconds() - start;
            Value_Release(out);
            Value r = Value_MakeUndefined();
            Variable_GetGlobal(resultId, ARRAY_INDEX_NONE, r);
            result = Value_AsReal(r);
            Value_Release(r);
        }
    }
    SuiteGame_Stop();
    CodeUseTreeMode = false;
    return seconds;
}

// One iteration a run: the program as byte code, its anchor's command (which prints its seconds
// and result), then the program on the tree interpreter. Counters: the seconds of each side
// (vm_s, <anchor>_s, tree_s), the ratios to the anchor, and results_equal (all three exactly).
// With VANTOR_SUITE_VM_ONLY set only the byte code runs (vm_s and its result): the form an
// instruction count of the byte-code side takes (bench/loop_rounds.py). VANTOR_SUITE_NO_TREE
// leaves the tree out (tree_s 0, results_equal of byte code and the anchor).
inline void SuiteGame_Measure(benchmark::State& state, const char* name, const char* declarations, const char* code,
                              const std::string& anchorCommand, const std::string& anchor)
{
    if (!SuiteGame_Chosen(name))
    {
        state.SkipWithError("not chosen by VANTOR_SUITE_ONLY");
        return;
    }
    SuiteGame_RegisterBuiltins();
    std::vector<uint8_t> byteCode, sourceText;
    std::string error;
    if (!SuiteGame_Build(declarations, false, byteCode, error) || !SuiteGame_Build(declarations, true, sourceText, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    double vm = 0, tree = 0, other = 0, vmResult = 0, treeResult = 0, otherResult = 0;
    if (std::getenv("VANTOR_SUITE_VM_ONLY"))
    {
        for (auto _ : state)
        {
            vm = SuiteGame_Run(name, code, byteCode, false, vmResult);
            state.SetIterationTime(vm > 0 ? vm : 0);
        }
        state.counters["vm_s"] = vm;
        state.counters["vm_result"] = vmResult;
        return;
    }
    const bool skipTree = std::getenv("VANTOR_SUITE_NO_TREE") != nullptr;
    for (auto _ : state)
    {
        vm = SuiteGame_Run(name, code, byteCode, false, vmResult);
        other = RunAnchor(anchorCommand, otherResult);
        if (skipTree) treeResult = vmResult;
        else tree = SuiteGame_Run(name, code, sourceText, true, treeResult);
        state.SetIterationTime(vm > 0 ? vm : 0);
    }
    if (vm < 0 || tree < 0 || other < 0)
    {
        state.SkipWithError("a side did not run");
        return;
    }
    state.counters["vm_s"] = vm;
    state.counters[anchor + "_s"] = other;
    state.counters["tree_s"] = tree;
    state.counters["vm_per_" + anchor] = vm / other;
    state.counters["tree_per_" + anchor] = tree / other;
    const bool equal = vmResult == otherResult && treeResult == otherResult;
    state.counters["results_equal"] = equal ? 1 : 0;
    if (!equal)
        std::fprintf(stderr, "%s: byte code %.17g, tree %.17g, %s %.17g\n", name, vmResult, treeResult, anchor.c_str(),
                     otherResult);
}
