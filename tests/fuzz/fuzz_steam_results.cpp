// Fuzzes the maps and texts built from what the Steam client library reports: every workshop
// result struct and the downloaded leaderboard block filled with arbitrary bytes (texts without a
// terminator, counts far out of range), and persona names of arbitrary bytes (quotes, backslashes,
// control bytes, broken UTF-8). Nothing may read outside a struct, and "entries" must always be
// JSON that json-c parses with one object per kept entry.
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "Steam/Steam_Results.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"
#include "Support/Support_DsHooks.h"

#include <cstdlib>
#include <cstring>
#include <json-c/json.h>
#include <string>
#include <vector>

namespace
{
// Names cut from the input's tail at each NUL, handed out in turn.
struct Names
{
    std::vector<std::string> pool;
    size_t next = 0;
};

const char* PersonaName(SteamID_t, void* context)
{
    auto* names = static_cast<Names*>(context);
    if (names->pool.empty()) return "";
    return names->pool[names->next++ % names->pool.size()].c_str();
}

// Copies input bytes over a struct (the rest stays as the previous run left it: also arbitrary).
template <class T> T* Fill(std::vector<uint8_t>& storage, const uint8_t* data, size_t size)
{
    storage.resize(sizeof(T));
    std::memcpy(storage.data(), data, size < sizeof(T) ? size : sizeof(T));
    return reinterpret_cast<T*>(storage.data());
}

template <class T> void BuildResult(const uint8_t* data, size_t size, bool ioFailure)
{
    static std::vector<uint8_t> storage;
    const T* result = Fill<T>(storage, data, size);
    DsMap_Destroy(Workshop_ResultMap(result, ioFailure, 7, "dest"));
}

void BuildDownload(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> storage;
    const LeaderboardDownloadBlock* block = Fill<LeaderboardDownloadBlock>(storage, data, size);
    Names names;
    std::string tail(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < tail.size();)
    {
        size_t end = tail.find('\0', at);
        if (end == std::string::npos) end = tail.size();
        names.pool.push_back(tail.substr(at, end - at));
        at = end + 1;
    }
    int32_t map = Leaderboard_BuildDownloadMap(3, block, false, PersonaName, &names);
    CDS_Map* m = DsMapTable.Get(map);
    Value key;
    Value_SetString(key, "entries");
    DsMapEntry* entries = m ? m->Find(key) : nullptr;
    Value_Release(key);
    if (!entries || entries->value.Kind() != VALUE_STRING) std::abort();
    json_object* doc = json_tokener_parse(entries->value.str);
    json_object* list = nullptr;
    if (!doc || !json_object_object_get_ex(doc, "entries", &list)) std::abort();
    int32_t kept = block->entryCount < 0 ? 0 : block->entryCount > LB_MAX_ENTRIES ? LB_MAX_ENTRIES : block->entryCount;
    if (static_cast<int32_t>(json_object_array_length(list)) != kept) std::abort();
    json_object_put(doc);
    DsMap_Destroy(map);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t selector = data[0];
    bool ioFailure = (selector & 0x80) != 0;
    ++data;
    --size;
    switch (selector & 7)
    {
    case 0: BuildResult<RemoteStorageDownloadUGCResult_t>(data, size, ioFailure); break;
    case 1: BuildResult<CreateItemResult_t>(data, size, ioFailure); break;
    case 2: BuildResult<SubmitItemUpdateResult_t>(data, size, ioFailure); break;
    case 3: BuildResult<RemoteStorageSubscribePublishedFileResult_t>(data, size, ioFailure); break;
    case 4: BuildResult<RemoteStorageUnsubscribePublishedFileResult_t>(data, size, ioFailure); break;
    case 5: BuildResult<SteamUGCRequestUGCDetailsResult_t>(data, size, ioFailure); break;
    case 6: BuildResult<SteamUGCQueryCompleted_t>(data, size, ioFailure); break;
    default: BuildDownload(data, size); break;
    }
    return 0;
}
