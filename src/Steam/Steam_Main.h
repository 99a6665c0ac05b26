// Steam_Main: the run-time binding to the Steam client library. Owns start-up (the app id file,
// loading the library, "SteamAPI_Init", the warning hook, the five components' start), the per-step
// tick, shutdown, the initialised flag every steam_* built-in asks first, the interface accessors,
// and the callback and call-result objects the library reports back through.
//
// The library is "libsteam_api.so" beside the executable, and only one built on Steam_API.h is
// accepted. Every library callback runs inside Steam_Tick on the main thread, so nothing here
// locks. Depends on: the game header (app id), the console, the platform loader.
#pragma once
#include "Platform/MemoryManager.h"
#include "Steam/Steam_API.h"

#include <cstddef>
#include <cstdint>

// --- Start-up and state (Steam_Tick is declared in Run/Run_Hooks.h, Steam_Shutdown in
// Steam/Steam_Startup.h) ------------------------------------------------------------------------
// Called by SteamFunctions_Register before the steam_* built-ins are registered.
void Steam_Init();
bool Steam_LoadLibrary();
bool Steam_ResolveFunctions();
void Steam_FreeLibrary();
bool Steam_IsInitialised();
// Handed to the client as its warning-message hook: the text goes to the console unchanged.
void Steam_WarningHook(int32_t severity, const char* text);

// --- Interfaces: asked of the library anew on every use; null while no library is live -----------
ISteamClient* SteamApi_Client();
ISteamFriends* SteamApi_Friends();
ISteamRemoteStorage* SteamApi_RemoteStorage();
ISteamScreenshots* SteamApi_Screenshots();
ISteamUser* SteamApi_User();
ISteamUserStats* SteamApi_UserStats();
ISteamUtils* SteamApi_Utils();
ISteamUGC* SteamApi_UGC();
// ISteamUtils::GetAppID, 0 without the interface.
AppId_t SteamApi_AppId();
// ISteamUser::BLoggedOn, false without the interface.
bool SteamApi_LoggedOn();
// ISteamUser::GetSteamID, 0 without the interface.
SteamID_t SteamApi_SteamId();

// The flat registration exports (nothing while no library is live).
void SteamApi_RegisterCallback(CCallbackBase* callback, int32_t callbackId);
void SteamApi_UnregisterCallback(CCallbackBase* callback);
void SteamApi_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void SteamApi_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);

// --- Callback objects ------------------------------------------------------------------------------
// Steam objects live in managed memory.
struct SteamAllocated
{
    static void* operator new(size_t size) { return MemoryManager_Alloc(size, "Steam", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }
};

// A callback of one parameter struct, delivered to owner->*handler while registered.
template <class T, class P> class CCallback final : public CCallbackBase
{
  public:
    using Handler = void (T::*)(P* param);

    CCallback() { m_callbackId = P::k_callbackId; }
    CCallback(T* owner, Handler handler) : CCallback() { Register(owner, handler); }
    ~CCallback() { Unregister(); }

    // Binds and registers; an earlier registration is dropped first. A null owner or handler binds
    // nothing.
    void Register(T* owner, Handler handler)
    {
        if (!owner || !handler) return;
        Unregister();
        m_owner = owner;
        m_handler = handler;
        SteamApi_RegisterCallback(this, P::k_callbackId);
        m_callbackFlags |= STEAM_CALLBACK_REGISTERED;
    }
    void Unregister()
    {
        if (!(m_callbackFlags & STEAM_CALLBACK_REGISTERED)) return;
        SteamApi_UnregisterCallback(this);
        m_callbackFlags &= static_cast<uint8_t>(~STEAM_CALLBACK_REGISTERED);
    }

    void Run(void* param, bool, SteamAPICall_t) override { Deliver(param); }
    void Run(void* param) override { Deliver(param); }
    int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(P)); }

  private:
    void Deliver(void* param)
    {
        if (m_owner && m_handler && param) (m_owner->*m_handler)(static_cast<P*>(param));
    }
    T* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// The result of one pending API call, delivered once to owner->*handler(result, IO failure). The
// handler may delete the object that holds this one: nothing here runs after it.
template <class T, class P> class CCallResult final : public CCallbackBase
{
  public:
    using Handler = void (T::*)(P* result, bool ioFailure);

    CCallResult() { m_callbackId = P::k_callbackId; }
    ~CCallResult() { Cancel(); }

    // Drops a pending call, then binds the new one (0 binds nothing).
    void Set(SteamAPICall_t call, T* owner, Handler handler)
    {
        Cancel();
        m_call = call;
        m_owner = owner;
        m_handler = handler;
        if (call != 0) SteamApi_RegisterCallResult(this, call);
    }
    void Cancel()
    {
        if (m_call != 0) SteamApi_UnregisterCallResult(this, m_call);
        m_call = 0;
    }
    bool IsActive() const { return m_call != 0; }

    void Run(void* param, bool ioFailure, SteamAPICall_t call) override
    {
        if (call != m_call) return;
        m_call = 0;
        Deliver(param, ioFailure);
    }
    void Run(void* param) override
    {
        m_call = 0;
        Deliver(param, false);
    }
    int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(P)); }

  private:
    void Deliver(void* param, bool ioFailure)
    {
        if (m_owner && m_handler && param) (m_owner->*m_handler)(static_cast<P*>(param), ioFailure);
    }
    SteamAPICall_t m_call = 0;
    T* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// Base of the objects made for one call: they are kept in a list from construction to deletion,
// so that those still waiting for their result at shutdown are unbound and freed
// (SteamCallHandlers_FreeAll) before the library goes.
class SteamCallHandler : public SteamAllocated
{
  public:
    SteamCallHandler();
    virtual ~SteamCallHandler();
    SteamCallHandler(const SteamCallHandler&) = delete;
    SteamCallHandler& operator=(const SteamCallHandler&) = delete;

  private:
    friend void SteamCallHandlers_FreeAll();
    friend int32_t SteamCallHandlers_Count();
    SteamCallHandler* m_prevLive;
    SteamCallHandler* m_nextLive;
};
void SteamCallHandlers_FreeAll();
// How many are waiting (for tests and leak checks).
int32_t SteamCallHandlers_Count();

// --- Shared helpers of the components ------------------------------------------------------------
// Copies the text of a fixed array into out (capacity outSize), stopping at the array's end when
// it holds no NUL; out is always terminated.
void Steam_CopyText(char* out, size_t outSize, const char* array, size_t arraySize);
// Maps a local file name for handing to Steam: the save area when the file is there, else the
// program area when it is there; false (out empty) when it is in neither.
bool Steam_MapLocalFile(char* out, int outSize, const char* name);

// --- Test support ----------------------------------------------------------------------------------
// Clears the process-lifetime state (initialised, failed and wanted flags, post counter, table
// capacity) so a test starts as a fresh process. Never called by the runner.
void Steam_ResetProcessState();
