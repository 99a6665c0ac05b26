// The Steam tests' fixture: a throw-away folder that the runner takes for the executable's folder,
// a copy of one variant of the fake client library in it (as libsteam_api.so), the library's
// control interface, the steam_* built-ins registered, and helpers that answer calls, tick and
// collect the asynchronous events the step would deliver.
#pragma once
#include "Buffer/Buffer_Table.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Function/Function_Register.h"
#include "Networking/Networking_Async.h"
#include "Run/Run_Hooks.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Steam/FakeSteam.h"
#include "Steam/Steam_Main.h"
#include "Steam/Steam_Startup.h"
#include "Support/BuiltinCaller.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/FileTestRoot.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// One value of an event map, as the script would see it.
struct SteamField
{
    uint32_t kind = VALUE_UNDEFINED; // the whole kind word
    double real = 0;
    int64_t i64 = 0;
    std::string text;
    std::vector<std::map<std::string, SteamField>> list; // a nested list of maps
};
using SteamEvent = std::map<std::string, SteamField>;

inline SteamEvent SteamSnapshot(int32_t mapId)
{
    SteamEvent event;
    CDS_Map* map = DsMapTable.Get(mapId);
    if (!map) return event;
    for (DsMapNode* n = map->FirstNode(); n; n = map->NextNode(n))
    {
        const Value& v = n->entry.value;
        SteamField f;
        f.kind = v.kind;
        if (v.Kind() == VALUE_STRING) f.text = v.str ? v.str : "";
        if (v.Kind() == VALUE_INT64) f.i64 = v.i64;
        if (v.Kind() == VALUE_REAL) f.real = v.real;
        if (v.kind & VALUE_FLAG_NESTED_LIST)
            if (CDS_List* list = DsListTable.Get(static_cast<int32_t>(v.real)))
                for (int32_t i = 0; i < list->Size(); ++i)
                    f.list.push_back(SteamSnapshot(static_cast<int32_t>(list->GetItem(i)->real)));
        event[n->entry.key.str ? n->entry.key.str : ""] = f;
    }
    return event;
}

class SteamTest : public FileTestRoot, protected BuiltinCaller
{
  public:
    // The fake's control interface, looked up in the copy the runner loads.
#define FAKE_STEAM_POINTER(ret, name, params) ret(*name) params = nullptr;
    FAKE_STEAM_CONTROL(FAKE_STEAM_POINTER)
#undef FAKE_STEAM_POINTER

  protected:
    std::string exeDir;
    void* fake = nullptr;

    void SetUp() override
    {
        FileTestRoot::SetUp();
        exeDir = root + "/bin";
        std::filesystem::create_directory(exeDir);
        Runner_SetExecutablePath((exeDir + "/vantor").c_str());
        Steam_ResetProcessState();
        Code_Function_Free();
        DsTables_Reset();
        Async_Clear();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        GameLoad.steamAppId = 0;
    }

    void TearDown() override
    {
        Value_Release(last);
        Steam_ResetProcessState();
        EXPECT_EQ(SteamCallHandlers_Count(), 0);
        Code_Function_Free();
        Async_Clear();
        DsTables_Reset();
        if (fake)
        {
            EXPECT_STREQ(FakeSteam_Errors(), "") << "the library met objects of another layout";
            dlclose(fake);
            fake = nullptr;
        }
        Runner_SetExecutablePath(nullptr);
        GameLoad.steamAppId = 0;
        Buffer_FreeAll();
        ErrorDialogsEnabled = true;
        Error_SetTestCapture(false);
        Error_ResetState();
        FileTestRoot::TearDown();
    }

    // Copies a variant of the fake beside "the executable" and opens it for control (the runner
    // then loads the same copy).
    void InstallFake(const char* built = FAKE_STEAM_FULL)
    {
        std::filesystem::copy_file(built, exeDir + "/libsteam_api.so");
        fake = dlopen((exeDir + "/libsteam_api.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fake, nullptr) << dlerror();
#define FAKE_STEAM_LOOKUP(ret, name, params)                                                                       \
    name = reinterpret_cast<ret(*) params>(dlsym(fake, #name));                                                    \
    ASSERT_NE(name, nullptr) << #name;
        FAKE_STEAM_CONTROL(FAKE_STEAM_LOOKUP)
#undef FAKE_STEAM_LOOKUP
        FakeSteam_Reset();
    }

    // Registers the steam_* built-ins with this app id, which starts Steam.
    void Start(int32_t appId = 480)
    {
        GameLoad.steamAppId = static_cast<uint32_t>(appId);
        SteamFunctions_Register();
    }
    // The fake, started, with the stats received.
    void StartWithStats()
    {
        InstallFake();
        Start();
        UserStatsReceived_t received{480, STEAM_RESULT_OK};
        Callback(received);
        Steam_Tick();
    }

    std::string Calls() const { return FakeSteam_Log(); }
    template <class P> void Callback(const P& param) { FakeSteam_QueueCallback(P::k_callbackId, &param, sizeof param); }
    template <class R> void Answer(uint64_t call, const R& result, bool ioFailure = false)
    {
        FakeSteam_QueueResult(call, R::k_callbackId, &result, sizeof result, ioFailure ? 1 : 0);
    }
    // Number of lines of the call log (or of the console) holding the text.
    static int Count(const std::string& log, const std::string& text)
    {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // The handle the fake logged for the first call whose line holds the text (0 when none).
    static uint64_t CallOf(const std::string& log, const std::string& line)
    {
        size_t at = log.find(line);
        if (at == std::string::npos) return 0;
        at = log.find(" -> ", at);
        return at == std::string::npos ? 0 : std::stoull(log.substr(at + 4));
    }
    // True when the texts appear in this order.
    static bool InOrder(const std::string& log, std::initializer_list<std::string> texts)
    {
        size_t at = 0;
        for (const std::string& t : texts)
        {
            at = log.find(t, at);
            if (at == std::string::npos) return false;
            at += t.size();
        }
        return true;
    }

    // The events the next asynchronous pass delivers, in delivery order; the pass then runs.
    std::vector<SteamEvent> Deliver()
    {
        std::vector<SteamEvent> events;
        for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->next)
        {
            if (!r->active || r->status != ASYNC_STATUS_FINISHED || !r->onComplete) continue;
            int32_t map = -1;
            r->onComplete(r, r->userData, &map);
            events.push_back(SteamSnapshot(map));
            if (r->onComplete != AsyncEvent_Deliver) DsMap_Destroy(map);
        }
        Async_ProcessRequests();
        return events;
    }

    static Value I64(int64_t v)
    {
        Value r;
        Value_SetInt64(r, v);
        return r;
    }
};
