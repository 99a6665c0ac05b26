// HTTP requests (see Networking_HTTP.h).
#include "Networking/Networking_HTTP.h"

#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Linux/Platform_Http.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Map.h"
#include "Support/Support_DsHooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kMaxWorkers = 8;
constexpr int32_t ASYNC_STATUS_WAITING_POST = 8;
constexpr int32_t ASYNC_STATUS_WAITING = 9;
constexpr int32_t ASYNC_STATUS_SENDING = 5;
int64_t g_BodyLimit = 0; // tests' lower bound for transfers made from now on; 0: none

int64_t BodyLimit(int64_t bound)
{
    return g_BodyLimit > 0 ? std::min(g_BodyLimit, bound) : bound;
}

// The transfer is shared with its worker: a record destroyed while its worker runs (the list
// emptied, a test's teardown) leaves the worker writing into memory it still owns.
struct HttpRecord : HTTP_REQ_CONTEXT
{
    HttpRecord(const char* url, AsyncCompleteFn complete, AsyncFreeFn free, void* user)
        : HTTP_REQ_CONTEXT(url, 0, complete, free, user), transferShared(std::make_shared<PlatformHttpTransfer>()),
          transfer(*transferShared)
    {
        transfer.url = url ? url : "";
        transfer.maxBody = BodyLimit(static_cast<int64_t>(STRING_LENGTH_MAX));
    }
    ~HttpRecord() override;
    std::shared_ptr<PlatformHttpTransfer> transferShared;
    PlatformHttpTransfer& transfer;
};

struct Worker
{
    std::thread thread;
    HttpRecord* record; // null once the record is gone
    std::shared_ptr<PlatformHttpTransfer> transfer;
    std::atomic<bool> done{false};
    ~Worker()
    {
        transfer->cancelled.store(true);
        if (thread.joinable()) thread.join();
    }
};

std::vector<std::unique_ptr<Worker>> g_Workers;
std::deque<HttpRecord*> g_Waiting; // oldest first
std::atomic<bool> g_Abort{false};
bool g_Initialised = false;

bool Init()
{
    if (!g_Initialised) g_Initialised = PlatformHttp_Init();
    if (!g_Initialised) OutputConsole->Output("HttpError:cannot initialise the HTTP library\n");
    return g_Initialised;
}

HttpRecord::~HttpRecord()
{
    for (auto& w : g_Workers)
        if (w->record == this)
        {
            w->record = nullptr;
            transfer.cancelled.store(true);
        }
    g_Waiting.erase(std::remove(g_Waiting.begin(), g_Waiting.end(), this), g_Waiting.end());
}

void StartWorker(HttpRecord* record)
{
    record->status = ASYNC_STATUS_SENDING;
    record->transfer.abort = &g_Abort;
    auto worker = std::make_unique<Worker>();
    worker->record = record;
    worker->transfer = record->transferShared;
    Worker* w = worker.get();
    std::shared_ptr<PlatformHttpTransfer> transfer = record->transferShared;
    w->thread = std::thread([w, transfer] {
        PlatformHttp_Perform(*transfer);
        w->done.store(true, std::memory_order_release);
    });
    g_Workers.push_back(std::move(worker));
}

void StartOrQueue(HttpRecord* record, bool formPost)
{
    if (g_Workers.size() < kMaxWorkers)
        StartWorker(record);
    else
    {
        record->status = formPost ? ASYNC_STATUS_WAITING_POST : ASYNC_STATUS_WAITING;
        g_Waiting.push_back(record);
    }
}

// "Name: value" lines of the last response; the status line and lines without ": " add nothing,
// and a repeated name keeps its first value.
void BuildHeaderMap(HTTP_REQ_CONTEXT* record, const std::string& raw)
{
    record->headerMap = DsMap_CreateFromTriples(0);
    size_t at = 0;
    while (at < raw.size())
    {
        size_t end = raw.find_first_of("\r\n", at);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(at, end - at);
        at = end + 1;
        size_t colon = line.find(": ");
        if (line.empty() || colon == std::string::npos) continue;
        DsMap_AddStringFast(record->headerMap, line.substr(0, colon).c_str(), line.substr(colon + 2).c_str());
    }
}

int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void Finish(HttpRecord* record)
{
    PlatformHttpTransfer& t = record->transfer;
    if (!t.error.empty()) OutputConsole->Output("HttpError:%s\n", t.error.c_str());
    if (t.httpStatus > 0) record->httpStatus = t.httpStatus;
    // The body block passes to the record as it is (never copied); its spare zero byte keeps
    // callers that read it as text inside the block. A body over the limit left no bytes, so the
    // request reports failure with the status the server gave. A body sent to a file counts once
    // the file is in place under its name.
    record->received = t.bodyFile.empty() || t.bodyFileWritten ? static_cast<int32_t>(t.size) : 0;
    if (t.data && t.size > 0)
    {
        MemoryManager_Free(record->data);
        record->data = t.data;
        record->dataSize = static_cast<int32_t>(t.size);
        t.data = nullptr;
    }
    record->contentLength = Clamp32(t.contentLength.load(std::memory_order_relaxed));
    if (t.httpStatus > 0) BuildHeaderMap(record, t.rawHeaders);
    record->status = ASYNC_STATUS_FINISHED;
}

HttpRecord* Make(const char* url, AsyncCompleteFn complete, AsyncFreeFn free, void* user)
{
    if (!url || !Init()) return nullptr;
    return new HttpRecord(url, complete, free, user);
}
} // namespace

bool HTTP_Get(const char* url, int, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData)
{
    HttpRecord* record = Make(url, onComplete, onFree, userData);
    if (!record) return false;
    StartOrQueue(record, false);
    return true;
}

bool HTTP_GetFile(const char* url, const char* path, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData)
{
    HttpRecord* record = path && *path ? Make(url, onComplete, onFree, userData) : nullptr;
    if (!record) return false;
    record->transfer.bodyFile = path;
    record->transfer.maxBody = BodyLimit(PLATFORM_HTTP_MAX_BODY);
    StartOrQueue(record, false);
    return true;
}

bool HTTP_FileWritten(const HTTP_REQ_CONTEXT* record)
{
    const auto* r = dynamic_cast<const HttpRecord*>(record);
    return r && r->status == ASYNC_STATUS_FINISHED && r->transfer.bodyFileWritten;
}

bool HTTP_Post(const char* url, const char* body, AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData)
{
    HttpRecord* record = Make(url, onComplete, onFree, userData);
    if (!record) return false;
    record->transfer.method = "POST";
    record->transfer.formPost = true;
    if (body) record->transfer.body.assign(body, body + std::strlen(body));
    StartOrQueue(record, true);
    return true;
}

bool HTTP_Request(const char* url, const char* method, const char* headers, const uint8_t* body, int64_t bodyLength,
                  AsyncCompleteFn onComplete, AsyncFreeFn onFree, void* userData)
{
    HttpRecord* record = Make(url, onComplete, onFree, userData);
    if (!record) return false;
    record->transfer.method = method ? method : "GET";
    record->transfer.headers = headers ? headers : "";
    if (body && bodyLength > 0) record->transfer.body.assign(body, body + bodyLength);
    StartOrQueue(record, false);
    return true;
}

void HTTP_ReapThreads()
{
    bool freed = false;
    for (size_t i = 0; i < g_Workers.size();)
    {
        Worker& w = *g_Workers[i];
        if (!w.done.load(std::memory_order_acquire) && w.record)
        {
            // Progress for the list pass's maps (the worker writes only atomics meanwhile).
            PlatformHttpTransfer& t = w.record->transfer;
            if (t.receiving.load(std::memory_order_relaxed)) w.record->status = ASYNC_STATUS_RECEIVING;
            w.record->received = Clamp32(t.received.load(std::memory_order_acquire));
            w.record->contentLength = Clamp32(t.contentLength.load(std::memory_order_relaxed));
            ++i;
            continue;
        }
        if (!w.done.load(std::memory_order_acquire))
        {
            ++i; // a cancelled transfer: joined once it stops
            continue;
        }
        w.thread.join();
        if (w.record) Finish(w.record);
        g_Workers.erase(g_Workers.begin() + static_cast<std::ptrdiff_t>(i));
        freed = true;
    }
    while (freed && !g_Waiting.empty() && g_Workers.size() < kMaxWorkers)
    {
        HttpRecord* next = g_Waiting.front();
        g_Waiting.pop_front();
        next->status = 1;
        StartWorker(next);
    }
}

void HTTP_Shutdown()
{
    g_Abort.store(true);
    g_Workers.clear(); // each worker is joined as it goes
    g_Waiting.clear();
    Async_Clear();
    g_Abort.store(false);
}

void HTTP_SetBodyLimit(int64_t bytes)
{
    g_BodyLimit = bytes > 0 ? bytes : 0;
}

int32_t HTTP_RunningCount()
{
    return static_cast<int32_t>(g_Workers.size());
}

int32_t HTTP_WaitingCount()
{
    return static_cast<int32_t>(g_Waiting.size());
}
