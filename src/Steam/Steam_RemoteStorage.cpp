// Steam_RemoteStorage: cloud files, file sharing and workshop publishing of the Steam binding.
#include "Steam/Steam_RemoteStorage.h"

#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Steam/Steam_Main.h"
#include "Support/Support_File.h"

#include <initializer_list>

namespace
{
constexpr int32_t kVisibilityPublic = 0;
constexpr int32_t kFileTypeCommunity = 0;

// Made once at start-up and reused for each publish. Its single call result is enough because
// publishBusy allows one publish at a time.
class RemoteStorageCallbacks : public SteamAllocated
{
  public:
    void OnPublishResult(RemoteStoragePublishFileResult_t* result, bool ioFailure);
    CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_call;
};

// One share call; the function says whether it is a plain share or part of a publish.
class CFileShareResultHandler : public SteamCallHandler
{
  public:
    using OnShared = void (*)(int32_t result, bool ioFailure);
    explicit CFileShareResultHandler(OnShared onShared) : m_onShared(onShared) {}
    void OnResult(RemoteStorageFileShareResult_t* result, bool ioFailure)
    {
        // Must come before the delete, because both the function pointer and this object are gone
        // afterwards.
        m_onShared(result->result, ioFailure);
        // The handler owns itself. Run has already zeroed the call number, so destroying m_call
        // unregisters nothing, and the base destructor takes the object off the live list.
        // Instances must come from new.
        delete this;
    }

    OnShared m_onShared;
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_call;
};

// Run state: from SteamRemoteStorage_Init to SteamRemoteStorage_Shutdown.
struct RemoteStorageState
{
    RemoteStorageCallbacks* publish;
    // True from an accepted Workshop_PublishFile until a share failure ends the attempt or
    // OnPublishResult runs.
    bool publishBusy;
    bool shareFailed;
    // Shares of the running publish still to answer: 1 for the file alone, 2 with a preview.
    int32_t pendingShares;
    // Copies of the last publish's arguments.
    char* keptFile;
    char* keptPreview;
    char* keptTitle;
    char* keptDescription;
};
RemoteStorageState g_cloud{};

// Replaces the slot's managed copy, and a null text just empties it. The old copy is freed first,
// so text must not be the slot's own string.
void Keep(char** slot, const char* text)
{
    if (*slot) MemoryManager_Free(*slot);
    *slot = text ? String_Duplicate(text) : nullptr;
}

// A missing interface counts as a missing file, so callers that pass this check also know that
// storage is not null.
bool CloudFileExists(ISteamRemoteStorage* storage, const char* name)
{
    return storage && storage->FileExists(name);
}

// Storage must not be null. The new handler is not returned or kept by the caller: it deletes
// itself on its result, or SteamCallHandlers_FreeAll removes it at shutdown.
void Share(ISteamRemoteStorage* storage, const char* name, CFileShareResultHandler::OnShared onShared)
{
    SteamAPICall_t call = storage->FileShare(name);
    auto* handler = new CFileShareResultHandler(onShared);
    handler->m_call.Set(call, handler, &CFileShareResultHandler::OnResult);
}

void SteamCloud_OnShareResult(int32_t result, bool ioFailure)
{
    if (ioFailure)
        OutputConsole->Output("File share failed : IO Failure\n");
    else if (result != STEAM_RESULT_OK)
        OutputConsole->Output("File share failed with error: %d\n", result);
    else
        OutputConsole->Output("File share success\n");
}

// A share of the running publish; the last one to answer starts the publish, unless one failed.
void Workshop_OnShareResult(int32_t result, bool ioFailure)
{
    // An IO failure is tested first, since the result code means nothing when the answer did not
    // arrive.
    if (ioFailure)
    {
        OutputConsole->Output("File share failed: IO Failure\n");
        g_cloud.shareFailed = true;
    }
    else if (result != STEAM_RESULT_OK)
    {
        OutputConsole->Output("File share failed with error: %d\n", result);
        g_cloud.shareFailed = true;
    }
    else
        OutputConsole->Output("File share success\n");
    // Waits for all shares even after one has failed. With a preview the count goes from 2 to 1
    // and returns, and the second answer brings it to 0 and decides the outcome.
    if (--g_cloud.pendingShares > 0) return;
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    if (g_cloud.shareFailed || !storage || !g_cloud.publish)
    {
        // Ends the attempt here, because no publish call follows whose result would clear the
        // flag.
        g_cloud.publishBusy = false;
        return;
    }
    // Runs in a later tick than Workshop_PublishFile, so it uses the kept copies; the caller's
    // strings may be gone by now.
    SteamAPICall_t call = storage->PublishWorkshopFile(g_cloud.keptFile, g_cloud.keptPreview, SteamApi_AppId(),
                                                       g_cloud.keptTitle, g_cloud.keptDescription,
                                                       kVisibilityPublic, nullptr, kFileTypeCommunity);
    // publishBusy stays set across this second wait and is released by OnPublishResult.
    g_cloud.publish->m_call.Set(call, g_cloud.publish, &RemoteStorageCallbacks::OnPublishResult);
}
} // namespace

void RemoteStorageCallbacks::OnPublishResult(RemoteStoragePublishFileResult_t* result, bool ioFailure)
{
    if (ioFailure || result->result != STEAM_RESULT_OK)
        OutputConsole->Output("Error publishing to workshop - error code %d\n", result->result);
    else
        OutputConsole->Output("workshop publish success\n");
    // Cleared on success and failure alike, so that another publish can be started.
    g_cloud.publishBusy = false;
}

void SteamRemoteStorage_Init()
{
    g_cloud = RemoteStorageState{};
    g_cloud.publish = new RemoteStorageCallbacks();
}

void SteamRemoteStorage_Shutdown()
{
    // Its CCallResult cancels itself on destruction, which needs the library still live;
    // Steam_Shutdown stops the components before unloading for that reason.
    delete g_cloud.publish; // unbinds a pending publish
    for (char** text : {&g_cloud.keptFile, &g_cloud.keptPreview, &g_cloud.keptTitle, &g_cloud.keptDescription})
        Keep(text, nullptr);
    // Drops the pointers just freed and the busy flag, so a publish cut short by shutdown does not
    // block the next run.
    g_cloud = RemoteStorageState{};
}

bool Workshop_PublishBusy()
{
    return g_cloud.publishBusy;
}

// --- Operations -------------------------------------------------------------------------------------

double SteamCloud_IsEnabledForApp()
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    return storage && storage->IsCloudEnabledForApp() ? 1 : 0;
}

double SteamCloud_IsEnabledForAccount()
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    return storage && storage->IsCloudEnabledForAccount() ? 1 : 0;
}

double SteamCloud_FilePersisted(const char* name)
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    return storage && storage->FilePersisted(name) ? 1 : 0;
}

double SteamCloud_QuotaTotal()
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    // Both start at 0, so without the interface the answer is 0. GetQuota fills the two together,
    // and SteamCloud_QuotaFree makes the same call for the other value.
    int32_t total = 0, available = 0;
    if (storage) storage->GetQuota(&total, &available);
    return total;
}

double SteamCloud_QuotaFree()
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    int32_t total = 0, available = 0;
    if (storage) storage->GetQuota(&total, &available);
    return available;
}

double SteamCloud_WriteFile(const char* name, const void* data, int32_t size)
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    if (!storage) return 0;
    // The old file is forgotten before the write is attempted, so this has already happened when a
    // failed write returns 0.
    storage->FileForget(name);
    if (!storage->FileWrite(name, data, size)) return 0;
    // Set after the write has succeeded, so it applies to the file just stored.
    storage->SetSyncPlatforms(name, STEAM_SYNC_ALL_PLATFORMS);
    return 1;
}

double SteamCloud_WriteLocalFile(const char* name, const char* localFile)
{
    char path[1024];
    if (!Steam_MapLocalFile(path, sizeof path, localFile))
    {
        OutputConsole->Output("Failed to find local file %s\n", localFile);
        return 0;
    }
    int32_t length = 0;
    // The whole file is read into a managed block owned by this function. It is freed below
    // whether or not the cloud write worked.
    uint8_t* block = LoadSave_ReadFile(path, &length);
    if (!block)
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return 0;
    }
    double written = SteamCloud_WriteFile(name, block, length);
    MemoryManager_Free(block);
    return written;
}

char* SteamCloud_ReadFile(const char* name)
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    // Also catches a null storage, which makes the unchecked uses below valid.
    if (!CloudFileExists(storage, name))
    {
        OutputConsole->Output("File read failed: file does not exist\n");
        return nullptr;
    }
    int32_t size = storage->GetFileSize(name);
    // An empty cloud file gives null just like a missing one, but without a console message.
    if (size <= 0) return nullptr;
    // One byte more than the file for the terminator: a 10-byte file takes 11 bytes, with the NUL
    // at index 10. On success the block passes to the caller.
    auto* block = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(size) + 1, "Steam", __LINE__, false));
    // A short read counts as a failure; the partial text is freed and not returned.
    if (storage->FileRead(name, block, size) != size)
    {
        MemoryManager_Free(block);
        return nullptr;
    }
    block[size] = 0;
    return block;
}

double SteamCloud_DeleteFile(const char* name)
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    return storage && storage->FileDelete(name) ? 1 : 0;
}

double SteamCloud_FileExists(const char* name)
{
    return CloudFileExists(SteamApi_RemoteStorage(), name) ? 1 : 0;
}

double SteamCloud_FileSize(const char* name)
{
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    return storage ? storage->GetFileSize(name) : 0;
}

double SteamCloud_ShareFile(const char* name)
{
    if (!SteamApi_LoggedOn())
    {
        OutputConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    if (!CloudFileExists(storage, name))
    {
        OutputConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    OutputConsole->Output("Uploading %s to cloud...\n", name);
    // Returning 1 means that the upload was started. Its outcome appears later, on the console,
    // through SteamCloud_OnShareResult.
    Share(storage, name, SteamCloud_OnShareResult);
    return 1;
}

// Publishing takes three stages over several ticks: the file and preview are shared, the last
// share's answer starts the publish call, and its result ends the attempt. A return of 1 says that
// the first stage began.
double Workshop_PublishFile(const char* file, const char* preview, const char* title, const char* description)
{
    if (g_cloud.publishBusy)
    {
        OutputConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    ISteamRemoteStorage* storage = SteamApi_RemoteStorage();
    // An empty preview name is treated like none: it is neither checked nor shared.
    bool hasPreview = preview && *preview;
    for (const char* name : {file, hasPreview ? preview : nullptr})
        if (name && !CloudFileExists(storage, name))
        {
            OutputConsole->Output("Write file \"%s\" to remote storage first\n", name);
            return 0;
        }
    if (!SteamApi_LoggedOn())
    {
        OutputConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    OutputConsole->Output("workshop publish - uploading to cloud...\n");
    Share(storage, file, Workshop_OnShareResult);
    // May be set after Share because results arrive only inside Steam_Tick, so no answer can count
    // down before this. The number must match the shares started, or the publish would begin too
    // early or not at all.
    g_cloud.pendingShares = 1;
    if (hasPreview)
    {
        Share(storage, preview, Workshop_OnShareResult);
        g_cloud.pendingShares = 2;
    }
    g_cloud.publishBusy = true;
    // Forgets a failure of the previous attempt, which would otherwise stop this one once its
    // shares had answered.
    g_cloud.shareFailed = false;
    Keep(&g_cloud.keptFile, file);
    Keep(&g_cloud.keptPreview, preview);
    Keep(&g_cloud.keptTitle, title);
    Keep(&g_cloud.keptDescription, description);
    return 1;
}
