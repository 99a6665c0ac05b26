// HTTP requests and the http_ built-ins against loopback Python servers: result maps, headers,
// bodies equal to the curl tool's, refused redirects, certificates, the worker limit, lying
// lengths, bodies past the limit and shutdown in the middle of a transfer.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Function/Function_DS.h"
#include "Function/Function_Register.h"
#include "Networking/HttpTestServer.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Platform/MemoryManager.h"
#include "Support/BuiltinCaller.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"
#include "Support/FileTestRoot.h"
#include "Support/Support_File.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
// Plain copies of a finished request's maps, which stay readable after Wait has destroyed the
// originals. Strings land in text and every other kind of value in real, so a key looked up in the
// wrong one is missing. operator[] on a missing key gives "" or 0.
struct Result
{
    // Stays -1 when Wait finds no record; otherwise it is what onComplete returned.
    int subtype = -1;
    std::map<std::string, std::string> text;
    std::map<std::string, double> real;
    std::map<std::string, std::string> headers;
};

// Gives each test its own Python server and empty tables. Tests start a request through a
// built-in, hand the id to Wait, and compare the Result it returns.
class Http : public FileTestRoot, public BuiltinCaller
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        // A proxy taken from the environment would stand between the client and the loopback
        // server. SSL_CERT_FILE must be unset too, because CertificatesAreVerified begins with a
        // certificate that nothing has declared trusted.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "SSL_CERT_FILE"})
            unsetenv(v);
        Code_Function_Free();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        FileFunctions_Register();
        BufferFunctions_Register();
        // The server writes its script and port file into root, so it starts after
        // FileTestRoot::SetUp.
        ASSERT_TRUE(server.Start(root));
    }
    void TearDown() override
    {
        // Goes first: requests still in flight end here, before the server is killed and the
        // buffers and maps they may refer to are freed.
        HTTP_Shutdown();
        server.Stop();
        Value_Release(last);
        Buffer_FreeAll();
        DsTables_Reset();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        // Also cleared here because CertificatesAreVerified sets it and may leave early on a
        // failed ASSERT.
        unsetenv("SSL_CERT_FILE");
        FileTestRoot::TearDown();
    }

    // Reaps until the request finished, then runs its completion as the list pass does and
    // reads the map (the header map while it still lives).
    Result Wait(double id)
    {
        Result r;
        HTTP_REQ_CONTEXT* record = Async_FindRequest(int32_t(id));
        // An ASSERT cannot be used in a function that returns a value, so the missing record is
        // reported here and the next line leaves with an empty Result.
        EXPECT_NE(record, nullptr);
        if (!record) return r;
        // Gives up after about 15 s (3000 rounds of 5 ms). Running out is reported by the
        // expectation below, but the completion is run all the same.
        for (int i = 0; i < 3000 && record->status != ASYNC_STATUS_FINISHED; ++i)
        {
            HTTP_ReapThreads();
            usleep(5000);
        }
        EXPECT_EQ(record->status, ASYNC_STATUS_FINISHED);
        int32_t map = -1;
        // onComplete creates the result map, passes its id back through map and returns the
        // event's subtype. The map is this function's to destroy.
        r.subtype = record->onComplete(record, record->userData, &map);
        Read(map, r.text, r.real);
        std::map<std::string, double> ignored;
        Read(record->headerMap, r.headers, ignored);
        DsMap_Destroy(map);
        // onFree is optional and runs while the record is still listed. The record is not touched
        // after Async_RemoveRequest.
        if (record->onFree) record->onFree(record);
        Async_RemoveRequest(record);
        return r;
    }
    // Adds a map's entries to text and real without clearing them first. An id that names no map,
    // such as -1, adds nothing, and a null string is read as "". Keys are taken as strings, so
    // this suits only maps with string keys.
    static void Read(int32_t id, std::map<std::string, std::string>& text, std::map<std::string, double>& real)
    {
        CDS_Map* m = DsMap_GetById(id);
        if (!m) return;
        for (DsMapNode* n = m->FirstNode(); n; n = m->NextNode(n))
            if (n->entry.value.Kind() == VALUE_STRING)
                text[n->entry.key.str] = n->entry.value.str ? n->entry.value.str : "";
            else
                real[n->entry.key.str] = n->entry.value.real;
    }
    // Fetches the URL with the command line tool as an independent reference. The single quotes
    // keep the shell from acting on the & in a query, so the URL itself may not contain one. If
    // the pipe cannot be opened the result is empty.
    static std::string CurlTool(const std::string& url)
    {
        std::string out;
        if (FILE* p = popen(("curl -s --noproxy '*' '" + url + "'").c_str(), "r"))
        {
            char buf[65536];
            size_t n;
            // Appends by length, not as a C string: the bodies from /bytes hold zero bytes, the
            // very first byte among them.
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    HttpTestServer server;
};

TEST_F(Http, GetGivesTextStatusAndFirstHeaderValues)
{
    double id = Real("http_get", {S(server.Url("/hello").c_str())});
    ASSERT_GE(id, 0);
    Result r = Wait(id);
    EXPECT_EQ(r.subtype, 62);
    EXPECT_EQ(r.real["id"], id);
    EXPECT_EQ(r.text["result"], "hi there");
    EXPECT_EQ(r.text["url"], server.Url("/hello"));
    EXPECT_EQ(r.real["http_status"], 200);
    EXPECT_EQ(r.real["status"], 0);
    // The server sends A twice, as 1 and then 2; the first value is kept.
    EXPECT_EQ(r.headers["A"], "1");
    // The value itself contains a colon, so the header line has to be split at its first colon
    // only.
    EXPECT_EQ(r.headers["B"], "x: y");

    EXPECT_EQ(Real("http_get", {S("127.0.0.1/hello")}), -1) << "no scheme";
    EXPECT_EQ(Real("http_get", {S("file:///etc/passwd")}), -1);
}

TEST_F(Http, BodiesEqualTheCurlTools)
{
    // Three framings: 300,000 bytes ended by closing the connection, 1 MiB with a Content-Length,
    // and an announced length of 0. The content (i * 7) & 255 runs through all 256 byte values, so
    // altered or dropped bytes show up.
    for (const char* path : {"/bytes?n=300000", "/bytes?n=1048576&len=1", "/bytes?n=0&len=1"})
    {
        SCOPED_TRACE(path);
        std::string url = server.Url(path);
        // The buffer starts with one byte and nothing written, so there is no body to send and the
        // answer is stored in it. It has to grow even though it is a BUFFER_FIXED one, since the
        // whole body is read back from it below.
        double buffer = Real("buffer_create", {R(1), R(BUFFER_FIXED), R(1)});
        Result r = Wait(Real("http_request", {S(url.c_str()), S("GET"), R(-1), R(buffer)}));
        std::string expected = CurlTool(url);
        EXPECT_EQ(r.real["sizeDownloaded"], double(expected.size()));
        IBuffer* b = Buffer_Get(int32_t(buffer));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(r.real["result"], double(expected.size())) << "the position after the answer";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b->GetData()), expected.size()), expected);
    }
}

TEST_F(Http, RedirectsStayOnHttpAndEndInLoops)
{
    double ok = Real("http_get", {S(server.Url("/redirect?to=/hello").c_str())});
    EXPECT_EQ(Wait(ok).text["result"], "hi there");
    // The first two leave HTTP by their scheme. /loop redirects to itself, so only a cap on the
    // number of redirects ends it. All three give status -1 and an empty result.
    for (const char* to : {"file:///etc/passwd", "ftp://127.0.0.1/x", "/loop"})
    {
        SCOPED_TRACE(to);
        double id = Real("http_get", {S(server.Url(std::string("/redirect?to=") + to).c_str())});
        Result r = Wait(id);
        EXPECT_EQ(r.real["status"], -1);
        EXPECT_EQ(r.text["result"], "");
    }
    EXPECT_NE(Console().find("HttpError:"), std::string::npos);
}

TEST_F(Http, GeneralRequestsAndTheirRefusals)
{
    int32_t headers = DsMap_CreateFromTriples(1, "X-One", 0.0, "1");
    double id = Real("http_request", {S(server.Url("/echo").c_str()), S("PUT"), R(headers), S("the body")});
    Result r = Wait(id);
    EXPECT_EQ(r.real["http_status"], 201);
    // /echo returns the method, then only the headers starting with X-, then the body, so headers
    // the client adds by itself do not disturb the comparison.
    EXPECT_EQ(r.text["result"], "PUT\nX-One=1\nthe body");

    double buffer = Real("buffer_create", {R(16), R(BUFFER_FIXED), R(1)});
    Real("buffer_write", {R(buffer), R(BUFFER_TEXT), S("from a buffer")});
    r = Wait(Real("http_request", {S(server.Url("/echo").c_str()), S("POST"), R(-1), R(buffer)}));
    EXPECT_EQ(r.text["result"], "POST\nfrom a buffer") << "a buffer with data is sent as the body";

    // The line break inside the value would begin a second header line, so the request is refused
    // with -1. The next case is similar: a space in the method would split the request line
    // differently.
    int32_t injected = DsMap_CreateFromTriples(1, "X-Two", 0.0, "2\r\nX-Evil: 1");
    EXPECT_EQ(Real("http_request", {S(server.Url("/echo").c_str()), S("GET"), R(injected), S("")}), -1);
    EXPECT_EQ(Real("http_request", {S(server.Url("/echo").c_str()), S("GE T"), R(-1), S("")}), -1);
    EXPECT_EQ(Real("http_request", {S(server.Url("/echo").c_str()), S("GET"), R(-1), R(77)}), -1) << "no buffer";
    // The refused calls left nothing running or queued; the two accepted ones were already waited
    // for.
    EXPECT_EQ(HTTP_RunningCount() + HTTP_WaitingCount(), 0);
}

TEST_F(Http, GetFileWritesIntoTheSaveArea)
{
    double id = Real("http_get_file", {S(server.Url("/hello").c_str()), S("dl/hello.txt")});
    Result r = Wait(id);
    EXPECT_EQ(r.real["status"], 0);
    // The relative name is resolved below the save folder, and the result is the full path of the
    // file, not its content. An absolute name is refused.
    EXPECT_EQ(r.text["result"], save + "/dl/hello.txt");
    EXPECT_EQ(ReadText(save + "/dl/hello.txt"), "hi there");
    EXPECT_EQ(Real("http_get_file", {S(server.Url("/hello").c_str()), S("/etc/x")}), -1);

    // An empty answer is an empty file, and a success; it replaces what was there.
    Result empty = Wait(Real("http_get_file", {S(server.Url("/bytes?n=0&len=1").c_str()), S("dl/hello.txt")}));
    EXPECT_EQ(empty.real["status"], 0);
    EXPECT_TRUE(File_Exists((save + "/dl/hello.txt").c_str()));
    EXPECT_EQ(ReadText(save + "/dl/hello.txt"), "");
}

// A download goes to a temporary beside its file as it arrives, holding no body in memory, and
// takes the file's name only once it is whole: one cut short leaves the older file as it was.
TEST_F(Http, GetFileStreamsIntoPlaceWhole)
{
    const std::string folder = save + "/dl", file = folder + "/data.bin";
    ASSERT_TRUE(Directory_CreateTree(folder.c_str()));
    ASSERT_TRUE(_WriteFile(file.c_str(), "old", 3));
    // Directory order is unspecified, so the checks compare either the count or a list of one
    // name.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        return found;
    };

    // 8 MiB announced, 4 MiB sent, then the server waits and closes short.
    constexpr int32_t kSent = 4 << 20;
    const int64_t before = MemoryManager_GetTotal();
    const double id = Real("http_get_file", {S(server.Url("/announce?n=8388608&send=4194304&ms=1500").c_str()),
                                             S("dl/data.bin")});
    HTTP_REQ_CONTEXT* record = Async_FindRequest(int32_t(id));
    ASSERT_NE(record, nullptr);
    // Waits until all 4,194,304 bytes that will ever come have arrived. The server then holds the
    // connection open for 1.5 s, and the memory and folder checks below have to fall within that
    // time.
    for (int i = 0; i < 3000 && record->received < kSent; ++i)
    {
        HTTP_ReapThreads();
        usleep(2000);
    }
    ASSERT_EQ(record->received, kSent);
    // 4 MiB have arrived, so a body kept in memory would exceed this 1 MiB allowance four times
    // over.
    EXPECT_LT(MemoryManager_GetTotal() - before, 1 << 20) << "the body is in no memory block";
    EXPECT_TRUE(ReadText(file) == "old");
    EXPECT_EQ(names().size(), 2u) << "the older file and the download's temporary";
    Result cut = Wait(id);
    EXPECT_EQ(cut.real["status"], -1);
    EXPECT_TRUE(ReadText(file) == "old") << "a download cut short never takes the file's name";
    EXPECT_EQ(names(), std::vector<std::string>{"data.bin"}) << "the temporary is gone";

    const std::string url = server.Url("/bytes?n=3000000&len=1");
    Result whole = Wait(Real("http_get_file", {S(url.c_str()), S("dl/data.bin")}));
    EXPECT_EQ(whole.real["status"], 0);
    EXPECT_EQ(whole.text["result"], file);
    const std::string written = ReadText(file), expected = CurlTool(url);
    EXPECT_EQ(written.size(), 3000000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MB of binary data.
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(names(), std::vector<std::string>{"data.bin"});
}

TEST_F(Http, NinthRequestWaitsForAWorker)
{
    std::vector<double> ids;
    // Each answer takes 300 ms, so the first eight are still running when the counts are read. The
    // server handles connections in parallel and does not hold them back itself.
    for (int i = 0; i < 9; ++i)
        ids.push_back(Real("http_get", {S(server.Url("/slow?ms=300").c_str())}));
    EXPECT_EQ(HTTP_RunningCount(), 8);
    EXPECT_EQ(HTTP_WaitingCount(), 1);
    EXPECT_EQ(Async_FindRequest(int32_t(ids[8]))->status, 9);
    // The ninth is waited for last, when the earlier ones have finished and a worker is available.
    for (double id : ids)
        EXPECT_EQ(Wait(id).text["result"], "slow");
}

TEST_F(Http, LyingLengthsUnreachableHostsAndShutdownMidTransfer)
{
    Result lie = Wait(Real("http_get", {S(server.Url("/lie").c_str())}));
    // 1,000 bytes were announced and ten sent. For a text result the partial body is kept and the
    // error is logged, whereas a file download cut short is discarded.
    EXPECT_EQ(lie.text["result"], "only ten b");
    EXPECT_NE(Console().find("HttpError:"), std::string::npos);

    server.Stop();
    Result down = Wait(Real("http_get", {S("http://127.0.0.1:1/nothing")}));
    EXPECT_EQ(down.real["status"], -1);
    EXPECT_EQ(down.real["http_status"], 200) << "no response: the record's default";

    // Start can be used again because Stop set port back to 0; with an old port left in place, its
    // wait loop would be skipped. The new server has a new port, so URLs must be built after this
    // call.
    ASSERT_TRUE(server.Start(root));
    Real("http_get", {S(server.Url("/slow?ms=20000").c_str())});
    // Gives the worker 100 ms to get into the transfer, so that the shutdown meets a request in
    // progress.
    usleep(100000);
    HTTP_Shutdown(); // aborts at the next progress call instead of waiting 20 s
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(HTTP_RunningCount(), 0);
}

// Hostile bodies: one that never ends, plain or chunked, fails at the limit with its HTTP status
// and no bytes; a length that is only announced reserves nothing beyond what arrived.
TEST_F(Http, BodiesAreBoundedAndGrowAsTheyArrive)
{
    constexpr int64_t kLimit = 1 << 20;
    // 1 << 20 is the 1048576 named in the message below. The limit stays in force for later
    // requests until it is set again.
    HTTP_SetBodyLimit(kLimit);
    for (const char* path : {"/endless", "/endless?chunked=1"})
    {
        SCOPED_TRACE(path);
        Result r = Wait(Real("http_get", {S(server.Url(path).c_str())}));
        EXPECT_EQ(r.real["status"], -1);
        EXPECT_EQ(r.real["http_status"], 200);
        EXPECT_EQ(r.text["result"], "");
        EXPECT_NE(Console().find("HttpError:response body larger than 1048576 bytes"), std::string::npos);
    }
    const double buffer = Real("buffer_create", {R(16), R(BUFFER_GROW), R(1)});
    Result file = Wait(Real("http_get_file", {S(server.Url("/endless").c_str()), S("big.bin")}));
    EXPECT_EQ(file.real["status"], -1);
    EXPECT_FALSE(File_Exists((save + "/big.bin").c_str()));
    Result intoBuffer = Wait(Real("http_request", {S(server.Url("/endless?chunked=1").c_str()), S("GET"),
                                                   R(-1), R(buffer)}));
    EXPECT_EQ(intoBuffer.real["status"], -1);
    // The bytes that arrived before the limit was reached are not counted.
    EXPECT_EQ(intoBuffer.real["sizeDownloaded"], 0);
    // Zero brings back the built-in limit, which the cases below depend on.
    HTTP_SetBodyLimit(0);

    // Without a test's limit a body kept in memory is bounded as texts are: a length announced past
    // that fails at the first bytes, and one announced at it is read.
    for (int64_t n : {int64_t(STRING_LENGTH_MAX) + 1, int64_t(STRING_LENGTH_MAX)})
    {
        SCOPED_TRACE(n);
        const std::string path = "/announce?ms=0&n=" + std::to_string(n);
        Result r = Wait(Real("http_get", {S(server.Url(path).c_str())}));
        // 268,435,457 is one past the limit and yields nothing. 268,435,456 is accepted, and the
        // 1,000 bytes the server really sends are kept although it then closes early.
        EXPECT_EQ(r.text["result"].size(), n > int64_t(STRING_LENGTH_MAX) ? 0u : 1000u);
    }
    EXPECT_NE(Console().find("HttpError:response body larger than 268435456 bytes"), std::string::npos);

    // 200 MB announced, 1,000 bytes sent: while the server waits, the transfer holds about what came.
    const int64_t before = MemoryManager_GetTotal();
    const double id = Real("http_get", {S(server.Url("/announce?n=200000000&ms=1500").c_str())});
    HTTP_REQ_CONTEXT* record = Async_FindRequest(int32_t(id));
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < 2000 && record->received < 1000; ++i)
    {
        HTTP_ReapThreads();
        usleep(2000);
    }
    EXPECT_EQ(record->received, 1000);
    EXPECT_EQ(record->contentLength, 200000000);
    // Reserving the announced 200 MB would go far beyond this 1 MiB allowance.
    EXPECT_LT(MemoryManager_GetTotal() - before, 1 << 20);
    Result announced = Wait(id);
    EXPECT_EQ(announced.text["result"], std::string(1000, 'a'));
}

TEST_F(Http, CertificatesAreVerified)
{
    std::string cert = root + "/cert.pem", key = root + "/key.pem", other = root + "/other.pem",
                otherKey = root + "/otherkey.pem";
    // Makes a self-signed certificate, which acts as its own authority: naming it in SSL_CERT_FILE
    // is enough to trust it. The host name is also written as a subjectAltName, the field host
    // names are checked against. Returns false when the tool fails or is absent, and the test is
    // then skipped.
    auto make = [&](const std::string& c, const std::string& k, const char* name) {
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(name) +
                          " -addext subjectAltName=DNS:" + name + " -keyout '" + k + "' -out '" + c +
                          "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    };
    if (!make(cert, key, "localhost") || !make(other, otherKey, "wrong.example")) GTEST_SKIP() << "no openssl";
    // Both share root with the fixture's server. Each Start uses a port file with its own serial
    // number, and the destructors stop the two when the test ends.
    HttpTestServer good, wrong;
    ASSERT_TRUE(good.Start(root, cert, key));
    ASSERT_TRUE(wrong.Start(root, other, otherKey));

    Result untrusted = Wait(Real("http_get", {S(good.Url("/hello", "https", "localhost").c_str())}));
    EXPECT_EQ(untrusted.real["status"], -1);
    // The same request now succeeds, so the variable has to take effect for requests made later in
    // a running process.
    setenv("SSL_CERT_FILE", cert.c_str(), 1);
    Result trusted = Wait(Real("http_get", {S(good.Url("/hello", "https", "localhost").c_str())}));
    EXPECT_EQ(trusted.text["result"], "hi there") << Console();
    // The second certificate is trusted from here on, which leaves the name as the only reason to
    // fail: it was issued for wrong.example, but the URL asks for localhost.
    setenv("SSL_CERT_FILE", other.c_str(), 1);
    Result misnamed = Wait(Real("http_get", {S(wrong.Url("/hello", "https", "localhost").c_str())}));
    EXPECT_EQ(misnamed.real["status"], -1);
}
} // namespace
