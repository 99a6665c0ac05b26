// The byte-code interpreter and the tree interpreter against Lua 5.4 (Debian's lua5.4, run in the
// same process run, each side timed around its work): recursive fib(30) (byte code only: the tree
// has no scripts), 20 million rounds of multiply and mod, a 1000 x 2000 array filled and summed five
// times, a million short texts built, and the plain join of 200,000 numbers into one text.
// Counters: seconds per side, the ratios to Lua, and whether the results agree.
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Variable.h"
#include "Code/LuaSide.h"
#include "Code/VM_Exec.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"
#include "ScriptPack.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"
#include "Function/Function_Register.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
struct Program
{
    const char* name;
    const char* script; // room code; the result is left in the global "result"
    const char* lua;
    bool tree;
};

const Program kPrograms[] = {
    {"fib", "global.result = fib(30);", "fib.lua", false},
    {"modmul", "var v, i; v = 1; for (i = 0; i < 20000000; i += 1) v = (v * 7 + i) mod 1000003; global.result = v;",
     "modmul.lua", true},
    {"array",
     "var i, j, s; for (i = 0; i < 1000; i += 1) for (j = 0; j < 2000; j += 1) a[i, j] = i + j; s = 0; "
     "repeat (5) for (i = 0; i < 1000; i += 1) for (j = 0; j < 2000; j += 1) s += a[i, j]; global.result = s;",
     "array.lua", true},
    {"strings",
     "var i, n, t; n = 0; for (i = 0; i < 1000000; i += 1) { t = \"item\" + string(i); n += string_length(t); } "
     "global.result = n;",
     "strings.lua", true},
    {"join", "var i, s; s = \"\"; for (i = 0; i < 200000; i += 1) s += \",\" + string(i); global.result = string_length(s);",
     "join.lua", false},
};

std::vector<uint8_t> g_game;

void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    BuiltinVariables_Init();
    Variable_InitGlobals();
    MathFunctions_Register();
    Constant_RegisterBuiltins();
    ScriptPackGame game;
    game.scripts = {{"fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"}};
    game.roomCode = "";
    std::string error;
    ScriptPack_Build(game, g_game, error);
    Game_SetData(g_game.data(), static_cast<uint32_t>(g_game.size()));
    Game_ReadHeader(GameLoad.base, GameLoad.size, false);
    LoadGameData();
    PrepareGame();
}

// Processor seconds to run the text once; the global result as a number.
double RunScript(const char* text, bool tree, double& result)
{
    CodeUseTreeMode = tree;
    CCode code(text, 0);
    code.Compile("bench");
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    Value out = Value_MakeUndefined();
    const double start = CpuSeconds();
    Code_Execute(&self, &self, &code, out);
    const double seconds = CpuSeconds() - start;
    Value_Release(out);
    Value r = Value_MakeUndefined();
    Variable_GetGlobal(Code_Variable_FindOrAdd("result"), ARRAY_INDEX_NONE, r);
    result = Value_AsReal(r);
    Value_Release(r);
    CodeUseTreeMode = false;
    return seconds;
}

void BM_ScriptVM(benchmark::State& state)
{
    Setup();
    const Program& p = kPrograms[state.range(0)];
    state.SetLabel(p.name);
    double vm = 0, tree = 0, lua = 0, vmResult = 0, treeResult = 0, luaResult = 0;
    for (auto _ : state)
    {
        vm = RunScript(p.script, false, vmResult);
        lua = RunLua(p.lua, luaResult);
        if (p.tree) tree = RunScript(p.script, true, treeResult);
        state.SetIterationTime(vm);
    }
    state.counters["vm_s"] = vm;
    state.counters["lua_s"] = lua;
    state.counters["vm_per_lua"] = lua > 0 ? vm / lua : -1;
    if (p.tree)
    {
        state.counters["tree_s"] = tree;
        state.counters["tree_per_lua"] = lua > 0 ? tree / lua : -1;
    }
    state.counters["results_equal"] =
        (vmResult == luaResult && (!p.tree || treeResult == luaResult)) ? 1 : 0;
}
} // namespace

BENCHMARK(BM_ScriptVM)->DenseRange(0, 4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
