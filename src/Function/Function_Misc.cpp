// Function_Misc: the miscellaneous built-ins. Registered here so far: the event built-ins, which
// let a script perform events itself (event_perform, event_user, event_perform_object,
// event_inherited), and the external-call built-ins, which define and call native library
// functions (external_define, external_call, external_free and the fixed-size pairs); the rest of
// the module registers after them.
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Run/Run_Flags.h"
#include "Support/Support_DLL.h"

namespace
{
int32_t ArgInt(const Value* args, int i)
{
    return Real_ToInt32Round(Value_AsReal(args[i]));
}

void F_EventPerform(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    Value_SetReal(result, 0.0);
    PerformInstanceEvent(self, other, ArgInt(args, 0), ArgInt(args, 1));
}

void F_EventUser(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    Value_SetReal(result, 0.0);
    PerformInstanceEvent(self, other, EVENT_OTHER, ArgInt(args, 0) + 10);
}

void F_EventPerformObject(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    Value_SetReal(result, 0.0);
    PerformObjectEvent(self, other, ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2));
}

void F_EventInherited(Value& result, CInstance* self, CInstance* other, int, Value*)
{
    Value_SetReal(result, 0.0);
    CObject* object = Object_GetByIndex(CurrentEventObject);
    if (object == nullptr || object->parent == nullptr) return;
    PerformObjectEvent(self, other, object->parent->index, CurrentEventType, CurrentEventNumber);
}

// --- External calls ------------------------------------------------------------------------------
// Library and function names are the texts of string arguments; an argument type is a text when it
// rounds to 1 (ty_string), else a real. Failures are non-fatal runtime errors.
const char* ArgText(const Value* args, int i)
{
    return Value_IsString(args[i]) ? args[i].str : nullptr;
}

// Defines through the native-call layer; the result is the id, -1 with a message on failure.
void DefineExternal(Value& result, const Value* args, int32_t n, const bool* texts, int32_t convention,
                    int32_t resultType)
{
    const int32_t id = DLL_Define(ArgText(args, 0), ArgText(args, 1), convention, n, texts, resultType == 1);
    Value_SetReal(result, id);
    if (id == -1) Error_ReportRuntime("Error defining an external function.", false);
}

// (library, function, call type, result type, n, then n argument types)
void F_ExternalDefine(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const int32_t n = argc >= 5 ? ArgInt(args, 4) : -1;
    if (argc < 5 || int64_t(argc) != int64_t(n) + 5)
    {
        Error_ReportRuntime("Wrong number of arguments to external_define()", false);
        return;
    }
    if (n > DLL_MAX_ARGS)
    {
        Error_ReportRuntime("DLL functions can have at most 16 arguments", false);
        return;
    }
    bool texts[DLL_MAX_ARGS] = {};
    bool anyText = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t type = ArgInt(args, 5 + i);
        texts[i] = type == 1;
        anyText = anyText || type != 0;
    }
    if (n > DLL_MAX_TEXT_ARGS_COUNT && anyText)
    {
        Error_ReportRuntime("DLL functions with more than 4 arguments cannot have string arguments", false);
        return;
    }
    DefineExternal(result, args, n, texts, ArgInt(args, 2), ArgInt(args, 3));
}

// external_define0 .. 4: (library, function, N argument types, result type); 5 .. 8: (library,
// function, result type) with N reals.
template <int32_t N>
void F_ExternalDefineN(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    constexpr bool typed = N <= DLL_MAX_TEXT_ARGS_COUNT;
    if (argc < (typed ? N + 3 : 3))
    {
        Error_ReportRuntime("Wrong number of arguments to function or script.", false);
        return;
    }
    bool texts[DLL_MAX_ARGS] = {};
    if constexpr (typed)
        for (int32_t i = 0; i < N; ++i)
            texts[i] = ArgInt(args, 2 + i) == 1;
    DefineExternal(result, args, N, texts, DLL_CDECL, ArgInt(args, typed ? 2 + N : 2));
}

void F_ExternalCall(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc < 1 || argc - 1 > DLL_MAX_ARGS) return;
    DLL_Call(ArgInt(args, 0), argc - 1, args + 1, result);
}

template <int32_t N>
void F_ExternalCallN(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc >= N + 1) DLL_Call(ArgInt(args, 0), N, args + 1, result);
}

void F_ExternalFree(Value&, CInstance*, CInstance*, int, Value* args)
{
    if (const char* library = ArgText(args, 0)) DLL_Free(library);
}

struct ExternalEntry
{
    const char* name;
    BuiltinHandler handler;
    int32_t args;
};

const ExternalEntry kExternalCalls[] = {
    {"external_define", F_ExternalDefine, -1},     {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},          {"external_define0", F_ExternalDefineN<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},     {"external_define1", F_ExternalDefineN<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},     {"external_define2", F_ExternalDefineN<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},     {"external_define3", F_ExternalDefineN<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},     {"external_define4", F_ExternalDefineN<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},     {"external_define5", F_ExternalDefineN<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},     {"external_define6", F_ExternalDefineN<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},     {"external_define7", F_ExternalDefineN<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},     {"external_define8", F_ExternalDefineN<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};
static_assert(sizeof(kExternalCalls) / sizeof(kExternalCalls[0]) == 21);
} // namespace

void MiscFunctions_Register()
{
    Code_Function_Add("event_inherited", F_EventInherited, 0);
    Code_Function_Add("event_perform", F_EventPerform, 2);
    Code_Function_Add("event_user", F_EventUser, 1);
    Code_Function_Add("event_perform_object", F_EventPerformObject, 3);
    if (!ExternalCallsDisabled)
        for (const ExternalEntry& e : kExternalCalls)
            Code_Function_Add(e.name, e.handler, e.args);
}
