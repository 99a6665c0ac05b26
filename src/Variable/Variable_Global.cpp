// The built-in variable table's registration and the global built-in variables.
#include "Variable/Variable_Global.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Object/Object_Event.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Startup.h"

#include <cstring>
#include <initializer_list>

RunGlobalValues RunGlobalVars;

namespace
{
char* g_workingDirectory = nullptr;

// Fixed-range arrays take an index outside their range, the missing one included, as element 0.
int32_t Element(int32_t index, int32_t count)
{
    return (index < 0 || index >= count) ? 0 : index;
}

bool SetReal(Value& out, double v)
{
    Value_SetReal(out, v);
    return true;
}

bool SetText(Value& out, const char* text)
{
    Value_SetString(out, text);
    return true;
}

// Numeric setters read only a number; any other kind counts as 0 (its payload is never read
// as a number).
double RealOf(const Value& in)
{
    switch (in.Kind())
    {
    case VALUE_REAL: return in.real;
    case VALUE_INT32: return double(in.i32);
    case VALUE_INT64: return double(in.i64);
    default: return 0.0;
    }
}

const char* TextOf(const Value& in)
{
    return in.Kind() == VALUE_STRING ? in.str : nullptr;
}

bool ReadOnlyZero(CInstance*, int32_t, Value& out)
{
    return SetReal(out, 0.0);
}

// --- Script arguments --------------------------------------------------------------------------
bool GetArgumentRelative(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ArgumentRelative ? 1.0 : 0.0);
}

bool GetArgument(CInstance*, int32_t index, Value& out)
{
    if (index < 0 || index >= ScriptArgumentCount)
        Error_ReportRuntime("illegal access of argument, argument is not provided to script", true);
    if (index >= 0 && index < SCRIPT_ARGUMENT_SLOTS) Value_Copy(out, ScriptArguments[index]);
    return true;
}

bool SetArgument(CInstance*, int32_t index, const Value& in)
{
    Value& slot = ScriptArguments[Element(index, SCRIPT_ARGUMENT_SLOTS)];
    Value_Release(slot);
    Value_Copy(slot, in);
    return true;
}

template <int K> bool GetArgumentK(CInstance*, int32_t index, Value& out)
{
    Value_GetElement(out, ScriptArguments[K], index);
    return true;
}

template <int K> bool SetArgumentK(CInstance*, int32_t index, const Value& in)
{
    Value copy;
    Value_SetReal(copy, 0.0);
    Value_Copy(copy, in);
    Value_SetElement(ScriptArguments[K], copy, index);
    Value_Release(copy);
    return true;
}

bool GetArgumentCount(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ScriptArgumentCount);
}

// --- Game and run ------------------------------------------------------------------------------
bool GetDebugMode(CInstance*, int32_t, Value& out)
{
    return SetReal(out, GameLoad.debugOff ? 0.0 : 1.0);
}

bool GetPointerInvalid(CInstance*, int32_t, Value& out)
{
    Value_SetPtr(out, reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}

bool GetPointerNull(CInstance*, int32_t, Value& out)
{
    Value_SetPtr(out, nullptr);
    return true;
}

bool GetUndefined(CInstance*, int32_t, Value& out)
{
    Value_SetUndefined(out);
    return true;
}

bool GetTransitionKind(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobalVars.transitionKind);
}

bool SetTransitionKind(CInstance*, int32_t, const Value& in)
{
    RunGlobalVars.transitionKind = Real_ToInt32Round(RealOf(in));
    DebugConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                         "SV_TransitionKind() .\n");
    RunGlobalVars.transitionKind = 0;
    return true;
}

bool SetNothing(CInstance*, int32_t, const Value&)
{
    return true;
}

bool GetScore(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobalVars.score);
}

bool SetScore(CInstance*, int32_t, const Value& in)
{
    RunGlobalVars.score = Real_ToInt32Round(RealOf(in));
    return true;
}

bool GetLives(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobalVars.lives);
}

bool SetLives(CInstance*, int32_t, const Value& in)
{
    int32_t old = RunGlobalVars.lives;
    RunGlobalVars.lives = Real_ToInt32Round(RealOf(in));
    if (old > 0 && RunGlobalVars.lives <= 0) PerformEventForAll(7, 6);
    return true;
}

bool GetHealth(CInstance*, int32_t, Value& out)
{
    return SetReal(out, RunGlobalVars.health);
}

bool SetHealth(CInstance*, int32_t, const Value& in)
{
    double old = RunGlobalVars.health;
    RunGlobalVars.health = RealOf(in);
    if (old > 0 && RunGlobalVars.health <= 0) PerformEventForAll(7, 9);
    return true;
}

bool GetGameId(CInstance*, int32_t, Value& out)
{
    return SetReal(out, GameLoad.gameId);
}

bool GetGameGuid(CInstance*, int32_t, Value& out)
{
    return SetText(out, nullptr);
}

bool GetDisplayName(CInstance*, int32_t, Value& out)
{
    return SetText(out, GameLoad.displayName);
}

bool GetProjectName(CInstance*, int32_t, Value& out)
{
    return SetText(out, GameLoad.projectName);
}

bool GetSaveId(CInstance*, int32_t, Value& out)
{
    return SetText(out, GetSaveAreaPath());
}

bool GetWorkingDirectory(CInstance*, int32_t, Value& out)
{
    return SetText(out, g_workingDirectory ? g_workingDirectory : "");
}

bool GetTempDirectory(CInstance*, int32_t, Value& out)
{
    char* temp = TempDirectory_Get();
    SetText(out, temp);
    MemoryManager_Free(temp);
    return true;
}

bool GetProgramDirectory(CInstance*, int32_t, Value& out)
{
    const char* exe = GetExecutablePath();
    if (!exe || (!std::strchr(exe, '\\') && !std::strchr(exe, '/'))) return SetText(out, "");
    char* dir = FilePath_GetDirectory(exe);
    if (dir)
    {
        size_t n = std::strlen(dir);
        while (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) dir[--n] = '\0';
    }
    SetText(out, dir ? dir : "");
    MemoryManager_Free(dir);
    return true;
}

bool GetCurrentTime(CInstance*, int32_t, Value& out)
{
    return SetReal(out, double(Timing_Time() / 1000));
}

bool GetEventType(CInstance*, int32_t, Value& out)
{
    return SetReal(out, CurrentEventType);
}

bool GetEventNumber(CInstance*, int32_t, Value& out)
{
    return SetReal(out, CurrentEventNumber);
}

bool GetEventObject(CInstance*, int32_t, Value& out)
{
    return SetReal(out, CurrentEventObject);
}

bool GetErrorOccurred(CInstance*, int32_t, Value& out)
{
    return SetReal(out, ErrorOccurred ? 1.0 : 0.0);
}

bool SetErrorOccurred(CInstance*, int32_t, const Value& in)
{
    ErrorOccurred = RealOf(in) >= 0.5;
    return true;
}

bool GetErrorLast(CInstance*, int32_t, Value& out)
{
    return SetText(out, ErrorLast);
}

bool SetErrorLast(CInstance*, int32_t, const Value& in)
{
    MemoryManager_Free(ErrorLast);
    const char* text = TextOf(in);
    ErrorLast = text ? String_Duplicate(text) : nullptr;
    return true;
}

// --- The current room -----------------------------------------------------------------------------
bool GetRoomWidth(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_Room ? Run_Room->width : 0);
}

bool SetRoomWidth(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->width = Real_ToInt32Round(RealOf(in));
    return true;
}

bool GetRoomHeight(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_Room ? Run_Room->height : 0);
}

bool SetRoomHeight(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->height = Real_ToInt32Round(RealOf(in));
    return true;
}

bool GetRoomCaption(CInstance*, int32_t, Value& out)
{
    return SetText(out, Run_Room ? Run_Room->caption : nullptr);
}

bool SetRoomCaption(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->SetCaption(TextOf(in));
    return true;
}

bool GetRoomSpeed(CInstance*, int32_t, Value& out)
{
    return SetReal(out, Run_Room ? Run_Room->speed : 0);
}

bool SetRoomSpeed(CInstance*, int32_t, const Value& in)
{
    int32_t speed = Real_ToInt32Round(RealOf(in));
    if (speed < 1)
    {
        Error_ReportRuntime("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (Run_Room) Run_Room->speed = speed;
    return true;
}

bool GetRoomPersistent(CInstance*, int32_t, Value& out)
{
    return SetReal(out, (Run_Room && Run_Room->persistent) ? 1.0 : 0.0);
}

bool SetRoomPersistent(CInstance*, int32_t, const Value& in)
{
    if (Run_Room) Run_Room->persistent = Real_ToInt32Round(RealOf(in)) >= 1;
    return true;
}

// Variables of areas that have not landed here yet (the current room, its backgrounds and
// views, input, frame counters): they read 0 and ignore writes, so that every id keeps its place.
void Pending(const char* name, bool writable)
{
    Variable_RegisterBuiltin(name, ReadOnlyZero, writable ? SetNothing : nullptr);
}

#define ARG(k) Variable_RegisterBuiltin("argument" #k, GetArgumentK<k>, SetArgumentK<k>)
} // namespace

void Variable_RegisterBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    if (BuiltinVariableCount >= BUILTIN_VARIABLE_MAX)
    {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariableEntry& e = BuiltinVariables[BuiltinVariableCount];
    MemoryManager_Free(e.name);
    e.name = name ? String_Duplicate(name) : nullptr;
    e.getter = getter;
    e.setter = setter;
    e.canSet = setter != nullptr;
    ++BuiltinVariableCount;
}

void BuiltinVariables_Init()
{
    Variable_BuiltIn_Free();
    BuiltinVariables_RegisterInstance();
    BuiltinVariables_RegisterGlobal();
}

void BuiltinVariables_RegisterGlobal()
{
    Variable_RegisterBuiltin("argument_relative", GetArgumentRelative, nullptr);
    Variable_RegisterBuiltin("argument", GetArgument, SetArgument);
    ARG(0); ARG(1); ARG(2); ARG(3); ARG(4); ARG(5); ARG(6); ARG(7);
    ARG(8); ARG(9); ARG(10); ARG(11); ARG(12); ARG(13); ARG(14); ARG(15);
    Variable_RegisterBuiltin("argument_count", GetArgumentCount, nullptr);
    Variable_RegisterBuiltin("debug_mode", GetDebugMode, nullptr);
    Variable_RegisterBuiltin("pointer_invalid", GetPointerInvalid, nullptr);
    Variable_RegisterBuiltin("pointer_null", GetPointerNull, nullptr);
    Variable_RegisterBuiltin("undefined", GetUndefined, nullptr);
    Pending("room", true);
    Pending("room_first", false);
    Pending("room_last", false);
    Variable_RegisterBuiltin("transition_kind", GetTransitionKind, SetTransitionKind);
    Variable_RegisterBuiltin("transition_steps", ReadOnlyZero, SetNothing);
    Variable_RegisterBuiltin("score", GetScore, SetScore);
    Variable_RegisterBuiltin("lives", GetLives, SetLives);
    Variable_RegisterBuiltin("health", GetHealth, SetHealth);
    Variable_RegisterBuiltin("game_id", GetGameId, nullptr);
    Variable_RegisterBuiltin("game_guid", GetGameGuid, nullptr);
    Variable_RegisterBuiltin("game_display_name", GetDisplayName, nullptr);
    Variable_RegisterBuiltin("game_project_name", GetProjectName, nullptr);
    Variable_RegisterBuiltin("game_save_id", GetSaveId, nullptr);
    Variable_RegisterBuiltin("working_directory", GetWorkingDirectory, nullptr);
    Variable_RegisterBuiltin("temp_directory", GetTempDirectory, nullptr);
    Variable_RegisterBuiltin("program_directory", GetProgramDirectory, nullptr);
    for (const char* name : {"instance_count", "instance_id"}) Pending(name, false);
    Variable_RegisterBuiltin("room_width", GetRoomWidth, SetRoomWidth);
    Variable_RegisterBuiltin("room_height", GetRoomHeight, SetRoomHeight);
    Variable_RegisterBuiltin("room_caption", GetRoomCaption, SetRoomCaption);
    Variable_RegisterBuiltin("room_speed", GetRoomSpeed, SetRoomSpeed);
    Variable_RegisterBuiltin("room_persistent", GetRoomPersistent, SetRoomPersistent);
    for (const char* name : {"background_color", "background_colour", "background_showcolor",
                             "background_showcolour", "background_visible", "background_foreground",
                             "background_htiled", "background_vtiled", "background_index", "background_x",
                             "background_y", "background_xscale", "background_yscale", "background_hspeed",
                             "background_vspeed", "background_alpha", "background_blend"})
        Pending(name, true);
    for (const char* name : {"background_width", "background_height"}) Pending(name, false);
    Pending("view_enabled", true);
    Pending("view_current", false);
    for (const char* name : {"view_visible", "view_xview", "view_yview", "view_wview", "view_hview", "view_angle",
                             "view_xport", "view_yport", "view_wport", "view_hport", "view_hborder", "view_vborder",
                             "view_hspeed", "view_vspeed", "view_object", "view_surface_id"})
        Pending(name, true);
    for (const char* name : {"mouse_x", "mouse_y"}) Pending(name, false);
    for (const char* name : {"mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
                             "keyboard_lastchar", "keyboard_string", "show_score", "show_lives", "show_health",
                             "caption_score", "caption_lives", "caption_health", "cursor_sprite"})
        Pending(name, true);
    for (const char* name : {"fps", "fps_real"}) Pending(name, false);
    Variable_RegisterBuiltin("current_time", GetCurrentTime, nullptr);
    for (const char* name : {"current_year", "current_month", "current_day", "current_weekday", "current_hour",
                             "current_minute", "current_second"})
        Pending(name, false);
    Variable_RegisterBuiltin("event_type", GetEventType, nullptr);
    Variable_RegisterBuiltin("event_number", GetEventNumber, nullptr);
    Variable_RegisterBuiltin("event_object", GetEventObject, nullptr);
    Variable_RegisterBuiltin("event_action", ReadOnlyZero, nullptr);
    Variable_RegisterBuiltin("secure_mode", ReadOnlyZero, nullptr);
    Variable_RegisterBuiltin("error_occurred", GetErrorOccurred, SetErrorOccurred);
    Variable_RegisterBuiltin("error_last", GetErrorLast, SetErrorLast);
    Pending("application_surface", false);
    PlatformVariables_Register();
}

void WorkingDirectory_Init(const char* path)
{
    if (g_workingDirectory || !path) return;
    const char* sep = std::strrchr(path, '/');
    if (!sep) sep = std::strrchr(path, '\\');
    if (!sep || sep == path)
    {
        g_workingDirectory = String_Duplicate("");
        return;
    }
    size_t n = size_t(sep - path) + 1;
    g_workingDirectory = static_cast<char*>(MM_Alloc(n + 1, false));
    std::memcpy(g_workingDirectory, path, n);
    g_workingDirectory[n] = '\0';
    DebugConsole->Output("#########################################################################\n");
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory);
    DebugConsole->Output("#########################################################################\n");
}

const char* WorkingDirectory_Get()
{
    return g_workingDirectory ? g_workingDirectory : "";
}

void WorkingDirectory_Free()
{
    MemoryManager_Free(g_workingDirectory);
    g_workingDirectory = nullptr;
}
