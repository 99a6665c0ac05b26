// Steam_Results: the maps and texts of the asynchronous Steam events.
#include "Steam/Steam_Results.h"

#include "Base/Base_Hash.h"
#include "Function/Function_DS.h"
#include "Platform/MemoryManager.h"
#include "Steam/Steam_Main.h"
#include "Support/Support_DsHooks.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Turns finished Steam requests into what a script event receives. A leaderboard block becomes a
// JSON text of its entries, which goes with the name and count into a six-key map. A workshop
// result struct selects its Workshop_ResultMap overload by type; that starts from three common
// keys and appends its own. Text is measured by the same rules that later write it, so one
// allocation is enough. Nothing is kept between calls: the answer is a new map id or a managed
// text.
const char kHex[] = "0123456789abcdef";

// Bytes the escaped form of n bytes of text takes.
size_t EscapedLength(const char* text, size_t n)
{
    // Mirrors EscapeInto case by case: 2 bytes for a quote or backslash, 6 for a control byte, 1
    // for the rest. The three characters a"b followed by a newline measure 1 + 2 + 1 + 6 = 10. A
    // change to one function needs the same change in the other, or the buffers sized here become
    // too small.
    size_t length = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Unsigned, so that UTF-8 bytes of 0x80 and up cannot turn negative and be taken for
        // control bytes below 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        length += c == '"' || c == '\\' ? 2 : c < 0x20 ? 6 : 1;
    }
    return length;
}

// Writes the escaped form of n bytes at out; answers the end.
char* EscapeInto(char* out, const char* text, size_t n)
{
    // Writes no terminator: the caller adds it, or goes on writing at the returned end.
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
        {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        }
        else if (c < 0x20)
        {
            std::memcpy(out, "\\u00", 4);
            out[4] = kHex[c >> 4];
            out[5] = kHex[c & 15];
            out += 6;
        }
        else
            *out++ = static_cast<char>(c);
    }
    return out;
}

// Limits a count read from a struct to 0 .. most, so that loops and sizes built on it stay within
// their arrays. With a most of 100, -5 gives 0 and 250 gives 100.
int32_t ClampCount(int32_t count, int32_t most)
{
    return count < 0 ? 0 : count > most ? most : count;
}

// The detail words of an entry as little-endian bytes; answers the byte count.
size_t DetailBytes(const LeaderboardEntryDetails& details, uint8_t* out)
{
    // The buffer at out needs room for 4 * STEAM_LEADERBOARD_DETAILS_MAX bytes, the most this
    // clamp lets through.
    int32_t words = ClampCount(details.count, STEAM_LEADERBOARD_DETAILS_MAX);
    for (int32_t w = 0; w < words; ++w)
    {
        // Shifting an unsigned value gives the low byte first whatever the machine's byte order:
        // 0x01020304 goes out as 04 03 02 01, and -1 as four FF bytes.
        uint32_t v = static_cast<uint32_t>(details.words[w]);
        for (int b = 0; b < 4; ++b)
            out[4 * w + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return static_cast<size_t>(words) * 4;
}

// The frame around the entries. With no entries the two parts join to an empty array, which is
// still valid JSON.
const char* kEntriesOpen = "{\n\"entries\": [\n";
const char* kEntriesClose = "]}";
// The fixed parts of one entry with its two numbers (at most 11 bytes each), without name and data.
constexpr size_t kEntryFixedBound = 72;

// Text of a fixed array as a map value (read within the array).
template <size_t N> void AddArrayText(int32_t map, const char* key, const char (&array)[N])
{
    // One byte more than the array, which leaves room for a terminator when the field fills all N
    // bytes.
    char text[N + 1];
    Steam_CopyText(text, sizeof text, array, N);
    DsMap_AddString(map, key, text);
}

// The three keys every workshop result has.
int32_t NewResultMap(const char* eventType, int32_t id, int32_t result, bool ioFailure)
{
    // Each triple is a key, a number and a text; a null text leaves the number as the value.
    return DsMap_CreateFromTriples(3, "event_type", 0.0, eventType, "id", double(id), nullptr, "result",
                                   ioFailure ? 0.0 : double(result), nullptr);
}

double Flag(uint8_t b)
{
    return b ? 1.0 : 0.0;
}
} // namespace

// --- Leaderboard downloads -------------------------------------------------------------------------

char* Json_EscapeText(const char* text)
{
    // A null text counts as empty: with n at 0 the loops never read the pointer, and the caller
    // still gets a managed empty text instead of null.
    size_t n = text ? std::strlen(text) : 0;
    char* out = static_cast<char*>(MM_Alloc(EscapedLength(text, n) + 1, false));
    *EscapeInto(out, text, n) = 0;
    return out;
}

char* Leaderboard_BuildEntriesText(const LeaderboardDownloadBlock* block, SteamPersonaNameFn personaName,
                                   void* context)
{
    int32_t count = block ? ClampCount(block->entryCount, LB_MAX_ENTRIES) : 0;
    // Names are asked once and copied at once (a library may answer every name in one buffer that
    // its next call overwrites); the text is sized from them and written in one pass.
    std::string names[LB_MAX_ENTRIES];
    // Starts with the frame and the terminator; the loop adds an upper bound for each entry. The
    // bound may exceed the final text but must not fall below it, since the writing pass does not
    // check for room.
    size_t bound = std::strlen(kEntriesOpen) + std::strlen(kEntriesClose) + 1;
    for (int32_t i = 0; i < count; ++i)
    {
        // Without a lookup, or when it answers null, the entry stays in the list with an empty
        // name, so the entries still agree with "num_entries".
        const char* name = personaName ? personaName(block->entries[i].user, context) : nullptr;
        names[i] = name ? name : "";
        int32_t words = ClampCount(block->details[i].count, STEAM_LEADERBOARD_DETAILS_MAX);
        // The literals written per entry, separator included, come to 47 bytes and the two numbers
        // to at most 22: 69 in all, within kEntryFixedBound. Longer literals or another field need
        // a larger bound.
        bound += EscapedLength(names[i].data(), names[i].size()) + kEntryFixedBound +
                 Base64_EncodedSize(4 * size_t(words));
    }
    char* text = static_cast<char*>(MM_Alloc(bound, false));
    char* out = text;
    auto put = [&out](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        out += n;
    };
    put(kEntriesOpen);
    for (int32_t i = 0; i < count; ++i)
    {
        const LeaderboardEntry_t& entry = block->entries[i];
        put("{ \"name\":\"");
        out = EscapeInto(out, names[i].data(), names[i].size());
        char numbers[64];
        // 22 literal characters, two numbers of at most 11 (-2147483648) and the terminator make
        // 45 of the 64 bytes.
        std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", entry.score, entry.globalRank);
        put(numbers);
        uint8_t bytes[4 * STEAM_LEADERBOARD_DETAILS_MAX];
        size_t byteCount = DetailBytes(block->details[i], bytes);
        // An entry without detail words has no "data" key at all, not an empty one.
        if (byteCount > 0)
        {
            put(", \"data\":\"");
            // Encoded straight into the text, and the returned length moves the write position on.
            // Two detail words are 8 bytes, which become 12 base64 characters.
            out += Base64_Encode(bytes, byteCount, out);
            put("\" }");
        }
        else
            put(" }");
        // The comma goes only between entries, because JSON allows none after the last.
        put(i + 1 < count ? ",\n" : "\n");
    }
    put(kEntriesClose);
    *out = 0;
    return text;
}

int32_t Leaderboard_BuildDownloadMap(int32_t id, const LeaderboardDownloadBlock* block, bool failed,
                                     SteamPersonaNameFn personaName, void* context)
{
    // Uses the same six keys as the successful form, so a script can read any of them without
    // first testing the status.
    if (failed || !block)
        return DsMap_CreateFromTriples(6, "event_type", 0.0, "leaderboard_download", "id", double(id), nullptr,
                                       "status", -1.0, nullptr, "lb_name", 0.0, nullptr, "num_entries", 0.0,
                                       nullptr, "entries", 0.0, nullptr);
    char name[LB_NAME_BYTES + 1];
    Steam_CopyText(name, sizeof name, block->name, sizeof block->name);
    char* entries = Leaderboard_BuildEntriesText(block, personaName, context);
    // The count is clamped exactly as in Leaderboard_BuildEntriesText, so the number and the list
    // agree: an entryCount of 250 reports 100 and lists 100.
    int32_t map = DsMap_CreateFromTriples(6, "event_type", 0.0, "leaderboard_download", "id", double(id), nullptr,
                                          "status", 0.0, nullptr, "lb_name", 0.0, name, "num_entries",
                                          double(ClampCount(block->entryCount, LB_MAX_ENTRIES)), nullptr,
                                          "entries", 0.0, entries);
    // Freed only now, since building the map reads the text.
    MemoryManager_Free(entries);
    return map;
}

// --- Workshop results ------------------------------------------------------------------------------

void Workshop_AddDetails(int32_t map, const SteamUGCDetails_t* d)
{
    // Ids and handles are added as 64-bit integers: a double is exact only up to 2^53, and a Steam
    // id is larger than that.
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d->publishedFileId));
    DsMap_AddReal(map, "result", d->result);
    DsMap_AddReal(map, "file_type", d->fileType);
    DsMap_AddReal(map, "creator_app_id", d->creatorAppId);
    DsMap_AddReal(map, "consumer_app_id", d->consumerAppId);
    AddArrayText(map, "title", d->title);
    AddArrayText(map, "description", d->description);
    DsMap_AddInt64(map, "steam_id_owner", static_cast<int64_t>(d->owner));
    DsMap_AddReal(map, "time_created", d->timeCreated);
    DsMap_AddReal(map, "time_updated", d->timeUpdated);
    DsMap_AddReal(map, "time_added_to_user_list", d->timeAddedToUserList);
    DsMap_AddReal(map, "visibility", d->visibility);
    DsMap_AddReal(map, "banned", Flag(d->banned));
    DsMap_AddReal(map, "accepted_for_use", Flag(d->acceptedForUse));
    DsMap_AddReal(map, "tags_truncated", Flag(d->tagsTruncated));
    AddArrayText(map, "tags", d->tags);
    DsMap_AddInt64(map, "handle_file", static_cast<int64_t>(d->file));
    DsMap_AddInt64(map, "handle_preview_file", static_cast<int64_t>(d->previewFile));
    AddArrayText(map, "filename", d->fileName);
    DsMap_AddReal(map, "file_size", d->fileSize);
    DsMap_AddReal(map, "preview_file_size", d->previewFileSize);
    AddArrayText(map, "url", d->url);
    DsMap_AddReal(map, "votes_up", d->votesUp);
    DsMap_AddReal(map, "votes_down", d->votesDown);
    DsMap_AddReal(map, "score", d->score);
    DsMap_AddReal(map, "num_children", d->numChildren);
    // The account id is the low 32 bits of the owner's Steam id, given as a signed number:
    // 3000000000 shows as -1294967296. Workshop_CreateQueryUserEx casts such a value back to
    // unsigned, so a script can pass it on as it is.
    DsMap_AddReal(map, "account_id_owner", static_cast<int32_t>(static_cast<uint32_t>(d->owner)));
}

// The struct is read even when ioFailure is set, here and in the other overloads, so r must not be
// null.
int32_t Workshop_ResultMap(const RemoteStorageDownloadUGCResult_t* r, bool ioFailure, int32_t id, const char* extra)
{
    int32_t map = NewResultMap("ugc_download", id, r->result, ioFailure);
    AddArrayText(map, "original_filename", r->fileName);
    DsMap_AddString(map, "dest_filename", extra ? extra : "");
    DsMap_AddInt64(map, "ugc_handle", static_cast<int64_t>(r->file));
    return map;
}

int32_t Workshop_ResultMap(const CreateItemResult_t* r, bool ioFailure, int32_t id, const char*)
{
    int32_t map = NewResultMap("ugc_create_item", id, r->result, ioFailure);
    DsMap_AddReal(map, "legal_agreement_required", Flag(r->userNeedsToAcceptAgreement));
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r->publishedFileId));
    return map;
}

int32_t Workshop_ResultMap(const SubmitItemUpdateResult_t* r, bool ioFailure, int32_t id, const char*)
{
    int32_t map = NewResultMap("ugc_update_item", id, r->result, ioFailure);
    DsMap_AddReal(map, "legal_agreement_required", Flag(r->userNeedsToAcceptAgreement));
    return map;
}

int32_t Workshop_ResultMap(const RemoteStorageSubscribePublishedFileResult_t* r, bool ioFailure, int32_t id,
                           const char*)
{
    int32_t map = NewResultMap("ugc_subscribe_item", id, r->result, ioFailure);
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r->publishedFileId));
    return map;
}

int32_t Workshop_ResultMap(const RemoteStorageUnsubscribePublishedFileResult_t* r, bool ioFailure, int32_t id,
                           const char*)
{
    int32_t map = NewResultMap("ugc_unsubscribe_item", id, r->result, ioFailure);
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r->publishedFileId));
    return map;
}

int32_t Workshop_ResultMap(const SteamUGCRequestUGCDetailsResult_t* r, bool ioFailure, int32_t id, const char*)
{
    // "result" here is the result inside the details.
    int32_t map = NewResultMap("ugc_item_details", id, r->details.result, ioFailure);
    DsMap_AddReal(map, "cached_data", Flag(r->cachedData));
    // The details follow only a good result. They add "result" a second time, but from the same
    // field, so both values are equal.
    if (!ioFailure && r->details.result == STEAM_RESULT_OK) Workshop_AddDetails(map, &r->details);
    return map;
}

int32_t Workshop_ResultMap(const SteamUGCQueryCompleted_t* r, bool ioFailure, int32_t id, const char*)
{
    // Gives only the summary of the query. The items themselves must be fetched by index, which
    // needs the library.
    int32_t map = NewResultMap("ugc_query", id, r->result, ioFailure);
    DsMap_AddReal(map, "num_results", r->numResultsReturned);
    DsMap_AddReal(map, "total_matching", r->totalMatchingResults);
    DsMap_AddInt64(map, "ugc_query_handle", static_cast<int64_t>(r->handle));
    DsMap_AddReal(map, "cached_data", Flag(r->cachedData));
    return map;
}
