// Shared set-up for tests that compile and run script text: two test built-ins ("out" appends its
// arguments to a transcript, "twice" takes exactly one), a self instance, globals, and Run, which
// compiles a text and executes it in the chosen interpreter.
#pragma once
#include "Code/Code_Compiler.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Option/Option_Main.h"
#include "Run/Run_Instance.h"
#include "Runner/GameFixture.h"
#include "Runner/Runner_Form.h"
#include "ScriptPack.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::string& ScriptTranscript()
{
    static std::string text;
    return text;
}

inline void AppendValueText(std::string& out, const Value& v)
{
    char buf[64];
    switch (v.Kind())
    {
    case VALUE_REAL:
        std::snprintf(buf, sizeof buf, "%.17g", v.real);
        out += buf;
        break;
    case VALUE_STRING: out += v.str ? v.str : ""; break;
    case VALUE_UNDEFINED: out += "undefined"; break;
    default: out += "?"; break;
    }
}

inline void F_TestOut(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    std::string& t = ScriptTranscript();
    for (int i = 0; i < argc; ++i)
    {
        if (i) t += ',';
        AppendValueText(t, args[i]);
    }
    t += ';';
    Value_SetReal(result, argc);
}

inline void F_TestTwice(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, Value_AsReal(args[0]) * 2);
}

// Builds a game with script_pack's builder and loads it as the runner does, with the built-in
// variables in place, and with its debug side file when side is given (a byte-code game's sources
// and line tables); the bytes must outlive its code. "" when loaded, else what failed.
inline std::string Harness_LoadPacked(const ScriptPackGame& game, std::vector<uint8_t>& bytes,
                                      std::vector<uint8_t>* side = nullptr)
{
    std::string error;
    if (!ScriptPack_Build(game, bytes, error, side)) return "build: " + error;
    ResetGameState();
    BuiltinVariables_Init();
    Variable_InitGlobals();
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (side) Game_SetDebugData(side->data(), static_cast<uint32_t>(side->size()));
    if (!Game_ReadHeader(GameLoad.base, GameLoad.size, false) || !LoadGameData() || !PrepareGame()) return "load";
    return "";
}

struct ScriptHarness
{
    CInstance* self;
    CInstance* other;

    ScriptHarness()
    {
        ResetGameState();
        Code_Function_Free();
        Code_Function_Add("out", F_TestOut, -1);
        Code_Function_Add("twice", F_TestTwice, 1);
        BuiltinVariables_Init();
        Variable_InitGlobals();
        Constant_RegisterBuiltins();
        self = new CInstance(0.0f, 0.0f, 100001, 0, false);
        other = new CInstance(0.0f, 0.0f, 100002, 0, false);
        ScriptTranscript().clear();
        Error_SetTestCapture(true);
    }
    ~ScriptHarness()
    {
        delete self;
        delete other;
        Error_SetTestCapture(false);
        CodeUseTreeMode = false;
        Code_Function_Free();
        Constant_Free();
        ResetGameState();
    }

    // Compiles and runs statement code; answers the transcript, or "compile: <error>" /
    // "run: <error>" when a step fails.
    std::string Run(const char* text, bool tree)
    {
        CodeUseTreeMode = tree;
        ScriptTranscript().clear();
        Error_ResetState();
        CCode code(text, 0);
        if (!code.Compile("test"))
        {
            CodeUseTreeMode = false;
            return std::string("compile: ") + (CodeErrorText ? CodeErrorText : "");
        }
        Value result = Value_MakeUndefined();
        bool ok = Code_Execute(self, other, &code, result);
        Value_Release(result);
        CodeUseTreeMode = false;
        if (!ok) return std::string("run: ") + (CodeErrorText ? CodeErrorText : "");
        return ScriptTranscript();
    }

    // Compiles an expression; its value as text.
    std::string Eval(const char* text, bool tree)
    {
        CodeUseTreeMode = tree;
        Error_ResetState();
        CCode code(text, 1);
        std::string out;
        if (!code.Compile("expr")) out = std::string("compile: ") + (CodeErrorText ? CodeErrorText : "");
        else
        {
            Value result = Value_MakeUndefined();
            if (Code_Execute(self, other, &code, result)) AppendValueText(out, result);
            else out = std::string("run: ") + (CodeErrorText ? CodeErrorText : "");
            Value_Release(result);
        }
        CodeUseTreeMode = false;
        return out;
    }
};
