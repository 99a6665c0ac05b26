// The audio engine's asynchronous events as tests read them: taken off the request list in the
// order they were posted, their map's keys read out (and the bytes of a carried buffer copied),
// then freed as the list frees a delivered event.
#pragma once
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Support/DS_Map.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest
{
struct TakenEvent
{
    int32_t subtype = 0;
    int32_t bufferId = -1;
    int32_t bufferKind = -1;
    std::vector<uint8_t> bytes; // the carried buffer's used data
    CDS_Map* map = nullptr;     // valid only inside TakeEvents' reader

    double Real(const char* key) const
    {
        Value k;
        Value_SetString(k, key);
        DsMapEntry* e = map ? map->Find(k) : nullptr;
        Value_Release(k);
        return e && e->value.Kind() == VALUE_REAL ? e->value.real : -12345.0;
    }
};

struct QueueEvent
{
    double queueId, bufferId, shutdown;
    bool operator==(const QueueEvent&) const = default;
};

// Takes every posted event of the subtype, oldest first, handing each to `read` before freeing it.
template <typename F> void TakeEvents(int32_t subtype, F read)
{
    std::vector<HTTP_REQ_CONTEXT*> records;
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->next)
        if (r->onComplete == AsyncEvent_Deliver && r->userData &&
            static_cast<AsyncEventPayload*>(r->userData)->subtype == subtype)
            records.push_back(r);
    std::reverse(records.begin(), records.end()); // the list keeps the newest first
    for (HTTP_REQ_CONTEXT* r : records)
    {
        const auto* p = static_cast<AsyncEventPayload*>(r->userData);
        TakenEvent e;
        e.subtype = p->subtype;
        e.bufferId = p->bufferId;
        e.map = DsMap_GetById(p->mapId);
        if (IBuffer* b = Buffer_Get(p->bufferId))
        {
            e.bufferKind = b->GetKind();
            e.bytes.assign(b->GetData(), b->GetData() + b->GetUsedSize());
        }
        read(e);
        AsyncEvent_Free(r);
        Async_RemoveRequest(r);
    }
}

inline std::vector<QueueEvent> TakeQueueEvents()
{
    std::vector<QueueEvent> out;
    TakeEvents(74, [&](const TakenEvent& e) {
        out.push_back({e.Real("queue_id"), e.Real("buffer_id"), e.Real("queue_shutdown")});
    });
    return out;
}
} // namespace audiotest
