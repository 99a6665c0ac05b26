// JSON, HTTP and socket throughput, each beside its anchor in the same run:
// - json_decode / json_encode against json-c alone on the same document, each side's result
//   checked to hold the document before timing (Python's json reads the document this writes:
//   bench/python/json_speed.py);
// - loopback GETs of 1 KiB and 1 MiB against the curl tool fetching the same URLs from the same
//   server (one process for all the anchor's requests, so its start-up is spread thin);
// - framed echo round trips of 64 B and 64 KiB against a plain blocking C client with the same
//   framing, both talking to one echo peer.
#include "../../tests/Networking/HttpTestServer.h"
#include "Buffer/Buffer_Table.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"
#include "Support/DS_Common.h"
#include "Support/Support_Json.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <json-c/json.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// --- JSON ------------------------------------------------------------------------------------------

const std::string& Document()
{
    static std::string doc;
    if (!doc.empty()) return doc;
    doc.push_back('{');
    for (int i = 0; i < 4000; ++i)
    {
        char item[256];
        std::snprintf(item, sizeof item,
                      "%s\"item%d\": {\"name\": \"entry number %d\", \"score\": %d.25, \"tags\": [\"a\", \"b\", %d], "
                      "\"ok\": true}",
                      i ? ", " : "", i, i, i * 3, i);
        doc += item;
    }
    doc.push_back('}');
    if (FILE* f = std::fopen("/tmp/vantor_json_bench.json", "wb"))
    {
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
    }
    return doc;
}

// Whether two json-c trees hold the same content: members by name (in any order), items in order,
// texts alike, and numbers and booleans by value (the runner keeps true as 1 and prints reals with
// six decimals, json-c keeps integers and booleans as they were read).
bool SameJson(json_object* a, json_object* b)
{
    const json_type ta = json_object_get_type(a), tb = json_object_get_type(b);
    auto numeric = [](json_type t) { return t == json_type_int || t == json_type_double || t == json_type_boolean; };
    if (numeric(ta) && numeric(tb)) return json_object_get_double(a) == json_object_get_double(b);
    if (ta != tb) return false;
    switch (ta)
    {
    case json_type_object:
    {
        if (json_object_object_length(a) != json_object_object_length(b)) return false;
        json_object_object_foreach(a, key, value)
        {
            json_object* other = nullptr;
            if (!json_object_object_get_ex(b, key, &other) || !SameJson(value, other)) return false;
        }
        return true;
    }
    case json_type_array:
    {
        const size_t n = json_object_array_length(a);
        if (n != json_object_array_length(b)) return false;
        for (size_t i = 0; i < n; ++i)
            if (!SameJson(json_object_array_get_idx(a, i), json_object_array_get_idx(b, i))) return false;
        return true;
    }
    case json_type_string: return std::strcmp(json_object_get_string(a), json_object_get_string(b)) == 0;
    default: return true; // null
    }
}

// Whether two JSON texts read back to the same content (see SameJson).
bool SameJsonText(const char* a, const char* b)
{
    json_object* ja = json_tokener_parse(a);
    json_object* jb = json_tokener_parse(b);
    const bool same = ja && jb && SameJson(ja, jb);
    json_object_put(ja);
    json_object_put(jb);
    return same;
}

// The runner's map printed, for the checks.
std::string MapText(int32_t id)
{
    Value out{};
    if (!JsonText_EncodeMap(id, out)) return {};
    std::string text = out.str;
    Value_Release(out);
    return text;
}

// Each pair does the same work on the same document: decode = the text into the side's own tree
// (the runner's ds_maps and ds_lists, json-c's objects) and that tree freed again; encode = the
// tree of the whole document into a new text. Before timing, each pair checks that both sides'
// results hold the document's content, and fails (an error in the output) when they do not.
void BM_Json_Decode(benchmark::State& state)
{
    const std::string& doc = Document();
    const int32_t checked = JsonText_DecodeInto(doc.c_str(), -1);
    const bool same = checked >= 0 && SameJsonText(MapText(checked).c_str(), doc.c_str());
    if (checked >= 0) DsMap_Destroy(checked);
    if (!same)
    {
        state.SkipWithError("the decoded map does not hold the document");
        return;
    }
    for (auto _ : state)
    {
        int32_t id = JsonText_DecodeInto(doc.c_str(), -1);
        DsMap_Destroy(id);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Json_DecodeJsonCAlone(benchmark::State& state)
{
    const std::string& doc = Document();
    json_object* checked = json_tokener_parse(doc.c_str());
    const bool same =
        checked && SameJsonText(json_object_to_json_string_ext(checked, JSON_C_TO_STRING_SPACED), doc.c_str());
    json_object_put(checked);
    if (!same)
    {
        state.SkipWithError("json-c's tree does not hold the document");
        return;
    }
    for (auto _ : state)
        json_object_put(json_tokener_parse(doc.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Json_Encode(benchmark::State& state)
{
    int32_t id = JsonText_DecodeInto(Document().c_str(), -1);
    if (id < 0 || !SameJsonText(MapText(id).c_str(), Document().c_str()))
    {
        if (id >= 0) DsMap_Destroy(id);
        state.SkipWithError("the encoded text does not hold the document");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state)
    {
        Value out{};
        JsonText_EncodeMap(id, out);
        bytes += int64_t(std::strlen(out.str));
        Value_Release(out);
    }
    DsMap_Destroy(id);
    state.SetBytesProcessed(bytes);
}

void BM_Json_EncodeJsonCAlone(benchmark::State& state)
{
    json_object* root = json_tokener_parse(Document().c_str());
    if (!root || !SameJsonText(json_object_to_json_string_ext(root, JSON_C_TO_STRING_SPACED), Document().c_str()))
    {
        json_object_put(root);
        state.SkipWithError("json-c's text does not hold the document");
        return;
    }
    int64_t bytes = 0;
    // json-c prints the whole tree again at each call (into the root's reused buffer).
    for (auto _ : state)
        bytes += int64_t(std::strlen(json_object_to_json_string_ext(root, JSON_C_TO_STRING_SPACED)));
    json_object_put(root);
    state.SetBytesProcessed(bytes);
}

// --- HTTP ------------------------------------------------------------------------------------------

HttpTestServer& Server()
{
    static HttpTestServer server;
    static bool started = false;
    if (!started)
    {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        started = server.Start("/tmp");
    }
    return server;
}

int32_t Ignore(HTTP_REQ_CONTEXT*, void*, int32_t*)
{
    return 0;
}

void BM_Http_Get(benchmark::State& state)
{
    std::string url = Server().Url("/bytes?len=1&n=" + std::to_string(state.range(0)));
    for (auto _ : state)
    {
        int32_t id = AsyncRequestIdCounter;
        HTTP_Get(url.c_str(), -1, Ignore, nullptr, nullptr);
        HTTP_REQ_CONTEXT* r = Async_FindRequest(id);
        while (r->status != ASYNC_STATUS_FINISHED)
        {
            HTTP_ReapThreads();
            usleep(100);
        }
        Async_RemoveRequest(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Http_GetCurlTool(benchmark::State& state)
{
    std::string url = Server().Url("/bytes?len=1&n=" + std::to_string(state.range(0)));
    constexpr int kPerProcess = 20;
    std::string cmd = "curl -s --noproxy '*'";
    for (int i = 0; i < kPerProcess; ++i)
        cmd += " '" + url + "' -o /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerProcess);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPerProcess * state.range(0));
}

// --- Sockets ---------------------------------------------------------------------------------------

bool ReadAll(int fd, void* data, size_t n)
{
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0)
    {
        ssize_t r = read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// One echo peer: every framed packet it reads goes back whole.
int StartEchoPeer()
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    std::thread([listener] {
        for (;;)
        {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0) return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread([c] {
                std::vector<uint8_t> packet;
                uint32_t header[3];
                while (ReadAll(c, header, 12))
                {
                    packet.resize(12 + header[2]);
                    std::memcpy(packet.data(), header, 12);
                    if (!ReadAll(c, packet.data() + 12, header[2])) break;
                    if (write(c, packet.data(), packet.size()) != ssize_t(packet.size())) break;
                }
                close(c);
            }).detach();
        }
    }).detach();
    return ntohs(a.sin_port);
}

int EchoPort()
{
    static int port = StartEchoPeer();
    return port;
}

int g_Echoes = 0;
void CountEcho(bool)
{
    ++g_Echoes;
}

void BM_Socket_Echo(benchmark::State& state)
{
    Network_SetEventRunner(CountEcho);
    int32_t slot = Network_AllocSlot();
    auto* socket = new CSocket(0);
    socket->AllocReceiveBuffer(65536);
    socket->m_networkId = slot;
    NetworkSlots[slot].socket = socket;
    if (socket->ConnectRaw("127.0.0.1", EchoPort()) != 0) state.SkipWithError("connect failed");
    std::vector<uint8_t> payload(size_t(state.range(0)), 'e');
    for (auto _ : state)
    {
        int before = g_Echoes;
        socket->SendPacket(payload.data(), int32_t(payload.size()));
        while (g_Echoes == before)
            Network_Update();
    }
    Network_DestroySocket(slot);
    Network_SetEventRunner(nullptr);
    state.SetItemsProcessed(state.iterations());
}

void BM_Socket_EchoCClient(benchmark::State& state)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(EchoPort()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) state.SkipWithError("connect failed");
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> packet(12 + size_t(state.range(0)), 'e');
    uint32_t header[3] = {0xDEADC0DEu, 12, uint32_t(state.range(0))};
    std::memcpy(packet.data(), header, 12);
    std::vector<uint8_t> back(packet.size());
    for (auto _ : state)
    {
        if (write(fd, packet.data(), packet.size()) != ssize_t(packet.size()) || !ReadAll(fd, back.data(), back.size()))
            state.SkipWithError("echo failed");
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_Json_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json_DecodeJsonCAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json_EncodeJsonCAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Http_Get)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Http_GetCurlTool)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Socket_Echo)->Arg(64)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Socket_EchoCClient)->Arg(64)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);
