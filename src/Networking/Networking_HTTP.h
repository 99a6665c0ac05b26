// HTTP requests: GETs, form POSTs and general requests whose answers arrive through the
// asynchronous request list. Each runs on a worker thread of its own (at most 8 at once; more
// wait, oldest first). Workers touch only their own transfer; the reaper (main thread, once per
// step) copies progress into the record, and once a worker has ended moves the body into the
// record, builds the response-header map and marks the record finished.
// Main thread only (the transfers themselves run on workers).
#pragma once
#include "Networking/Networking_Async.h"

#include <cstdint>

// Starts a GET of `url`; `onComplete` runs in the asynchronous stage with the record (URL, HTTP
// status, header map, received bytes) and `userData`, then `onFree`. False only when no record
// was made (the caller then still owns userData).
bool HTTP_Get(const char* url, int unused, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
// A GET whose body is written to the file at `path` (already mapped) as it arrives, through a
// temporary beside it renamed over the path once the whole body came; no body is held in memory.
// The record's `received` is then the bytes in the file under its name: 0 when the transfer failed
// (the temporary is gone and an older file of that name is left as it was).
bool HTTP_GetFile(const char* url, const char* path, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
// Whether a finished HTTP_GetFile record's file is in place under its name (an empty body makes an
// empty file); false for any other record.
bool HTTP_FileWritten(const HTTP_REQ_CONTEXT* record);
// A POST of a form-encoded body.
bool HTTP_Post(const char* url, const char* body, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
// Any method with header lines ("name: value" CR LF) and a body of bodyLength bytes (sent whole).
bool HTTP_Request(const char* url, const char* method, const char* headers, const uint8_t* body, int64_t bodyLength,
                  AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
// Aborts running transfers, waits for their workers and empties the request list, so that no
// worker writes into a destroyed record and no stale event reaches a relaunched game.
void HTTP_Shutdown();
// The longest response body. A body kept in memory ends as a text or in a buffer, so it is bounded
// as texts are (STRING_LENGTH_MAX, 256 MiB); a body written to a file only by the record's 32-bit
// count (2,147,483,646 bytes). A longer body fails its request: no bytes (no file), status -1, the
// HTTP status kept. Tests lower both bounds for requests started from now on; 0 restores them.
void HTTP_SetBodyLimit(int64_t bytes);
// Workers running and records waiting (tests).
int32_t HTTP_RunningCount();
int32_t HTTP_WaitingCount();
