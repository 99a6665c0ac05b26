// The built-in function registry: one table of every script-level built-in, filled by the
// registrars at start-up, looked up by name at load and compile time and called by index
// afterwards. Also the argument getters that handlers use to read typed arguments.
// Depends on: Code_Value (arguments and results), Code_Error (wrong argument kinds), Script_Main
// and Extension_Main (name lookups that hide built-ins).
// Main thread only. Entry indexes never change between start-up and Code_Function_Free.
#pragma once
#include "Base/Convert.h"
#include "Code/Code_Value.h"
#include "Debug/Debug_Profiler.h"

#include <cstdint>

// Every built-in has this form. The handler sets `result` before any early return; callers hand
// it a result that holds no payload.
using BuiltinHandler = void (*)(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

constexpr int BUILTIN_NAME_MAX = 64; // including the NUL

struct BuiltinFunctionEntry
{
    char name[BUILTIN_NAME_MAX];
    BuiltinHandler handler;
    int32_t argCount;  // -1 accepts any number
    int32_t callCount; // -1 at registration; counted by both interpreters
};

// Function ids shared by built-ins, scripts and extension functions.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;    // script index + 100000
constexpr int32_t FUNCTION_ID_SCRIPT_EXECUTE = 499999; // only when the game is not a compiled build
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000; // extension function id + 500000
constexpr int32_t FUNCTION_TABLE_GROWTH = 500;

// The table (process-wide; read directly by the interpreters).
extern BuiltinFunctionEntry* BuiltinFunctions;
extern int32_t BuiltinFunctionCount;
extern int32_t BuiltinFunctionCapacity;
// The entry being called: set by Builtin_CallByIndex and both interpreters' calls; named in the
// argument getters' messages. Builtin_Run puts the one before back after the handler; the byte
// code's call records leave theirs set until the next call instead (one store a call), and each
// byte-code run puts back the one it started under, so that a handler that ran code is named
// again after it. Null outside any call and run.
extern BuiltinFunctionEntry* CurrentBuiltin;
// True when the game's code is linked in as native functions (set by the loader). A compiled
// build has no "script_execute" pseudo id.
extern bool CodeCompiledBuild;

// Registers a built-in and answers the new entry count. Names of 64 characters or more are a
// programming error of the registrar: they are cut to 63 and a debug console line says so.
int32_t Code_Function_Add(const char* name, BuiltinHandler handler, int32_t argCount);
// Gives the first entry with exactly this name the new handler; nothing when there is none.
void Code_Function_Replace(const char* name, BuiltinHandler handler);
// Finds a function id by name: scripts first, then extension functions, then (not in a compiled
// build) "script_execute", then the built-in table. `outId` is -1 when nothing matches.
bool Code_Function_Find(const char* name, int32_t* outId);
// Index of the built-in table entry with exactly this name (pseudo ids and scripts aside), or -1.
int32_t Code_Function_FindBuiltin(const char* name);
// Argument count of a function id: a built-in's count (-100 outside the table), -1 for a script,
// an extension function's count (-100 when no package holds it).
int32_t Code_Function_GetArgCount(int32_t id);
// Frees the table (shutdown).
void Code_Function_Free();

// The call used by compiled code: releases `result`, copies the arguments (so the handler may
// change or release them freely), calls the handler and releases the copies. No argument count
// check: compiled code passes what its source passed. An index outside the table leaves the
// result Undefined and reports a runtime error.
Value& Builtin_CallByIndex(CInstance* self, CInstance* other, Value& result, int argc, int32_t index,
                           Value** args);

// Runs a built-in's handler on arguments of its own, profiled under its index, as the running
// built-in while it runs (a nested call puts the caller's back). Kept in line: both interpreters
// run every built-in call through it.
__attribute__((always_inline)) inline void Builtin_Run(BuiltinFunctionEntry* entry, int32_t index, Value& result,
                                                       CInstance* self, CInstance* other, int argc, Value* args)
{
    BuiltinFunctionEntry* previous = CurrentBuiltin;
    CurrentBuiltin = entry;
    {
        ProfileMark mark(PROFILE_BUILTIN, index);
        entry->handler(result, self, other, argc, args);
    }
    CurrentBuiltin = previous;
}

// Typed argument getters for handlers (k counts from 0). A wrong kind reports
// "<built-in> argument <k+1> incorrect type expecting ..." through Script_RuntimeError and, when
// that returns, answers the failure value: 0, 0, -1 and null. The kind nearly every argument has
// (a plain Real; a text for the text getter) is read in line, any other in the getter's Other.
double Arg_GetRealOther(const Value* args, int k);
int32_t Arg_GetInt32Other(const Value* args, int k);
intptr_t Arg_GetPointerOther(const Value* args, int k);
const char* Arg_GetStringOther(const Value* args, int k);
inline double Arg_GetReal(const Value* args, int k)
{
    return args[k].kind == VALUE_REAL ? args[k].real : Arg_GetRealOther(args, k);
}
// Reals truncate toward zero.
inline int32_t Arg_GetInt32(const Value* args, int k)
{
    return args[k].kind == VALUE_REAL ? Real_TruncToInt32OrMin(args[k].real) : Arg_GetInt32Other(args, k);
}
// Reals truncate; Int64/Int32/Ptr low 32 bits.
inline intptr_t Arg_GetPointer(const Value* args, int k)
{
    return args[k].kind == VALUE_REAL ? Real_TruncToInt32OrMin(args[k].real) : Arg_GetPointerOther(args, k);
}
// Not a copy: valid while the argument lives.
inline const char* Arg_GetString(const Value* args, int k)
{
    return args[k].kind == VALUE_STRING ? args[k].str : Arg_GetStringOther(args, k);
}
