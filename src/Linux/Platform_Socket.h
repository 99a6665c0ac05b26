// IPv4 TCP and UDP sockets for the networking area, over POSIX. Every socket is non-blocking and
// close-on-exec; sends never raise SIGPIPE. Errors come back as the codes scripts and console
// lines have always used (the WSAE numbers), so the networking area never sees errno.
// Main thread only (the sockets belong to the step).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kNoSocket = -1;

// The error codes (and their console texts) of socket calls.
enum SocketError : int32_t
{
    SOCKERR_NONE = 0,
    SOCKERR_INTR = 10004,
    SOCKERR_BADF = 10009,
    SOCKERR_ACCES = 10013,
    SOCKERR_FAULT = 10014,
    SOCKERR_INVAL = 10022,
    SOCKERR_MFILE = 10024,
    SOCKERR_WOULDBLOCK = 10035,
    SOCKERR_INPROGRESS = 10036,
    SOCKERR_ALREADY = 10037,
    SOCKERR_NOTSOCK = 10038,
    SOCKERR_DESTADDRREQ = 10039,
    SOCKERR_MSGSIZE = 10040,
    SOCKERR_PROTOTYPE = 10041,
    SOCKERR_NOPROTOOPT = 10042,
    SOCKERR_PROTONOSUPPORT = 10043,
    SOCKERR_OPNOTSUPP = 10045,
    SOCKERR_ADDRINUSE = 10048,
    SOCKERR_CONNRESET = 10054,
    SOCKERR_TIMEDOUT = 10060,
    SOCKERR_CONNREFUSED = 10061,
    SOCKERR_SERVICE_NOT_FOUND = 10108,
    // Resolver failures: host not found, try again, unrecoverable.
    SOCKERR_HOST_NOT_FOUND = 11001,
    SOCKERR_TRY_AGAIN = 11002,
    SOCKERR_NO_RECOVERY = 11003,
    SOCKERR_OTHER = 10000,
};

// The code of the last failed socket call on this thread.
int32_t Socket_LastError();
// The console line for a code ("Error (WSAEINTR): interrupted system call\n"), or null.
const char* Socket_ErrorText(int32_t code);

// A new socket (TCP stream or UDP datagram), or kNoSocket.
int Socket_Open(bool udp);
bool Socket_SetNoDelay(int s);
bool Socket_SetNoLinger(int s);
bool Socket_SetBroadcast(int s);
// 0, or the failing call's error code.
int32_t Socket_SetTimeouts(int s, int32_t receiveMs, int32_t sendMs);
int32_t Socket_BindAny(int s, int32_t port);
// Binds to 127.0.0.1 only (the debugger link: nothing outside this machine may reach it).
int32_t Socket_BindLoopback(int s, int32_t port);
int32_t Socket_Listen(int s, int32_t backlog);
// A new non-blocking socket for a waiting client with its address, or kNoSocket.
int Socket_Accept(int s, char address[16], int32_t* port);
// Starts a connect: 0 connected, 1 in progress, else an error code.
int32_t Socket_ConnectStart(int s, const uint8_t address[4], int32_t port);
// Waits up to ms for a connect in progress: 1 connected, 0 still waiting, else an error code.
int32_t Socket_ConnectWait(int s, int32_t ms);
// For each socket, whether it is readable (data, a waiting client, end of stream or an error),
// waiting at most timeoutMicros. The number ready, or -1.
int Socket_PollReadable(const int* sockets, bool* ready, int count, int32_t timeoutMicros);
// Bytes waiting to be read (0 when the query fails).
int32_t Socket_BytesAvailable(int s);
// Reads what is there, never waiting: bytes read, 0 at the end of the stream, -1 when nothing is
// waiting or on an error.
int64_t Socket_Recv(int s, void* data, size_t size);
// Sends everything, waiting up to timeoutMs in all for room; the bytes sent (fewer on time-out or
// error, -1 when nothing went).
int64_t Socket_Send(int s, const void* data, size_t size, int32_t timeoutMs);
// One datagram, never waiting: its size (0 for an empty one), -1 when none is waiting.
int64_t Socket_RecvFrom(int s, void* data, size_t size, char address[16], int32_t* port);
int64_t Socket_SendTo(int s, const uint8_t address[4], int32_t port, const void* data, size_t size);
// Shuts both directions and closes; nothing for kNoSocket.
void Socket_Close(int s);
// The IPv4 address of a host ("localhost", dotted text or a name): 0, or a resolver code.
int32_t Socket_Resolve(const char* host, uint8_t address[4]);
// The local port a socket is bound to (tests bind port 0), or -1.
int32_t Socket_LocalPort(int s);
