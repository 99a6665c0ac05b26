// One HTTP transfer over libcurl, run on a worker thread. The worker writes only the transfer's
// output fields; the counters the main thread polls while it runs are atomics, and everything
// else is read once the worker has ended.
#pragma once
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The longest response body there can be: the request records count bytes in 32 bits. A body
// past a transfer's maxBody fails its transfer (its bytes are dropped at once).
constexpr int64_t PLATFORM_HTTP_MAX_BODY = 0x7FFFFFFELL;

struct PlatformHttpTransfer
{
    // Input (set before the worker starts).
    std::string url;
    std::string method;        // empty: GET
    std::string headers;       // lines of "name: value" and CR LF
    std::vector<uint8_t> body; // sent whole when not empty
    bool formPost = false;     // a POST with the form-encoded content type
    // When set, the body goes to this file as it arrives instead of into `data`, through a
    // temporary beside it that takes the file's name only once the whole body came.
    std::string bodyFile;
    const std::atomic<bool>* abort = nullptr; // all transfers (shutdown)
    std::atomic<bool> cancelled{false};       // this one (its record is gone)
    int64_t maxBody = PLATFORM_HTTP_MAX_BODY;

    // Progress (worker writes, main thread polls).
    std::atomic<bool> receiving{false}; // headers read, body arriving
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> contentLength{-1};

    // Output (read after the worker ended). The body is a memory-manager block, grown as bytes
    // arrive, with a zero byte after its `size` bytes; it is freed with the transfer unless taken.
    // A body sent to bodyFile leaves data null.
    int32_t httpStatus = 0; // 0 when no response came
    uint8_t* data = nullptr;
    int64_t size = 0;
    bool bodyFileWritten = false; // the transfer succeeded and bodyFile holds its `size` bytes
    bool bodyTooLarge = false; // the body passed maxBody: the transfer failed and kept no bytes
    std::string rawHeaders;    // of the last response (redirects dropped)
    std::string error;         // empty when the transfer succeeded

    PlatformHttpTransfer() = default;
    ~PlatformHttpTransfer() { MemoryManager_Free(data); }
    PlatformHttpTransfer(const PlatformHttpTransfer&) = delete;
    PlatformHttpTransfer& operator=(const PlatformHttpTransfer&) = delete;
};

// Process-wide set-up; once, on the main thread, before any transfer. False when it failed.
bool PlatformHttp_Init();
// Runs the transfer to its end (worker thread).
void PlatformHttp_Perform(PlatformHttpTransfer& transfer);
