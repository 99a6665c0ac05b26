// Networking_Async: the asynchronous request list. Every result that finishes outside the script's
// control flow (HTTP transfers, dialogs, stepped buffer saves and loads, audio groups, Steam calls,
// gamepads) owns one record in this list; once per step the list pass hands each finished record
// to its completion callback, which builds a ds_map, and performs the asynchronous "other" event
// while `async_load` holds the map id. Records go in at the head, so finished results present at
// one pass are delivered newest first. Depends on: the ds_map services, the step's asynchronous
// event stage. Main thread only (workers fill only their own record).
#pragma once
#include <cstdint>

struct HTTP_REQ_CONTEXT;
using AsyncCompleteFn = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncMapId);
using AsyncFreeFn = void (*)(HTTP_REQ_CONTEXT* record);
using AsyncStepFn = void (*)(HTTP_REQ_CONTEXT* record);

constexpr int32_t ASYNC_STATUS_RECEIVING = 3;
constexpr int32_t ASYNC_STATUS_FINISHED = 7;

struct HTTP_REQ_CONTEXT
{
    // Links the record in at the head of the list and takes the next request id.
    HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, AsyncCompleteFn onComplete, AsyncFreeFn onFree,
                     void* userData);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    bool active = true;
    int32_t status = 1;
    AsyncCompleteFn onComplete;
    AsyncFreeFn onFree;
    AsyncStepFn onStep = nullptr;
    void* userData;
    char* url = nullptr;
    int32_t id;
    int32_t httpStatus = 200;
    int32_t headerMap = -1;
    int32_t userFlag = 0;
    uint8_t* data = nullptr;
    int32_t dataSize = 0;
    int32_t received = 0;
    int32_t contentLength = -1;
};

// The userData of records made by Async_PostEvent / Async_PostEventWithBuffer.
struct AsyncEventPayload
{
    int32_t mapId;
    int32_t subtype;
    int32_t bufferId; // -1 none
};

// The map id `async_load` reads: -1 outside delivery.
extern int32_t AsyncLoadMapId;
// The value of the built-in variable `async_load`: the map of the event being delivered, else -1.
int32_t Async_LoadMapId();
// The next request id (0 at start); producers outside the list take ids from it too.
extern int32_t AsyncRequestIdCounter;
HTTP_REQ_CONTEXT* Async_ListHead();

// For producers that already built their map: delivered at the next pass.
void Async_PostEvent(int32_t mapId, int32_t subtype);
void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t subtype);
int32_t AsyncEvent_Deliver(HTTP_REQ_CONTEXT* record, void* payload, int32_t* asyncMapId);
void AsyncEvent_Free(HTTP_REQ_CONTEXT* record);
// Unlinks and destroys a record without running a callback; nothing when it is not listed.
void Async_RemoveRequest(HTTP_REQ_CONTEXT* record);
// The record with this id, or null (completion by id).
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id);
// The pass of the step's asynchronous stage.
void Async_ProcessRequests();
// Destroys every record (end of a pass), closes the dialogs waiting on them and resets the id
// counter.
void Async_Clear();

// Per-step servicing made by the step: finished HTTP worker requests become finished records
// (asynchronous stage), and the sockets (second stage).
void HTTP_ReapThreads();
void Network_Update();
