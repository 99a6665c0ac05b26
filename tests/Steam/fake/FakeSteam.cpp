// A stand-in Steam client library for the tests, built on the runner's Steam_API.h (no client
// exists here). It exports the fifteen entry points and VantorSteam_Interfaces, logs every call,
// and answers from state the tests set through the FakeSteam_* control interface (FakeSteam.h).
//
// The runner's callback objects are reached only through the layout the binding promises:
// vtable slot 0 Run(param, IO failure, call), slot 1 Run(param), slot 2 GetCallbackSizeBytes, the
// flags byte at offset 8 and the callback id at offset 12. A declaration that moves any of them
// makes the tests fail here.
//
// Variants (compile definitions): FAKE_STEAM_MISSING_TWO leaves out "SteamScreenshots" and
// "SteamAPI_UnregisterCallResult"; FAKE_STEAM_NO_INTERFACES leaves out VantorSteam_Interfaces.
#include "Steam/FakeSteam.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// C linkage keeps the exported names unmangled, so they can be found by their plain names, and
// default visibility keeps them exported even in a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// One answer waiting for SteamAPI_RunCallbacks. The payload is copied as raw bytes, so a test may
// queue a struct that goes out of scope before the tick.
struct Queued
{
    // Selects the route: a callback goes to the objects registered for its id, a result to the one
    // object bound to its call handle.
    bool isCallback;
    int32_t id;
    // Stays 0 for callbacks, which belong to no call.
    uint64_t call;
    std::vector<uint8_t> data;
    bool ioFailure;
};

// A subscribed workshop item, as GetSubscribedItems lists it and GetItemInstallInfo describes it.
struct Item
{
    uint64_t id;
    std::string folder;
    bool legacy;
};

// One row of a downloaded set, not a whole board: the entry and the detail words that belong to
// it. Without details the list is empty.
struct Board
{
    LeaderboardEntry_t entry;
    std::vector<int32_t> details;
};

// Everything the fake remembers sits in one struct, so FakeSteam_Reset can restore the defaults
// with a single assignment.
struct FakeState
{
    std::string log;
    // Breaches of the callback contract, kept apart from the log so that FakeSteam_ClearLog does
    // not wipe them.
    std::string errors;
    bool initResult = true;
    bool loggedOn = true;
    bool storeStatsResult = true;
    uint32_t appId = 480;
    uint64_t steamId = 76561197960265729ull;
    int32_t interfaces = VANTOR_STEAM_INTERFACES;
    // Calls, queries and item updates share this counter. It starts at 1, which leaves 0 free to
    // mean no call.
    uint64_t nextHandle = 1;
    uint64_t lastCall = 0;
    std::vector<std::pair<void*, int32_t>> callbacks; // in registration order
    // Holds one object per call handle; an entry goes away when its result is delivered or the
    // object unbinds.
    std::map<uint64_t, void*> callResults;
    std::deque<Queued> queue;
    SteamWarningHook_t hook = nullptr;
    // Integer and float stats are separate maps, so a name set through one overload is not found
    // through the other.
    std::map<std::string, int32_t> statsInt;
    std::map<std::string, float> statsFloat;
    std::map<std::string, bool> achievements;
    std::map<uint64_t, std::string> boardNames;
    // Keyed by the entries handle a download result carries, not by the board.
    std::map<uint64_t, std::vector<Board>> entries;
    // Keyed by user id; key 0 holds the local user's own name.
    std::map<uint64_t, std::string> personas;
    std::vector<Item> items;
    std::map<std::string, std::string> files;
    std::vector<SteamUGCDetails_t> queryResults;
};
FakeState g;

// The attribute has the compiler check arguments against the format. It sits on a separate
// declaration because GCC does not accept it there on a definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    // A line is cut at 2047 characters. The longest detail list the tests expect, 64 words, takes
    // 575 of them and fits.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g.log += line;
    g.log += '\n';
}

void Error(const std::string& text)
{
    g.errors += text + "\n";
}

// A new handle for a call or an update or query.
uint64_t NextCall(const char* what)
{
    // The new handle also ends the log line, so a logged request can be tied to its answer.
    // Starting from a fresh state, creating a query gives 1 and sending it gives 2, and the last
    // call is then the send.
    g.lastCall = g.nextHandle++;
    Log("%s -> %llu", what, static_cast<unsigned long long>(g.lastCall));
    return g.lastCall;
}

// --- The runner's callback objects, by layout only ----------------------------------------------------
using RunResultFn = void (*)(void* self, void* param, bool ioFailure, uint64_t call);
using RunFn = void (*)(void* self, void* param);
using SizeFn = int32_t (*)(void* self);

// Reads the vtable pointer from the start of the object. Copying the bytes avoids treating the
// object as a type the fake does not know.
void** Slots(void* object)
{
    void** vtable;
    std::memcpy(&vtable, object, sizeof vtable);
    return vtable;
}
uint8_t FlagsOf(void* object)
{
    // On a 64-bit platform this is the first byte after the vtable pointer.
    return *(static_cast<uint8_t*>(object) + 8);
}
int32_t IdOf(void* object)
{
    int32_t id;
    std::memcpy(&id, static_cast<uint8_t*>(object) + 12, sizeof id);
    return id;
}
int32_t SizeOf(void* object)
{
    // The member function is called as a plain function with the object as its first argument,
    // which is how the Itanium C++ ABI passes "this".
    return reinterpret_cast<SizeFn>(Slots(object)[2])(object);
}

// Checks that the object's id and payload size agree with the queued answer before a handler runs.
// The handler reads the bytes as its own struct, so an object expecting more bytes than were
// queued would read past the end. A mismatch is recorded as an error and the delivery is dropped.
bool Matches(void* object, const Queued& q)
{
    if (IdOf(object) != q.id)
    {
        Error("object id " + std::to_string(IdOf(object)) + " receives id " + std::to_string(q.id));
        return false;
    }
    if (SizeOf(object) != static_cast<int32_t>(q.data.size()))
    {
        Error("object of id " + std::to_string(q.id) + " expects " + std::to_string(SizeOf(object)) +
              " bytes, result has " + std::to_string(q.data.size()));
        return false;
    }
    return true;
}

void DeliverCallback(Queued& q)
{
    // Handlers may register and unregister while they run: walk a copy, check each is still there.
    auto registered = g.callbacks;
    for (auto& [object, id] : registered)
    {
        // Filters on the id given at registration; Matches then compares the id stored in the
        // object itself.
        if (id != q.id) continue;
        // An object that was unregistered by an earlier handler may already be destroyed, so the
        // live list is searched by address before the object is touched.
        bool still = false;
        for (auto& c : g.callbacks)
            still = still || c.first == object;
        // The test of "still" must come first, because Matches reads the object's memory.
        // Callbacks use slot 1, the form with no IO failure flag or call handle.
        if (still && Matches(object, q)) reinterpret_cast<RunFn>(Slots(object)[1])(object, q.data.data());
    }
}

void DeliverResult(Queued& q)
{
    auto it = g.callResults.find(q.call);
    if (it == g.callResults.end())
    {
        // A result whose object has unbound itself is a normal case, so it goes to the log and not
        // to the errors.
        Log("result of %llu dropped: nothing bound", static_cast<unsigned long long>(q.call));
        return;
    }
    // Saved before the erase, which invalidates the iterator.
    void* object = it->second;
    // Erasing ahead of the handler also means the iterator is not used afterwards, when the
    // handler may have bound or unbound calls. The entry is gone even if Matches then refuses the
    // result.
    g.callResults.erase(it); // a result is delivered once
    // The payload is passed on even with an IO failure; it is up to the handler to look at the
    // flag first.
    if (Matches(object, q))
        reinterpret_cast<RunResultFn>(Slots(object)[0])(object, q.data.data(), q.ioFailure, q.call);
}

// --- Interfaces -------------------------------------------------------------------------------------------
const char* Text(const char* s)
{
    // A null string would be undefined behaviour in std::string, so it is logged as a readable
    // word instead.
    return s ? s : "(null)";
}

// Stores the warning hook so that FakeSteam_Warn can later call it the way the client would.
class FakeClient final : public ISteamClient
{
  public:
    void SetWarningMessageHook(SteamWarningHook_t hook) override
    {
        Log("Client.SetWarningMessageHook");
        g.hook = hook;
    }
};

class FakeFriends final : public ISteamFriends
{
  public:
    const char* GetPersonaName() override
    {
        Log("Friends.GetPersonaName()");
        // The lookup inserts an empty name if none was set, so the pointer is valid even without a
        // FakeSteam_SetPersona call.
        return g.personas[0].c_str();
    }
    const char* GetFriendPersonaName(SteamID_t user) override
    {
        Log("Friends.GetFriendPersonaName(%llu)", static_cast<unsigned long long>(user));
        // Map nodes do not move, so the pointer survives other names being added. Setting this
        // user's name again or resetting the fake can invalidate it.
        return g.personas[user].c_str();
    }
    void ActivateGameOverlay(const char* dialog) override { Log("Friends.ActivateGameOverlay(%s)", Text(dialog)); }
};

// Cloud storage kept as a map in memory: writes, reads, sizes and deletes act on it, while
// sharing, downloading and publishing give out a handle for the test to answer.
class FakeRemoteStorage final : public ISteamRemoteStorage
{
  public:
    bool FileWrite(const char* name, const void* data, int32_t size) override
    {
        Log("RemoteStorage.FileWrite(%s,%d)", Text(name), size);
        // The size is given explicitly, so data with zero bytes is kept whole. A second write to
        // the same name replaces the first.
        g.files[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(size));
        return true;
    }
    int32_t FileRead(const char* name, void* data, int32_t size) override
    {
        Log("RemoteStorage.FileRead(%s,%d)", Text(name), size);
        auto it = g.files.find(name);
        // A missing file reads as 0 bytes, the same answer an empty file gives.
        if (it == g.files.end()) return 0;
        // Copies no more than the caller's buffer holds: a 5-byte file read with size 3 gives 3
        // bytes and returns 3.
        int32_t n = std::min<int32_t>(size, static_cast<int32_t>(it->second.size()));
        std::memcpy(data, it->second.data(), static_cast<size_t>(n));
        return n;
    }
    bool FileForget(const char* name) override
    {
        // Logged but not acted on: the file stays in the map, and FilePersisted still answers true
        // for it.
        Log("RemoteStorage.FileForget(%s)", Text(name));
        return true;
    }
    bool FileDelete(const char* name) override
    {
        Log("RemoteStorage.FileDelete(%s)", Text(name));
        // The erase count is 1 or 0, so deleting a file that does not exist answers false.
        return g.files.erase(name) > 0;
    }
    SteamAPICall_t FileShare(const char* name) override
    {
        return NextCall(("RemoteStorage.FileShare(" + std::string(Text(name)) + ")").c_str());
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override
    {
        Log("RemoteStorage.SetSyncPlatforms(%s,%x)", Text(name), platforms);
        return true;
    }
    bool FileExists(const char* name) override
    {
        Log("RemoteStorage.FileExists(%s)", Text(name));
        return g.files.count(name) > 0;
    }
    bool FilePersisted(const char* name) override
    {
        Log("RemoteStorage.FilePersisted(%s)", Text(name));
        return g.files.count(name) > 0;
    }
    int32_t GetFileSize(const char* name) override
    {
        Log("RemoteStorage.GetFileSize(%s)", Text(name));
        auto it = g.files.find(name);
        return it == g.files.end() ? 0 : static_cast<int32_t>(it->second.size());
    }
    bool GetQuota(int32_t* total, int32_t* available) override
    {
        // The quota is fixed and does not shrink as files are written.
        Log("RemoteStorage.GetQuota()");
        *total = 1000000;
        *available = 999000;
        return true;
    }
    bool IsCloudEnabledForAccount() override
    {
        Log("RemoteStorage.IsCloudEnabledForAccount()");
        return true;
    }
    bool IsCloudEnabledForApp() override
    {
        Log("RemoteStorage.IsCloudEnabledForApp()");
        return true;
    }
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) override
    {
        // This is larger than the line buffer in Log, so for a very long path the limit that
        // counts is the one in Log.
        char what[2300];
        std::snprintf(what, sizeof what, "RemoteStorage.UGCDownloadToLocation(%llu,%s,%u)",
                      static_cast<unsigned long long>(file), Text(location), priority);
        return NextCall(what);
    }
    SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                       const char* description, int32_t visibility, const SteamParamStringArray_t* tags,
                                       int32_t fileType) override
    {
        char what[1024];
        // The tag array is logged as present or null; its strings do not appear in the log.
        std::snprintf(what, sizeof what, "RemoteStorage.PublishWorkshopFile(%s,%s,%u,%s,%s,%d,%s,%d)", Text(file),
                      Text(preview), app, Text(title), Text(description), visibility, tags ? "tags" : "null",
                      fileType);
        return NextCall(what);
    }
};

class FakeScreenshots final : public ISteamScreenshots
{
  public:
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) override
    {
        Log("Screenshots.AddScreenshotToLibrary(%s,%s,%d,%d)", Text(file), Text(thumbnail), width, height);
        // A handle above the int32 range: taken as a signed 32-bit value it would turn into -16.
        return 0xFFFFFFF0u;
    }
    void HookScreenshots(bool hook) override { Log("Screenshots.HookScreenshots(%d)", hook ? 1 : 0); }
};

class FakeUser final : public ISteamUser
{
  public:
    bool BLoggedOn() override
    {
        Log("User.BLoggedOn()");
        return g.loggedOn;
    }
    SteamID_t GetSteamID() override
    {
        Log("User.GetSteamID()");
        return g.steamId;
    }
};

// Stats and achievements live in maps, so a set can be read back. Leaderboard requests are logged
// and given a handle, and their results come when a test queues them.
class FakeUserStats final : public ISteamUserStats
{
  public:
    bool RequestCurrentStats() override
    {
        // Answers true but queues no UserStatsReceived_t, so the test decides when, and for which
        // app, the stats arrive.
        Log("UserStats.RequestCurrentStats()");
        return true;
    }
    bool GetStat(const char* name, int32_t* value) override
    {
        Log("UserStats.GetStat(%s,int)", Text(name));
        auto it = g.statsInt.find(name);
        // An unknown name leaves the caller's value untouched, so the caller has to check the
        // return value.
        if (it == g.statsInt.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetStat(const char* name, float* value) override
    {
        Log("UserStats.GetStat(%s,float)", Text(name));
        auto it = g.statsFloat.find(name);
        if (it == g.statsFloat.end()) return false;
        *value = it->second;
        return true;
    }
    bool SetStat(const char* name, int32_t value) override
    {
        Log("UserStats.SetStat(%s,%d)", Text(name), value);
        g.statsInt[name] = value;
        return true;
    }
    bool SetStat(const char* name, float value) override
    {
        // The trailing f tells the overloads apart in the log: 1.25 is written as "1.25f" here,
        // while the integer form has no suffix.
        Log("UserStats.SetStat(%s,%gf)", Text(name), static_cast<double>(value));
        g.statsFloat[name] = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override
    {
        // Logged without storing anything, so a later GetStat does not see a rate set this way.
        Log("UserStats.UpdateAvgRateStat(%s,%gf,%g)", Text(name), static_cast<double>(count), length);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override
    {
        // An unknown achievement is inserted as false and still reported as a success, unlike an
        // unknown stat.
        Log("UserStats.GetAchievement(%s)", Text(name));
        *achieved = g.achievements[name];
        return true;
    }
    bool SetAchievement(const char* name) override
    {
        Log("UserStats.SetAchievement(%s)", Text(name));
        g.achievements[name] = true;
        return true;
    }
    bool ClearAchievement(const char* name) override
    {
        Log("UserStats.ClearAchievement(%s)", Text(name));
        g.achievements[name] = false;
        return true;
    }
    bool StoreStats() override
    {
        Log("UserStats.StoreStats()");
        // FakeSteam_SetStoreStatsResult chooses the answer. No UserStatsStored_t follows by
        // itself.
        return g.storeStatsResult;
    }
    bool ResetAllStats(bool achievementsToo) override
    {
        // The maps keep their values; what can be tested here is the call and its argument.
        Log("UserStats.ResetAllStats(%d)", achievementsToo ? 1 : 0);
        return true;
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override
    {
        char what[512];
        std::snprintf(what, sizeof what, "UserStats.FindOrCreateLeaderboard(%s,%d,%d)", Text(name), sort, display);
        return NextCall(what);
    }
    SteamAPICall_t FindLeaderboard(const char* name) override
    {
        return NextCall(("UserStats.FindLeaderboard(" + std::string(Text(name)) + ")").c_str());
    }
    const char* GetLeaderboardName(SteamLeaderboard_t board) override
    {
        Log("UserStats.GetLeaderboardName(%llu)", static_cast<unsigned long long>(board));
        return g.boardNames[board].c_str();
    }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t request, int32_t start,
                                              int32_t end) override
    {
        char what[256];
        std::snprintf(what, sizeof what, "UserStats.DownloadLeaderboardEntries(%llu,%d,%d,%d)",
                      static_cast<unsigned long long>(board), request, start, end);
        return NextCall(what);
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t detailsMax) override
    {
        Log("UserStats.GetDownloadedLeaderboardEntry(%llu,%d,%d)", static_cast<unsigned long long>(entries), index,
            detailsMax);
        // An unknown entries handle gets an empty list here, so even index 0 is refused below.
        auto& rows = g.entries[entries];
        if (index < 0 || index >= static_cast<int32_t>(rows.size())) return false;
        *entry = rows[static_cast<size_t>(index)].entry;
        const auto& words = rows[static_cast<size_t>(index)].details;
        // Stops at the caller's limit or at the stored words, whichever is smaller, and leaves the
        // rest of the caller's array as it was.
        for (int32_t i = 0; i < detailsMax && i < static_cast<int32_t>(words.size()); ++i)
            details[i] = words[static_cast<size_t>(i)];
        return true;
    }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                          const int32_t* details, int32_t count) override
    {
        std::string what = "UserStats.UploadLeaderboardScore(" + std::to_string(board) + "," +
                           std::to_string(method) + "," + std::to_string(score) + ",[";
        // Words are printed as eight hex digits with a space between them. On a little-endian
        // machine the bytes 00 01 02 03 appear as 03020100.
        for (int32_t i = 0; i < count; ++i)
        {
            char word[16];
            std::snprintf(word, sizeof word, "%s%08x", i ? " " : "", static_cast<uint32_t>(details[i]));
            what += word;
        }
        // The count is logged after the list as its own argument, so an empty list ends in
        // "[],0)".
        return NextCall((what + "]," + std::to_string(count) + ")").c_str());
    }
};

class FakeUtils final : public ISteamUtils
{
  public:
    AppId_t GetAppID() override
    {
        Log("Utils.GetAppID()");
        return g.appId;
    }
    bool IsOverlayEnabled() override
    {
        Log("Utils.IsOverlayEnabled()");
        return true;
    }
};

// Queries and item updates are no more than handles here: setters log the handle they were given
// and store nothing, and results come from one list the test fills.
class FakeUGC final : public ISteamUGC
{
  public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t list, int32_t matching, int32_t sort,
                                               AppId_t creator, AppId_t consumer, uint32_t page) override
    {
        char what[256];
        std::snprintf(what, sizeof what, "UGC.CreateQueryUserUGCRequest(%u,%d,%d,%d,%u,%u,%u)", account, list,
                      matching, sort, creator, consumer, page);
        // The query handle comes from the same counter as calls, so creating a query also moves
        // FakeSteam_LastCall.
        return NextCall(what);
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t query, int32_t matching, AppId_t creator, AppId_t consumer,
                                              uint32_t page) override
    {
        char what[256];
        std::snprintf(what, sizeof what, "UGC.CreateQueryAllUGCRequest(%d,%d,%u,%u,%u)", query, matching, creator,
                      consumer, page);
        return NextCall(what);
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override
    {
        return NextCall(("UGC.SendQueryUGCRequest(" + std::to_string(query) + ")").c_str());
    }
    bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) override
    {
        Log("UGC.GetQueryUGCResult(%llu,%u)", static_cast<unsigned long long>(query), index);
        // The handle is not looked at: any query sees the same results, and an index past the end
        // answers false.
        if (index >= g.queryResults.size()) return false;
        *details = g.queryResults[index];
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override
    {
        // Release is logged so that a test can check for it; the handle is not tracked, and using
        // it later is not caught.
        Log("UGC.ReleaseQueryUGCRequest(%llu)", static_cast<unsigned long long>(query));
        return true;
    }
    bool AddRequiredTag(UGCQueryHandle_t q, const char* tag) override { return Setter("AddRequiredTag", q, tag); }
    bool AddExcludedTag(UGCQueryHandle_t q, const char* tag) override { return Setter("AddExcludedTag", q, tag); }
    bool SetReturnLongDescription(UGCQueryHandle_t q, bool v) override { return Setter("SetReturnLongDescription", q, v); }
    bool SetReturnTotalOnly(UGCQueryHandle_t q, bool v) override { return Setter("SetReturnTotalOnly", q, v); }
    bool SetAllowCachedResponse(UGCQueryHandle_t q, uint32_t age) override { return Setter("SetAllowCachedResponse", q, age); }
    bool SetCloudFileNameFilter(UGCQueryHandle_t q, const char* f) override { return Setter("SetCloudFileNameFilter", q, f); }
    bool SetMatchAnyTag(UGCQueryHandle_t q, bool v) override { return Setter("SetMatchAnyTag", q, v); }
    bool SetSearchText(UGCQueryHandle_t q, const char* text) override { return Setter("SetSearchText", q, text); }
    bool SetRankedByTrendDays(UGCQueryHandle_t q, uint32_t days) override { return Setter("SetRankedByTrendDays", q, days); }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t age) override
    {
        return NextCall(("UGC.RequestUGCDetails(" + std::to_string(item) + "," + std::to_string(age) + ")").c_str());
    }
    SteamAPICall_t CreateItem(AppId_t app, int32_t type) override
    {
        return NextCall(("UGC.CreateItem(" + std::to_string(app) + "," + std::to_string(type) + ")").c_str());
    }
    UGCUpdateHandle_t StartItemUpdate(AppId_t app, PublishedFileId_t item) override
    {
        return NextCall(("UGC.StartItemUpdate(" + std::to_string(app) + "," + std::to_string(item) + ")").c_str());
    }
    bool SetItemTitle(UGCUpdateHandle_t u, const char* t) override { return Setter("SetItemTitle", u, t); }
    bool SetItemDescription(UGCUpdateHandle_t u, const char* t) override { return Setter("SetItemDescription", u, t); }
    bool SetItemVisibility(UGCUpdateHandle_t u, int32_t v) override { return Setter("SetItemVisibility", u, v); }
    bool SetItemTags(UGCUpdateHandle_t u, const SteamParamStringArray_t* tags) override
    {
        // Tags are joined with a bar, so "a" and "b" are logged as "a|b" and an empty array as an
        // empty string.
        std::string list;
        for (int32_t i = 0; i < tags->count; ++i)
            list += (i ? "|" : "") + std::string(tags->strings[i]);
        return Setter("SetItemTags", u, list.c_str());
    }
    bool SetItemContent(UGCUpdateHandle_t u, const char* folder) override { return Setter("SetItemContent", u, folder); }
    bool SetItemPreview(UGCUpdateHandle_t u, const char* file) override { return Setter("SetItemPreview", u, file); }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t u, const char* note) override
    {
        // The note goes through Text because it may be null, and adding a null pointer to a
        // std::string is undefined.
        return NextCall(("UGC.SubmitItemUpdate(" + std::to_string(u) + "," + Text(note) + ")").c_str());
    }
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) override
    {
        // The fixed figures that follow exceed 32 bits on purpose of range: 3000000000 does not
        // fit an int32 and 6000000000 does not fit a uint32, so a narrowed value would show.
        Log("UGC.GetItemUpdateProgress(%llu)", static_cast<unsigned long long>(update));
        *processed = 3000000000ull;
        *total = 6000000000ull;
        return 3;
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override
    {
        return NextCall(("UGC.SubscribeItem(" + std::to_string(item) + ")").c_str());
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override
    {
        return NextCall(("UGC.UnsubscribeItem(" + std::to_string(item) + ")").c_str());
    }
    uint32_t GetNumSubscribedItems() override
    {
        Log("UGC.GetNumSubscribedItems()");
        return static_cast<uint32_t>(g.items.size());
    }
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override
    {
        Log("UGC.GetSubscribedItems(%u)", max);
        // Returns the number written, not the number subscribed: three items with a max of 2 fill
        // two slots and return 2.
        uint32_t n = 0;
        for (; n < max && n < g.items.size(); ++n)
            items[n] = g.items[n].id;
        return n;
    }
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            bool* legacy) override
    {
        Log("UGC.GetItemInstallInfo(%llu,%u)", static_cast<unsigned long long>(item), folderSize);
        for (const Item& i : g.items)
            if (i.id == item)
            {
                *size = 1234;
                // A folder longer than the caller's buffer is cut, and the text still ends in a
                // zero byte as long as folderSize is not 0.
                std::snprintf(folder, folderSize, "%s", i.folder.c_str());
                *legacy = i.legacy;
                return true;
            }
        // For an item that was not added, the output parameters are left as they were.
        return false;
    }
    bool GetItemUpdateInfo(PublishedFileId_t item, bool* needs, bool* downloading, uint64_t* done,
                           uint64_t* total) override
    {
        Log("UGC.GetItemUpdateInfo(%llu)", static_cast<unsigned long long>(item));
        // A known item reports the same fixed state: an update is needed, nothing is downloading,
        // and 10 of 20 bytes are done.
        for (const Item& i : g.items)
            if (i.id == item)
            {
                *needs = true;
                *downloading = false;
                *done = 10;
                *total = 20;
                return true;
            }
        return false;
    }

  private:
    // Shared body of the query and update setters: logs the method, handle and value, and reports
    // success. The value is taken by type, so a bool is written as 1 or 0.
    template <typename T> static bool Setter(const char* method, uint64_t handle, T value)
    {
        std::string text;
        // The choice has to be made at compile time, because std::to_string has no overload for a
        // string and the other branch would not compile.
        if constexpr (std::is_same_v<T, const char*>)
            text = Text(value);
        else
            text = std::to_string(value);
        Log("UGC.%s(%llu,%s)", method, static_cast<unsigned long long>(handle), text.c_str());
        return true;
    }
};

// The interface objects hold no state of their own; it is all in g. Pointers the runner has
// fetched therefore stay good across FakeSteam_Reset.
FakeClient g_client;
FakeFriends g_friends;
FakeRemoteStorage g_remoteStorage;
FakeScreenshots g_screenshots;
FakeUser g_user;
FakeUserStats g_userStats;
FakeUtils g_utils;
FakeUGC g_ugc;
} // namespace

// --- The library's exports ------------------------------------------------------------------------------

FAKE_EXPORT bool SteamAPI_Init()
{
    Log("SteamAPI_Init");
    return g.initResult;
}
FAKE_EXPORT void SteamAPI_RunCallbacks()
{
    // An empty queue is not logged, and neither is any other run, so ticks leave no trace of this
    // call in the log.
    if (g.queue.empty()) return;
    std::deque<Queued> now;
    // Swapping first means that an answer queued while a handler runs waits for the next call, and
    // that the loop does not walk a queue that is changing.
    now.swap(g.queue);
    for (Queued& q : now)
        if (q.isCallback)
            DeliverCallback(q);
        else
            DeliverResult(q);
}
FAKE_EXPORT void SteamAPI_Shutdown()
{
    // Shutdown changes no state: registrations and queued answers stay until FakeSteam_Reset.
    Log("SteamAPI_Shutdown");
}
FAKE_EXPORT ISteamClient* SteamClient()
{
    return &g_client;
}
FAKE_EXPORT ISteamFriends* SteamFriends()
{
    return &g_friends;
}
FAKE_EXPORT ISteamRemoteStorage* SteamRemoteStorage()
{
    return &g_remoteStorage;
}
#ifndef FAKE_STEAM_MISSING_TWO
FAKE_EXPORT ISteamScreenshots* SteamScreenshots()
{
    return &g_screenshots;
}
#endif
FAKE_EXPORT ISteamUser* SteamUser()
{
    return &g_user;
}
FAKE_EXPORT ISteamUserStats* SteamUserStats()
{
    return &g_userStats;
}
FAKE_EXPORT ISteamUtils* SteamUtils()
{
    return &g_utils;
}
FAKE_EXPORT ISteamUGC* SteamUGC()
{
    return &g_ugc;
}
FAKE_EXPORT void SteamAPI_RegisterCallback(void* object, int32_t id)
{
    // The id passed in must agree with the one at offset 12. A mismatch is recorded, but the
    // object is registered all the same.
    if (IdOf(object) != id) Error("RegisterCallback: object holds id " + std::to_string(IdOf(object)));
    Log("RegisterCallback(%d)", id);
    g.callbacks.emplace_back(object, id);
}
FAKE_EXPORT void SteamAPI_UnregisterCallback(void* object)
{
    // The registered flag must still be set on entry, so an object may clear it only after this
    // call.
    if (!(FlagsOf(object) & STEAM_CALLBACK_REGISTERED)) Error("UnregisterCallback: registered flag clear");
    Log("UnregisterCallback(%d)", IdOf(object));
    for (auto it = g.callbacks.begin(); it != g.callbacks.end(); ++it)
        if (it->first == object)
        {
            // Removes one entry and returns at once, since the erase invalidates the iterator the
            // loop would go on with.
            g.callbacks.erase(it);
            return;
        }
    Error("UnregisterCallback: object was not registered");
}
FAKE_EXPORT void SteamAPI_RegisterCallResult(void* object, uint64_t call)
{
    Log("RegisterCallResult(%d,%llu)", IdOf(object), static_cast<unsigned long long>(call));
    // Binding a second object to the same call replaces the first.
    g.callResults[call] = object;
}
#ifndef FAKE_STEAM_MISSING_TWO
FAKE_EXPORT void SteamAPI_UnregisterCallResult(void* object, uint64_t call)
{
    Log("UnregisterCallResult(%d,%llu)", IdOf(object), static_cast<unsigned long long>(call));
    auto it = g.callResults.find(call);
    // Removes the binding only if it belongs to this object. Finding none is no error, because
    // delivery has already removed the entry of a finished call.
    if (it != g.callResults.end() && it->second == object) g.callResults.erase(it);
}
#endif
#ifndef FAKE_STEAM_NO_INTERFACES
FAKE_EXPORT int32_t VantorSteam_Interfaces()
{
    return g.interfaces;
}
#endif

// --- Control ---------------------------------------------------------------------------------------------

FAKE_EXPORT void FakeSteam_Reset()
{
    // This also forgets registered objects, bound calls, queued answers and the warning hook, and
    // handles start again at 1. An object still registered before the reset records an error if it
    // unregisters afterwards.
    g = FakeState{};
}
FAKE_EXPORT void FakeSteam_SetInitResult(int ok)
{
    g.initResult = ok != 0;
}
FAKE_EXPORT void FakeSteam_SetLoggedOn(int on)
{
    g.loggedOn = on != 0;
}
FAKE_EXPORT void FakeSteam_SetAppId(uint32_t app)
{
    g.appId = app;
}
FAKE_EXPORT void FakeSteam_SetSteamId(uint64_t id)
{
    g.steamId = id;
}
FAKE_EXPORT void FakeSteam_SetInterfaces(int32_t version)
{
    g.interfaces = version;
}
FAKE_EXPORT void FakeSteam_SetStoreStatsResult(int ok)
{
    g.storeStatsResult = ok != 0;
}
FAKE_EXPORT const char* FakeSteam_Log()
{
    // The pointer is good until the log next changes, so a caller that needs the text for longer
    // must copy it.
    return g.log.c_str();
}
FAKE_EXPORT void FakeSteam_ClearLog()
{
    // Errors and the last call handle are kept, so a test can clear the log and still answer a
    // call made earlier.
    g.log.clear();
}
FAKE_EXPORT const char* FakeSteam_Errors()
{
    return g.errors.c_str();
}
FAKE_EXPORT uint64_t FakeSteam_LastCall()
{
    return g.lastCall;
}
FAKE_EXPORT void FakeSteam_QueueCallback(int32_t id, const void* data, int32_t size)
{
    auto bytes = static_cast<const uint8_t*>(data);
    // Nothing is delivered yet; the bytes wait for the next SteamAPI_RunCallbacks. The call handle
    // 0 and the clear failure flag are not used for a callback.
    g.queue.push_back({true, id, 0, std::vector<uint8_t>(bytes, bytes + size), false});
}
FAKE_EXPORT void FakeSteam_QueueResult(uint64_t call, int32_t id, const void* data, int32_t size, int ioFailure)
{
    auto bytes = static_cast<const uint8_t*>(data);
    // The call handle is not checked here. Whether an object is bound to it is decided on
    // delivery, so a result may be queued before its call is registered.
    g.queue.push_back({false, id, call, std::vector<uint8_t>(bytes, bytes + size), ioFailure != 0});
}
FAKE_EXPORT void FakeSteam_SetBoard(uint64_t board, const char* name)
{
    g.boardNames[board] = name;
}
FAKE_EXPORT void FakeSteam_SetEntries(uint64_t entries, const LeaderboardEntry_t* rows, const int32_t* details,
                                      int32_t count)
{
    auto& list = g.entries[entries];
    // A second call for the same handle replaces the rows instead of adding to them.
    list.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        Board b{rows[i], {}};
        // The words come in blocks of STEAM_LEADERBOARD_DETAILS_MAX, one per row, whatever count
        // the entry states: row 0 takes the first block and row 1 the next. The caller must supply
        // count full blocks, or null for no details.
        if (details)
            b.details.assign(details + STEAM_LEADERBOARD_DETAILS_MAX * i,
                             details + STEAM_LEADERBOARD_DETAILS_MAX * (i + 1));
        list.push_back(b);
    }
}
FAKE_EXPORT void FakeSteam_SetPersona(uint64_t user, const char* name)
{
    g.personas[user] = name;
}
FAKE_EXPORT void FakeSteam_AddItem(uint64_t item, const char* folder, int legacy)
{
    // Items keep the order in which they were added, and GetSubscribedItems returns them in it.
    // Adding an id twice lists it twice, and lookups stop at the first.
    g.items.push_back({item, folder, legacy != 0});
}
FAKE_EXPORT void FakeSteam_SetQueryResults(const SteamUGCDetails_t* results, int32_t count)
{
    // Copies the rows and replaces the earlier list, so the caller's array need not outlive this
    // call.
    g.queryResults.assign(results, results + count);
}
FAKE_EXPORT void FakeSteam_Warn(int32_t severity, const char* text)
{
    // Does nothing until the runner has set a hook through SetWarningMessageHook.
    if (g.hook) g.hook(severity, text);
}
