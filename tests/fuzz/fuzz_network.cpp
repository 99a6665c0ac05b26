// Fuzz target: what peers send. The first byte picks the mode.
//   bit 1 clear: the receiving side of sockets over a local socket pair, either a TCP stream
//     written in pieces whose sizes come from the input (the stream reader and its header parser,
//     with every split) or datagrams (bit 0; each piece one datagram, empty ones included). Every
//     delivered event must carry a buffer of its announced size, at most 16 MiB.
//   bit 1 set: the rest of the input is the whole answer of a loopback HTTP server to an HTTP
//     request, sent again on every connection (redirects to itself come back to it); bits 2-5 set
//     the body limit (16 bytes to 512 KiB). The finished request must hold a body no longer than
//     the limit with its zero byte after it and, when it names a header map, a live one.
// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write seed inputs there.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
void CheckEvent(bool)
{
    CDS_Map* m = DsMap_GetById(Network_MapId());
    if (!m) std::abort();
    Value key{};
    Value_SetString(key, "buffer");
    DsMapEntry* b = m->Find(key);
    Value_Release(key);
    Value_SetString(key, "size");
    DsMapEntry* s = m->Find(key);
    Value_Release(key);
    if (!b || !s) std::abort();
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(b->value.real));
    if (!buffer || buffer->GetSize() != static_cast<int32_t>(s->value.real) || s->value.real > kMaxPacketLength)
        std::abort();
}
// --- HTTP peer -----------------------------------------------------------------------------------

int g_listener = -1;
int g_port = 0;

bool Listen()
{
    g_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (g_listener < 0 || bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(g_listener, 64) != 0 || getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return false;
    g_port = ntohs(a.sin_port);
    return true;
}

// Waits up to `ms` for the socket to be readable.
bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// One connection: the request head is read (a GET has no body), the answer written, the sending
// side closed.
void Answer(int c, const uint8_t* data, size_t size)
{
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && Readable(c, 2000))
    {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, size_t(n));
    }
    timeval limit{2, 0}; // a client that stopped reading does not hold the server
    setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    for (size_t at = 0; at < size;)
    {
        ssize_t n = send(c, data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += size_t(n);
    }
    shutdown(c, SHUT_WR);
    // Bytes left unread would make the close a reset, which may drop answer bytes in flight.
    while (recv(c, buf, sizeof buf, MSG_DONTWAIT) > 0)
    {
    }
    close(c);
}

int64_t g_bodyLimit = 0;
bool g_checked = false;

int32_t CheckHttp(HTTP_REQ_CONTEXT* r, void*, int32_t* mapId)
{
    *mapId = -1;
    if (r->received < 0 || r->received > g_bodyLimit) std::abort();
    if (r->data && (r->dataSize != r->received || r->data[r->dataSize] != 0)) std::abort();
    if (!r->data && r->received > 0) std::abort();
    if (r->headerMap != -1 && !DsMap_GetById(r->headerMap)) std::abort();
    g_checked = true;
    return 62;
}

void FuzzHttp(uint8_t mode, const uint8_t* data, size_t size)
{
    if (g_listener < 0 && !Listen()) return;
    g_bodyLimit = int64_t(16) << ((mode >> 2) & 15);
    HTTP_SetBodyLimit(g_bodyLimit);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop.load())
            if (Readable(g_listener, 1))
                if (int c = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC); c >= 0) Answer(c, data, size);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/fuzz";
    if (HTTP_Get(url.c_str(), 0, CheckHttp, nullptr, nullptr))
    {
        HTTP_REQ_CONTEXT* record = Async_ListHead();
        // A redirect elsewhere may wait on a connection that never comes: such a run is cut short.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (record->status != ASYNC_STATUS_FINISHED && std::chrono::steady_clock::now() < end)
        {
            HTTP_ReapThreads();
            if (record->status != ASYNC_STATUS_FINISHED) usleep(200);
        }
        if (record->status == ASYNC_STATUS_FINISHED)
        {
            int32_t map = -1;
            g_checked = false;
            record->onComplete(record, record->userData, &map);
            if (!g_checked) std::abort();
        }
    }
    HTTP_Shutdown(); // ends a transfer still running and empties the request list
    stop.store(true);
    server.join();
}

void WriteSeed(const char* dir, const char* name, const std::string& bytes)
{
    if (FILE* f = fopen((std::string(dir) + "/" + name).c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* dir)
{
    const std::string packet("\xDE\xC0\xAD\xDE\x0C\x00\x00\x00\x04\x00\x00\x00ping", 16);
    WriteSeed(dir, "tcp_packet", std::string("\x00", 1) + char(packet.size()) + packet);
    WriteSeed(dir, "tcp_split", std::string("\x00\x05", 2) + packet.substr(0, 5) + char(11) + packet.substr(5));
    WriteSeed(dir, "datagrams", std::string("\x01\x04ping\x00\x03" "abc", 10));
    // HTTP answers; limits of 64 KiB (mode 0x32) and 16 bytes (mode 0x02).
    WriteSeed(dir, "http_length", "\x32HTTP/1.1 200 OK\r\nContent-Length: 5\r\nA: 1\r\nA: 2\r\nB: x: y\r\n\r\nhello");
    WriteSeed(dir, "http_chunked",
              "\x32HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    WriteSeed(dir, "http_close", "\x02HTTP/1.0 404 Not Found\r\nConnection: close\r\n\r\nmore than sixteen bytes");
    WriteSeed(dir, "http_redirect", "\x32HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 2\r\n\r\nno");
    WriteSeed(dir, "http_lie", "\x32HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly ten b");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false); // each failed transfer prints a line
    if (const char* dir = getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 2)
    {
        FuzzHttp(mode, data, size);
        return 0;
    }
    bool datagrams = mode & 1;
    Network_SetEventRunner(CheckEvent);
    int pair[2];
    if (socketpair(AF_UNIX, (datagrams ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK, 0, pair) != 0) return 0;
    auto* socket = new CSocket(pair[0], datagrams ? 1 : 0, true);
    {
        NetworkLayerScope scope;
        size_t at = 0;
        while (at < size)
        {
            // A piece: one length byte, then that many bytes (cut at the end of the input).
            size_t piece = data[at++];
            if (piece > size - at) piece = size - at;
            if (send(pair[1], data + at, piece, MSG_NOSIGNAL) < 0) break;
            at += piece;
            if (datagrams)
                socket->ReceiveDatagrams();
            else
                socket->ReceiveStream(nullptr);
        }
        socket->DeliverPacket(static_cast<int32_t>(size), data); // the header parser on the whole input
    }
    delete socket;
    close(pair[1]);
    return 0;
}
