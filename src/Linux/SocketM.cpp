// IPv4 sockets over POSIX (see Platform_Socket.h).
#include "Linux/Platform_Socket.h"

#include "Linux/Platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// Wraps non-blocking Linux sockets behind calls that report failures as SOCKERR codes. Failing
// system calls go through Fail, which translates errno and stores the code per thread, so
// Socket_LastError must be read on the thread that made the call. A client opens a socket, starts
// the connection and polls ConnectWait until it settles; a server binds, listens and accepts.
// Sending can wait up to a deadline, while receiving returns at once, so PollReadable is the place
// to wait for data.
thread_local int32_t g_LastError = 0;

int32_t FromErrno(int e)
{
    switch (e)
    {
    case EINTR: return SOCKERR_INTR;
    case EBADF: return SOCKERR_BADF;
    case EACCES:
    case EPERM: return SOCKERR_ACCES;
    case EFAULT: return SOCKERR_FAULT;
    case EINVAL: return SOCKERR_INVAL;
    case EMFILE:
    case ENFILE: return SOCKERR_MFILE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this case covers both.
    case EAGAIN: return SOCKERR_WOULDBLOCK;
    case EINPROGRESS: return SOCKERR_INPROGRESS;
    case EALREADY: return SOCKERR_ALREADY;
    case ENOTSOCK: return SOCKERR_NOTSOCK;
    case EDESTADDRREQ: return SOCKERR_DESTADDRREQ;
    case EMSGSIZE: return SOCKERR_MSGSIZE;
    case EPROTOTYPE: return SOCKERR_PROTOTYPE;
    case ENOPROTOOPT: return SOCKERR_NOPROTOOPT;
    case EPROTONOSUPPORT: return SOCKERR_PROTONOSUPPORT;
    case EOPNOTSUPP: return SOCKERR_OPNOTSUPP;
    case EADDRINUSE: return SOCKERR_ADDRINUSE;
    case ECONNRESET:
    // Writing to a connection the peer has closed is reported the same way as a reset.
    case EPIPE: return SOCKERR_CONNRESET;
    case ETIMEDOUT: return SOCKERR_TIMEDOUT;
    case ECONNREFUSED: return SOCKERR_CONNREFUSED;
    default: return SOCKERR_OTHER;
    }
}

// Must be called straight after the failing call, before anything else can change errno.
int32_t Fail()
{
    g_LastError = FromErrno(errno);
    return g_LastError;
}

// The four address bytes are already in network order and are copied as they stand; only the port
// needs swapping.
sockaddr_in MakeAddress(const uint8_t address[4], int32_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&a.sin_addr, address, 4);
    return a;
}

void AddressText(const sockaddr_in& a, char text[16], int32_t* port)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&a.sin_addr);
    std::snprintf(text, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    if (port) *port = ntohs(a.sin_port);
}

bool SetOption(int s, int level, int name, int value)
{
    if (setsockopt(s, level, name, &value, sizeof value) == 0) return true;
    Fail();
    return false;
}
} // namespace

int32_t Socket_LastError()
{
    return g_LastError;
}

// Returns static text that ends in its own newline. Codes without a row, such as SOCKERR_OTHER,
// give null, so the caller must check.
const char* Socket_ErrorText(int32_t code)
{
    struct Text
    {
        int32_t code;
        const char* text;
    };
    static const Text kTexts[] = {
        {SOCKERR_INTR, "Error (WSAEINTR): interrupted system call\n"},
        {SOCKERR_BADF, "Error (WSAEBADF): bad file number\n"},
        {SOCKERR_ACCES, "Error (WSAEACCES): permission denied\n"},
        {SOCKERR_FAULT, "Error (WSAEFAULT): bad address\n"},
        {SOCKERR_INVAL, "Error (WSAEINVAL): invalid argument\n"},
        {SOCKERR_MFILE, "Error (WSAEMFILE): too many open files\n"},
        {SOCKERR_WOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {SOCKERR_INPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {SOCKERR_ALREADY, "Error (WSAEALREADY): operation already in progress\n"},
        {SOCKERR_NOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
        {SOCKERR_DESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
        {SOCKERR_MSGSIZE, "Error (WSAEMSGSIZE): message too long\n"},
        {SOCKERR_PROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
        {SOCKERR_NOPROTOOPT, "Error (WSAENOPROTOOPT): bad protocol option\n"},
        {SOCKERR_PROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {SOCKERR_OPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
        {SOCKERR_TIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {SOCKERR_CONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
        {SOCKERR_SERVICE_NOT_FOUND, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
    };
    for (const Text& t : kTexts)
        if (t.code == code) return t.text;
    return nullptr;
}

int Socket_Open(bool udp)
{
    // Both flags are set at creation, so the socket is never briefly blocking or inheritable by a
    // program started from another thread.
    int s = socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   udp ? IPPROTO_UDP : IPPROTO_TCP);
    if (s < 0) Fail();
    return s < 0 ? kNoSocket : s;
}

bool Socket_SetNoDelay(int s)
{
    return SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool Socket_SetNoLinger(int s)
{
    // With lingering switched off, close returns at once and the system goes on sending queued
    // data in the background.
    linger l{0, 0};
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0) return true;
    Fail();
    return false;
}

bool Socket_SetBroadcast(int s)
{
    return SetOption(s, SOL_SOCKET, SO_BROADCAST, 1);
}

// Both options are tried even if the first fails, and the first failure is the one returned and
// stored.
int32_t Socket_SetTimeouts(int s, int32_t receiveMs, int32_t sendMs)
{
    int32_t result = 0;
    for (auto [name, ms] : {std::pair{SO_RCVTIMEO, receiveMs}, std::pair{SO_SNDTIMEO, sendMs}})
    {
        // 1500 ms becomes 1 second and 500000 microseconds. A zero time means no timeout to the
        // system, and negative values are turned into that.
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        if (ms < 0) tv = {0, 0};
        if (setsockopt(s, SOL_SOCKET, name, &tv, sizeof tv) != 0 && result == 0) result = Fail();
    }
    return result;
}

int32_t Socket_BindAny(int s, int32_t port)
{
    // Allows binding again while old connections on the port are still winding down. A failure
    // here doesn't stop the bind.
    SetOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : Fail();
}

int32_t Socket_BindLoopback(int s, int32_t port)
{
    SetOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Binding to the loopback address makes the port reachable from this machine only.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : Fail();
}

int32_t Socket_Listen(int s, int32_t backlog)
{
    return listen(s, backlog) == 0 ? 0 : Fail();
}

int Socket_Accept(int s, char address[16], int32_t* port)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // On Linux an accepted socket doesn't inherit the listener's non-blocking flag, so the flags
    // are given again. With no connection pending this fails at once with SOCKERR_WOULDBLOCK.
    int c = accept4(s, reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0)
    {
        Fail();
        return kNoSocket;
    }
    AddressText(a, address, port);
    return c;
}

// Gives 0 when connected at once, 1 when the attempt is under way and Socket_ConnectWait must
// follow, and otherwise an error code.
int32_t Socket_ConnectStart(int s, const uint8_t address[4], int32_t port)
{
    sockaddr_in a = MakeAddress(address, port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    return errno == EINPROGRESS ? 1 : Fail();
}

// Gives 1 once connected and 0 while still pending, including after an interrupted wait, so the
// caller can simply call again. Any other value is an error code.
int32_t Socket_ConnectWait(int s, int32_t ms)
{
    pollfd p{s, POLLOUT, 0};
    // poll takes a negative time as no limit, so it is raised to 0 to keep the call from hanging.
    int n = poll(&p, 1, ms < 0 ? 0 : ms);
    if (n < 0) return errno == EINTR ? 0 : Fail();
    if (n == 0) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket also turns writable when the connection attempt fails, so only SO_ERROR tells
    // success from failure. Its value is put into errno for Fail to translate.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail();
    if (error == 0) return 1;
    errno = error;
    return Fail();
}

int Socket_PollReadable(const int* sockets, bool* ready, int count, int32_t timeoutMicros)
{
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        fds[static_cast<size_t>(i)] = {sockets[i], POLLIN, 0};
    // ppoll takes nanoseconds, which keeps the microsecond precision that poll would lose: 1500000
    // becomes 1 second and 500000000 nanoseconds.
    timespec ts{timeoutMicros / 1000000, (timeoutMicros % 1000000) * 1000L};
    int n = ppoll(fds.data(), fds.size(), &ts, nullptr);
    if (n < 0)
    {
        Fail();
        return -1;
    }
    for (int i = 0; i < count; ++i)
        ready[i] = (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return n;
}

int32_t Socket_BytesAvailable(int s)
{
    int n = 0;
    // A failed query gives 0, just like an empty queue.
    return ioctl(s, FIONREAD, &n) == 0 ? n : 0;
}

// On a TCP socket 0 means the peer has closed its side; having no data yet gives -1 with
// SOCKERR_WOULDBLOCK.
int64_t Socket_Recv(int s, void* data, size_t size)
{
    ssize_t n = recv(s, data, size, MSG_DONTWAIT);
    if (n < 0) Fail();
    return n;
}

// Sends as much as it can before the deadline and returns the count, which may be less than size.
// It gives -1 only if nothing went out; after a partial send, Socket_LastError tells why it
// stopped.
int64_t Socket_Send(int s, const void* data, size_t size, int32_t timeoutMs)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    int64_t deadline = Platform_MonotonicMicros() + static_cast<int64_t>(timeoutMs) * 1000;
    while (sent < size)
    {
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE, which would
        // end the process by default.
        ssize_t n = send(s, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
        {
            Fail();
            break;
        }
        // Whole milliseconds are counted, so less than one left is already a timeout. With a
        // timeout of 0, data is sent only as long as the system takes it without waiting.
        int64_t left = (deadline - Platform_MonotonicMicros()) / 1000;
        if (left <= 0)
        {
            g_LastError = SOCKERR_TIMEDOUT;
            break;
        }
        pollfd p{s, POLLOUT, 0};
        // The result isn't needed: whatever ended the wait, the loop tries to send again and
        // checks the time.
        poll(&p, 1, static_cast<int>(left));
    }
    return sent == 0 && size > 0 ? -1 : static_cast<int64_t>(sent);
}

// Each call takes one datagram, and whatever doesn't fit into size is discarded by the system. The
// sender's address is written only on success.
int64_t Socket_RecvFrom(int s, void* data, size_t size, char address[16], int32_t* port)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ssize_t n = recvfrom(s, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &length);
    if (n < 0)
    {
        Fail();
        return -1;
    }
    AddressText(a, address, port);
    return n;
}

int64_t Socket_SendTo(int s, const uint8_t address[4], int32_t port, const void* data, size_t size)
{
    sockaddr_in a = MakeAddress(address, port);
    ssize_t n = sendto(s, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0) Fail();
    return n;
}

void Socket_Close(int s)
{
    if (s == kNoSocket) return;
    // shutdown ends the connection itself, even if another descriptor still refers to the same
    // socket; close alone gives up just this one.
    shutdown(s, SHUT_RDWR);
    close(s);
}

// Takes dotted addresses directly and asks the resolver, which may block, only for real names. The
// result is four bytes in network order, ready for MakeAddress.
int32_t Socket_Resolve(const char* host, uint8_t address[4])
{
    if (!host) return SOCKERR_HOST_NOT_FOUND;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) == 1)
    {
        std::memcpy(address, &a, 4);
        return 0;
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. The first result is
    // used.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || !found)
    {
        // glibc's codes are small negatives that collide with the send failures (-2, -3).
        g_LastError = rc == EAI_AGAIN ? SOCKERR_TRY_AGAIN : (rc == EAI_FAIL ? SOCKERR_NO_RECOVERY : SOCKERR_HOST_NOT_FOUND);
        if (found) freeaddrinfo(found);
        return g_LastError;
    }
    std::memcpy(address, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
    freeaddrinfo(found);
    return 0;
}

// After binding to port 0 this is how to learn which port the system chose. It gives -1 on
// failure.
int32_t Socket_LocalPort(int s)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) return -1;
    return ntohs(a.sin_port);
}
