// Steam_Main: start-up, tick and shutdown of the Steam binding, its entry points and accessors.
#include "Steam/Steam_Main.h"

#include "Code/Code_Console.h"
#include "Linux/Platform_Steam.h"
#include "Run/Run_Hooks.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Steam/Steam_Overlay.h"
#include "Steam/Steam_RemoteStorage.h"
#include "Steam/Steam_Startup.h"
#include "Steam/Steam_UGC.h"
#include "Steam/Steam_UserStats.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The exports, resolved by name in this order.
enum SteamEntry : int
{
    ENTRY_INIT,
    ENTRY_RUN_CALLBACKS,
    ENTRY_SHUTDOWN,
    ENTRY_CLIENT,
    ENTRY_FRIENDS,
    ENTRY_REMOTE_STORAGE,
    ENTRY_SCREENSHOTS,
    ENTRY_USER,
    ENTRY_USER_STATS,
    ENTRY_UTILS,
    ENTRY_UGC,
    ENTRY_REGISTER_CALLBACK,
    ENTRY_UNREGISTER_CALLBACK,
    ENTRY_REGISTER_CALL_RESULT,
    ENTRY_UNREGISTER_CALL_RESULT,
    ENTRY_INTERFACES,
    // Not an export. It sizes both the name table and the pointer table and ends the resolve loop,
    // so it must stay last; with the entries above it has the value 16.
    ENTRY_COUNT
};
// Paired with the enum by position, so a new export needs its name at the same index. ENTRY_CLIENT
// is 3, for example, and index 3 holds "SteamClient".
const char* const kEntryNames[ENTRY_COUNT] = {
    "SteamAPI_Init",         "SteamAPI_RunCallbacks",       "SteamAPI_Shutdown",           "SteamClient",
    "SteamFriends",          "SteamRemoteStorage",          "SteamScreenshots",            "SteamUser",
    "SteamUserStats",        "SteamUtils",                  "SteamUGC",                    "SteamAPI_RegisterCallback",
    "SteamAPI_UnregisterCallback", "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult",
    "VantorSteam_Interfaces",
};
constexpr const char* kLibraryName = "libsteam_api.so";

// Process-lifetime state: zero at process start; only the initialised flag is ever cleared.
struct SteamBinding
{
    bool initialised;
    // A latch: once set, Steam_Init refuses to try again until Steam_ResetProcessState clears it.
    bool startupFailed;
    // Set by the first nonzero app id and kept through a shutdown, so a later Steam_Init with id 0
    // still goes on to load the library.
    bool wanted;
    bool missingEntry;
    bool apiLive; // from a successful "SteamAPI_Init" until "SteamAPI_Shutdown"
    // Points at string literals, so nothing frees it; null when no failure has been recorded.
    const char* failureReason;
    void* library;
    // These addresses point into the open library. Steam_FreeLibrary zeroes them together with
    // closing it, so none outlives the code it points to.
    void* entries[ENTRY_COUNT];
};
SteamBinding g_steam{};

// Head of a doubly linked list threaded through the handlers themselves, newest first. The
// constructor and destructor of SteamCallHandler maintain it.
SteamCallHandler* g_liveHandlers = nullptr;

// The one gate in front of the exports. Between loading and a successful "SteamAPI_Init" it lets
// through ENTRY_INIT alone and gives null for the rest, even though their addresses are already
// resolved. The condition groups as (apiLive || e == ENTRY_INIT), then chooses.
template <typename F> F Entry(SteamEntry e)
{
    return g_steam.apiLive || e == ENTRY_INIT ? reinterpret_cast<F>(g_steam.entries[e]) : nullptr;
}

// Null can come from two places, a closed gate or the library's own accessor, and callers test for
// both with one check.
template <typename I, typename F> I* Accessor(SteamEntry e)
{
    F accessor = Entry<F>(e);
    return accessor ? accessor() : nullptr;
}

// The folder of the executable (up to its last "/"), where the app id file and the library live.
std::string ExecutableFolder()
{
    const char* exe = GetExecutablePath();
    const char* slash = exe ? std::strrchr(exe, '/') : nullptr;
    // Keeps the part before the slash: "/opt/game/runner" gives "/opt/game". Callers add their own
    // "/" after it.
    return slash ? std::string(exe, static_cast<size_t>(slash - exe)) : std::string();
}

// Steam can take the app id from this file, so it has to be in place before "SteamAPI_Init" runs.
// A failure to open it is logged and start-up carries on.
void WriteAppIdFile(int32_t appId)
{
    char path[1024];
    // snprintf returns the length it wanted to write, not what fitted: 1023 characters still fit
    // with the NUL, while 1024 or more means the path was cut.
    int n = std::snprintf(path, sizeof path, "%s/steam_appid.txt", ExecutableFolder().c_str());
    OutputConsole->Output("steamfile:%s\n", path);
    // A cut path would name another file: treat it as one that cannot be opened.
    FILE* f = n > 0 && n < static_cast<int>(sizeof path) ? std::fopen(path, "wb") : nullptr;
    if (!f)
    {
        OutputConsole->Output("Failed to open %s\n", path);
        return;
    }
    std::fprintf(f, "%d", appId);
    std::fclose(f);
}

// Call with apiLive already set, because the components reach the library through the gated
// entries.
void StartComponents()
{
    SteamUserStats_Init();
    SteamRemoteStorage_Init();
    SteamScreenshots_Init();
    SteamOverlay_Init();
    SteamUGC_Init();
}

// Must run before the library's shutdown and unloading, so that callbacks unregistered by the
// components' destructors still reach it.
void StopComponents()
{
    SteamUserStats_Shutdown();
    SteamRemoteStorage_Shutdown();
    SteamScreenshots_Shutdown();
    SteamOverlay_Shutdown();
    SteamUGC_Shutdown();
}
} // namespace

// --- Start-up, tick, shutdown ---------------------------------------------------------------------

void Steam_Init()
{
    // Covers a failed start as well as a running one, so the message also appears when Steam is
    // not in fact up.
    if (g_steam.initialised || g_steam.startupFailed)
    {
        OutputConsole->Output("Steam already initialised\n");
        return;
    }
    // The header stores the id unsigned; it is a signed word.
    int32_t appId = static_cast<int32_t>(GameLoad.steamAppId);
    // Any nonzero id asks for Steam, but a file is written for positive ones alone. A stored
    // 0xFFFFFFFF becomes -1: the library is loaded and no file is written.
    if (appId != 0) g_steam.wanted = true;
    if (appId > 0) WriteAppIdFile(appId);
    if (!g_steam.wanted) return;

    OutputConsole->Output("Steam_Init\n");
    g_steam.failureReason = nullptr;
    if (Steam_LoadLibrary())
    {
        // The entry cannot be null here, as Steam_LoadLibrary returns true only when every export
        // was found.
        if (Entry<SteamAPI_Init_t>(ENTRY_INIT)())
        {
            // Has to come before the accessor and the components. With the gate closed,
            // SteamApi_Client would give null, and a CCallback would mark itself registered
            // although the library had never heard of it.
            g_steam.apiLive = true;
            if (ISteamClient* client = SteamApi_Client()) client->SetWarningMessageHook(Steam_WarningHook);
            StartComponents();
            // Set last, so Steam_IsInitialised does not report true until the five components have
            // been started.
            g_steam.initialised = true;
            return;
        }
        OutputConsole->Output("SteamAPI_Init() failed\n");
        g_steam.failureReason = "Steam must be running to play this game (SteamAPI_Init() failed)";
    }
    // Reached from both failures: a library that did not load or resolve, and a "SteamAPI_Init"
    // that returned false.
    g_steam.startupFailed = true;
    if (g_steam.failureReason) OutputConsole->Output("SteamInit failed: %s\n", g_steam.failureReason);
    // The library may still be open at this point, since a failed resolve or init leaves closing
    // it to this call.
    Steam_FreeLibrary();
}

// True means opened and fully resolved. On false the library may remain open with a partly filled
// table, and the caller must call Steam_FreeLibrary.
bool Steam_LoadLibrary()
{
    std::string path = ExecutableFolder() + "/" + kLibraryName;
    int error = 0;
    std::string text;
    g_steam.library = SteamLibrary_Open(path.c_str(), &error, &text);
    if (!g_steam.library)
    {
        OutputConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", error);
        OutputConsole->Output("%s\n", text.c_str());
        g_steam.failureReason = "Error loading steam_api.dll";
        return false;
    }
    bool resolved = Steam_ResolveFunctions();
    if (!resolved) g_steam.failureReason = "Failed to find steam api functions";
    return resolved;
}

bool Steam_ResolveFunctions()
{
    g_steam.missingEntry = false;
    for (int e = 0; e < ENTRY_COUNT; ++e)
    {
        int error = 0;
        std::string text;
        g_steam.entries[e] = SteamLibrary_Find(g_steam.library, kEntryNames[e], &error, &text);
        // A missing export does not end the loop, so one run logs every name that is absent.
        if (g_steam.entries[e]) continue;
        OutputConsole->Output("ERROR: Failed to find function %s error %d\n", kEntryNames[e], error);
        OutputConsole->Output("%s\n", text.c_str());
        g_steam.missingEntry = true;
    }
    // A library of other declarations would run other methods through our slots: refuse it as if
    // our export were missing.
    auto interfaces = reinterpret_cast<VantorSteam_Interfaces_t>(g_steam.entries[ENTRY_INTERFACES]);
    // When the version export itself is missing, the loop has already reported it. Using our own
    // number makes the comparison below pass and avoids a second, misleading message. The pointer
    // is called directly because the gate is still closed.
    int32_t version = interfaces ? interfaces() : VANTOR_STEAM_INTERFACES;
    if (version != VANTOR_STEAM_INTERFACES)
    {
        OutputConsole->Output("ERROR: Failed to find function %s error %d\n", kEntryNames[ENTRY_INTERFACES], 0);
        OutputConsole->Output("the library's interfaces are version %d, the runner's %d\n", version,
                              VANTOR_STEAM_INTERFACES);
        g_steam.missingEntry = true;
    }
    return !g_steam.missingEntry;
}

// Can be repeated: a null library is skipped and the other resets do no harm. Afterwards even
// ENTRY_INIT yields null, because the table is zeroed.
void Steam_FreeLibrary()
{
    if (g_steam.library) SteamLibrary_Close(g_steam.library);
    g_steam.library = nullptr;
    g_steam.apiLive = false;
    std::memset(g_steam.entries, 0, sizeof g_steam.entries);
}

bool Steam_IsInitialised()
{
    return g_steam.initialised;
}

void Steam_WarningHook(int32_t, const char* text)
{
    // Passed as an argument rather than as the format, so a "%" in Steam's text is printed and not
    // interpreted.
    OutputConsole->Output("%s", text ? text : "");
}

void Steam_Tick()
{
    if (!g_steam.initialised) return;
    // Callbacks and call results are delivered inside this call, so handlers may run, and delete
    // themselves, before it returns.
    if (auto run = Entry<SteamAPI_RunCallbacks_t>(ENTRY_RUN_CALLBACKS)) run();
    SteamUserStats_Tick();
}

// The order matters: components and leftover handlers unregister first, then the library shuts
// down, and unloading comes last. Does nothing when Steam is not running, so a second call is
// harmless.
void Steam_Shutdown()
{
    if (!g_steam.initialised) return;
    OutputConsole->Output("Steam_Shutdown\n");
    StopComponents();
    // Calls that never answered: their handlers are unbound while the library still listens.
    SteamCallHandlers_FreeAll();
    if (auto shutdown = Entry<SteamAPI_Shutdown_t>(ENTRY_SHUTDOWN)) shutdown();
    g_steam.initialised = false;
    Steam_FreeLibrary();
}

void Steam_ResetProcessState()
{
    Steam_Shutdown();
    // Steam_Shutdown returns early if start-up never completed; this closes a library that was
    // opened without it.
    Steam_FreeLibrary();
    g_steam = SteamBinding{};
    SteamUserStats_ResetProcessState();
}

// --- Accessors and registration ---------------------------------------------------------------------

ISteamClient* SteamApi_Client()
{
    // Like the accessors below, it keeps no pointer between calls, so a pointer from before a
    // shutdown is not handed out afterwards.
    return Accessor<ISteamClient, SteamClient_t>(ENTRY_CLIENT);
}
ISteamFriends* SteamApi_Friends()
{
    return Accessor<ISteamFriends, SteamFriends_t>(ENTRY_FRIENDS);
}
ISteamRemoteStorage* SteamApi_RemoteStorage()
{
    return Accessor<ISteamRemoteStorage, SteamRemoteStorage_t>(ENTRY_REMOTE_STORAGE);
}
ISteamScreenshots* SteamApi_Screenshots()
{
    return Accessor<ISteamScreenshots, SteamScreenshots_t>(ENTRY_SCREENSHOTS);
}
ISteamUser* SteamApi_User()
{
    return Accessor<ISteamUser, SteamUser_t>(ENTRY_USER);
}
ISteamUserStats* SteamApi_UserStats()
{
    return Accessor<ISteamUserStats, SteamUserStats_t>(ENTRY_USER_STATS);
}
ISteamUtils* SteamApi_Utils()
{
    return Accessor<ISteamUtils, SteamUtils_t>(ENTRY_UTILS);
}
ISteamUGC* SteamApi_UGC()
{
    return Accessor<ISteamUGC, SteamUGC_t>(ENTRY_UGC);
}

AppId_t SteamApi_AppId()
{
    ISteamUtils* utils = SteamApi_Utils();
    return utils ? utils->GetAppID() : 0;
}

bool SteamApi_LoggedOn()
{
    ISteamUser* user = SteamApi_User();
    return user && user->BLoggedOn();
}

SteamID_t SteamApi_SteamId()
{
    ISteamUser* user = SteamApi_User();
    return user ? user->GetSteamID() : 0;
}

void SteamApi_RegisterCallback(CCallbackBase* callback, int32_t callbackId)
{
    // With the gate closed the request is dropped without a report; the caller gets no sign that
    // nothing was registered.
    if (auto f = Entry<SteamAPI_RegisterCallback_t>(ENTRY_REGISTER_CALLBACK)) f(callback, callbackId);
}

void SteamApi_UnregisterCallback(CCallbackBase* callback)
{
    if (auto f = Entry<SteamAPI_UnregisterCallback_t>(ENTRY_UNREGISTER_CALLBACK)) f(callback);
}

void SteamApi_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call)
{
    if (auto f = Entry<SteamAPI_RegisterCallResult_t>(ENTRY_REGISTER_CALL_RESULT)) f(callback, call);
}

void SteamApi_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call)
{
    // The call number must be the one given at registration; CCallResult keeps it in m_call for
    // this purpose.
    if (auto f = Entry<SteamAPI_UnregisterCallResult_t>(ENTRY_UNREGISTER_CALL_RESULT)) f(callback, call);
}

// --- Handlers of one call ---------------------------------------------------------------------------

SteamCallHandler::SteamCallHandler() : m_prevLive(nullptr), m_nextLive(g_liveHandlers)
{
    // m_nextLive already holds the old head, so only that head's back link is missing before this
    // object takes its place.
    if (g_liveHandlers) g_liveHandlers->m_prevLive = this;
    g_liveHandlers = this;
}

// Unlinks from any position, with no search. In a list C, B, A, deleting B makes C point forward
// to A and A back to C; deleting C, which has no predecessor, makes B the head.
SteamCallHandler::~SteamCallHandler()
{
    if (m_prevLive)
        m_prevLive->m_nextLive = m_nextLive;
    else
        g_liveHandlers = m_nextLive;
    if (m_nextLive) m_nextLive->m_prevLive = m_prevLive;
}

// The loop ends because each delete moves the head on through the base destructor. The virtual
// destructor runs the derived part first, which cancels the pending call result.
void SteamCallHandlers_FreeAll()
{
    while (g_liveHandlers)
        delete g_liveHandlers;
}

int32_t SteamCallHandlers_Count()
{
    int32_t n = 0;
    for (SteamCallHandler* h = g_liveHandlers; h; h = h->m_nextLive)
        ++n;
    return n;
}

void Steam_CopyText(char* out, size_t outSize, const char* array, size_t arraySize)
{
    if (!out || outSize == 0) return;
    // The search stops at arraySize, so an array filled to its end without a NUL is not read past.
    size_t n = array ? strnlen(array, arraySize) : 0;
    // Leaves room for the terminator: with outSize 4, "Steam" has length 5, n becomes 3 and out
    // holds "Ste".
    if (n >= outSize) n = outSize - 1;
    if (n) std::memcpy(out, array, n);
    out[n] = 0;
}

bool Steam_MapLocalFile(char* out, int outSize, const char* name)
{
    // The save area is asked first, so a file there hides one of the same name in the program
    // area.
    if (SaveArea_FileExists(name)) return MapWritePath(out, outSize, name);
    if (ProgramArea_FileExists(name)) return MapReadPath(out, outSize, name);
    if (out && outSize > 0) out[0] = 0;
    return false;
}
