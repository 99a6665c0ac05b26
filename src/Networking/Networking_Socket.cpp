// Sockets and servers (see Networking_Socket.h).
#include "Networking/Networking_Socket.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Socket.h"
#include "Networking/Networking_Network.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

// Runs stream sockets, datagram sockets and listening servers on top of the platform's socket
// calls. Unless a server is raw, a stream opens with a greeting, a reply and an answer; after that
// ReceiveStream cuts the bytes into framed packets or raw chunks. These go through the server's
// HandlePacket, or straight to DeliverPacket, which copies the payload into a temporary buffer and
// raises the data event. Scripts run inside those events and may destroy the socket or the server,
// so the loops test m_destroyed and list membership again after handing data on.
const char kHandshakeGreeting[18] = "VANTOR-NET-HELLO1";
int32_t NetworkConnectTimeoutMs = 5000;
// When set, ConnectRaw returns 0 with the connect merely begun, and PollConnect reports the
// outcome later as an event.
bool NetworkNonBlockingConnect = false;
int32_t NetworkLastError = 0;

namespace
{
NetworkDebuggerHooks g_DebuggerHooks;
// Each of the two handshake reads in Connect gets this wait of its own, on top of the time the
// connection takes.
constexpr int32_t kHandshakeWaitMs = 5000;
constexpr int32_t kReplyBufferSize = 131072;
// The byte budget of one receive call, so that a peer sending without pause cannot keep the step
// from ending.
constexpr int32_t kStepReadLimit = kMaxPacketLength;

// Lowest byte first whatever the host's byte order: the bytes 0C 00 00 00 give 12. PutWord is the
// inverse.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void ReportError(int32_t code)
{
    if (const char* text = Socket_ErrorText(code)) OutputConsole->Output("%s", text);
}

// The 16-byte reply and the 12-byte answer of the handshake.
void BuildReply(uint8_t out[16])
{
    PutWord(out, kHandshakeReplyMarkers[0]);
    PutWord(out + 4, kHandshakeReplyMarkers[1]);
    // The block's own length. HandlePacket compares all 16 bytes, so this word and the zero after
    // it must match as well.
    PutWord(out + 8, 16);
    PutWord(out + 12, 0);
}

void BuildAnswer(uint8_t out[12])
{
    PutWord(out, kHandshakeAnswerMarkers[0]);
    PutWord(out + 4, kHandshakeAnswerMarkers[1]);
    PutWord(out + 8, 12);
}
} // namespace

void Network_SetDebuggerHooks(const NetworkDebuggerHooks& hooks)
{
    g_DebuggerHooks = hooks;
}

// --- CSocket ----------------------------------------------------------------------------------------

CSocket::CSocket(int32_t kind) : m_socket(kNoSocket), m_broadcastSocket(kNoSocket), m_kind(kind)
{
    NetworkLastError = 0;
}

// Takes over an open handle, which Shutdown or the destructor closes.
CSocket::CSocket(int handle, int32_t kind, bool withBuffer) : CSocket(kind)
{
    m_socket = handle;
    if (withBuffer) AllocReceiveBuffer(4096);
}

CSocket::~CSocket()
{
    Shutdown();
    Socket_Close(m_broadcastSocket);
    if (m_replyBuffer) delete m_replyBuffer;
}

void CSocket::AllocReceiveBuffer(int32_t size)
{
    m_receive.assign(static_cast<size_t>(size), 0);
}

int32_t CSocket::Create()
{
    if (m_kind != 0 && m_kind != 1) return -1;
    m_socket = Socket_Open(m_kind == 1);
    if (m_socket == kNoSocket)
    {
        OutputConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    if (m_kind == 0)
    {
        // Failing here fails the whole call, while the linger option is only reported. The open
        // handle stays in m_socket and is closed with the object.
        if (!Socket_SetNoDelay(m_socket))
        {
            OutputConsole->Output("Error (0x%8x): Could not set socket option\n", Socket_LastError());
            return -1;
        }
        if (!Socket_SetNoLinger(m_socket))
            OutputConsole->Output("Error (0x%08x): Could not set socket option\n", Socket_LastError());
    }
    SetTimeouts(m_receiveTimeout, m_sendTimeout);
    return 0;
}

int32_t CSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs)
{
    // Kept even without a handle, because Create and ConnectRaw apply the stored values to the
    // handle they open.
    m_receiveTimeout = receiveMs;
    m_sendTimeout = sendMs;
    return m_socket == kNoSocket ? 0 : Socket_SetTimeouts(m_socket, receiveMs, sendMs);
}

// May be called repeatedly: the second call finds no handle and returns -1. Clearing m_socket also
// ends the receive loops, which test it on each round. The broadcast socket is left open for the
// destructor.
int32_t CSocket::Shutdown()
{
    if (m_socket == kNoSocket) return -1;
    Socket_Close(m_socket);
    m_socket = kNoSocket;
    return 0;
}

int32_t CSocket::ConnectRaw(const char* host, int32_t port)
{
    uint8_t address[4];
    int32_t resolved = Socket_Resolve(host, address);
    NetworkLastError = resolved;
    if (resolved != 0) return resolved;
    std::snprintf(m_address, sizeof m_address, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    m_port = port;
    // An earlier connection of this object is closed first, or its handle would be lost when
    // m_socket is overwritten.
    Shutdown();
    m_socket = Socket_Open(false);
    if (m_socket == kNoSocket) return -1;
    Socket_SetNoDelay(m_socket);
    Socket_SetTimeouts(m_socket, m_receiveTimeout, m_sendTimeout);
    int32_t started = Socket_ConnectStart(m_socket, address, port);
    // 0 means connected at once and 1 means still in progress; other values are error codes.
    if (started != 0 && started != 1)
    {
        OutputConsole->Output("Socket connect failed: error %d\n", started);
        NetworkLastError = started;
        Shutdown();
        return -1;
    }
    if (NetworkNonBlockingConnect)
    {
        m_connecting = true;
        m_connectStart = Platform_MonotonicMicros();
        return 0;
    }
    // A connect that finished at once skips the wait. Afterwards 1 is connected, 0 is out of time
    // and the rest are error codes.
    int32_t done = started == 0 ? 1 : Socket_ConnectWait(m_socket, NetworkConnectTimeoutMs);
    if (done == 1) return 0;
    if (done == 0)
        OutputConsole->Output("Socket timeout connecting\n");
    else
        OutputConsole->Output("Socket connect failed: error %d\n", done);
    NetworkLastError = done == 0 ? SOCKERR_TIMEDOUT : done;
    Shutdown();
    return -1;
}

// Fills the start of m_receive with exactly `count` bytes. It never asks for more than is missing,
// so packet bytes that follow the handshake stay queued for ReceiveStream. False when the peer
// closes, the time runs out or the socket is shut down meanwhile.
bool CSocket::ReadExactly(int32_t count, int32_t ms)
{
    if (static_cast<int32_t>(m_receive.size()) < count) m_receive.resize(static_cast<size_t>(count));
    int32_t got = 0;
    int64_t deadline = Platform_MonotonicMicros() + int64_t(ms) * 1000;
    while (got < count && m_socket != kNoSocket)
    {
        bool ready = false;
        Socket_PollReadable(&m_socket, &ready, 1, 1000);
        if (ready)
        {
            int64_t n = Socket_Recv(m_socket, m_receive.data() + got, static_cast<size_t>(count - got));
            if (n == 0) return false; // the peer closed (a refusal ends here)
            if (n > 0) got += static_cast<int32_t>(n);
            continue;
        }
        if (Platform_MonotonicMicros() > deadline) return false;
        // The peer may be a server in this same process, which could not greet or answer while we
        // wait unless it is serviced here.
        NetworkLayerScope scope;
        Network_ServiceServers();
    }
    return got == count;
}

int32_t CSocket::Connect(const char* host, int32_t port)
{
    bool nonBlocking = NetworkNonBlockingConnect;
    NetworkNonBlockingConnect = false; // the handshake needs the connection now
    int32_t result = ConnectRaw(host, port);
    // Put back before the result is tested, so a failed connect leaves the setting as it was too.
    NetworkNonBlockingConnect = nonBlocking;
    if (result != 0) return result;
    // 18 bytes are the greeting's 17 characters and its terminating zero. A refusal is shorter and
    // followed by a close, so the read fails.
    bool ok = ReadExactly(18, kHandshakeWaitMs) && std::memcmp(m_receive.data(), kHandshakeGreeting, 18) == 0;
    if (ok)
    {
        uint8_t reply[16];
        BuildReply(reply);
        ok = Socket_Send(m_socket, reply, sizeof reply, m_sendTimeout) == 16;
    }
    uint8_t answer[12];
    BuildAnswer(answer);
    ok = ok && ReadExactly(12, kHandshakeWaitMs) && std::memcmp(m_receive.data(), answer, 12) == 0;
    if (!ok)
    {
        Shutdown();
        return -1;
    }
    // The handshake reads have also given m_receive a size, without which Network_Update would not
    // read this socket.
    m_handshake = HANDSHAKE_CONNECTED;
    OutputConsole->Output("Socket Connected.\n");
    return 0;
}

void CSocket::PollConnect()
{
    if (!m_connecting || m_socket == kNoSocket) return;
    int32_t done = Socket_ConnectWait(m_socket, 0);
    // Both sides are in microseconds: 5000 ms becomes 5,000,000. A connect found complete on a
    // late poll still counts as a success, since that case is tested first.
    bool timedOut = Platform_MonotonicMicros() - m_connectStart > int64_t(NetworkConnectTimeoutMs) * 1000;
    if (done == 1)
    {
        // Cleared before the event, whose script may destroy this socket; no member is touched
        // after it.
        m_connecting = false;
        Network_PostConnectResult(m_networkId, true);
    }
    else if (done != 0 || timedOut)
    {
        Shutdown();
        m_connecting = false;
        Network_PostConnectResult(m_networkId, false);
    }
}

// Starts a packet and sets m_expected: still 0 when nothing came, -1 for raw bytes, otherwise the
// full length including the header. False only for a refused length, which makes ReceiveStream
// close the connection.
bool CSocket::ReadHeader(bool* any)
{
    int32_t available = Socket_BytesAvailable(m_socket);
    // A socket that polled readable yet has no bytes usually means the peer closed. `*any` then
    // stays false, and that is what ReceiveStream returns.
    if (available <= 0) return true;
    if (m_receive.size() < static_cast<size_t>(kPacketHeaderSize)) m_receive.resize(4096);
    int64_t n = Socket_Recv(m_socket, m_receive.data(), static_cast<size_t>(std::min(available, kPacketHeaderSize)));
    if (n <= 0) return true;
    *any = true;
    m_collected = static_cast<int32_t>(n);
    m_expected = -1; // raw unless a known header comes
    if (n < kPacketHeaderSize) return true;
    uint32_t magic = ReadWord(m_receive.data()), size = ReadWord(m_receive.data() + 4);
    // The two framings count differently: a packet announces its payload, so the header is added,
    // while a debugger frame announces its whole length. The sum is made in 64 bits so that it
    // cannot overflow.
    int64_t total = -1;
    if (magic == kPacketMagic && size == uint32_t(kPacketHeaderSize))
        total = int64_t(kPacketHeaderSize) + int32_t(ReadWord(m_receive.data() + 8));
    else if (magic == kDebuggerMagic && size == uint32_t(kDebuggerHeaderSize))
        total = int32_t(ReadWord(m_receive.data() + 8));
    else
        return true;
    // An announced FFFFFFFF reads as -1, which puts a packet's total one below its header size, so
    // it is refused here like any length above the upper bound.
    int64_t least = magic == kPacketMagic ? kPacketHeaderSize : kDebuggerRequestHeaderSize;
    if (total < least || total > int64_t(kMaxPacketLength) + kPacketHeaderSize)
    {
        OutputConsole->Output("Network: packet length %lld from %s refused, closing the connection\n",
                              static_cast<long long>(total), m_address);
        return false;
    }
    // The buffer grows as the packet's bytes arrive (ReceiveStream), never to the announced length
    // at once: a header alone costs nothing.
    m_expected = static_cast<int32_t>(total);
    return true;
}

// With 4096 bytes held and 5000 needed, the buffer grows to 8192, or to 6000 if the packet is only
// that long. `bytes` must not exceed `most`, or the result would be too small for the read.
void CSocket::MakeRoom(int64_t bytes, int64_t most)
{
    if (m_receive.size() >= static_cast<size_t>(bytes)) return;
    // Doubling, never past the packet's length: the buffer follows what arrived, whatever the
    // header announced.
    const int64_t grown = std::max<int64_t>(bytes, int64_t(m_receive.size()) * 2);
    m_receive.resize(static_cast<size_t>(std::min(grown, most)));
}

void CSocket::HandOn(CServer* server, int32_t size)
{
    if (server)
        server->HandlePacket(this, m_receive.data(), size);
    else
        DeliverPacket(size, m_receive.data());
}

// Reads what is waiting, up to the step's budget, and hands on each finished packet. An unfinished
// framed packet stays in m_receive, with m_expected and m_collected carrying its state to the next
// call. False means nothing was read or a length was refused, and the server then drops the
// client.
bool CSocket::ReceiveStream(CServer* server)
{
    bool any = false;
    int64_t budget = kStepReadLimit;
    while (m_socket != kNoSocket && !m_destroyed && budget > 0)
    {
        if (m_expected == 0)
        {
            if (!ReadHeader(&any))
            {
                m_expected = m_collected = 0;
                Shutdown();
                return false; // as a disconnect
            }
            if (m_expected == 0) break;
        }
        // A packet with an empty payload is complete as soon as its header is in. Without this
        // test the loop would look for more bytes, find none and hold the packet back.
        bool complete = m_expected > 0 && m_collected >= m_expected;
        if (!complete)
        {
            // A framed read stops at the packet's end, so the next header is left for ReadHeader;
            // a raw read fills the room left in the buffer.
            int64_t want = m_expected > 0 ? m_expected - m_collected : int64_t(m_receive.size()) - m_collected;
            int32_t available = Socket_BytesAvailable(m_socket);
            if (available <= 0 || want <= 0) break;
            want = std::min<int64_t>(want, available);
            if (m_expected > 0) MakeRoom(m_collected + want, m_expected);
            int64_t n = Socket_Recv(m_socket, m_receive.data() + m_collected, static_cast<size_t>(want));
            if (n <= 0) break;
            any = true;
            m_collected += static_cast<int32_t>(n);
            budget -= n;
            complete = m_expected > 0 && m_collected >= m_expected;
        }
        if (complete)
        {
            int32_t size = m_expected;
            // Reset before handing on, because the event may destroy this socket or service it
            // again, and a nested read must start on a new packet.
            m_expected = m_collected = 0;
            HandOn(server, size);
            continue;
        }
        if (m_expected < 0 && m_collected >= static_cast<int32_t>(m_receive.size()))
        {
            if (m_receive.size() >= static_cast<size_t>(kMaxPacketLength)) break; // a full raw event
            m_receive.resize(std::min<size_t>(m_receive.size() * 2, kMaxPacketLength));
        }
    }
    // Raw bytes have no boundary, so whatever was gathered goes out as one event. A framed packet
    // with 40 of its 100 payload bytes stays, and the next call asks for the other 60.
    if (m_expected < 1 && m_collected > 0 && !m_destroyed)
    {
        int32_t size = m_collected;
        m_expected = m_collected = 0;
        HandOn(server, size);
    }
    return any;
}

void CSocket::ReceiveDatagrams()
{
    // Large enough for the biggest UDP datagram, so none is cut short.
    if (m_receive.size() < 65536) m_receive.resize(65536);
    int64_t budget = kStepReadLimit;
    // Until nothing waits: a size query would read 0 for an empty datagram.
    while (m_socket != kNoSocket && !m_destroyed && budget > 0)
    {
        int64_t n = Socket_RecvFrom(m_socket, m_receive.data(), m_receive.size(), m_address, &m_port);
        if (n < 0) break;
        // The extra 1 makes empty datagrams use up budget too; otherwise a flood of them would
        // never end the loop.
        budget -= n + 1;
        DeliverPacket(static_cast<int32_t>(n), m_receive.data());
    }
}

// Strips the packet header when there is one and raises the data event. Bytes beyond the announced
// length are dropped: with 10 bytes after the header and 4 announced, the script gets 4. If the
// announced length is negative or exceeds what came, the whole block is delivered, header
// included.
void CSocket::DeliverPacket(int32_t size, const uint8_t* data)
{
    if (Network_DebugEnabled())
    {
        OutputConsole->Output("RCV : ");
        Network_HexDump(data, size);
    }
    const uint8_t* payload = data;
    int32_t length = size;
    if (size >= kPacketHeaderSize && ReadWord(data) == kPacketMagic && ReadWord(data + 4) == uint32_t(kPacketHeaderSize))
    {
        int64_t announced = int32_t(ReadWord(data + 8));
        if (announced >= 0 && announced <= size - kPacketHeaderSize)
        {
            payload = data + kPacketHeaderSize;
            length = static_cast<int32_t>(announced);
        }
    }
    int32_t id = Buffer_Create(length, BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) return;
    if (length > 0) std::memcpy(buffer->GetData(), payload, static_cast<size_t>(length));
    Network_PostDataEvent(m_networkId, id, length);
    // The buffer lives only for the event, so a script must copy what it wants to keep. Only the
    // local id is used here, as the event may have destroyed this socket.
    Buffer_Delete(id);
}

// Frames the data and sends it as one block. The count returned includes the header, and a partial
// send is reported as -1, unlike in Send, which returns the partial count.
int64_t CSocket::SendPacket(const uint8_t* data, int32_t size)
{
    if (m_socket == kNoSocket || size < 0) return -1;
    if (Network_DebugEnabled())
    {
        OutputConsole->Output("WRI : ");
        Network_HexDump(data, size);
    }
    std::vector<uint8_t> block(static_cast<size_t>(size) + kPacketHeaderSize);
    PutWord(block.data(), kPacketMagic);
    PutWord(block.data() + 4, kPacketHeaderSize);
    PutWord(block.data() + 8, static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(block.data() + kPacketHeaderSize, data, static_cast<size_t>(size));
    int64_t sent = Socket_Send(m_socket, block.data(), block.size(), m_sendTimeout);
    return sent == int64_t(block.size()) ? sent : -1;
}

int64_t CSocket::Send(const uint8_t* data, int32_t size)
{
    if (m_socket == kNoSocket || size < 0) return -1;
    int64_t sent = Socket_Send(m_socket, data, static_cast<size_t>(size), m_sendTimeout);
    return sent < 0 ? -1 : sent;
}

int64_t CSocket::SendToHost(const char* host, int32_t port, const uint8_t* data, int32_t size)
{
    uint8_t address[4];
    int32_t resolved = Socket_Resolve(host, address);
    NetworkLastError = resolved;
    if (resolved != 0) return resolved;
    // A datagram socket is opened on first use and kept for later sends.
    if (m_socket == kNoSocket) m_socket = Socket_Open(true);
    int64_t sent = Socket_SendTo(m_socket, address, port, data, static_cast<size_t>(size));
    if (sent < 0) return -2;
    return sent < size ? -3 : 0;
}

int64_t CSocket::SendUdp(const char* host, int32_t port, const uint8_t* data, int32_t size, bool framed)
{
    if (size < 0) return -2;
    std::vector<uint8_t> block(static_cast<size_t>(size) + (framed ? kPacketHeaderSize : 0));
    uint8_t* at = block.data();
    if (framed)
    {
        PutWord(at, kPacketMagic);
        PutWord(at + 4, kPacketHeaderSize);
        PutWord(at + 8, static_cast<uint32_t>(size));
        at += kPacketHeaderSize;
    }
    if (size > 0) std::memcpy(at, data, static_cast<size_t>(size));
    int64_t result = SendToHost(host, port, block.data(), static_cast<int32_t>(block.size()));
    // SendToHost reports a full send as 0, which becomes the byte count here, header included when
    // framed; other results pass through.
    return result == 0 ? int64_t(block.size()) : result;
}

int32_t CSocket::SendBroadcast(int32_t port, const uint8_t* data, int32_t size)
{
    // Broadcasts use a second socket, opened on first use, so the main one never gets the
    // broadcast option. If setting the option fails, the socket is closed again and the next call
    // starts afresh.
    if (m_broadcastSocket == kNoSocket)
    {
        m_broadcastSocket = Socket_Open(true);
        if (m_broadcastSocket == kNoSocket) return -1;
        if (!Socket_SetBroadcast(m_broadcastSocket))
        {
            Socket_Close(m_broadcastSocket);
            m_broadcastSocket = kNoSocket;
            return -1;
        }
    }
    const uint8_t everyone[4] = {255, 255, 255, 255};
    int64_t sent = Socket_SendTo(m_broadcastSocket, everyone, port, data, static_cast<size_t>(size));
    if (sent < 0) return -2;
    return sent < size ? -3 : 0;
}

// --- CServer ----------------------------------------------------------------------------------------

CServer::CServer(bool raw) : m_receive(65536), m_raw(raw) {}

CServer::~CServer()
{
    Free();
}

// Opens, binds and, for streams, listens. m_socket and m_list are set only after all of that
// worked, so after a failure Service does nothing. Bind and listen errors come back negated.
int32_t CServer::Start(int32_t kind, int32_t port, int32_t clientLimit, bool debuggerLink)
{
    m_clientLimit = clientLimit;
    m_kind = kind;
    if (kind != 0 && kind != 1) return -1;
    auto* own = new CSocket(kind);
    own->m_debuggerLink = debuggerLink;
    if (own->Create() != 0)
    {
        OutputConsole->Output("Error: Can't open main server socket\n");
        delete own;
        return -1;
    }
    // The debugger link reads and changes the game and runs byte code it is sent: it listens on
    // this machine only.
    int32_t bound = debuggerLink ? Socket_BindLoopback(own->m_socket, port) : Socket_BindAny(own->m_socket, port);
    if (bound != 0)
    {
        OutputConsole->Output("Error (0x%8x): Can't bind port\n", bound);
        OutputConsole->Output("cannot bind port ");
        delete own;
        return -bound;
    }
    if (kind == 0)
    {
        int32_t listening = Socket_Listen(own->m_socket, 5);
        if (listening != 0)
        {
            OutputConsole->Output("Error: Can't listen to socket\n");
            OutputConsole->Output("cannot listen on selected port");
            delete own;
            return -listening;
        }
    }
    else
        own->m_replyBuffer = new Buffer_Standard(kReplyBufferSize, BUFFER_GROW, 1);
    m_socket = own;
    // Port 0 lets the system choose, so the real number is asked for afterwards.
    own->m_port = port == 0 ? Socket_LocalPort(own->m_socket) : port;
    // The server's own socket is always element 0; HasClient and RemoveClient search from element
    // 1.
    m_list.assign(1, own);
    return 0;
}

void CServer::SetId(int32_t id)
{
    m_id = id;
    // Datagrams are delivered through the server's own socket, so their events carry this id.
    if (m_socket) m_socket->m_networkId = id;
}

void CServer::Service()
{
    if (!m_socket || m_destroyed) return;
    if (m_kind == 1)
        ServiceUdp();
    else
        ServiceTcp();
}

// Compares pointers without following them. The offset skips the server's own socket, and the
// empty test avoids stepping past the end of an empty list.
bool CServer::HasClient(const CSocket* client) const
{
    return std::find(m_list.begin() + (m_list.empty() ? 0 : 1), m_list.end(), client) != m_list.end();
}

bool CServer::RemoveClient(CSocket* client)
{
    auto at = std::find(m_list.begin() + (m_list.empty() ? 0 : 1), m_list.end(), client);
    if (at == m_list.end()) return false;
    m_list.erase(at);
    --m_clientCount;
    return true;
}

// Deletes only the server's own socket; the clients in the list are merely forgotten.
void CServer::Free()
{
    delete m_socket;
    m_socket = nullptr;
    m_list.clear();
}

void CServer::Accept()
{
    char address[16] = "";
    int32_t peerPort = 0;
    int handle = Socket_Accept(m_socket->m_socket, address, &peerPort);
    if (handle == kNoSocket)
    {
        ReportError(Socket_LastError());
        return;
    }
    auto* client = new CSocket(handle, 0, true);
    std::snprintf(client->m_address, sizeof client->m_address, "%s", address);
    // The list also holds the server's own socket, so kServerListMax counts that too. With a limit
    // of 2, the third client is accepted only long enough to be told it is refused.
    if (m_clientCount >= m_clientLimit || static_cast<int32_t>(m_list.size()) >= kServerListMax)
    {
        OutputConsole->Output("Client Refused: %s\n", address);
        if (Socket_Send(handle, "VN:BYE", 6, client->m_sendTimeout) != 6) OutputConsole->Output("send error");
        delete client;
        return;
    }
    int32_t slot = -1;
    if (m_socket->m_debuggerLink)
    {
        // A debugger client takes no slot: its network id stays -1 and its comings and goings go
        // to the hooks instead of events.
        client->m_debuggerLink = true;
        client->m_replyBuffer = new Buffer_Standard(kReplyBufferSize, BUFFER_GROW, 1);
    }
    else
    {
        slot = Network_AllocSlot();
        if (slot < 0)
        {
            delete client;
            return;
        }
        // Marks the socket as the server's to read, so Network_Update passes it over.
        NetworkSlots[slot].accepted = true;
        NetworkSlots[slot].socket = client;
    }
    ++m_clientCount;
    m_list.push_back(client);
    OutputConsole->Output("Client(%d) Connected: %s\n", slot, address);
    // This is the listening port, so the client's events report it and not the peer's own port.
    client->m_port = m_socket->m_port;
    client->m_networkId = slot;
    if (!m_raw)
    {
        // The connect event waits until HandlePacket has seen the right reply.
        client->m_handshake = HANDSHAKE_GREETED;
        if (Socket_Send(handle, kHandshakeGreeting, 18, client->m_sendTimeout) != 18)
        {
            RemoveClient(client);
            OutputConsole->Output("send error");
        }
        return;
    }
    client->m_handshake = HANDSHAKE_CONNECTED;
    if (client->m_debuggerLink)
    {
        if (g_DebuggerHooks.connected) g_DebuggerHooks.connected(client);
    }
    else
        Network_PostConnectEvent(m_id, slot, client->m_port, client->m_address, true);
}

// A client that went away: its slot is freed, and a connected one reports the disconnect.
void CServer::Drop(CSocket* client)
{
    OutputConsole->Output("Client(%d) Disconnected: %s\n", client->m_networkId, client->m_address);
    if (client->m_debuggerLink && g_DebuggerHooks.disconnected) g_DebuggerHooks.disconnected(client);
    RemoveClient(client);
    client->Shutdown();
    // Noted before the state is overwritten: a client that never finished the handshake raised no
    // connect event, so it gets no disconnect event either.
    bool wasConnected = client->m_handshake == HANDSHAKE_CONNECTED;
    client->m_handshake = HANDSHAKE_GONE;
    int32_t port = client->m_port;
    // Copied out because Network_FreeSlotOf may delete the client before the event needs its
    // address.
    char address[16];
    std::memcpy(address, client->m_address, sizeof address);
    if (client->m_debuggerLink)
    {
        Network_Retire(client);
        return;
    }
    int32_t slot = Network_FreeSlotOf(client);
    if (wasConnected && slot >= 0) Network_PostConnectEvent(m_id, slot, port, address, false);
}

void CServer::ServiceTcp()
{
    // Accepting and events change m_list, so the walk uses a copy whose indices match `handles`
    // and `ready`. The scope held by the callers keeps sockets destroyed meanwhile in memory, so
    // the copied pointers stay valid.
    std::vector<CSocket*> listed = m_list;
    std::vector<int> handles;
    for (CSocket* s : listed)
        handles.push_back(s->m_socket);
    std::unique_ptr<bool[]> ready(new bool[listed.size()]());
    int n = Socket_PollReadable(handles.data(), ready.get(), static_cast<int>(handles.size()), 100);
    if (n <= 0)
    {
        if (n < 0) ReportError(Socket_LastError());
        return;
    }
    for (size_t i = 0; i < listed.size() && !m_destroyed; ++i)
    {
        if (!ready[i]) continue;
        CSocket* s = listed[i];
        if (s == m_socket)
        {
            Accept();
            continue;
        }
        if (!HasClient(s) || s->m_destroyed) continue; // dropped or destroyed by an earlier event
        // The event may have removed or destroyed the client already, so both are tested again
        // before Drop.
        if (!s->ReceiveStream(this) && HasClient(s) && !s->m_destroyed) Drop(s);
    }
}

void CServer::ServiceUdp()
{
    int handle = m_socket->m_socket;
    bool ready = false;
    if (Socket_PollReadable(&handle, &ready, 1, 100) <= 0 || !ready) return;
    int64_t budget = kStepReadLimit;
    while (!m_destroyed && m_socket && budget > 0)
    {
        // The sender goes into the server's own socket before the packet is handed on, because the
        // data event reads ip and port from there.
        int64_t n = Socket_RecvFrom(m_socket->m_socket, m_receive.data(), m_receive.size(), m_socket->m_address,
                                    &m_socket->m_port);
        if (n < 0) break;
        budget -= n + 1;
        HandlePacket(m_socket, m_receive.data(), static_cast<int32_t>(n));
    }
}

// A greeted client must first send the exact 16-byte reply; anything else ends the connection.
// Later blocks go to the debugger hook or become data events.
void CServer::HandlePacket(CSocket* client, const uint8_t* data, int32_t size)
{
    if (client->m_handshake == HANDSHAKE_GREETED)
    {
        uint8_t expected[16], answer[12];
        BuildReply(expected);
        BuildAnswer(answer);
        if (size == 16 && std::memcmp(data, expected, 16) == 0)
        {
            // Sent before the event, so that nothing a script sends in it can reach the peer ahead
            // of the 12 bytes it waits for.
            Socket_Send(client->m_socket, answer, sizeof answer, client->m_sendTimeout);
            client->m_handshake = HANDSHAKE_CONNECTED;
            if (client->m_debuggerLink)
            {
                if (g_DebuggerHooks.connected) g_DebuggerHooks.connected(client);
            }
            else
                Network_PostConnectEvent(m_id, client->m_networkId, client->m_port, client->m_address, true);
            return;
        }
        OutputConsole->Output("ERROR: login failed\n");
        // Off the list first, so ServiceTcp no longer counts it as a client and does not drop it a
        // second time.
        RemoveClient(client);
        client->Shutdown();
        if (client->m_debuggerLink)
            Network_Retire(client);
        else
            Network_FreeSlotOf(client);
        return;
    }
    if (client->m_debuggerLink && size >= kDebuggerRequestHeaderSize && ReadWord(data) == kDebuggerMagic &&
        ReadWord(data + 4) == uint32_t(kDebuggerHeaderSize))
    {
        // Rewound so that the reply to each frame is written from the start of the buffer.
        if (client->m_replyBuffer) client->m_replyBuffer->Seek(0, 0);
        if (g_DebuggerHooks.frame) g_DebuggerHooks.frame(client, data, size);
        return;
    }
    client->DeliverPacket(size, data);
}
