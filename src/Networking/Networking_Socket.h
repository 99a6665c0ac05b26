// Networking_Socket: script-level sockets and servers. A CSocket is one TCP or UDP endpoint (a
// script's client, a client a server accepted, or a server's own socket); a CServer listens (TCP)
// or is bound (UDP) and serves its clients. Everything runs on the main thread without waiting:
// once per step the servers poll with a 100-microsecond time-out and what arrived is cut into
// packets and reported as network events (the "other" event 68).
//
// Framing between peers of this runner: a 12-byte header (magic 0xDEADC0DE, header size 12,
// payload length, little-endian) before every packet; servers that are not raw greet each new
// client with a short handshake first. Raw sockets and servers move bytes as they are.
//
// Lengths read from the wire are never trusted: a header announcing more than 16 MiB closes the
// connection, one step reads at most 16 MiB from a socket, and a raw event carries at most
// 16 MiB, so a flood holds neither the step nor memory.
// Depends on the platform's sockets, the buffer table, the ds_map services and the step's events.
#pragma once
#include <cstdint>
#include <vector>

class IBuffer;
class CServer;

constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr uint32_t kDebuggerMagic = 0xBE11C0DEu;
constexpr int32_t kPacketHeaderSize = 12;
constexpr int32_t kDebuggerHeaderSize = 44; // the fixed word a debugger request carries at +4
// A debugger request's header: magic, the word 44, total length, command (then its data).
constexpr int32_t kDebuggerRequestHeaderSize = 16;
constexpr int32_t kMaxPacketLength = 16 * 1024 * 1024;
constexpr int32_t kMaxServerClients = 118;
constexpr int32_t kServerListMax = 128;

enum HandshakeState : int32_t
{
    HANDSHAKE_NONE = 0,
    HANDSHAKE_GREETED = 1,
    HANDSHAKE_CONNECTED = 2,
    HANDSHAKE_GONE = 3,
};

// The fixed handshake messages (the same at both ends).
extern const char kHandshakeGreeting[18]; // 17 characters and a NUL
constexpr uint32_t kHandshakeReplyMarkers[2] = {0xCAFEB0BAu, 0x5EEDF00Du};
constexpr uint32_t kHandshakeAnswerMarkers[2] = {0xFACEFEEDu, 0xA11C0DE5u};

class CSocket
{
  public:
    explicit CSocket(int32_t kind);
    // Over an accepted handle, with a 4,096-byte receive buffer when asked.
    CSocket(int handle, int32_t kind, bool withBuffer);
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    void AllocReceiveBuffer(int32_t size);
    // The OS socket of a server's own socket (or one that needs options); 0 or -1.
    int32_t Create();
    // 0, or the failing setsockopt's error code.
    int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
    // Close-and-forget of the OS socket; -1 when there was none.
    int32_t Shutdown();

    // TCP connect without handshake: 0, a negative failure, or the resolver's code.
    int32_t ConnectRaw(const char* host, int32_t port);
    // ConnectRaw then the client side of the handshake: 0, -1, or ConnectRaw's result.
    int32_t Connect(const char* host, int32_t port);
    // Advances a non-blocking connect (once per step).
    void PollConnect();

    // Reads a TCP stream and hands on complete packets (to the server when given). True when
    // anything was read.
    bool ReceiveStream(CServer* server);
    // Reads every waiting datagram of a UDP socket and delivers each.
    void ReceiveDatagrams();
    // Posts the data event for a packet (its payload alone when it carries a header that fits).
    void DeliverPacket(int32_t size, const uint8_t* data);

    // Header and payload in one send: the bytes sent (12 + size), or -1.
    int64_t SendPacket(const uint8_t* data, int32_t size);
    // The payload alone: the bytes sent, or -1.
    int64_t Send(const uint8_t* data, int32_t size);
    // One datagram: the byte count sent (header included), or a negative failure (-2 sendto failed,
    // -3 short), or the resolver's (positive) code.
    int64_t SendUdp(const char* host, int32_t port, const uint8_t* data, int32_t size, bool framed);
    // To 255.255.255.255: 0, -1 (no broadcast socket), -2 or -3.
    int32_t SendBroadcast(int32_t port, const uint8_t* data, int32_t size);

    int m_socket;
    int m_broadcastSocket;
    int32_t m_kind;
    int32_t m_handshake = HANDSHAKE_NONE;
    bool m_debuggerLink = false;
    bool m_connecting = false;
    bool m_destroyed = false; // destroyed while the socket layer was using it
    int64_t m_connectStart = 0;
    IBuffer* m_replyBuffer = nullptr; // UDP servers and debugger links
    std::vector<uint8_t> m_receive;
    int32_t m_networkId = -1;
    char m_address[16] = "";
    int32_t m_port = 0;
    int32_t m_receiveTimeout = 120;
    int32_t m_sendTimeout = 120;
    int32_t m_expected = 0;
    int32_t m_collected = 0;

  private:
    // Grows the receive buffer to hold at least `bytes` (at most `most`), doubling.
    void MakeRoom(int64_t bytes, int64_t most);
    // Reads exactly `count` bytes into the receive buffer's front within ms, serving this game's
    // servers while nothing arrives. False on time-out, end of stream or error.
    bool ReadExactly(int32_t count, int32_t ms);
    // Starts the packet under way from its first bytes; false when the header must close the
    // connection.
    bool ReadHeader(bool* any);
    void HandOn(CServer* server, int32_t size);
    int64_t SendToHost(const char* host, int32_t port, const uint8_t* data, int32_t size);
};

class CServer
{
  public:
    explicit CServer(bool raw);
    ~CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // 0, or a negative failure (console lines say why).
    int32_t Start(int32_t kind, int32_t port, int32_t clientLimit, bool debuggerLink);
    void SetId(int32_t id);
    void Service();
    void HandlePacket(CSocket* client, const uint8_t* data, int32_t size);
    // Takes a client out of the list; true (and the count lowered) when it was there.
    bool RemoveClient(CSocket* client);
    bool HasClient(const CSocket* client) const;
    // Destroys the server's own socket; accepted clients live in the socket table.
    void Free();

    CSocket* m_socket = nullptr;
    std::vector<CSocket*> m_list; // the server's own socket first, then its clients
    std::vector<uint8_t> m_receive;
    int32_t m_id = -1;
    bool m_raw;
    bool m_destroyed = false;
    int32_t m_kind = 0;
    int32_t m_clientLimit = kMaxServerClients;
    int32_t m_clientCount = 0;

  private:
    void ServiceTcp();
    void ServiceUdp();
    void Accept();
    void Drop(CSocket* client);
};

// --- The debugger link's side of the servers (set by the remote debugger) ---------------------
struct NetworkDebuggerHooks
{
    void (*connected)(CSocket* link) = nullptr;
    void (*disconnected)(CSocket* link) = nullptr;
    void (*frame)(CSocket* link, const uint8_t* data, int32_t size) = nullptr;
};
void Network_SetDebuggerHooks(const NetworkDebuggerHooks& hooks);

// --- Settings (network_set_config) --------------------------------------------------------------
extern int32_t NetworkConnectTimeoutMs; // 5,000 at start
extern bool NetworkNonBlockingConnect;  // off at start
// The result of the last connect or name resolution.
extern int32_t NetworkLastError;
