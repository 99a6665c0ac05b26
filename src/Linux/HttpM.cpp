// HTTP transfers over libcurl (see Platform_Http.h). Only http and https are spoken, on the first
// request and on every redirect (at most 30), with certificate and host-name verification on;
// SSL_CERT_FILE, when set, names the CA bundle, as it does for the curl tool. A URL that names
// port 443 with the http scheme goes as https.
#include "Linux/Platform_Http.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

namespace
{
// The first block a body gets; it grows by half again as bytes arrive.
constexpr int64_t kFirstBlock = 64 * 1024;

// Room for `need` body bytes and the zero after them. Growing by half (not doubling) keeps a body
// of n bytes at about 1.5 n at most, and the heap's realloc moves a large block by remapping it
// rather than copying it; nothing is reserved for a length the server only announced.
void Reserve(PlatformHttpTransfer& t, int64_t need)
{
    const int64_t have = static_cast<int64_t>(MemoryManager_GetSize(t.data));
    if (need + 1 <= have) return;
    const int64_t grown = std::min(std::max({need + 1, have + have / 2, kFirstBlock}), t.maxBody + 1);
    t.data = static_cast<uint8_t*>(MM_Realloc(t.data, static_cast<size_t>(grown)));
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* t = static_cast<PlatformHttpTransfer*>(user);
    const size_t n = size * count;
    if (t->size + static_cast<int64_t>(n) > t->maxBody)
    {
        t->error = "response body larger than " + std::to_string(t->maxBody) + " bytes";
        t->bodyTooLarge = true;
        MemoryManager_Free(t->data);
        t->data = nullptr;
        t->size = 0;
        return 0; // aborts the transfer
    }
    if (!t->receiving.load(std::memory_order_relaxed)) t->receiving.store(true, std::memory_order_relaxed);
    Reserve(*t, t->size + static_cast<int64_t>(n));
    std::memcpy(t->data + t->size, bytes, n);
    t->size += static_cast<int64_t>(n);
    t->received.store(t->size, std::memory_order_relaxed);
    return n;
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* user)
{
    auto* t = static_cast<PlatformHttpTransfer*>(user);
    size_t n = size * count;
    // Each response (a redirect's too) starts with its status line: keep the last one's headers.
    if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) t->rawHeaders.clear();
    t->rawHeaders.append(bytes, n);
    return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<PlatformHttpTransfer*>(user);
    if (total > 0 && t->contentLength.load(std::memory_order_relaxed) != total)
        t->contentLength.store(total, std::memory_order_relaxed);
    bool stop = t->cancelled.load(std::memory_order_relaxed) || (t->abort && t->abort->load(std::memory_order_relaxed));
    return stop ? 1 : 0;
}

// The URL as sent: http on port 443 becomes https.
std::string EffectiveUrl(const std::string& url)
{
    CURLU* u = curl_url();
    std::string result = url;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        char* scheme = nullptr;
        char* port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_PORT, &port, 0);
        if (scheme && port && std::strcmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0)
        {
            char* rewritten = nullptr;
            if (curl_url_set(u, CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_URL, &rewritten, 0) == CURLUE_OK)
                result = rewritten;
            curl_free(rewritten);
        }
        curl_free(scheme);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return result;
}

curl_slist* HeaderList(const PlatformHttpTransfer& t)
{
    curl_slist* list = nullptr;
    if (t.formPost) list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded");
    size_t at = 0;
    while (at < t.headers.size())
    {
        size_t end = t.headers.find("\r\n", at);
        if (end == std::string::npos) end = t.headers.size();
        std::string line = t.headers.substr(at, end - at);
        if (!line.empty()) list = curl_slist_append(list, line.c_str());
        at = end + 2;
    }
    return list;
}
} // namespace

bool PlatformHttp_Init()
{
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void PlatformHttp_Perform(PlatformHttpTransfer& t)
{
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        t.error = "cannot create a transfer";
        return;
    }
    char message[CURL_ERROR_SIZE] = "";
    std::string url = EffectiveUrl(t.url);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Vantor HTTP");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    if (!t.method.empty() && (t.method != "GET" || !t.body.empty()))
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    if (t.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!t.body.empty() || t.formPost)
    {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t.body.empty() ? "" : reinterpret_cast<const char*>(t.body.data()));
    }
    curl_slist* headers = HeaderList(t);
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    t.httpStatus = static_cast<int32_t>(status);
    if (rc != CURLE_OK && t.error.empty())
        t.error = std::string(curl_easy_strerror(rc)) + (message[0] ? std::string(": ") + message : std::string());
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
