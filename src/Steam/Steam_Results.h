// Steam_Results: turns what the library reports (result structs, downloaded leaderboard blocks)
// into the ds_maps and texts of the asynchronous Steam events. Nothing here calls the library:
// persona names come through a lookup the caller passes. Every text field is read within its
// array, every count is clamped, so arbitrary bytes build valid maps and valid JSON.
// Depends on: the ds_map services, base64. Main thread only.
#pragma once
#include "Steam/Steam_API.h"

#include <cstdint>

constexpr int32_t LB_NAME_BYTES = 128;
constexpr int32_t LB_MAX_ENTRIES = 100;
constexpr int32_t STEAM_ASYNC_SUBTYPE = 69;

struct LeaderboardEntryDetails
{
    int32_t count; // 0 .. 64
    int32_t words[STEAM_LEADERBOARD_DETAILS_MAX];
};
// What a finished leaderboard download leaves in its request record's data buffer.
struct LeaderboardDownloadBlock
{
    SteamLeaderboard_t leaderboard;
    char name[LB_NAME_BYTES]; // not terminated when the name fills it
    int32_t entryCount;       // 0 .. 100
    LeaderboardEntry_t entries[LB_MAX_ENTRIES];
    LeaderboardEntryDetails details[LB_MAX_ENTRIES];
};

// A persona name for a user's id (never null; "" when unknown). The text need only last until the
// next call: it is copied at once.
using SteamPersonaNameFn = const char* (*)(SteamID_t user, void* context);

// A new managed copy of the text with a backslash before every '"' and '\\', and bytes below 0x20
// written as \u00XX; other bytes (UTF-8 included) are copied unchanged.
char* Json_EscapeText(const char* text);
// The "entries" text of a download block: {"entries": [ ... ]} with one object per entry, in
// download order, "data" holding the base64 of the entry's detail words (little-endian).
char* Leaderboard_BuildEntriesText(const LeaderboardDownloadBlock* block, SteamPersonaNameFn personaName,
                                   void* context);
// The "leaderboard_download" map of request `id`: from the block, or the failed form (status -1,
// no name, no entries) when `failed` is set or there is no block. Answers the map id.
int32_t Leaderboard_BuildDownloadMap(int32_t id, const LeaderboardDownloadBlock* block, bool failed,
                                     SteamPersonaNameFn personaName, void* context);

// The workshop result maps: "event_type", "id", "result" (0 on an IO failure) and the keys of
// each event. `extra` is the destination name of a download (ignored by the others).
int32_t Workshop_ResultMap(const RemoteStorageDownloadUGCResult_t* r, bool ioFailure, int32_t id, const char* extra);
int32_t Workshop_ResultMap(const CreateItemResult_t* r, bool ioFailure, int32_t id, const char* extra);
int32_t Workshop_ResultMap(const SubmitItemUpdateResult_t* r, bool ioFailure, int32_t id, const char* extra);
int32_t Workshop_ResultMap(const RemoteStorageSubscribePublishedFileResult_t* r, bool ioFailure, int32_t id,
                           const char* extra);
int32_t Workshop_ResultMap(const RemoteStorageUnsubscribePublishedFileResult_t* r, bool ioFailure, int32_t id,
                           const char* extra);
int32_t Workshop_ResultMap(const SteamUGCRequestUGCDetailsResult_t* r, bool ioFailure, int32_t id, const char* extra);
// Without "results_list": the query handler adds it from the library.
int32_t Workshop_ResultMap(const SteamUGCQueryCompleted_t* r, bool ioFailure, int32_t id, const char* extra);
// Adds the item-details keys to a map, in their order.
void Workshop_AddDetails(int32_t map, const SteamUGCDetails_t* details);
