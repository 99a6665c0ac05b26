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
// A POST of a form-encoded body.
bool HTTP_Post(const char* url, const char* body, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
// Any method with header lines ("name: value" CR LF) and a body of bodyLength bytes (sent whole).
bool HTTP_Request(const char* url, const char* method, const char* headers, const uint8_t* body, int64_t bodyLength,
                  AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
// Aborts running transfers, waits for their workers and empties the request list, so that no
// worker writes into a destroyed record and no stale event reaches a relaunched game.
void HTTP_Shutdown();
// The longest response body of requests started from now on (tests; at most and by default
// 2,147,483,646 bytes). A longer body fails its request: no bytes, status -1, the HTTP status kept.
void HTTP_SetBodyLimit(int64_t bytes);
// Workers running and records waiting (tests).
int32_t HTTP_RunningCount();
int32_t HTTP_WaitingCount();
