// Function_PlatformLayer: see the header.
#include "Function/Function_PlatformLayer.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Function/Function_Platform.h"
#include "Function/Function_Platform_Services.h"
#include "Graphics/Graphics_Device.h"
#include "Linux/Platform_Services.h"
#include "Platform/Thread.h"
#include "Run/Run_Hooks.h"
#include "Script/Script_Main.h"
#include "Steam/Steam_Startup.h"
#include "Support/DS_StackQueue.h"
#include "Variable/Variable_Global.h"

namespace
{
// A pause passes through these two flags. PauseRequested records that a pause was asked for, and
// Paused is what readers see. Only Platform_UpdatePauseEvent turns the first into the second, so a
// request stays invisible until the next update and then lasts until the one after it, unless it
// is renewed.
bool PauseRequested = false;
bool Paused = false;

// The platform numbers of os_type and the profiler: this runner runs on Linux.
constexpr int32_t kOSLinux = 6;

struct ConstantEntry
{
    const char* name;
    double value;
};

// Several names may share one value, such as os_win32 and os_windows, both 0. The os_linux entry
// must stay equal to kOSLinux, or a script comparing os_type with os_linux would fail.
const ConstantEntry kPlatformConstants[] = {
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2}, {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011}, {"achievement_filter_all_players", 0},
    {"achievement_filter_friends_only", 1}, {"achievement_filter_favorites_only", 2},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
};
// Adding or removing an entry stops the build until this count is changed with it.
static_assert(sizeof(kPlatformConstants) / sizeof(kPlatformConstants[0]) == 82);

bool ReadOnlyReal(Value& out, double d)
{
    Value_SetReal(out, d);
    return true;
}

bool GetOSType(CInstance*, int32_t, Value& out)
{
    return ReadOnlyReal(out, kOSLinux);
}
// Answers -1, the value of device_ios_unknown in the table above.
bool GetOSDevice(CInstance*, int32_t, Value& out)
{
    return ReadOnlyReal(out, -1);
}
bool GetOSVersion(CInstance*, int32_t, Value& out)
{
    return ReadOnlyReal(out, PlatformOS_Version());
}
// Answers -1, which is browser_not_a_browser in the table above.
bool GetOSBrowser(CInstance*, int32_t, Value& out)
{
    return ReadOnlyReal(out, -1);
}
// The browser size is the current drawing size of the graphics device, read anew at each access,
// as is the height below.
bool GetBrowserWidth(CInstance*, int32_t, Value& out)
{
    return ReadOnlyReal(out, g_Graphics.drawWidth);
}
bool GetBrowserHeight(CInstance*, int32_t, Value& out)
{
    return ReadOnlyReal(out, g_Graphics.drawHeight);
}

// The function-local static is built on the first call, so it does not depend on the
// initialisation order of other globals.
Mutex& CallbackMutex()
{
    static Mutex m("comsvnscallbacks");
    return m;
}

// Looks the queue up by its index in the current table and answers null for an index out of range
// or a missing table. The slot itself may also be null, so the caller tests the result.
CDS_Queue* CallbackQueue()
{
    int32_t count = 0;
    CDS_Queue** table = DsQueue_GetTable(&count);
    if (ScriptCallbacksQueue < 0 || ScriptCallbacksQueue >= count || table == nullptr) return nullptr;
    return table[ScriptCallbacksQueue];
}

// Takes the next value out of the queue (a Real 0 when it ran dry).
Value TakeNext(CDS_Queue* queue)
{
    Value v = Value_MakeReal(0);
    if (Value* slot = queue->Dequeue()) Value_Copy(v, *slot);
    return v;
}
} // namespace

// At -1 no queue is chosen: CallbackQueue answers null and ScriptCallbacks_Process runs nothing.
int32_t ScriptCallbacksQueue = -1;

void PlatformConstants_Register()
{
    for (const ConstantEntry& c : kPlatformConstants) Constant_AddReal(c.name, c.value);
}

void PlatformVariables_Register()
{
    Variable_RegisterBuiltin("os_type", GetOSType, nullptr);
    Variable_RegisterBuiltin("os_device", GetOSDevice, nullptr);
    Variable_RegisterBuiltin("os_version", GetOSVersion, nullptr);
    Variable_RegisterBuiltin("os_browser", GetOSBrowser, nullptr);
    Variable_RegisterBuiltin("browser_width", GetBrowserWidth, nullptr);
    Variable_RegisterBuiltin("browser_height", GetBrowserHeight, nullptr);
}

int32_t Platform_GetOSType()
{
    return kOSLinux;
}

void Platform_RegisterPauseEvent()
{
    PauseRequested = true;
}

// Example: a request before update 1 sets Paused there, and update 2 clears it if no new request
// came. Several requests between two updates count as one, and a request made while paused keeps
// Paused set through the next update.
void Platform_UpdatePauseEvent()
{
    if (PauseRequested)
    {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        Paused = true;
        PauseRequested = false;
    }
    else if (Paused)
    {
        DebugConsole->Output("Pause event has been unregistered\n");
        Paused = false;
    }
}

bool Platform_IsPaused()
{
    return Paused;
}

// Drops a pending request as well as the current pause, without the console message that a normal
// end of pause prints.
void Platform_ResetPause()
{
    PauseRequested = false;
    Paused = false;
}

void Platform_Tick()
{
    // Runs before the pause update, so a pause requested during this call already takes effect in
    // the same tick.
    PlatformBuiltins_Tick();
    Platform_UpdatePauseEvent();
}

void Platform_Shutdown()
{
    PlatformBuiltins_Shutdown();
}

// Each callback lies in the queue as a script index, an argument count, then the arguments: 12, 2,
// "a", 5 calls script 12 with "a" and 5. The loop runs until the queue is empty, so callbacks that
// a script adds meanwhile run in the same call.
void ScriptCallbacks_Process()
{
    Mutex& mutex = CallbackMutex();
    mutex.Lock();
    CDS_Queue* queue = CallbackQueue();
    while (queue && !queue->Empty())
    {
        Value head = TakeNext(queue);
        // Kind and number are both taken before head is released. A string or a negative number
        // cannot start a callback, so the loop skips one value at a time until it meets a possible
        // index.
        const bool isScript = head.Kind() == VALUE_REAL && head.real >= 0;
        const int32_t script = Real_TruncToInt32OrMin(head.real);
        Value_Release(head);
        if (!isScript) continue; // not a callback's start: dropped
        Value count = TakeNext(queue);
        int32_t n = Real_TruncToInt32OrMin(Value_AsReal(count));
        Value_Release(count);
        // With a negative count the script still runs, without arguments. A count missing because
        // the queue ran dry reads as 0 and does the same.
        if (n < 0) n = 0;
        Value args[16];
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            Value v = TakeNext(queue);
            // The assignment hands the value over to args, which releases it after the call.
            // Arguments past the sixteenth must still be dequeued, or the next round would take
            // them for a script index: with a count of 18, sixteen are kept and two released.
            if (kept < 16) args[kept++] = v;
            else Value_Release(v);
        }
        Value result = Value_MakeUndefined();
        // Cleared first so that an error left by earlier code is not reported as this script's.
        CodeErrorPending = false;
        Script_Perform(script, nullptr, nullptr, kept, result, args);
        if (CodeErrorPending && CodeErrorText) Error_ReportRuntime(CodeErrorText, false);
        Value_Release(result);
        // Only the first kept slots were filled from the queue, so only those are released.
        for (int32_t i = 0; i < kept; ++i) Value_Release(args[i]);
        queue = CallbackQueue(); // the script may have changed the tables
    }
    mutex.Unlock();
}
