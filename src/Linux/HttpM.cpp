// HTTP transfers over libcurl (see Platform_Http.h). Only http and https are spoken, on the first
// request and on every redirect (at most 30), with certificate and host-name verification on;
// SSL_CERT_FILE, when set, names the CA bundle, as it does for the curl tool. A URL that names
// port 443 with the http scheme goes as https. libcurl is loaded at the first request, not at
// start: with its TLS and authentication libraries it maps about 4 MiB that a game which never
// speaks HTTP would carry.
#include "Linux/Platform_Http.h"

#include "Linux/Platform_Library.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

namespace
{
// The libcurl calls made here, resolved when the library is loaded.
struct CurlApi
{
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) urlSet;
    decltype(&::curl_url_get) urlGet;
    decltype(&::curl_url_cleanup) urlCleanup;
    decltype(&::curl_free) free;
};
CurlApi s_curl = {};
void* s_curlLibrary = nullptr;

bool LoadCurl()
{
    if (s_curlLibrary) return true;
    void* library = Library_Load("libcurl.so.4");
    if (!library) return false;
    CurlApi& c = s_curl;
    const bool ok = Library_Bind(library, "curl_global_init", c.globalInit) &&
                    Library_Bind(library, "curl_easy_init", c.easyInit) &&
                    Library_Bind(library, "curl_easy_setopt", c.easySetopt) &&
                    Library_Bind(library, "curl_easy_perform", c.easyPerform) &&
                    Library_Bind(library, "curl_easy_getinfo", c.easyGetinfo) &&
                    Library_Bind(library, "curl_easy_strerror", c.easyStrerror) &&
                    Library_Bind(library, "curl_easy_cleanup", c.easyCleanup) &&
                    Library_Bind(library, "curl_slist_append", c.slistAppend) &&
                    Library_Bind(library, "curl_slist_free_all", c.slistFreeAll) &&
                    Library_Bind(library, "curl_url", c.url) &&
                    Library_Bind(library, "curl_url_set", c.urlSet) &&
                    Library_Bind(library, "curl_url_get", c.urlGet) &&
                    Library_Bind(library, "curl_url_cleanup", c.urlCleanup) &&
                    Library_Bind(library, "curl_free", c.free);
    if (!ok)
    {
        Library_Unload(library);
        return false;
    }
    s_curlLibrary = library;
    return true;
}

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

// Where a transfer's body goes: its memory block, or the file being written for it (begun at the
// first byte, ended by EndBodyFile).
struct BodySink
{
    PlatformHttpTransfer& t;
    CURL* curl;
    FileWrite* file = nullptr;
};

void NoteFileError(PlatformHttpTransfer& t, const char* what)
{
    t.error = std::string(what) + " " + t.bodyFile + ": " + std::strerror(errno);
}

bool Append(BodySink& sink, const char* bytes, size_t n)
{
    PlatformHttpTransfer& t = sink.t;
    if (t.bodyFile.empty())
    {
        Reserve(t, t.size + static_cast<int64_t>(n));
        std::memcpy(t.data + t.size, bytes, n);
        return true;
    }
    if (!sink.file) sink.file = File_BeginWrite(t.bodyFile.c_str());
    if (!sink.file)
    {
        NoteFileError(t, "cannot create");
        return false;
    }
    if (File_WritePiece(sink.file, bytes, n)) return true;
    NoteFileError(t, "cannot write");
    return false;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    PlatformHttpTransfer* t = &sink->t;
    const size_t n = size * count;
    // A length announced past the limit fails at the first bytes instead of after maxBody of them.
    curl_off_t announced = -1;
    s_curl.easyGetinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (std::max<int64_t>(t->size + static_cast<int64_t>(n), announced) > t->maxBody)
    {
        t->error = "response body larger than " + std::to_string(t->maxBody) + " bytes";
        t->bodyTooLarge = true;
        MemoryManager_Free(t->data);
        t->data = nullptr;
        t->size = 0;
        return 0; // aborts the transfer
    }
    if (!t->receiving.load(std::memory_order_relaxed)) t->receiving.store(true, std::memory_order_relaxed);
    if (!Append(*sink, bytes, n)) return 0;
    t->size += static_cast<int64_t>(n);
    // The announced length goes out with the first bytes (curl's progress call may come later), and
    // before the count, so a reader that sees the bytes sees the length too.
    if (announced > 0 && t->contentLength.load(std::memory_order_relaxed) != announced)
        t->contentLength.store(announced, std::memory_order_relaxed);
    t->received.store(t->size, std::memory_order_release);
    return n;
}

// The body file takes its name only when the whole transfer succeeded; otherwise its temporary
// goes and an older file of that name stays as it was.
void EndBodyFile(BodySink& sink, bool succeeded)
{
    FileWrite* file = sink.file;
    sink.file = nullptr;
    // A successful answer with no body made no file yet: it is an empty one.
    if (!file && succeeded && sink.t.error.empty() && !sink.t.bodyFile.empty())
    {
        file = File_BeginWrite(sink.t.bodyFile.c_str());
        if (!file) NoteFileError(sink.t, "cannot create");
    }
    if (!file) return;
    if (!succeeded || !sink.t.error.empty())
    {
        File_AbortWrite(file);
        return;
    }
    sink.t.bodyFileWritten = File_CommitWrite(file);
    if (!sink.t.bodyFileWritten) NoteFileError(sink.t, "cannot write");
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
    CURLU* u = s_curl.url();
    std::string result = url;
    if (u && s_curl.urlSet(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        char* scheme = nullptr;
        char* port = nullptr;
        s_curl.urlGet(u, CURLUPART_SCHEME, &scheme, 0);
        s_curl.urlGet(u, CURLUPART_PORT, &port, 0);
        if (scheme && port && std::strcmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0)
        {
            char* rewritten = nullptr;
            if (s_curl.urlSet(u, CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
                s_curl.urlGet(u, CURLUPART_URL, &rewritten, 0) == CURLUE_OK)
                result = rewritten;
            s_curl.free(rewritten);
        }
        s_curl.free(scheme);
        s_curl.free(port);
    }
    s_curl.urlCleanup(u);
    return result;
}

curl_slist* HeaderList(const PlatformHttpTransfer& t)
{
    curl_slist* list = nullptr;
    if (t.formPost) list = s_curl.slistAppend(list, "Content-Type: application/x-www-form-urlencoded");
    size_t at = 0;
    while (at < t.headers.size())
    {
        size_t end = t.headers.find("\r\n", at);
        if (end == std::string::npos) end = t.headers.size();
        std::string line = t.headers.substr(at, end - at);
        if (!line.empty()) list = s_curl.slistAppend(list, line.c_str());
        at = end + 2;
    }
    return list;
}
} // namespace

bool PlatformHttp_Init()
{
    return LoadCurl() && s_curl.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void PlatformHttp_Perform(PlatformHttpTransfer& t)
{
    CURL* curl = s_curl.easyInit();
    if (!curl)
    {
        t.error = "cannot create a transfer";
        return;
    }
    char message[CURL_ERROR_SIZE] = "";
    std::string url = EffectiveUrl(t.url);
    s_curl.easySetopt(curl, CURLOPT_URL, url.c_str());
    s_curl.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    s_curl.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    s_curl.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    s_curl.easySetopt(curl, CURLOPT_MAXREDIRS, 30L);
    s_curl.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    s_curl.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    s_curl.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
        s_curl.easySetopt(curl, CURLOPT_CAINFO, bundle);
    s_curl.easySetopt(curl, CURLOPT_USERAGENT, "Vantor HTTP");
    s_curl.easySetopt(curl, CURLOPT_ERRORBUFFER, message);
    BodySink sink{t, curl};
    s_curl.easySetopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    s_curl.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    s_curl.easySetopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    s_curl.easySetopt(curl, CURLOPT_HEADERDATA, &t);
    s_curl.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    s_curl.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    s_curl.easySetopt(curl, CURLOPT_XFERINFODATA, &t);
    if (!t.method.empty() && (t.method != "GET" || !t.body.empty()))
        s_curl.easySetopt(curl, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    if (t.method == "HEAD") s_curl.easySetopt(curl, CURLOPT_NOBODY, 1L);
    if (!t.body.empty() || t.formPost)
    {
        s_curl.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
        s_curl.easySetopt(curl, CURLOPT_POSTFIELDS, t.body.empty() ? "" : reinterpret_cast<const char*>(t.body.data()));
    }
    curl_slist* headers = HeaderList(t);
    if (headers) s_curl.easySetopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = s_curl.easyPerform(curl);
    long status = 0;
    s_curl.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    t.httpStatus = static_cast<int32_t>(status);
    if (rc != CURLE_OK && t.error.empty())
        t.error = std::string(s_curl.easyStrerror(rc)) + (message[0] ? std::string(": ") + message : std::string());
    EndBodyFile(sink, rc == CURLE_OK);
    s_curl.slistFreeAll(headers);
    s_curl.easyCleanup(curl);
}
