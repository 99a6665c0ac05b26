// Steam_UserStats: stats, achievements and leaderboards of the Steam binding.
#include "Steam/Steam_UserStats.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Networking/Networking_Async.h"
#include "Steam/Steam_Main.h"
#include "Steam/Steam_Results.h"
#include "Support/Support_DsHooks.h"

#include <cstring>


namespace
{
// The slot array grows by this many entries at a time, and a process starts with room for this
// many.
constexpr int32_t kSlotGrowth = 64;
// Each detail is a four-byte word, so this is the byte size of the largest details block an upload
// can carry.
constexpr int32_t kDetailBytesMax = 4 * STEAM_LEADERBOARD_DETAILS_MAX;
constexpr int32_t kKeepBest = 1; // the upload method: keep the best score
// These values go unchanged to DownloadLeaderboardEntries as its kind argument, so the numbers
// matter and not just their order.
enum LeaderboardRequestKind : int32_t
{
    LB_REQUEST_GLOBAL = 0,
    LB_REQUEST_AROUND_USER = 1,
    LB_REQUEST_FRIENDS = 2,
};

// A board name as stored: its first 128 bytes, zero-padded, plus a terminator that is always 0 so
// the stored name can be passed on as text.
using BoardName = char[LB_NAME_BYTES + 1];
// The whole array is cleared first and at most LB_NAME_BYTES characters are copied, so the extra
// last byte stays 0 even for a name that fills the field. A null name is stored as all zeros.
void StoreName(BoardName& out, const char* name)
{
    std::memset(out, 0, sizeof out);
    if (name) std::strncpy(out, name, LB_NAME_BYTES);
}
// Comparing raw bytes works only because StoreName pads with zeros; a name written any other way
// could differ after its terminator. Two names that agree in their first 128 bytes count as the
// same board.
bool SameName(const BoardName& a, const BoardName& b)
{
    return std::memcmp(a, b, LB_NAME_BYTES) == 0;
}

// One entry per board name that has been asked for. An entry exists from the moment a find is
// sent, which stops a second lookup from sending the same find again; it is removed when Steam
// answers that the board was not found.
struct LeaderboardSlot
{
    // Meaningful only while found is true; AddSlot sets it to 0 until the find succeeds.
    SteamLeaderboard_t handle;
    BoardName name;
    bool found;
    // Set once a find-or-create has been sent for this name, so repeated create calls do not send
    // another while the answer is pending.
    bool createRequested;
};

// An upload or download waiting for its board's handle. Downloads keep their request record's
// id and find the record again when they are sent or dropped.
struct QueuedLeaderboardRequest : SteamAllocated
{
    BoardName name;
    // Chooses which fields count: score, postId and the details for an upload; kind, the range and
    // requestId for a download. The rest stay zero from the value-initialisation in Queue.
    bool isPost;
    int32_t kind;
    int32_t score;
    int32_t rangeStart;
    int32_t rangeEnd;
    int32_t requestId;
    QueuedLeaderboardRequest* next;
    int32_t postId;
    // A heap copy owned by this request and released in FreeRequest; null when the upload has no
    // details.
    int32_t* details;
    int32_t detailCount;
};

// Holds the three standing Steam callbacks for one run. Constructing it registers them against
// this object, so it must stay at a fixed address until it is deleted.
class UserStatCallbacks : public SteamAllocated
{
  public:
    UserStatCallbacks()
        : m_stored(this, &UserStatCallbacks::OnStatsStored),
          m_achievementStored(this, &UserStatCallbacks::OnAchievementStored),
          m_received(this, &UserStatCallbacks::OnStatsReceived)
    {
    }
    ~UserStatCallbacks()
    {
        m_stored.Unregister();
        m_achievementStored.Unregister();
        m_received.Unregister();
    }
    void OnStatsStored(UserStatsStored_t* param);
    void OnAchievementStored(UserAchievementStored_t* param);
    void OnStatsReceived(UserStatsReceived_t* param);

  private:
    CCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
    CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
    CCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
};

// Waits for the answer to one find. It keeps the create flag, sort method and display type so that
// a find that ends in an I/O error can be sent again with the same arguments. It deletes itself
// once a final answer is handled.
class CLeaderboardFindHandler : public SteamCallHandler
{
  public:
    CLeaderboardFindHandler(const BoardName& name, bool create, int32_t sortMethod, int32_t displayType)
        : m_create(create), m_sortMethod(sortMethod), m_displayType(displayType)
    {
        // The name is copied because the caller's BoardName is a local that is gone before the
        // answer arrives.
        std::memcpy(m_name, name, sizeof m_name);
    }
    void OnResult(LeaderboardFindResult_t* result, bool ioFailure);

    BoardName m_name;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_call;
    bool m_create;
    int32_t m_sortMethod;
    int32_t m_displayType;
};

// Carries the post id through the asynchronous call, so the event posted at the end can be matched
// with the number Leaderboard_UploadScore returned.
class CLeaderboardUploadHandler : public SteamCallHandler
{
  public:
    explicit CLeaderboardUploadHandler(int32_t postId) : m_postId(postId) {}
    void OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure);

    int32_t m_postId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_call;
};

// Keeps the request id rather than a pointer to the record, because the record may no longer exist
// when Steam answers; OnResult looks it up again.
class CLeaderboardDownloadHandler : public SteamCallHandler
{
  public:
    explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}
    void OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure);

    int32_t m_requestId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_call;
};

// Run state: from SteamUserStats_Init to SteamUserStats_Shutdown.
struct UserStatsState
{
    // Turned on by the first successful OnStatsReceived and off again only when the state is
    // reset. Until then ReadyStats answers null and every stat or achievement operation returns 0.
    bool statsReady;
    // Set by Changed and cleared by SteamUserStats_Tick once StoreStats is accepted, so several
    // changes between two ticks go out in a single store.
    bool statsChanged;
    UserStatCallbacks* callbacks;
    // Allocated with g_slotCapacity entries and possibly moved by AddSlot, so a pointer into it
    // must not be kept across an AddSlot or RemoveSlot call.
    LeaderboardSlot* slots;
    int32_t slotCount;
    QueuedLeaderboardRequest* queue; // newest first
};
UserStatsState g_stats{};
// Process state: never reset by the runner.
int32_t g_postCounter = 1;
// The number of entries the slot array has room for. It outlives a run, so after growing to 128
// the next SteamUserStats_Init allocates 128 entries at once.
int32_t g_slotCapacity = kSlotGrowth;

// The game id of a stats callback must be this app's.
bool ForThisGame(uint64_t gameId)
{
    // The app id is widened to 64 bits, so the full game id has to match and not only its low
    // half.
    return gameId == static_cast<uint64_t>(SteamApi_AppId());
}

// A stats change: 1 and marked changed when Steam took it.
double Changed(bool ok)
{
    // A refused change leaves the flag as it was, so an earlier change that still waits to be
    // stored is not lost.
    if (!ok) return 0;
    g_stats.statsChanged = true;
    return 1;
}

// The stats interface, or null (so the operation answers 0) while the stats have not arrived.
ISteamUserStats* ReadyStats()
{
    return g_stats.statsReady ? SteamApi_UserStats() : nullptr;
}

// Never returns null: without an interface or a name the answer is an empty string, so callers can
// print or copy it directly.
const char* BoardNameOf(SteamLeaderboard_t board)
{
    ISteamUserStats* stats = SteamApi_UserStats();
    const char* name = stats ? stats->GetLeaderboardName(board) : nullptr;
    return name ? name : "";
}

// A linear search by name, returning null when the board has no entry. The pointer is for
// immediate use only, since entries can move.
LeaderboardSlot* FindSlot(const BoardName& name)
{
    for (int32_t i = 0; i < g_stats.slotCount; ++i)
        if (SameName(g_stats.slots[i].name, name)) return &g_stats.slots[i];
    return nullptr;
}

// The caller must have checked that the name has no entry yet; duplicates are not detected here.
void AddSlot(const BoardName& name, bool createRequested)
{
    LeaderboardSlot& slot = g_stats.slots[g_stats.slotCount++];
    slot.handle = 0;
    std::memcpy(slot.name, name, sizeof slot.name);
    slot.found = false;
    slot.createRequested = createRequested;
    // Growing right after the array fills keeps one free entry ready for the next call, which
    // writes before it checks. With a capacity of 64, adding the 64th entry resizes to 128, so the
    // 65th has a place. The test is for equality, so the count must never pass the capacity.
    if (g_stats.slotCount == g_slotCapacity)
    {
        g_slotCapacity += kSlotGrowth;
        MemoryManager_Resize(&g_stats.slots, sizeof(LeaderboardSlot) * static_cast<size_t>(g_slotCapacity), "Steam",
                             __LINE__);
    }
}

// Fills the gap with the last entry, so the order is not kept. Removing entry 1 of 4 copies entry
// 3 into place 1 and leaves a count of 3; removing the last one only lowers the count.
void RemoveSlot(LeaderboardSlot* slot)
{
    *slot = g_stats.slots[--g_stats.slotCount];
}

// Sends a find (or find-or-create) and binds the handler to it: a new one, or the same one again
// when a find is retried.
void SendFind(const BoardName& name, bool create, int32_t sortMethod, int32_t displayType,
              CLeaderboardFindHandler* handler)
{
    ISteamUserStats* stats = SteamApi_UserStats();
    if (!stats)
    {
        // Nothing can be sent without the interface, so a handler passed in for a retry ends here.
        // For a first attempt the pointer is null and the delete does nothing.
        delete handler;
        return;
    }
    SteamAPICall_t call = create ? stats->FindOrCreateLeaderboard(name, sortMethod, displayType)
                                 : stats->FindLeaderboard(name);
    // On a retry the existing handler is bound to the new call and keeps its stored arguments;
    // only a first attempt allocates one.
    if (!handler) handler = new CLeaderboardFindHandler(name, create, sortMethod, displayType);
    handler->m_call.Set(call, handler, &CLeaderboardFindHandler::OnResult);
}

// The board's handle when it is known; otherwise starts a find unless one is under way.
bool Leaderboard_Lookup(const char* boardName, SteamLeaderboard_t* handle)
{
    BoardName name;
    StoreName(name, boardName);
    if (LeaderboardSlot* slot = FindSlot(name))
    {
        // The handle is written only when the answer is true, so callers must not use it
        // otherwise. An entry that is not yet found means a find is pending, and no second one is
        // sent.
        if (slot->found) *handle = slot->handle;
        return slot->found;
    }
    // The entry goes in before the find is sent because the result handler looks the board up by
    // name and treats a missing entry as an error. The zeros are placeholders: a plain find does
    // not use the sort method or display type.
    AddSlot(name, false);
    SendFind(name, false, 0, 0, nullptr);
    return false;
}

// Works like Leaderboard_Lookup but asks Steam to create a missing board. The sort method and
// display type of a later call have no effect when the board is already known or a create is
// already pending.
bool Leaderboard_FindOrCreate(const char* boardName, SteamLeaderboard_t* handle, int32_t sortMethod,
                              int32_t displayType)
{
    BoardName name;
    StoreName(name, boardName);
    if (LeaderboardSlot* slot = FindSlot(name))
    {
        if (slot->found)
        {
            *handle = slot->handle;
            return true;
        }
        if (slot->createRequested) return false;
        // The entry came from a plain lookup, so it is marked and a find-or-create is sent as
        // well.
        slot->createRequested = true;
    }
    else
        AddSlot(name, true);
    SendFind(name, true, sortMethod, displayType, nullptr);
    return false;
}

// Used both for a direct upload and for a queued one. The method is fixed to keeping the best
// score, so a worse score can succeed without changing the board; the handler reports that as
// "updated" 0.
void SendUpload(SteamLeaderboard_t board, int32_t score, const int32_t* details, int32_t detailCount, int32_t postId)
{
    ISteamUserStats* stats = SteamApi_UserStats();
    if (!stats) return;
    SteamAPICall_t call = stats->UploadLeaderboardScore(board, kKeepBest, score, details, detailCount);
    auto* handler = new CLeaderboardUploadHandler(postId);
    handler->m_call.Set(call, handler, &CLeaderboardUploadHandler::OnResult);
}

// The answer goes to a handler that knows only the request id; the entries are later written into
// the record with that id.
void SendDownload(SteamLeaderboard_t board, int32_t requestId, int32_t kind, int32_t start, int32_t end)
{
    ISteamUserStats* stats = SteamApi_UserStats();
    if (!stats) return;
    SteamAPICall_t call = stats->DownloadLeaderboardEntries(board, kind, start, end);
    auto* handler = new CLeaderboardDownloadHandler(requestId);
    handler->m_call.Set(call, handler, &CLeaderboardDownloadHandler::OnResult);
}

// Puts a zeroed request at the head of the list and returns it for the caller to fill in. The list
// owns it until it is sent, dropped or cleared at shutdown.
QueuedLeaderboardRequest* Queue(const char* boardName, bool isPost)
{
    auto* request = new QueuedLeaderboardRequest{};
    StoreName(request->name, boardName);
    request->isPost = isPost;
    request->next = g_stats.queue;
    g_stats.queue = request;
    return request;
}

// The request must already be unlinked from the queue, since its next pointer goes away with it.
void FreeRequest(QueuedLeaderboardRequest* request)
{
    if (request->details) MemoryManager_Free(request->details);
    delete request;
}

// Only sends; the caller unlinks and frees the request. The name in the log is read back from
// Steam by handle, not taken from the request.
void Leaderboard_SendRequest(const QueuedLeaderboardRequest* request, SteamLeaderboard_t board)
{
    const char* name = BoardNameOf(board);
    if (request->isPost)
    {
        OutputConsole->Output("Sending queued LB post: %s, %d \n", name, request->score);
        SendUpload(board, request->score, request->details, request->detailCount, request->postId);
        return;
    }
    OutputConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, request->requestId, request->kind,
                          request->rangeStart, request->rangeEnd);
    SendDownload(board, request->requestId, request->kind, request->rangeStart, request->rangeEnd);
}

// Sends every queued request whose board is now known, newest first.
void Leaderboard_SendQueued()
{
    // Walks by the address of the link, so removing the head needs no special case. After a
    // removal the position stays put, because that link already points at the following request.
    for (QueuedLeaderboardRequest** at = &g_stats.queue; *at;)
    {
        QueuedLeaderboardRequest* request = *at;
        // Looked up for each request because the queue mixes boards; those still being searched
        // for stay queued in their order.
        LeaderboardSlot* slot = FindSlot(request->name);
        if (!slot || !slot->found)
        {
            at = &request->next;
            continue;
        }
        *at = request->next;
        Leaderboard_SendRequest(request, slot->handle);
        FreeRequest(request);
    }
}

// Drops the requests of a board that does not exist: downloads finish with a failed event at the
// next pass, uploads vanish.
void Leaderboard_DropQueued(const BoardName& name)
{
    for (QueuedLeaderboardRequest** at = &g_stats.queue; *at;)
    {
        QueuedLeaderboardRequest* request = *at;
        if (!SameName(request->name, name))
        {
            at = &request->next;
            continue;
        }
        *at = request->next;
        if (!request->isPost)
            if (HTTP_REQ_CONTEXT* record = Async_FindRequest(request->requestId))
            {
                // Leaderboard_BuildDownloadEvent reads a negative status as failure, so it is set
                // before the record is marked finished.
                record->httpStatus = -1;
                record->status = ASYNC_STATUS_FINISHED;
            }
        FreeRequest(request);
    }
}

// Creates the request record first, since its id is both the script's answer and the key by which
// the result finds its way back. The record has room for a whole LeaderboardDownloadBlock. An
// unknown board starts a find through Leaderboard_Lookup, and the request waits in the queue for
// it.
int32_t Download(const char* boardName, int32_t kind, int32_t start, int32_t end)
{
    if (!SteamApi_LoggedOn())
    {
        OutputConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    auto* record = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(LeaderboardDownloadBlock)),
                                        Leaderboard_BuildDownloadEvent, nullptr, nullptr);
    SteamLeaderboard_t board = 0;
    if (Leaderboard_Lookup(boardName, &board))
        SendDownload(board, record->id, kind, start, end);
    else
    {
        QueuedLeaderboardRequest* request = Queue(boardName, false);
        request->kind = kind;
        request->rangeStart = start;
        request->rangeEnd = end;
        request->requestId = record->id;
    }
    return record->id;
}

// Passed to the map builder as its name lookup; the unused second parameter is the context
// pointer. An unavailable name becomes an empty string.
const char* PersonaName(SteamID_t user, void*)
{
    ISteamFriends* friends = SteamApi_Friends();
    const char* name = friends ? friends->GetFriendPersonaName(user) : nullptr;
    return name ? name : "";
}

// Limits a value to the range 0 to most: with most 256, -1 gives 0, 300 gives 256 and 40 stays 40.
int32_t ClampTo(int32_t value, int32_t most)
{
    return value < 0 ? 0 : value > most ? most : value;
}
} // namespace

// --- Callbacks and call results ---------------------------------------------------------------------

void UserStatCallbacks::OnStatsReceived(UserStatsReceived_t* param)
{
    // Results for another game are ignored, so they cannot mark this game's stats as ready.
    if (!ForThisGame(param->gameId)) return;
    if (param->result == STEAM_RESULT_OK)
    {
        OutputConsole->Output("Received stats and achievements from Steam\n");
        g_stats.statsReady = true;
    }
    else
        OutputConsole->Output("RequestStats - failed: %d\n", param->result);
}

void UserStatCallbacks::OnStatsStored(UserStatsStored_t* param)
{
    if (!ForThisGame(param->gameId)) return;
    if (param->result == STEAM_RESULT_OK)
        OutputConsole->Output("StoreStats - success\n");
    else if (param->result == STEAM_RESULT_INVALID_PARAM)
        OutputConsole->Output("StoreStats - some failed to validate\n");
    else
        OutputConsole->Output("Error storing stats\n");
}

// Only logs; the achievement itself was already set through SteamStats_SetAchievement.
void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* param)
{
    if (!ForThisGame(param->gameId)) return;
    OutputConsole->Output("achievement store SUCCESS\n");
}

void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* result, bool ioFailure)
{
    // The entry is looked up again by name because it may have moved since the find was sent.
    LeaderboardSlot* slot = FindSlot(m_name);
    if (!slot)
        OutputConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name);
    else if (ioFailure)
    {
        OutputConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name);
        SendFind(m_name, m_create, m_sortMethod, m_displayType, this);
        // Returns without deleting: the handler is now bound to the new call, or was already
        // deleted by SendFind, so no member may be touched after this point.
        return;
    }
    else if (result->found)
    {
        OutputConsole->Output("found leaderboard: %s\n", m_name);
        // The handle and the found flag must both be set before the queue is processed, because
        // Leaderboard_SendQueued sends only for boards marked as found.
        slot->handle = result->leaderboard;
        slot->found = true;
        Leaderboard_SendQueued();
    }
    else
    {
        OutputConsole->Output("Failed to find leaderboard \"%s\"\n", m_name);
        // The waiting requests are dropped before the entry goes. With the entry removed, a later
        // call for the same name starts a fresh find instead of waiting for one that has already
        // failed.
        Leaderboard_DropQueued(m_name);
        RemoveSlot(slot);
    }
    delete this;
}

void CLeaderboardUploadHandler::OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure)
{
    const char* name = BoardNameOf(result->leaderboard);
    bool success = false, updated = false;
    if (ioFailure)
        OutputConsole->Output("IO Error uploading score %d to \"%s\"\n", result->score, name);
    else if (result->success)
    {
        OutputConsole->Output(result->scoreChanged ? "uploaded score %d to lb %s - score was updated\n"
                                                   : "uploaded score %d to lb %s - score was not updated\n",
                              result->score, name);
        success = true;
        updated = result->scoreChanged != 0;
    }
    else
        OutputConsole->Output("Failed to upload score %d to \"%s\"\n", result->score, name);
    // Six triples of key, number and text, where a null text leaves the number as the value.
    // "success" says whether Steam took the score and "updated" whether the board changed, so a
    // valid score below the player's best gives 1 and 0.
    int32_t map = DsMap_CreateFromTriples(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name,
                                          "success", success ? 1.0 : 0.0, nullptr, "updated", updated ? 1.0 : 0.0,
                                          nullptr, "post_id", double(m_postId), nullptr, "score",
                                          double(result->score), nullptr);
    Async_PostEvent(map, STEAM_ASYNC_SUBTYPE);
    delete this;
}

void CLeaderboardDownloadHandler::OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure)
{
    HTTP_REQ_CONTEXT* record = Async_FindRequest(m_requestId);
    // The size is checked before the data is treated as a LeaderboardDownloadBlock, since writing
    // the block into a smaller buffer would run past its end.
    if (!record || !record->data || record->dataSize < static_cast<int32_t>(sizeof(LeaderboardDownloadBlock)))
    {
        OutputConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        delete this;
        return;
    }
    if (ioFailure)
    {
        record->httpStatus = -1;
        OutputConsole->Output("Download leaderboard scores: IO Failure\n");
    }
    else
    {
        record->httpStatus = 1;
        auto* block = reinterpret_cast<LeaderboardDownloadBlock*>(record->data);
        // Clearing the block first leaves entries and details that are not filled below at zero.
        std::memset(block, 0, sizeof *block);
        block->leaderboard = result->leaderboard;
        std::strncpy(block->name, BoardNameOf(result->leaderboard), sizeof block->name);
        // The block has a fixed number of entries, so a larger reported count is cut to
        // LB_MAX_ENTRIES before it bounds the loop.
        block->entryCount = ClampTo(result->entryCount, LB_MAX_ENTRIES);
        // A separate copy with a guaranteed terminator is used for printing, because strncpy
        // leaves the block's name without one when the name fills the field.
        BoardName printable;
        StoreName(printable, BoardNameOf(result->leaderboard));
        OutputConsole->Output("got scores for lb:%s %d entries\n", printable, block->entryCount);
        ISteamUserStats* stats = SteamApi_UserStats();
        for (int32_t i = 0; stats && i < block->entryCount; ++i)
        {
            stats->GetDownloadedLeaderboardEntry(result->entries, i, &block->entries[i], block->details[i].words,
                                                 STEAM_LEADERBOARD_DETAILS_MAX);
            // The entry may report more details than the words array was offered, so the stored
            // count is limited to what fits.
            block->details[i].count = ClampTo(block->entries[i].detailCount, STEAM_LEADERBOARD_DETAILS_MAX);
        }
        record->received = record->dataSize;
    }
    // Set last, after the status and the data are in place, because a finished record is ready to
    // be turned into an event.
    record->status = ASYNC_STATUS_FINISHED;
    delete this;
}

// Given to the record's constructor in Download and run when the record is finished. A record
// without a full block passes null, and the map then rests on the id and the failure flag.
int32_t Leaderboard_BuildDownloadEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncMapId)
{
    const LeaderboardDownloadBlock* block = nullptr;
    if (record->data && record->dataSize >= static_cast<int32_t>(sizeof(LeaderboardDownloadBlock)))
        block = reinterpret_cast<const LeaderboardDownloadBlock*>(record->data);
    *asyncMapId = Leaderboard_BuildDownloadMap(record->id, block, record->httpStatus < 0, PersonaName, nullptr);
    return STEAM_ASYNC_SUBTYPE;
}

// --- Start, tick, stop -----------------------------------------------------------------------------

void SteamUserStats_Init()
{
    // Everything starts from zero, so stats are not ready until Steam answers the request sent at
    // the end; the callbacks are registered before that request so the answer has a receiver.
    g_stats = UserStatsState{};
    g_stats.callbacks = new UserStatCallbacks();
    g_stats.slots = static_cast<LeaderboardSlot*>(
        MemoryManager_Alloc(sizeof(LeaderboardSlot) * static_cast<size_t>(g_slotCapacity), "Steam", __LINE__, true));
    if (ISteamUserStats* stats = SteamApi_UserStats()) stats->RequestCurrentStats();
}

// Does nothing until stats have arrived and something has changed. If StoreStats is refused the
// flag stays set, so the next tick tries again.
void SteamUserStats_Tick()
{
    if (!g_stats.statsReady || !g_stats.statsChanged) return;
    OutputConsole->Output("StoreStats called\n");
    ISteamUserStats* stats = SteamApi_UserStats();
    if (stats && stats->StoreStats()) g_stats.statsChanged = false;
}

// The callbacks go first, so no stats callback can reach the state while it is torn down. Requests
// still queued are freed without being sent and without an event, and the final reset leaves no
// stale pointers behind.
void SteamUserStats_Shutdown()
{
    delete g_stats.callbacks;
    if (g_stats.slots) MemoryManager_Free(g_stats.slots);
    while (QueuedLeaderboardRequest* request = g_stats.queue)
    {
        g_stats.queue = request->next;
        FreeRequest(request);
    }
    g_stats = UserStatsState{};
}

// Belongs outside a run, after SteamUserStats_Shutdown: the capacity describes the allocated
// array, and lowering it while a larger array is in use would break the growth test in AddSlot.
void SteamUserStats_ResetProcessState()
{
    g_postCounter = 1;
    g_slotCapacity = kSlotGrowth;
}

// Includes boards whose find is still pending, not only those with a handle.
int32_t Leaderboard_SlotCount()
{
    return g_stats.slotCount;
}

int32_t Leaderboard_QueuedCount()
{
    int32_t n = 0;
    for (QueuedLeaderboardRequest* r = g_stats.queue; r; r = r->next)
        ++n;
    return n;
}

// --- Stats and achievements -------------------------------------------------------------------------

double SteamStats_SetAchievement(const char* name)
{
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->SetAchievement(name)) : 0;
}

// Answers 1 only when the stats are ready, Steam knows the name and the achievement is unlocked; 0
// therefore does not tell these cases apart.
double SteamStats_GetAchievement(const char* name)
{
    ISteamUserStats* stats = ReadyStats();
    bool achieved = false;
    return stats && stats->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

double SteamStats_ClearAchievement(const char* name)
{
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->ClearAchievement(name)) : 0;
}

double SteamStats_SetStatInt(const char* name, int32_t value)
{
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->SetStat(name, value)) : 0;
}

double SteamStats_SetStatFloat(const char* name, double value)
{
    ISteamUserStats* stats = ReadyStats();
    // The cast picks the float overload of SetStat, and the value loses double precision here.
    return stats ? Changed(stats->SetStat(name, static_cast<float>(value))) : 0;
}

double SteamStats_UpdateAvgRate(const char* name, double countThisSession, double sessionLength)
{
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->UpdateAvgRateStat(name, static_cast<float>(countThisSession), sessionLength)) : 0;
}

double SteamStats_GetStatInt(const char* name)
{
    ISteamUserStats* stats = ReadyStats();
    int32_t value = 0;
    // The type of the local picks the integer overload of GetStat. A failed read gives 0, the same
    // as a stat whose value is 0.
    return stats && stats->GetStat(name, &value) ? value : 0;
}

double SteamStats_GetStatFloat(const char* name)
{
    ISteamUserStats* stats = ReadyStats();
    float value = 0;
    return stats && stats->GetStat(name, &value) ? value : 0;
}

// Reads the average as a float. The local starts at 0, so that is the answer while the stats are
// not ready.
double SteamStats_GetStatAvgRate(const char* name)
{
    ISteamUserStats* stats = ReadyStats();
    float value = 0;
    if (stats) stats->GetStat(name, &value);
    return value;
}

// Resets the stats but keeps the achievements, as the false argument asks, and marks a change so
// the next tick stores it.
double SteamStats_ResetAll()
{
    ISteamUserStats* stats = ReadyStats();
    if (!stats) return 0;
    stats->ResetAllStats(false);
    return Changed(true);
}

// The true argument extends the reset to the achievements.
double SteamStats_ResetAllWithAchievements()
{
    ISteamUserStats* stats = ReadyStats();
    if (!stats) return 0;
    stats->ResetAllStats(true);
    return Changed(true);
}

double SteamStats_Ready()
{
    return g_stats.statsReady ? 1 : 0;
}

// --- Leaderboards -----------------------------------------------------------------------------------

double Leaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType)
{
    if (!SteamApi_LoggedOn())
    {
        OutputConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    SteamLeaderboard_t board = 0;
    Leaderboard_FindOrCreate(name, &board, sortMethod, displayType);
    return 1;
}

// Returns the post id that the later "leaderboard_upload" event carries, or -1 when not logged on.
// A negative buffer id means no details, and a missing buffer still uploads the score without
// them.
double Leaderboard_UploadScore(const char* name, int32_t score, int32_t bufferId)
{
    if (!SteamApi_LoggedOn())
    {
        OutputConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    // The details: the buffer's bytes up to its position, at most 256, as zero-padded words.
    int32_t words[STEAM_LEADERBOARD_DETAILS_MAX] = {};
    int32_t wordCount = 0;
    if (bufferId >= 0)
    {
        IBuffer* buffer = Buffer_Get(bufferId);
        if (!buffer)
            OutputConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferId);
        else
        {
            // Only bytes before the write position count, and never more than the buffer holds.
            int32_t length = ClampTo(buffer->GetPosition(), buffer->GetSize());
            if (length > kDetailBytesMax)
            {
                OutputConsole->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                    length);
                length = kDetailBytesMax;
            }
            if (length > 0) std::memcpy(words, buffer->GetData(), static_cast<size_t>(length));
            // Rounds up to whole words: 10 bytes give (10 + 3) / 4 = 3 words, the last one padded
            // with two zero bytes, while 8 bytes give exactly 2.
            wordCount = (length + 3) / 4;
        }
    }
    // Taken before the lookup, so direct and queued uploads share one sequence and the caller gets
    // its id either way.
    int32_t postId = g_postCounter++;
    SteamLeaderboard_t board = 0;
    if (Leaderboard_Lookup(name, &board))
        SendUpload(board, score, wordCount ? words : nullptr, wordCount, postId);
    else
    {
        QueuedLeaderboardRequest* request = Queue(name, true);
        request->score = score;
        request->postId = postId;
        request->detailCount = wordCount;
        if (wordCount)
        {
            size_t bytes = sizeof(int32_t) * static_cast<size_t>(wordCount);
            // The words array is local to this call while the request may wait for a later
            // callback, so the queue needs its own copy.
            request->details = static_cast<int32_t*>(MemoryManager_Alloc(bytes, "Steam", __LINE__, false));
            std::memcpy(request->details, words, bytes);
        }
    }
    return postId;
}

double Leaderboard_DownloadGlobal(const char* name, int32_t start, int32_t end)
{
    return Download(name, LB_REQUEST_GLOBAL, start, end);
}

double Leaderboard_DownloadAroundUser(const char* name, int32_t start, int32_t end)
{
    return Download(name, LB_REQUEST_AROUND_USER, start, end);
}

// The range is passed as 0 to 0, since a friends request takes none from the caller.
double Leaderboard_DownloadFriends(const char* name)
{
    return Download(name, LB_REQUEST_FRIENDS, 0, 0);
}
