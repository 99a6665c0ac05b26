// Networking_Async: the asynchronous request list and its pass.
#include "Networking/Networking_Async.h"

#include "IO/IO_InputQuery.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Main.h"
#include "Support/Support_DsHooks.h"

#include <cstring>

// Keeps a linked list of asynchronous results and turns finished ones into script events.
// Constructing a record puts it on the list, and its producer or its `onStep` later moves `status`
// forward. Async_ProcessRequests polls those states, has `onComplete` supply a map and an event
// subtype, and performs the event while `AsyncLoadMapId` names that map. Producers with a ready
// map post a record that is already finished, so it leaves by the same path.
int32_t AsyncLoadMapId = -1;
int32_t AsyncRequestIdCounter = 0;

namespace
{
HTTP_REQ_CONTEXT* g_head = nullptr;

void Unlink(HTTP_REQ_CONTEXT* record)
{
    // Walks the links rather than the records, so removing the head needs no separate case.
    for (HTTP_REQ_CONTEXT** at = &g_head; *at; at = &(*at)->next)
        if (*at == record)
        {
            *at = record->next;
            record->next = nullptr;
            return;
        }
}

// Performs the asynchronous event of a subtype, then destroys the map the script saw (unless the
// script destroyed it already, which the map service tolerates).
void Deliver(int32_t subtype)
{
    // A subtype under 60 performs no event, yet the map is still destroyed below.
    if (subtype >= 60) Events_AsyncOther(subtype);
    if (AsyncLoadMapId >= 0) DsMap_Destroy(AsyncLoadMapId);
    AsyncLoadMapId = -1;
}
} // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* u, int32_t size, AsyncCompleteFn complete, AsyncFreeFn free,
                                   void* user)
    : onComplete(complete), onFree(free), userData(user), id(AsyncRequestIdCounter++)
{
    if (size > 0)
    {
        data = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(size), false));
        memset(data, 0xFF, static_cast<size_t>(size));
        dataSize = size;
    }
    if (u)
    {
        size_t n = strlen(u) + 1;
        url = static_cast<char*>(MM_Alloc(n, false));
        memcpy(url, u, n);
    }
    next = g_head;
    g_head = this;
}

// Neither unlinks the record nor releases `userData`: whoever deletes it must take it off the list
// first and run `onFree` if the payload is to go too.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    if (data) MemoryManager_Free(data);
    if (url) MemoryManager_Free(url);
    if (headerMap != -1) DsMap_Destroy(headerMap);
}

int32_t Async_LoadMapId()
{
    return AsyncLoadMapId;
}

HTTP_REQ_CONTEXT* Async_ListHead()
{
    return g_head;
}

int32_t AsyncEvent_Deliver(HTTP_REQ_CONTEXT*, void* payload, int32_t* asyncMapId)
{
    const AsyncEventPayload* p = static_cast<const AsyncEventPayload*>(payload);
    *asyncMapId = p->mapId;
    return p->subtype;
}

void AsyncEvent_Free(HTTP_REQ_CONTEXT* record)
{
    AsyncEventPayload* p = static_cast<AsyncEventPayload*>(record->userData);
    if (p == nullptr) return;
    // Async_Clear can drop a record that was never delivered, so its map has to be released here.
    DsMap_Destroy(p->mapId);
    if (p->bufferId >= 0) Buffer_Delete(p->bufferId);
    MemoryManager_Free(p);
    record->userData = nullptr;
}

void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t subtype)
{
    AsyncEventPayload* p = static_cast<AsyncEventPayload*>(MM_Alloc(sizeof(AsyncEventPayload), false));
    *p = {mapId, subtype, bufferId};
    // The constructor links the record in, so the list owns it from here on.
    HTTP_REQ_CONTEXT* record = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Deliver, AsyncEvent_Free, p);
    record->status = ASYNC_STATUS_FINISHED;
}

void Async_PostEvent(int32_t mapId, int32_t subtype)
{
    Async_PostEventWithBuffer(mapId, -1, subtype);
}

void Async_RemoveRequest(HTTP_REQ_CONTEXT* record)
{
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next)
        if (r == record)
        {
            Unlink(record);
            delete record;
            return;
        }
}

HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

void Async_ProcessRequests()
{
    HTTP_REQ_CONTEXT* record = g_head;
    while (record)
    {
        HTTP_REQ_CONTEXT* next = record->next;
        if (!record->active)
        {
            record = next;
            continue;
        }
        if (record->onStep) record->onStep(record);
        if (record->status == ASYNC_STATUS_RECEIVING && record->onComplete)
        {
            AsyncLoadMapId = -1;
            const char* const none = nullptr;
            // Each triple is a key, a number and a string; numeric entries pass `none` as the
            // string. The record stays listed, so this event repeats on later passes while it is
            // still receiving.
            AsyncLoadMapId = DsMap_CreateFromTriples(
                5, "id", static_cast<double>(record->id), none, "status", 1.0, none, "url", 0.0,
                record->url ? record->url : "", "contentLength", static_cast<double>(record->contentLength), none,
                "sizeDownloaded", static_cast<double>(record->received), none);
            Deliver(62);
        }
        else if (record->status == ASYNC_STATUS_FINISHED)
        {
            // Unlinked before any callback or script runs, so an Async_Clear or
            // Async_RemoveRequest made during the event cannot delete this record a second time.
            Unlink(record);
            AsyncLoadMapId = -1;
            // Without a callback the subtype is 0, which Deliver performs no event for.
            int32_t subtype =
                record->onComplete ? record->onComplete(record, record->userData, &AsyncLoadMapId) : 0;
            Deliver(subtype);
            if (record->onFree) record->onFree(record);
            delete record;
            // Scripts may have added or finished records: walk again from the newest.
            record = g_head;
            // Records ahead of the removed one are visited again, so their `onStep` can run more
            // than once in a pass.
            continue;
        }
        record = next;
    }
}

void Async_Clear()
{
    // The dialog queue holds ids of these records, and ids start again below.
    DialogQueue_Clear();
    while (g_head)
    {
        HTTP_REQ_CONTEXT* r = g_head;
        // The head moves on before `onFree` runs, so the list never leads to a record being
        // destroyed.
        g_head = r->next;
        if (r->onFree) r->onFree(r);
        delete r;
    }
    AsyncRequestIdCounter = 0;
    AsyncLoadMapId = -1;
}
