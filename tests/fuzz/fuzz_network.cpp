// Fuzz target: the receiving side of sockets over a local socket pair. The first byte picks the
// mode: a TCP stream written in pieces whose sizes come from the input (the stream reader and its
// header parser, with every split), or datagrams (each piece one datagram, empty ones included).
// Every delivered event must carry a buffer of its announced size, at most 16 MiB.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <cstdlib>
#include <sys/socket.h>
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    bool datagrams = data[0] & 1;
    ++data;
    --size;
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
