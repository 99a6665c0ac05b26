// HTTP requests: a GET whose answer arrives through the asynchronous request list.
// Main thread only (the transfer itself runs on a worker).
#pragma once
#include "Networking/Networking_Async.h"

// Starts a GET of `url`; `onComplete` runs in the asynchronous stage with the record (URL, HTTP
// status, received bytes) and `userData`, then `onFree`. False when it could not be started.
bool HTTP_Get(const char* url, int unused, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData);
