// Function_Misc: the miscellaneous built-ins: the event built-ins, which let a script perform
// events itself; the external-call built-ins, which define and call native library functions
// (left out when external calls are disabled); the window, priority and clipboard built-ins;
// variables reached by name; debug output; and, registered last, the date built-ins
// (Function_Date).
#include "Base/Convert.h"
#include "Base/Base_Text.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Code/Code_Variable.h"
#include "Function/Function_Date.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Window.h"
#include "Linux/Platform_Services.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Flags.h"
#include "Run/Run_Instance.h"
#include "Support/Support_DLL.h"
#include "Variable/Variable_Main.h"

#include <cmath>
#include <string>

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

struct MiscEntry
{
    const char* name;
    BuiltinHandler handler;
    int32_t args;
};
using ExternalEntry = MiscEntry;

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

// --- Window, priority and debug output -----------------------------------------------------------
void F_WindowHandle(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetPtr(result, Window_GetHandle());
}

void F_WindowDevice(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetPtr(result, g_GRDevice);
}

void F_ShowDebugMessage(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc < 1) return;
    if (Value_IsString(args[0]))
    {
        OutputConsole->Output("%s\n", args[0].str ? args[0].str : "");
        return;
    }
    int32_t capacity = 256;
    char* start = static_cast<char*>(MM_Alloc(size_t(capacity), true));
    char* position = start;
    // Stopped by a quit signal: nothing is printed (never a cut text).
    switch (Value_ToText(&position, &start, &capacity, args[0]))
    {
    case ValueTextMade::Whole: OutputConsole->Output("%s\n", start); break;
    case ValueTextMade::TooLong: Script_RuntimeError("%s", STRING_TOO_LONG_ERROR); break;
    case ValueTextMade::Quit: break;
    }
    MemoryManager_Free(start);
}

void F_ShowDebugOverlay(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 1 || args[0].kind != VALUE_REAL) return;
    const uint32_t flags = DebugOverlay_GetFlags();
    DebugOverlay_SetFlags(args[0].real > 0.5 ? flags | OVERLAY_FPS : flags & ~OVERLAY_FPS);
}

void F_SetProgramPriority(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    PlatformOS_SetPriority(argc >= 1 ? Real_ToInt32Round(Value_AsReal(args[0])) : 0);
}

void F_SetApplicationTitle(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc >= 1 && Value_IsString(args[0]) && args[0].str) Window_SetTitle(args[0].str);
}

// --- Variables by name ----------------------------------------------------------------------------
// The id of the name in argument 0; a name that is not a String is reported and gives false.
bool NameId(int argc, const Value* args, int32_t& id)
{
    if (argc < 1 || !Value_IsString(args[0]) || args[0].str == nullptr)
    {
        Error_ReportRuntime("Illegal argument type", false);
        return false;
    }
    id = Code_Variable_FindOrAdd(args[0].str);
    return true;
}

// One array index from argument k (rounded). The variable layer would read a negative index as an
// element of another row ((1, -5) is element (0, 31995)), so a negative one is refused too. The
// index is compared as the rounded real: one past 32 bits (1e10, +infinity) is too large, not
// the out-of-range integer's negative stand-in; NaN is refused as negative.
bool IndexArg(int argc, const Value* args, int k, int32_t& out)
{
    out = 0;
    const double index = std::nearbyint(k < argc ? Value_AsReal(args[k]) : 0.0);
    if (index >= ARRAY_ROW_STRIDE)
    {
        Error_ReportRuntime("Array index >= 32000", false);
        return false;
    }
    if (!(index >= 0))
    {
        Error_ReportRuntime("Negative array index", false);
        return false;
    }
    out = static_cast<int32_t>(index);
    return true;
}

// The encoded index of a call with `dims` indexes after the name (0: the whole variable).
bool EncodedIndex(int argc, const Value* args, int dims, int32_t& index)
{
    if (dims == 0)
    {
        index = ARRAY_INDEX_NONE;
        return true;
    }
    int32_t i = 0, j = 0;
    if (!IndexArg(argc, args, 1, i)) return false;
    if (dims == 1)
    {
        index = i;
        return true;
    }
    if (!IndexArg(argc, args, 2, j)) return false;
    index = i * ARRAY_ROW_STRIDE + j;
    return true;
}

bool ReadVariable(bool global, CInstance* self, int32_t id, int32_t index, Value& out)
{
    return global ? Variable_GetGlobal(id, index, out) : Variable_Get(self, id, index, out);
}

// Whether the variable is set: a read cannot tell, as an absent variable reads as a successful 0
// unless the unset-variable option is on. A built-in variable's name asks its getter.
bool VariableIsSet(bool global, CInstance* self, int32_t id)
{
    if (global)
    {
        if (GlobalVariables == nullptr) Variable_InitGlobals();
        return GlobalVariables->Contains(id);
    }
    if (id >= VARIABLE_ID_FIRST_LIST) return self && self->variables && self->variables->Contains(id);
    Value temporary = Value_MakeUndefined();
    const bool found = Variable_Get(self, id, ARRAY_INDEX_NONE, temporary);
    Value_Release(temporary);
    return found;
}

template <bool Global> void F_VariableExists(Value& result, CInstance* self, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    int32_t id = 0;
    if (!NameId(argc, args, id)) return;
    Value_SetReal(result, VariableIsSet(Global, self, id) ? 1 : 0);
}

template <bool Global, int Dims> void F_VariableGet(Value& result, CInstance* self, CInstance*, int argc, Value* args)
{
    Value_SetUndefined(result);
    int32_t id = 0, index = 0;
    if (!NameId(argc, args, id) || !EncodedIndex(argc, args, Dims, index)) return;
    ReadVariable(Global, self, id, index, result);
}

template <bool Global, int Dims> void F_VariableSet(Value& result, CInstance* self, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    int32_t id = 0, index = 0;
    if (!NameId(argc, args, id) || !EncodedIndex(argc, args, Dims, index)) return;
    Value zero = Value_MakeReal(0);
    Value& value = argc > 1 + Dims ? args[1 + Dims] : zero;
    if (Global) Variable_SetGlobal(id, index, value);
    else Variable_Set(self, id, index, value);
}

// --- Clipboard ------------------------------------------------------------------------------------
void F_ClipboardHasText(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, PlatformClipboard_HasText() ? 1 : 0);
}

void F_ClipboardGetText(Value& result, CInstance*, CInstance*, int, Value*)
{
    const std::string text = PlatformClipboard_GetText();
    Value_TakeString(result, Text_New(text.data(), text.size()));
}

// An empty text leaves the clipboard alone; a non-String does nothing.
void F_ClipboardSetText(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc < 1 || !Value_IsString(args[0]) || args[0].str == nullptr || args[0].str[0] == '\0') return;
    PlatformClipboard_SetText(args[0].str);
}

const MiscEntry kWindowBuiltins[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"variable_global_exists", F_VariableExists<true>, 1},
    {"variable_global_get", F_VariableGet<true, 0>, 1},
    {"variable_global_array_get", F_VariableGet<true, 1>, 2},
    {"variable_global_array2_get", F_VariableGet<true, 2>, 3},
    {"variable_global_set", F_VariableSet<true, 0>, 2},
    {"variable_global_array_set", F_VariableSet<true, 1>, 3},
    {"variable_global_array2_set", F_VariableSet<true, 2>, 4},
    {"variable_local_exists", F_VariableExists<false>, 1},
    {"variable_local_get", F_VariableGet<false, 0>, 1},
    {"variable_local_array_get", F_VariableGet<false, 1>, 2},
    {"variable_local_array2_get", F_VariableGet<false, 2>, 3},
    {"variable_local_set", F_VariableSet<false, 0>, 2},
    {"variable_local_array_set", F_VariableSet<false, 1>, 3},
    {"variable_local_array2_set", F_VariableSet<false, 2>, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};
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
    for (const MiscEntry& e : kWindowBuiltins) Code_Function_Add(e.name, e.handler, e.args);
    DateFunctions_Register();
}
