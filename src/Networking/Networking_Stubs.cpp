// Placeholders for networking: each answers as the runner does while the feature is absent. Delete
// a body when its function is built for real.
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Networking/Networking_Startup.h"


// No HTTP workers yet: nothing to reap.
void HTTP_ReapThreads() {}

// Without networking a request finishes at once with nothing received: the completion still
// runs (so the caller's event carries a failed status) and the cleanup frees its data.
bool HTTP_Get(const char* url, int, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData)
{
    HTTP_REQ_CONTEXT* record = new HTTP_REQ_CONTEXT(url, 0, onComplete, onFree, userData);
    record->httpStatus = 0;
    record->status = ASYNC_STATUS_FINISHED;
    return true;
}
