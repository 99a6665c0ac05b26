// Steam_UGC: workshop items of the Steam binding.
#include "Steam/Steam_UGC.h"

#include "Code/Code_Console.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Steam/Steam_Main.h"
#include "Steam/Steam_Results.h"
#include "Support/Support_File.h"

#include <cstring>

namespace
{
// Runs the game's workshop work against Steam's UGC interface: downloads, item creation and
// updates, subscriptions and queries. An asynchronous call goes through StartAsync, which answers
// a request id and leaves a handler waiting; when the result arrives, the handler posts the event
// map under that id and deletes itself. The other functions ask the library at once. Updates and
// queries are built in steps: create the handle, set its fields, then submit or send it. Separate
// listeners, alive from SteamUGC_Init to SteamUGC_Shutdown, report subscriptions and installs.
constexpr int32_t kInstallFolderBytes = 1024;
constexpr int32_t kInfoFolderBytes = 512;
// Longest destination a result handler keeps, without its terminator.
constexpr int32_t kDestinationChars = 1023;
constexpr int32_t kDownloadPathBytes = 2048;

// An item callback concerns this game only when its app id is this app's.
bool ForThisApp(AppId_t app)
{
    return app == SteamApi_AppId();
}

// The low 32 bits of an item id, as the console shows them.
long LowWord(uint64_t item)
{
    // Going through int32_t gives the same text whether long has 32 or 64 bits: an id of
    // 3000000000 prints as -1294967296 on both.
    return static_cast<int32_t>(static_cast<uint32_t>(item));
}

// Listens for workshop changes that no request of this code need have started, such as a
// subscription made in the Steam client. Each listener is bound to this object, so it has to stay
// at one address and be deleted while the library is still up.
class CUGCCallbacks : public SteamAllocated
{
  public:
    CUGCCallbacks()
        : m_subscribed(this, &CUGCCallbacks::OnSubscribed), m_unsubscribed(this, &CUGCCallbacks::OnUnsubscribed),
          m_installed(this, &CUGCCallbacks::OnInstalled)
    {
    }
    ~CUGCCallbacks()
    {
        // Unregistered before the object goes, so that no callback can reach a deleted listener.
        m_subscribed.Unregister();
        m_unsubscribed.Unregister();
        m_installed.Unregister();
    }

    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* param)
    {
        if (!ForThisApp(param->appId)) return;
        OutputConsole->Output("Steam UGC - an item was subscribed (%ld)\n", LowWord(param->publishedFileId));
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* param)
    {
        if (!ForThisApp(param->appId)) return;
        OutputConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", LowWord(param->publishedFileId));
    }
    void OnInstalled(ItemInstalled_t* param)
    {
        if (!ForThisApp(param->appId)) return;
        OutputConsole->Output("SteamUGC - an item was installed (%x)\n", static_cast<uint32_t>(param->publishedFileId));
        // The folder is registered before the event is posted, so a script that reacts to the
        // event can already open the item's files.
        SteamUGC_RegisterItemFolder(param->publishedFileId);
        // This event answers no request, so it has neither "id" nor "result", unlike the maps from
        // Workshop_ResultMap.
        int32_t map = DsMap_CreateFromTriples(1, "event_type", 0.0, "ugc_item_installed");
        DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(param->publishedFileId));
        Async_PostEvent(map, STEAM_ASYNC_SUBTYPE);
    }

  private:
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t> m_installed;
};

// Owned here: set by SteamUGC_Init, deleted and set back to null by SteamUGC_Shutdown.
CUGCCallbacks* g_ugcCallbacks = nullptr;

// The event map of a result; a query's also lists its results and releases the query.
template <class R> int32_t BuildEvent(const R* result, bool ioFailure, int32_t id, const char* extra, uint64_t)
{
    return Workshop_ResultMap(result, ioFailure, id, extra);
}

// Chosen over the template for a finished query because a plain function wins when both fit
// equally well. Keep it declared above CUGCResultHandler, whose call sees the overloads known at
// that point; otherwise a query would take the general path and miss its list and its release.
int32_t BuildEvent(const SteamUGCQueryCompleted_t* result, bool ioFailure, int32_t id, const char* extra,
                   uint64_t query)
{
    int32_t map = Workshop_ResultMap(result, ioFailure, id, extra);
    ISteamUGC* ugc = SteamApi_UGC();
    if (!ugc) return map;
    // "results_list" exists only for a good query with at least one result; a script has to test
    // for the key before using it.
    if (!ioFailure && result->result == STEAM_RESULT_OK && result->numResultsReturned > 0)
    {
        int32_t list = DsList_Create();
        // One buffer serves every index: Workshop_AddDetails moves the fields into the item's own
        // map before the next read overwrites them.
        auto* details = static_cast<SteamUGCDetails_t*>(
            MemoryManager_Alloc(sizeof(SteamUGCDetails_t), "Steam", __LINE__, true));
        for (uint32_t i = 0; i < result->numResultsReturned; ++i)
        {
            // A result that cannot be read is skipped, so the list can be shorter than
            // "num_results".
            if (!ugc->GetQueryUGCResult(query, i, details)) continue;
            int32_t item = DsMap_Create();
            Workshop_AddDetails(item, details);
            DsList_AddMap(list, item);
        }
        MemoryManager_Free(details);
        DsMap_AddList(map, "results_list", list);
    }
    // Comes after the loop, because the results are read through this handle. It is the handle
    // kept since the send, not the one in the result, so the release also happens after an IO
    // failure.
    ugc->ReleaseQueryUGCRequest(query);
    return map;
}

// One asynchronous workshop call: posts its event when the result arrives, then goes.
template <class R> class CUGCResultHandler : public SteamCallHandler
{
  public:
    CUGCResultHandler(int32_t requestId, const char* extra, uint64_t query) : m_requestId(requestId), m_query(query)
    {
        // Copied because the result arrives in a later callback run, when the script's text may be
        // gone. A null extra is kept as an empty text.
        Steam_CopyText(m_extra, sizeof m_extra, extra, extra ? std::strlen(extra) : 0);
    }
    void OnResult(R* result, bool ioFailure)
    {
        // The event is built from the members first; the deletion must stay the last step, since
        // nothing of the object may be touched after it. This also means a handler has to come
        // from new and serves a single result.
        Async_PostEvent(BuildEvent(result, ioFailure, m_requestId, m_extra, m_query), STEAM_ASYNC_SUBTYPE);
        delete this;
    }

    int32_t m_requestId;
    // The query to read and release; 0 for the other kinds of call.
    uint64_t m_query;
    char m_extra[kDestinationChars + 1]; // a download's destination as the script gave it
    CCallResult<CUGCResultHandler<R>, R> m_call;
};
using CUGCDownloadResultHandler = CUGCResultHandler<RemoteStorageDownloadUGCResult_t>;
using CCreateItemResultHandler = CUGCResultHandler<CreateItemResult_t>;
using CSubmitItemUpdateResultHandler = CUGCResultHandler<SubmitItemUpdateResult_t>;
using CSubscribeItemResultHandler = CUGCResultHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = CUGCResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>;
using CRequestUGCDetailsResultHandler = CUGCResultHandler<SteamUGCRequestUGCDetailsResult_t>;
using CQueryUGCResultHandler = CUGCResultHandler<SteamUGCQueryCompleted_t>;

// Takes a request id, makes the call and binds a new handler to it.
template <class Handler, class Call> double StartAsync(Call call, const char* extra = nullptr, uint64_t query = 0)
{
    // The id is taken before the call is made and is the "id" of the later event, which is how a
    // script matches the two.
    int32_t requestId = AsyncRequestIdCounter++;
    auto* handler = new Handler(requestId, extra, query);
    // The call runs here, inside StartAsync, so the lambdas may capture the caller's locals by
    // reference. Binding the handler after the call is early enough, because results are delivered
    // only while callbacks are being run.
    handler->m_call.Set(call(), handler, &Handler::OnResult);
    return requestId;
}

// A download destination stays inside the save area: relative, no ".." part.
bool MapDestination(char* out, int outSize, const char* destination)
{
    // Refuses a missing or empty name and one that starts at a root.
    if (!destination || !*destination || destination[0] == '/' || destination[0] == '\\') return false;
    // Checks the name part by part, with both slashes as separators. "mods/../x" is refused at its
    // second part, while "a..b" passes because that part is four characters long. A doubled slash
    // only gives an empty part.
    for (const char* part = destination; *part;)
    {
        size_t n = std::strcspn(part, "/\\");
        if (n == 2 && part[0] == '.' && part[1] == '.') return false;
        part += n;
        if (*part) ++part;
    }
    // The mapped path is compared with the save area as well, since the checks above see only the
    // text the script gave.
    return MapWritePath(out, outSize, destination) && Path_IsInside(out, FileArea_GetSaveArea());
}

double Ok(bool ok)
{
    return ok ? 1 : 0;
}

const char* UpdateStatusName(int32_t status)
{
    static const char* const names[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                        "UploadingPreviewFile", "CommittingChanges"};
    // The limit of 6 is the length of the table and has to change with it. A status of 1 gives
    // "PreparingConfig"; 6 or -1 gives "unknown".
    return status >= 0 && status < 6 ? names[status] : "unknown";
}
} // namespace

// --- Start and stop ---------------------------------------------------------------------------------

void SteamUGC_Init()
{
    // The listeners are created first, so an item installed from now on is handled by OnInstalled,
    // while the loop below covers those installed earlier.
    g_ugcCallbacks = new CUGCCallbacks();
    ISteamUGC* ugc = SteamApi_UGC();
    uint32_t count = ugc ? ugc->GetNumSubscribedItems() : 0;
    OutputConsole->Output("Found %d subscribed items\n", static_cast<int32_t>(count));
    // A count above 0 also proves that the interface exists, so ugc is used below without another
    // test.
    if (count == 0) return;
    auto* items = static_cast<PublishedFileId_t*>(
        MemoryManager_Alloc(sizeof(PublishedFileId_t) * count, "Steam", __LINE__, true));
    uint32_t listed = ugc->GetSubscribedItems(items, count);
    // Bounded by both numbers: the second call may list fewer items than were counted, and the
    // buffer holds no more than count.
    for (uint32_t i = 0; i < listed && i < count; ++i)
        SteamUGC_RegisterItemFolder(items[i]);
    MemoryManager_Free(items);
}

void SteamUGC_Shutdown()
{
    delete g_ugcCallbacks;
    g_ugcCallbacks = nullptr;
}

void SteamUGC_RegisterItemFolder(uint64_t item)
{
    ISteamUGC* ugc = SteamApi_UGC();
    char folder[kInstallFolderBytes] = {};
    uint64_t sizeOnDisk = 0;
    bool legacy = false;
    // An item that is subscribed but not yet installed has no folder and is left out quietly;
    // OnInstalled brings it back here once it is there.
    if (!ugc || !ugc->GetItemInstallInfo(item, &sizeOnDisk, folder, sizeof folder, &legacy)) return;
    // Ends the text even if the library filled the whole buffer.
    folder[sizeof folder - 1] = 0;
    // A legacy item names its file; its folder is what the file layer opens.
    char* path = legacy ? FilePath_GetDirectory(folder) : String_Duplicate(folder);
    OutputConsole->Output("Workshop Item path: %s\n", path);
    // The test keeps the list free of repeats, since the same item can come here at start and
    // again when it is installed anew.
    if (!AllowedFiles_InFolder(AllowedWriteFiles, path)) AllowedFiles_Add(AllowedWriteFiles, path, true);
    // Both branches above yield a block that belongs to this function.
    MemoryManager_Free(path);
}

// --- Asynchronous operations --------------------------------------------------------------------------

double Workshop_Download(uint64_t ugcHandle, const char* destination)
{
    char path[kDownloadPathBytes];
    // A refused destination answers -1 before StartAsync, so no request id is used up and no event
    // follows.
    if (!MapDestination(path, sizeof path, destination))
    {
        OutputConsole->Output("steam_ugc_download: refused destination \"%s\" (outside the save area)\n",
                              destination ? destination : "");
        return -1;
    }
    // The library gets the mapped path, but the handler keeps the destination as the script wrote
    // it, and that text comes back as "dest_filename".
    return StartAsync<CUGCDownloadResultHandler>(
        [&] {
            ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
            return storage ? storage->UGCDownloadToLocation(ugcHandle, path, 0) : 0;
        },
        destination);
}

// The id of the new item is not known here; it arrives as "published_file_id" in the
// "ugc_create_item" event, and Workshop_StartItemUpdate needs it to fill the item.
double Workshop_CreateItem(int32_t consumerApp, int32_t fileType)
{
    return StartAsync<CCreateItemResultHandler>([&] {
        ISteamUGC* ugc = SteamApi_UGC();
        return ugc ? ugc->CreateItem(static_cast<AppId_t>(consumerApp), fileType) : 0;
    });
}

// Last step of an update: the Workshop_SetItem... calls on this handle have to come before it.
// Workshop_GetUpdateProgress can then follow the upload by the same handle.
double Workshop_SubmitItemUpdate(uint64_t update, const char* changeNote)
{
    return StartAsync<CSubmitItemUpdateResultHandler>([&] {
        ISteamUGC* ugc = SteamApi_UGC();
        return ugc ? ugc->SubmitItemUpdate(update, changeNote) : 0;
    });
}

double Workshop_SubscribeItem(uint64_t item)
{
    return StartAsync<CSubscribeItemResultHandler>([&] {
        ISteamUGC* ugc = SteamApi_UGC();
        return ugc ? ugc->SubscribeItem(item) : 0;
    });
}

double Workshop_UnsubscribeItem(uint64_t item)
{
    return StartAsync<CUnsubscribeItemResultHandler>([&] {
        ISteamUGC* ugc = SteamApi_UGC();
        return ugc ? ugc->UnsubscribeItem(item) : 0;
    });
}

double Workshop_RequestItemDetails(uint64_t item, int32_t maxAgeSeconds)
{
    return StartAsync<CRequestUGCDetailsResultHandler>([&] {
        ISteamUGC* ugc = SteamApi_UGC();
        return ugc ? ugc->RequestUGCDetails(item, static_cast<uint32_t>(maxAgeSeconds)) : 0;
    });
}

// The handle goes to the library and also to the handler, which reads the results through it and
// then releases it. Filters must be set before this call, and a further search needs a new query.
double Workshop_SendQuery(uint64_t query)
{
    return StartAsync<CQueryUGCResultHandler>(
        [&] {
            ISteamUGC* ugc = SteamApi_UGC();
            return ugc ? ugc->SendQueryUGCRequest(query) : 0;
        },
        nullptr, query);
}

// --- Item updates ---------------------------------------------------------------------------------------

uint64_t Workshop_StartItemUpdate(int32_t consumerApp, uint64_t item)
{
    ISteamUGC* ugc = SteamApi_UGC();
    // Answers 0 as the handle when there is no interface.
    return ugc ? ugc->StartItemUpdate(static_cast<AppId_t>(consumerApp), item) : 0;
}

double Workshop_SetItemTitle(uint64_t update, const char* title)
{
    ISteamUGC* ugc = SteamApi_UGC();
    // A 0 means either that there is no interface or that the library refused the value; the other
    // setters answer the same way.
    return Ok(ugc && ugc->SetItemTitle(update, title));
}

double Workshop_SetItemDescription(uint64_t update, const char* description)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetItemDescription(update, description));
}

double Workshop_SetItemVisibility(uint64_t update, int32_t visibility)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetItemVisibility(update, visibility));
}

double Workshop_SetItemTags(uint64_t update, const Value& tags)
{
    // Only the first row is used, so tags belong in a one-dimensional array; a value that is not
    // an array answers 0.
    const ValueArray* array = tags.Kind() == VALUE_ARRAY ? tags.arr : nullptr;
    if (!array || array->rowCount < 1 || !array->rows) return 0;
    const ValueArrayRow& row = array->rows[0];
    int32_t count = 0;
    // The first pass counts the usable strings to size the pointer array. Of "a", 5, "b" it counts
    // 2, and the number is skipped.
    for (int32_t i = 0; i < row.length; ++i)
        if (row.items[i].Kind() == VALUE_STRING && row.items[i].str) ++count;
    ISteamUGC* ugc = SteamApi_UGC();
    // An array without strings stops here, and the update's tags stay as they were.
    if (count == 0 || !ugc) return 0;
    auto* texts = static_cast<const char**>(
        MemoryManager_Alloc(sizeof(const char*) * static_cast<size_t>(count), "Steam", __LINE__, false));
    int32_t n = 0;
    // The condition must stay the same as in the counting pass: it is what keeps n from going past
    // count.
    for (int32_t i = 0; i < row.length; ++i)
        if (row.items[i].Kind() == VALUE_STRING && row.items[i].str) texts[n++] = row.items[i].str;
    SteamParamStringArray_t strings{texts, count};
    bool ok = ugc->SetItemTags(update, &strings);
    // Frees the pointer array alone; the strings still belong to the script's array. It has to
    // wait until SetItemTags has read them.
    MemoryManager_Free(texts);
    return Ok(ok);
}

double Workshop_SetItemContent(uint64_t update, const char* folder)
{
    char path[1024];
    // The save area is tried first, then the program area, so a folder in the save area hides one
    // of the same name shipped with the game. The second mapping overwrites path, which therefore
    // holds the folder that was found.
    bool found = MapWritePath(path, sizeof path, folder) && Directory_Exists(path);
    if (!found) found = MapReadPath(path, sizeof path, folder) && Directory_Exists(path);
    if (!found)
    {
        OutputConsole->Output("ERROR:failed to find content directory %s\n", folder);
        return 0;
    }
    OutputConsole->Output("Found content directory: %s\n", path);
    ISteamUGC* ugc = SteamApi_UGC();
    bool ok = ugc && ugc->SetItemContent(update, path);
    OutputConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return Ok(ok);
}

double Workshop_SetItemPreview(uint64_t update, const char* file)
{
    char path[1024];
    // The file is found before the library is asked, so a wrong name answers 0 with its own
    // console line.
    if (!Steam_MapLocalFile(path, sizeof path, file))
    {
        OutputConsole->Output("ERROR:failed to find preview file %s\n", file);
        return 0;
    }
    OutputConsole->Output("found preview file: %s\n", path);
    ISteamUGC* ugc = SteamApi_UGC();
    bool ok = ugc && ugc->SetItemPreview(update, path);
    OutputConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return Ok(ok);
}

double Workshop_GetUpdateProgress(uint64_t update, int32_t mapId)
{
    ISteamUGC* ugc = SteamApi_UGC();
    uint64_t processed = 0, total = 0;
    // Without the interface the status is 0, shown as "Invalid", and both byte counts stay 0.
    int32_t status = ugc ? ugc->GetItemUpdateProgress(update, &processed, &total) : 0;
    if (mapId >= 0)
    {
        // Cleared first, so a script can poll with one map again and again and see only the latest
        // numbers. A negative map id skips the report, and the answer is 1 either way.
        DsMap_Clear(mapId);
        DsMap_AddReal(mapId, "status_code", status);
        DsMap_AddString(mapId, "status_string", UpdateStatusName(status));
        DsMap_AddReal(mapId, "bytes_processed", static_cast<double>(processed));
        DsMap_AddReal(mapId, "bytes_total", static_cast<double>(total));
    }
    return 1;
}

// --- Subscribed and installed items -------------------------------------------------------------------

double Workshop_NumSubscribedItems()
{
    ISteamUGC* ugc = SteamApi_UGC();
    return ugc ? ugc->GetNumSubscribedItems() : 0;
}

double Workshop_GetSubscribedItems(int32_t listId)
{
    ISteamUGC* ugc = SteamApi_UGC();
    uint32_t count = ugc ? ugc->GetNumSubscribedItems() : 0;
    if (listId < 0) return 0;
    // Cleared before the count is tested, so a player without subscriptions gets an empty list and
    // not the items of an earlier call.
    DsList_Clear(listId);
    if (count == 0) return 0;
    auto* items = static_cast<PublishedFileId_t*>(
        MemoryManager_Alloc(sizeof(PublishedFileId_t) * count, "Steam", __LINE__, true));
    uint32_t listed = ugc->GetSubscribedItems(items, count);
    // Keeps the loop inside the buffer: if 3 items were counted and 5 reported, 3 are listed and 3
    // is the answer.
    if (listed > count) listed = count;
    for (uint32_t i = 0; i < listed; ++i)
        DsList_AddInt64(listId, static_cast<int64_t>(items[i]));
    MemoryManager_Free(items);
    return listed;
}

double Workshop_GetItemInstallInfo(uint64_t item, int32_t mapId)
{
    ISteamUGC* ugc = SteamApi_UGC();
    char folder[kInfoFolderBytes] = {};
    uint64_t sizeOnDisk = 0;
    bool legacy = false;
    bool ok = ugc && ugc->GetItemInstallInfo(item, &sizeOnDisk, folder, sizeof folder, &legacy);
    folder[sizeof folder - 1] = 0;
    if (mapId >= 0)
    {
        // The map is emptied even when the item is not installed, so a failed call leaves no old
        // folder behind.
        DsMap_Clear(mapId);
        if (ok)
        {
            DsMap_AddReal(mapId, "size_on_disk", static_cast<double>(sizeOnDisk));
            DsMap_AddReal(mapId, "legacy_item", legacy ? 1 : 0);
            // The text is passed on as the library gave it. For a legacy item that is the path of
            // its file, whereas SteamUGC_RegisterItemFolder takes the directory from it.
            DsMap_AddString(mapId, "folder", folder);
        }
    }
    return Ok(ok);
}

double Workshop_GetItemUpdateInfo(uint64_t item, int32_t mapId)
{
    ISteamUGC* ugc = SteamApi_UGC();
    bool needsUpdate = false, downloading = false;
    uint64_t downloaded = 0, total = 0;
    bool ok = ugc && ugc->GetItemUpdateInfo(item, &needsUpdate, &downloading, &downloaded, &total);
    if (mapId >= 0)
    {
        DsMap_Clear(mapId);
        // The four keys appear only when the library knew the item; after a failure the map is
        // empty and the answer is 0.
        if (ok)
        {
            DsMap_AddReal(mapId, "needs_update", needsUpdate ? 1 : 0);
            DsMap_AddReal(mapId, "is_downloading", downloading ? 1 : 0);
            DsMap_AddReal(mapId, "bytes_downloaded", static_cast<double>(downloaded));
            DsMap_AddReal(mapId, "bytes_total", static_cast<double>(total));
        }
    }
    return Ok(ok);
}

// --- Queries --------------------------------------------------------------------------------------------

uint64_t Workshop_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page)
{
    // The current user's account id is the low half of the Steam id. An account of 3000000000
    // becomes -1294967296 here and is cast back to 3000000000 in Workshop_CreateQueryUserEx, so
    // the signed step loses nothing.
    auto account = static_cast<int32_t>(static_cast<uint32_t>(SteamApi_SteamId()));
    return Workshop_CreateQueryUserEx(listType, matchingType, sortOrder, page, account, 0,
                                      static_cast<int32_t>(SteamApi_AppId()));
}

uint64_t Workshop_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page,
                                    int32_t account, int32_t creatorApp, int32_t consumerApp)
{
    ISteamUGC* ugc = SteamApi_UGC();
    // Makes the handle only; nothing is searched until Workshop_SendQuery. The script's signed
    // numbers are cast to the library's unsigned types, and 0 is the answer without the interface.
    return ugc ? ugc->CreateQueryUserUGCRequest(static_cast<AccountID_t>(account), listType, matchingType,
                                                sortOrder, static_cast<AppId_t>(creatorApp),
                                                static_cast<AppId_t>(consumerApp), static_cast<uint32_t>(page))
               : 0;
}

uint64_t Workshop_CreateQueryAll(int32_t queryType, int32_t matchingType, int32_t page)
{
    // Leaves the creator app at 0 and takes this game as the consumer app; the longer form lets
    // the script choose both.
    return Workshop_CreateQueryAllEx(queryType, matchingType, page, 0, static_cast<int32_t>(SteamApi_AppId()));
}

uint64_t Workshop_CreateQueryAllEx(int32_t queryType, int32_t matchingType, int32_t page, int32_t creatorApp,
                                   int32_t consumerApp)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return ugc ? ugc->CreateQueryAllUGCRequest(queryType, matchingType, static_cast<AppId_t>(creatorApp),
                                               static_cast<AppId_t>(consumerApp), static_cast<uint32_t>(page))
               : 0;
}

double Workshop_QuerySetCloudFilenameFilter(uint64_t query, const char* text)
{
    ISteamUGC* ugc = SteamApi_UGC();
    // Like the other query setters below, this works on a handle that has been created but not yet
    // sent.
    return Ok(ugc && ugc->SetCloudFileNameFilter(query, text));
}

double Workshop_QuerySetMatchAnyTag(uint64_t query, bool flag)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetMatchAnyTag(query, flag));
}

double Workshop_QuerySetSearchText(uint64_t query, const char* text)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetSearchText(query, text));
}

double Workshop_QuerySetRankedByTrendDays(uint64_t query, int32_t days)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetRankedByTrendDays(query, static_cast<uint32_t>(days)));
}

double Workshop_QueryAddRequiredTag(uint64_t query, const char* tag)
{
    ISteamUGC* ugc = SteamApi_UGC();
    // Takes one tag, so several tags need several calls. Workshop_QuerySetMatchAnyTag decides
    // whether an item must carry all of them or just one.
    return Ok(ugc && ugc->AddRequiredTag(query, tag));
}

double Workshop_QueryAddExcludedTag(uint64_t query, const char* tag)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->AddExcludedTag(query, tag));
}

double Workshop_QuerySetReturnLongDescription(uint64_t query, bool flag)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetReturnLongDescription(query, flag));
}

double Workshop_QuerySetReturnTotalOnly(uint64_t query, bool flag)
{
    ISteamUGC* ugc = SteamApi_UGC();
    return Ok(ugc && ugc->SetReturnTotalOnly(query, flag));
}

double Workshop_QuerySetAllowCachedResponse(uint64_t query, int32_t maxAgeSeconds)
{
    ISteamUGC* ugc = SteamApi_UGC();
    // The age should not be negative: the cast would turn -1 into 4294967295 seconds. Whether an
    // answer came from the cache is reported as "cached_data" in the query's event.
    return Ok(ugc && ugc->SetAllowCachedResponse(query, static_cast<uint32_t>(maxAgeSeconds)));
}
