// Steam_API: the runner's own declarations of the Steam client library it loads at run time.
//
// They hold exactly what the runner calls: the flat exports, the eight interface classes with the
// methods used (in our order), the parameter and result structs with the fields read, and the
// callback object the library calls back through. A library is usable only when it was built on
// this header: it must also export VantorSteam_Interfaces answering VANTOR_STEAM_INTERFACES, and
// start-up refuses any other (its virtual slots would not line up with these declarations).
//
// Layout contract with the library (x86-64 Itanium ABI):
//   CCallbackBase: vtable pointer at 0 with three slots in this order — Run(param, IO failure,
//   API call), Run(param), GetCallbackSizeBytes(); the flags byte at offset 8 (bit 0 registered,
//   bit 1 game server) and the callback id (int32) at offset 12. No virtual destructor: the
//   library never deletes the objects it is handed.
//   Interface methods: `this` first, arguments in declaration order.
//
// Self-contained on purpose (only <cstdint>): test libraries are built from this header alone.
#pragma once
#include <cstdint>

// Declares the binary interface between the runner and a Steam library loaded at run time. The
// runner gets interface objects from the accessor exports and calls their virtual methods. A
// method that finishes later returns a SteamAPICall_t, which a CCallbackBase object is registered
// to wait for; events without a call are registered by callback id. Either way the answer reaches
// Run as an untyped pointer to one of the result structs. Field order, field types and the order
// of virtual methods are therefore all part of the contract, and changing them needs a new number
// here and a library rebuilt to match.
constexpr int32_t VANTOR_STEAM_INTERFACES = 1;

using SteamAPICall_t = uint64_t; // 0: no call
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using ScreenshotHandle = uint32_t; // 0: invalid
using AppId_t = uint32_t;
using AccountID_t = uint32_t;
using SteamID_t = uint64_t; // the low 32 bits are the account id
using SteamWarningHook_t = void (*)(int32_t severity, const char* text);

// Success is 1, not 0, so a result field left at zero does not read as success.
constexpr int32_t STEAM_RESULT_OK = 1;
constexpr int32_t STEAM_RESULT_INVALID_PARAM = 8; // "some failed to validate" for stored stats
// The two flags are separate bits of m_callbackFlags and can be set together, giving 0x03.
constexpr uint8_t STEAM_CALLBACK_REGISTERED = 0x01;
constexpr uint8_t STEAM_CALLBACK_GAME_SERVER = 0x02;
// All 32 bits are set, filling the whole width of the platforms argument of SetSyncPlatforms.
constexpr uint32_t STEAM_SYNC_ALL_PLATFORMS = 0xFFFFFFFFu;

// The text capacities of the result structs. Texts are NUL-terminated within their arrays when the
// library is well behaved; readers never rely on it.
constexpr int32_t STEAM_FILENAME_MAX = 260;
// The capacity counts the terminator, so a terminated title has at most 128 bytes of text.
constexpr int32_t STEAM_UGC_TITLE_MAX = 129;
// These capacities size arrays inside SteamUGCDetails_t, so changing one moves every field after
// that array.
constexpr int32_t STEAM_UGC_DESCRIPTION_MAX = 8000;
constexpr int32_t STEAM_UGC_TAGS_MAX = 1025;
constexpr int32_t STEAM_UGC_URL_MAX = 256;
// This counts int32_t values, not bytes or characters: 64 details take 256 bytes.
constexpr int32_t STEAM_LEADERBOARD_DETAILS_MAX = 64;

// --- The callback object ------------------------------------------------------------------------
class CCallbackBase
{
  public:
    CCallbackBase() = default;
    // Registration hands the library this object's address, so a copy would carry the flags and id
    // of an object registered at another address.
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;

    // Slot 0: a call result (or a callback delivered with its call).
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
    // Slot 1: a callback.
    virtual void Run(void* param) = 0;
    // Slot 2: the size of the parameter struct this object expects.
    virtual int32_t GetCallbackSizeBytes() = 0;

    // The compiler puts three padding bytes after this one to align the id. A field added between
    // the two, or ahead of them, could move the offsets the library relies on.
    uint8_t m_callbackFlags = 0;
    int32_t m_callbackId = 0;

  protected:
    // Being protected, it stops a delete through a base pointer at compile time. Making it virtual
    // instead would add entries to the vtable, which has to keep exactly three slots.
    ~CCallbackBase() = default;
};

// --- Parameter and result structs (callback id in k_callbackId) -----------------------------------
struct UserStatsReceived_t
{
    // A static constant takes no room in the struct, so gameId stays at offset 0. The id is what
    // links a void pointer given to Run with the struct to read, so each struct has its own.
    static constexpr int32_t k_callbackId = 1101;
    uint64_t gameId;
    int32_t result;
};
struct UserStatsStored_t
{
    // Same layout as UserStatsReceived_t, which means the size alone cannot tell the two apart;
    // the id does.
    static constexpr int32_t k_callbackId = 1102;
    uint64_t gameId;
    int32_t result;
};
struct UserAchievementStored_t
{
    static constexpr int32_t k_callbackId = 1103;
    uint64_t gameId;
};
struct LeaderboardFindResult_t
{
    static constexpr int32_t k_callbackId = 1104;
    SteamLeaderboard_t leaderboard;
    // Flags in these structs are uint8_t rather than bool, so any byte value from the library can
    // be read and tested against zero.
    uint8_t found;
};
struct LeaderboardScoresDownloaded_t
{
    static constexpr int32_t k_callbackId = 1105;
    SteamLeaderboard_t leaderboard;
    // A handle to the downloaded set, not the rows. Rows are fetched one at a time with
    // GetDownloadedLeaderboardEntry, using indexes from 0 to entryCount - 1.
    SteamLeaderboardEntries_t entries;
    int32_t entryCount;
};
struct LeaderboardScoreUploaded_t
{
    static constexpr int32_t k_callbackId = 1106;
    // Alignment leaves gaps here: success is at 0, leaderboard at 8, score at 16, scoreChanged at
    // 20 and globalRankNew at 24. Grouping the two flags together would break the match with the
    // library.
    uint8_t success;
    SteamLeaderboard_t leaderboard;
    int32_t score;
    uint8_t scoreChanged;
    int32_t globalRankNew;
    int32_t globalRankPrevious;
};
struct LeaderboardEntry_t
{
    SteamID_t user;
    int32_t globalRank;
    int32_t score;
    // The details themselves are not in this struct; they go to the separate buffer passed to
    // GetDownloadedLeaderboardEntry.
    int32_t detailCount;
    UGCHandle_t ugc;
};
struct RemoteStorageFileShareResult_t
{
    static constexpr int32_t k_callbackId = 1307;
    int32_t result;
    UGCHandle_t file;
    // The text is an array inside the struct, not a pointer, so copying the struct copies the name
    // too.
    char fileName[STEAM_FILENAME_MAX];
};
struct RemoteStoragePublishFileResult_t
{
    static constexpr int32_t k_callbackId = 1309;
    // The 64-bit id after this field starts at offset 8, leaving four unused bytes in between.
    int32_t result;
    PublishedFileId_t publishedFileId;
    uint8_t userNeedsToAcceptAgreement;
};
struct RemoteStorageSubscribePublishedFileResult_t
{
    static constexpr int32_t k_callbackId = 1313;
    int32_t result;
    PublishedFileId_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t
{
    static constexpr int32_t k_callbackId = 1315;
    int32_t result;
    PublishedFileId_t publishedFileId;
};
struct RemoteStorageDownloadUGCResult_t
{
    static constexpr int32_t k_callbackId = 1317;
    int32_t result;
    UGCHandle_t file;
    AppId_t appId;
    int32_t sizeInBytes;
    char fileName[STEAM_FILENAME_MAX];
    // The name fills offsets 24 to 283, so the owner lands at 288 after four bytes of padding.
    SteamID_t owner;
};
struct RemoteStoragePublishedFileSubscribed_t
{
    static constexpr int32_t k_callbackId = 1321;
    // The id comes first here, while ItemInstalled_t has the app id first. The two hold the same
    // fields but cannot be read through one another.
    PublishedFileId_t publishedFileId;
    AppId_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t
{
    static constexpr int32_t k_callbackId = 1322;
    PublishedFileId_t publishedFileId;
    AppId_t appId;
};
// The struct is 9776 bytes, mostly text, so a large array of them does not belong on the stack.
// The odd text sizes create padding: the description ends at 8153 and owner starts at 8160; the
// tags end at 9212 and file starts at 9216.
struct SteamUGCDetails_t
{
    PublishedFileId_t publishedFileId;
    int32_t result;
    int32_t fileType;
    AppId_t creatorAppId;
    AppId_t consumerAppId;
    char title[STEAM_UGC_TITLE_MAX];
    char description[STEAM_UGC_DESCRIPTION_MAX];
    SteamID_t owner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    // Set when the tag list did not fit in tags, in which case the text below is incomplete.
    uint8_t tagsTruncated;
    char tags[STEAM_UGC_TAGS_MAX];
    UGCHandle_t file;
    UGCHandle_t previewFile;
    char fileName[STEAM_FILENAME_MAX];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[STEAM_UGC_URL_MAX];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t
{
    static constexpr int32_t k_callbackId = 3401;
    UGCQueryHandle_t handle;
    int32_t result;
    // The number of results in this answer, and so the bound for the index of GetQueryUGCResult.
    // totalMatchingResults counts matches over all pages and can be larger.
    uint32_t numResultsReturned;
    uint32_t totalMatchingResults;
    uint8_t cachedData;
};
struct SteamUGCRequestUGCDetailsResult_t
{
    static constexpr int32_t k_callbackId = 3402;
    // The details are held by value, so this result carries everything and needs no query handle
    // to read or release.
    SteamUGCDetails_t details;
    uint8_t cachedData;
};
struct CreateItemResult_t
{
    static constexpr int32_t k_callbackId = 3403;
    int32_t result;
    PublishedFileId_t publishedFileId;
    uint8_t userNeedsToAcceptAgreement;
};
struct SubmitItemUpdateResult_t
{
    static constexpr int32_t k_callbackId = 3404;
    int32_t result;
    uint8_t userNeedsToAcceptAgreement;
};
struct ItemInstalled_t
{
    static constexpr int32_t k_callbackId = 3405;
    AppId_t appId;
    PublishedFileId_t publishedFileId;
};
struct GameOverlayActivated_t
{
    static constexpr int32_t k_callbackId = 331;
    uint8_t active;
};
// The event has no data. An empty struct still has size 1 in C++, so sizeof does not give 0 for
// it.
struct ScreenshotRequested_t
{
    static constexpr int32_t k_callbackId = 2302;
};

// A borrowed view: it owns neither the pointer array nor the texts, so both must outlive the call
// that receives it. The length comes from count, not from a null entry at the end.
struct SteamParamStringArray_t
{
    const char** strings;
    int32_t count;
};

// --- Interfaces (the methods the runner calls; `this` is the accessor's answer) ------------------
class ISteamClient
{
  public:
    // The hook is a plain function pointer with no context argument, so a capturing lambda will
    // not convert and any state it needs must be reachable globally.
    virtual void SetWarningMessageHook(SteamWarningHook_t hook) = 0;

  protected:
    ~ISteamClient() = default;
};

class ISteamFriends
{
  public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(SteamID_t user) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;

  protected:
    ~ISteamFriends() = default;
};

// Files are addressed by name in most methods; only UGCDownloadToLocation takes a UGCHandle_t,
// such as the one RemoteStorageFileShareResult_t delivers after FileShare.
class ISteamRemoteStorage
{
  public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // The caller owns the buffer and size is its capacity, so GetFileSize is the way to size it
    // beforehand.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(int32_t* totalBytes, int32_t* availableBytes) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) = 0;
    // The return value only identifies the pending call. The new file's id arrives later in
    // RemoteStoragePublishFileResult_t.
    virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t consumerApp,
                                               const char* title, const char* description, int32_t visibility,
                                               const SteamParamStringArray_t* tags, int32_t fileType) = 0;

  protected:
    ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots
{
  public:
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                    int32_t height) = 0;
    // While hooked, the application takes its own screenshots: a request arrives as
    // ScreenshotRequested_t, and the picture is handed over with AddScreenshotToLibrary.
    virtual void HookScreenshots(bool hook) = 0;

  protected:
    ~ISteamScreenshots() = default;
};

class ISteamUser
{
  public:
    virtual bool BLoggedOn() = 0;
    virtual SteamID_t GetSteamID() = 0;

  protected:
    ~ISteamUser() = default;
};

class ISteamUserStats
{
  public:
    // Returns bool rather than a call handle, so the outcome comes as the UserStatsReceived_t
    // callback and is awaited by callback id.
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    // The pointer type picks the overload, and each overload has its own slot: int32_t is slot 1
    // and float slot 2. Swapping the declarations would still compile but call the wrong one.
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    // A double argument fits both overloads equally well and does not compile, so callers must
    // cast to float or int32_t.
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // Stat and achievement changes are made locally first; this call sends them, and
    // UserStatsStored_t reports the outcome.
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t request,
                                                      int32_t rangeStart, int32_t rangeEnd) = 0;
    // The caller supplies both outputs. detailsMax is the capacity of details in int32_t values,
    // not bytes.
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method, int32_t score,
                                                  const int32_t* details, int32_t detailCount) = 0;

  protected:
    ~ISteamUserStats() = default;
};

class ISteamUtils
{
  public:
    virtual AppId_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;

  protected:
    ~ISteamUtils() = default;
};

class ISteamUGC
{
  public:
    // Takes the 32-bit account id, not the full SteamID_t. Keeping the low half of
    // 0x0000000500000007 gives account 7.
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t listType, int32_t matchingType,
                                                       int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                       uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, AppId_t creatorApp,
                                                      AppId_t consumerApp, uint32_t page) = 0;
    // Filters and options must be set between creating the query and this call. Results are read
    // once SteamUGCQueryCompleted_t arrives, and the handle is then given back with
    // ReleaseQueryUGCRequest.
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
    virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
    // Opens an update handle that the SetItem methods fill in; nothing is sent until
    // SubmitItemUpdate. A new item therefore needs CreateItem first, and its result supplies the
    // id passed here.
    virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
    // Takes the same string array struct as PublishWorkshopFile, whereas query tags are added one
    // at a time.
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* bytesProcessed,
                                          uint64_t* bytesTotal) = 0;
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    // maxEntries is the capacity of items in ids. GetNumSubscribedItems gives the size to
    // allocate, and the return value says how many were filled in.
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    // folderSize is the byte capacity of the caller's folder buffer, including the terminator.
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    bool* legacyItem) = 0;
    virtual bool GetItemUpdateInfo(PublishedFileId_t item, bool* needsUpdate, bool* isDownloading,
                                   uint64_t* bytesDownloaded, uint64_t* bytesTotal) = 0;

  protected:
    ~ISteamUGC() = default;
};

// --- The library's exports, by name --------------------------------------------------------------
// Resolved in this order; the last one is ours (see the top of this file).
using SteamAPI_Init_t = bool (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamFriends_t = ISteamFriends* (*)();
using SteamRemoteStorage_t = ISteamRemoteStorage* (*)();
using SteamScreenshots_t = ISteamScreenshots* (*)();
using SteamUser_t = ISteamUser* (*)();
using SteamUserStats_t = ISteamUserStats* (*)();
using SteamUtils_t = ISteamUtils* (*)();
using SteamUGC_t = ISteamUGC* (*)();
using SteamAPI_RegisterCallback_t = void (*)(CCallbackBase* callback, int32_t callbackId);
using SteamAPI_UnregisterCallback_t = void (*)(CCallbackBase* callback);
using SteamAPI_RegisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
using VantorSteam_Interfaces_t = int32_t (*)();
