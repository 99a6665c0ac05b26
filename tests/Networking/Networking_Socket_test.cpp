// Sockets, servers and network events through the built-ins, against peers in this process and
// Python peers (struct framing, split and merged writes, lying lengths, empty datagrams).
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Function/Function_DS.h"
#include "Function/Function_Register.h"
#include "Linux/Platform.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"
#include "Networking/Networking_Startup.h"
#include "Support/BuiltinCaller.h"
#include "Support/DS_Map.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// A copy of one network event, kept after the event is over. A field stays -1 when the map has no
// real number under its key. The types met here are 1 for a connect or disconnect pair's opening,
// 2 for its end, 3 for data and 4 for the outcome of a non-blocking connect.
struct Event
{
    int type = 0, id = -1, socket = -1, size = -1, port = -1, succeeded = -1;
    std::string ip, bytes;
};

std::vector<Event> g_Events;
std::function<void(const Event&)> g_OnEvent;

// The key is a Value owned here and is released before the entry is read, which is fine because
// the entry belongs to the map. A missing key and a value of another kind both give -1.
double MapReal(CDS_Map* m, const char* key)
{
    Value k{};
    Value_SetString(k, key);
    DsMapEntry* e = m->Find(k);
    Value_Release(k);
    return e && e->value.Kind() == VALUE_REAL ? e->value.real : -1;
}

// Called by the network layer for each event while its map is filled in. It copies the fields out
// at once, so the tests can compare them after later events have come.
void Capture(bool)
{
    CDS_Map* m = DsMap_GetById(Network_MapId());
    ASSERT_NE(m, nullptr);
    Event e;
    e.type = int(MapReal(m, "type"));
    e.id = int(MapReal(m, "id"));
    e.socket = int(MapReal(m, "socket"));
    e.size = int(MapReal(m, "size"));
    e.port = int(MapReal(m, "port"));
    e.succeeded = int(MapReal(m, "succeeded"));
    Value k{};
    Value_SetString(k, "ip");
    if (DsMapEntry* ip = m->Find(k)) e.ip = ip->value.str ? ip->value.str : "";
    Value_Release(k);
    // Only data events have a buffer looked up. With size 0 the bytes stay empty, so an empty
    // packet is told from a missing one by its size, 0 against -1.
    if (e.type == 3)
    {
        IBuffer* b = Buffer_Get(int(MapReal(m, "buffer")));
        EXPECT_NE(b, nullptr);
        if (b && e.size > 0) e.bytes.assign(reinterpret_cast<char*>(b->GetData()), size_t(e.size));
    }
    g_Events.push_back(e);
    // The hook runs last, so CountOf already includes this event and the hook may destroy the map.
    // It gets the local copy, not the vector's element, so a growing g_Events cannot invalidate
    // the reference.
    if (g_OnEvent) g_OnEvent(e);
}

// Fixture that drives the built-ins by name and watches them from outside: Capture fills g_Events,
// Console reads the log, and StepUntil runs Network_Update until a condition on either of them
// holds. Events arise only while the layer is being called, so a test that waits without stepping
// would see nothing new.
class Sockets : public ::testing::Test, public BuiltinCaller
{
  protected:
    void SetUp() override
    {
        Code_Function_Free();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        BufferFunctions_Register();
        NetworkingFunctions_Register();
        Network_SetEventRunner(Capture);
        g_Events.clear();
        g_OnEvent = nullptr;
        // These globals outlive a test and TearDown does not restore them, so each test begins by
        // setting them.
        NetworkConnectTimeoutMs = 5000;
        NetworkNonBlockingConnect = false;
        // mkstemp writes the chosen name over the X characters, so this must be a writable array.
        // The descriptor is closed because the console is given the file by name.
        char path[] = "/tmp/vantor_net_log_XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        log = path;
        Console_SetLogFile(false, log.c_str());
    }
    // The peers are joined first: destroying a std::thread that is still joinable ends the
    // process. Each thread lasts as long as its Python script, so a script has to finish by itself
    // even when the test has failed early.
    void TearDown() override
    {
        for (std::thread& t : peers)
            t.join();
        Network_Shutdown();
        Network_SetEventRunner(nullptr);
        g_OnEvent = nullptr;
        Value_Release(last);
        Buffer_FreeAll();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        Console_SetLogFile(false, nullptr);
        unlink(log.c_str());
    }
    std::string log;
    std::vector<std::thread> peers;

    // Reads the whole log from the start on each call, so a search also finds messages from
    // earlier steps. A file that cannot be opened reads as empty text.
    std::string Console() const
    {
        std::string text;
        if (FILE* f = std::fopen(log.c_str(), "rb"))
        {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }
    // Steps the socket layer until `done` holds (a generous cap keeps a broken peer from hanging
    // the suite; it is no timing assertion).
    bool StepUntil(const std::function<bool()>& done, int cap = 3000)
    {
        // The condition is tested before each step and once more after the loop, so it must bear
        // being called repeatedly. The default cap is 3000 waits of 2 ms, at least 6 seconds.
        for (int i = 0; i < cap && !done(); ++i)
        {
            Network_Update();
            usleep(2000);
        }
        return done();
    }
    size_t CountOf(int type) const
    {
        size_t n = 0;
        for (const Event& e : g_Events)
            n += e.type == type;
        return n;
    }
    // The servers here are created with port 0 and the system chooses the real one. The id must
    // name a live server, so read the port before destroying it.
    int ServerPort(double id) const { return NetworkSlots[int(id)].server->m_socket->m_port; }
    // Empty input still gets a buffer of one byte. The bytes are copied straight into its memory,
    // so the size passed to a send call decides how much of them goes out.
    double BufferWith(const std::string& bytes)
    {
        double id = Real("buffer_create", {R(bytes.size() ? double(bytes.size()) : 1), R(BUFFER_GROW), R(1)});
        IBuffer* b = Buffer_Get(int(id));
        std::copy(bytes.begin(), bytes.end(), b->GetData());
        return id;
    }
    // A Python peer run on its own thread; it gets the port as its first argument.
    void Peer(const std::string& body, int port)
    {
        // The imports and the port are put in front of each body, so a body can use socket,
        // struct, time and port directly.
        std::string script = "import socket,struct,sys,time\nport=int(sys.argv[1])\n" + body;
        char path[] = "/tmp/vantor_peer_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, script.data(), script.size()), ssize_t(script.size()));
        close(fd);
        std::string cmd = "python3 " + std::string(path) + " " + std::to_string(port) + "; rm -f " + path;
        // The command is captured by value because the thread outlives this function. The shell
        // removes the script once Python has ended.
        peers.emplace_back([cmd] { (void)std::system(cmd.c_str()); });
    }
};

TEST_F(Sockets, FramedServerAndClientInOneGame)
{
    double server = Real("network_create_server", {R(0), R(0), R(4)});
    ASSERT_GE(server, 0);
    double client = Real("network_create_socket", {R(0)});
    ASSERT_GE(client, 0);
    // The connect waits for the handshake while serving this game's server.
    EXPECT_EQ(Real("network_connect", {R(client), S("localhost"), R(ServerPort(server))}), 0);
    // No stepping is needed before this check, since network_connect has already served the server
    // side while it waited.
    ASSERT_EQ(CountOf(1), 1u);
    // A copy, because later events can make the vector move its elements.
    const Event connect = g_Events[0];
    EXPECT_EQ(connect.id, server);
    EXPECT_EQ(connect.ip, "127.0.0.1");
    EXPECT_EQ(connect.port, ServerPort(server));
    int accepted = connect.socket;

    double payload = BufferWith("hello");
    // A packet is a 12-byte header and its payload: 5 bytes give 17, and a size of 0 still sends
    // the header, giving 12. The request for 99 bytes is cut to the buffer's 5 and gives 17 again.
    EXPECT_EQ(Real("network_send_packet", {R(client), R(payload), R(5)}), 17);
    EXPECT_EQ(Real("network_send_packet", {R(client), R(payload), R(0)}), 12);
    EXPECT_EQ(Real("network_send_packet", {R(accepted), R(payload), R(99)}), 17) << "cut at the buffer's end";
    ASSERT_TRUE(StepUntil([&] { return CountOf(3) >= 3; }));
    std::vector<Event> data;
    for (const Event& e : g_Events)
        if (e.type == 3) data.push_back(e);
    // The first two data events are the client's packets, read at the accepted socket. The third
    // went the other way and carries the client's id.
    EXPECT_EQ(data[0].id, accepted);
    EXPECT_EQ(data[0].bytes, "hello");
    EXPECT_EQ(data[1].size, 0);
    EXPECT_EQ(data[2].id, client);
    EXPECT_EQ(data[2].bytes, "hello");
    EXPECT_NE(Console().find("Socket Connected."), std::string::npos);

    // The -1 does not mean that nothing happened: the disconnect event awaited next shows that the
    // client's socket was closed.
    EXPECT_EQ(Real("network_destroy", {R(client)}), -1);
    ASSERT_TRUE(StepUntil([&] { return CountOf(2) == 1; }));
    EXPECT_EQ(g_Events.back().socket, accepted);
    EXPECT_FALSE(NetworkSlots[accepted].used);
}

TEST_F(Sockets, RawServerConnectsAtAcceptAndClientsOutliveTheirServer)
{
    double server = Real("network_create_server_raw", {R(0), R(0), R(2)});
    double client = Real("network_create_socket", {R(0)});
    // A raw connect returns without serving the server, so the connect event comes only from the
    // steps that follow.
    EXPECT_EQ(Real("network_connect_raw", {R(client), S("127.0.0.1"), R(ServerPort(server))}), 0);
    ASSERT_TRUE(StepUntil([&] { return CountOf(1) == 1; }));
    int accepted = g_Events[0].socket;
    EXPECT_EQ(g_Events[0].id, server);

    // A third client of a two-client server is refused and reported nowhere but the console.
    double second = Real("network_create_socket", {R(0)});
    double third = Real("network_create_socket", {R(0)});
    Real("network_connect_raw", {R(second), S("127.0.0.1"), R(ServerPort(server))});
    ASSERT_TRUE(StepUntil([&] { return CountOf(1) == 2; }));
    Real("network_connect_raw", {R(third), S("127.0.0.1"), R(ServerPort(server))});
    ASSERT_TRUE(StepUntil([&] { return Console().find("Client Refused: 127.0.0.1") != std::string::npos; }));
    // The refused client did connect at the TCP level. The server's farewell reaches it as raw
    // data on its own socket, while the count of connect events stays at 2.
    ASSERT_TRUE(StepUntil([&] { return CountOf(3) == 1; }));
    EXPECT_EQ(g_Events.back().id, third);
    EXPECT_EQ(g_Events.back().bytes, "VN:BYE");
    EXPECT_EQ(CountOf(1), 2u);

    // Raw bytes that are no packet arrive as they are.
    Real("network_destroy", {R(server)});
    double payload = BufferWith("raw!");
    // The result is 4, the payload alone, because a raw send adds no header.
    EXPECT_EQ(Real("network_send_raw", {R(client), R(payload), R(4)}), 4);
    ASSERT_TRUE(StepUntil([&] { return CountOf(3) == 2; }));
    EXPECT_EQ(g_Events.back().id, accepted) << "read as a socket of its own slot";
    EXPECT_EQ(g_Events.back().bytes, "raw!");
}

TEST_F(Sockets, StreamFramingSplitMergedAndLyingLengths)
{
    double server = Real("network_create_server_raw", {R(0), R(0), R(8)});
    // The header is three little-endian 32-bit words, the last being the payload length. The split
    // packet is cut after 14 bytes, which is the header and 2 of its 13 payload bytes, so the
    // server has to keep a partial packet between steps. The pauses keep the writes apart, so each
    // one tends to be read separately.
    Peer("def pk(b): return struct.pack('<III',0xDEADC0DE,12,len(b))+b\n"
         "s=socket.create_connection(('127.0.0.1',port))\n"
         "s.sendall(pk(b'one')+pk(b'two'))\n"                       // merged
         "time.sleep(0.3); p=pk(b'split-payload'); s.sendall(p[:14]); time.sleep(0.3); s.sendall(p[14:])\n"
         "time.sleep(0.3); s.sendall(b'plain text')\n"                // raw
         "time.sleep(0.3); s.sendall(struct.pack('<III',0xDEADC0DE,12,0x7fffffff)+b'x'*100)\n"
         "time.sleep(0.5); s.close()\n"
         "t=socket.create_connection(('127.0.0.1',port))\n"
         "t.sendall(struct.pack('<III',0xDEADC0DE,12,0xfffffff0)); time.sleep(0.5); t.close()\n",
         ServerPort(server));
    // The first and the last match differ only when the message stands in the log at least twice,
    // once for each lying length. With no match both searches give npos and the wait goes on.
    ASSERT_TRUE(StepUntil([&] { return Console().find("refused, closing") != Console().rfind("refused, closing"); }));
    std::vector<std::string> data;
    for (const Event& e : g_Events)
        if (e.type == 3) data.push_back(e.bytes);
    // Neither lying packet leaves a data event, and the 100 bytes sent after the first one are not
    // delivered as raw data either.
    EXPECT_EQ(data, (std::vector<std::string>{"one", "two", "split-payload", "plain text"}));
}

TEST_F(Sockets, DatagramsFramedRawAndEmpty)
{
    double server = Real("network_create_server", {R(1), R(0), R(4)});
    ASSERT_GE(server, 0);
    double client = Real("network_create_socket", {R(1)});
    double payload = BufferWith("dg");
    // Datagrams count the same way as stream packets: 12 bytes of header and 2 of payload make 14,
    // while the raw send of 0 bytes answers 0. That is a success, unlike the -1 for a host that
    // cannot be resolved.
    EXPECT_EQ(Real("network_send_udp", {R(client), S("127.0.0.1"), R(ServerPort(server)), R(payload), R(2)}), 14);
    EXPECT_EQ(Real("network_send_udp_raw", {R(client), S("127.0.0.1"), R(ServerPort(server)), R(payload), R(0)}), 0);
    EXPECT_EQ(Real("network_send_udp", {R(client), S("no-such-host.invalid"), R(1), R(payload), R(2)}), -1);
    ASSERT_TRUE(StepUntil([&] { return CountOf(3) == 2; }));
    // A datagram server has no accepted sockets, so the event carries the server's own id and the
    // sender's address.
    EXPECT_EQ(g_Events[0].id, server);
    EXPECT_EQ(g_Events[0].bytes, "dg");
    EXPECT_EQ(g_Events[0].ip, "127.0.0.1");
    EXPECT_EQ(g_Events[1].size, 0) << "an empty datagram still arrives";

}

TEST_F(Sockets, ASocketDestroyedInItsOwnEventIsFreedAfterTheLayerReturns)
{
    double server = Real("network_create_server_raw", {R(0), R(0), R(4)});
    double client = Real("network_create_socket", {R(0)});
    Real("network_connect_raw", {R(client), S("127.0.0.1"), R(ServerPort(server))});
    ASSERT_TRUE(StepUntil([&] { return CountOf(1) == 1; }));
    // Runs inside the read of the accepted socket, so the layer still has that socket and its
    // server in use when both are destroyed. The hook holds references to locals of this test.
    g_OnEvent = [&](const Event& e) {
        if (e.type != 3) return;
        Call("network_destroy", {R(e.id)});       // the accepted client, mid-read
        Call("network_destroy", {R(server)});     // and its server
        Call("buffer_delete", {R(e.socket)});     // harmless
    };
    double payload = BufferWith(std::string(5000, 'p'));
    // Two packets are queued so that a second data event would show up if the destroyed socket
    // were still read. The 20 extra steps after the first event give it the chance, and the count
    // must stay at 1.
    Real("network_send_packet", {R(client), R(payload), R(5000)});
    Real("network_send_packet", {R(client), R(payload), R(5000)});
    ASSERT_TRUE(StepUntil([&] { return CountOf(3) >= 1; }));
    for (int i = 0; i < 20; ++i)
        Network_Update();
    EXPECT_EQ(CountOf(3), 1u);
    EXPECT_FALSE(NetworkSlots[int(server)].used);
}

TEST_F(Sockets, EventBuffersCannotBeDeletedDuringTheEvent)
{
    double server = Real("network_create_server", {R(1), R(0), R(4)});
    double client = Real("network_create_socket", {R(1)});
    // The event's buffer is in use until the event returns, so the delete is refused with a
    // report. Capture has already copied what it needs before the map is destroyed here.
    g_OnEvent = [&](const Event&) {
        CDS_Map* m = DsMap_GetById(Network_MapId());
        Call("buffer_delete", {R(MapReal(m, "buffer"))});
        EXPECT_NE(std::string(Error_LastReportForTest()).find("Cannot delete buffer, it's in use"), std::string::npos);
        DsMap_Destroy(Network_MapId()); // the next event makes a new map
    };
    double payload = BufferWith("x");
    // Two sends, because only the second event shows that a new map is made. Capture fails if the
    // map's id leads to no map.
    for (int i = 0; i < 2; ++i)
        Real("network_send_udp_raw", {R(client), S("127.0.0.1"), R(ServerPort(server)), R(payload), R(1)});
    ASSERT_TRUE(StepUntil([&] { return CountOf(3) == 2; }));
}

TEST_F(Sockets, ArgumentsSettingsAndFailures)
{
    EXPECT_EQ(Real("network_set_config", {R(2), R(1)}), -1);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("network_set_config : unknown parameter"), std::string::npos);
    EXPECT_EQ(Real("network_set_config", {S("0"), R(1)}), 0);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Illegal argument type"), std::string::npos);
    EXPECT_EQ(Real("network_create_server", {R(0), R(0), R(119)}), -1);
    EXPECT_EQ(Real("network_destroy", {R(70)}), -1);
    double buffer = BufferWith("b");
    // Every call that did nothing answers a failure, never the 0 of a connect or a timeout set.
    const std::pair<const char*, std::function<double()>> refused[] = {
        {"connect on a free slot", [&] { return Real("network_connect", {R(63), S("localhost"), R(1)}); }},
        {"connect with a text id", [&] { return Real("network_connect", {S("0"), S("localhost"), R(1)}); }},
        {"raw connect to a number", [&] { return Real("network_connect_raw", {R(0), R(1), R(1)}); }},
        {"packet to no socket", [&] { return Real("network_send_packet", {R(-1), R(buffer), R(1)}); }},
        {"timeout on a free slot", [&] { return Real("network_set_timeout", {R(63), R(50), R(50)}); }},
        {"timeout on id -1", [&] { return Real("network_set_timeout", {R(-1), R(50), R(50)}); }},
        {"broadcast from a free slot",
         [&] { return Real("network_send_broadcast", {R(63), R(6510), R(buffer), R(1)}); }},
    };
    // The calls are stored as functions so that each runs here, in order, and a failure prints its
    // label. Slot 63 has to be unused at this point.
    for (const auto& [what, call] : refused)
        EXPECT_EQ(call(), -1) << what;
    EXPECT_EQ(Text("network_resolve", {S("localhost")}), "127.0.0.1");
    EXPECT_EQ(Text("network_resolve", {S("no-such-host.invalid")}), "");
    EXPECT_EQ(Real("network_receive_packet", {R(0), R(buffer), R(1)}), 0);
    double s = Real("network_create_socket", {R(1)});
    EXPECT_EQ(Real("network_set_timeout", {R(s), R(50), R(50)}), 0);

    // Nothing listens: refused at once. A listener with a full backlog: the time-out.
    double tcp = Real("network_create_socket", {R(0)});
    // A server is opened only to learn a port that was just free, then destroyed, so that a
    // connect to this port finds no listener.
    double closed = Real("network_create_server_raw", {R(0), R(0), R(1)});
    int port = ServerPort(closed);
    Real("network_destroy", {R(closed)});
    EXPECT_EQ(Real("network_connect_raw", {R(tcp), S("127.0.0.1"), R(port)}), -1);
    // The framed connect answers an error number here instead of -1. In the Windows socket
    // numbering, failed host lookups begin at 11001.
    EXPECT_GT(Real("network_connect", {R(tcp), S("no-such-host.invalid"), R(port)}), 11000);

    // Every slot taken: creation fails and changes nothing.
    for (int i = 0; i < kNetworkSlots; ++i)
        Call("network_create_socket", {R(2)});
    // The loop asks for kNetworkSlots sockets although some slots were taken before it, so its
    // last requests fail too and no slot is left for this one.
    EXPECT_EQ(Real("network_create_socket", {R(0)}), -1);
}

TEST_F(Sockets, NonBlockingConnectReportsItsOutcome)
{
    double server = Real("network_create_server_raw", {R(0), R(0), R(4)});
    Real("network_set_config", {R(1), R(1)});
    double client = Real("network_create_socket", {R(0)});
    // The 0 says only that the connect has begun. Its outcome comes later as an event of type 4,
    // which names the client's socket and has succeeded set to 1.
    EXPECT_EQ(Real("network_connect_raw", {R(client), S("127.0.0.1"), R(ServerPort(server))}), 0);
    ASSERT_TRUE(StepUntil([&] { return CountOf(4) == 1; }));
    // The server's connect event may come before or after the outcome, so the events are picked by
    // type and not by position.
    for (const Event& e : g_Events)
        if (e.type == 4)
        {
            EXPECT_EQ(e.socket, client);
            EXPECT_EQ(e.succeeded, 1);
        }
}

// Peers that announce the largest packet and send nothing more cost their headers, not 16 MiB
// each; one that then sends part of its packet costs about that part.
TEST_F(Sockets, AnnouncedLengthsAreNotReservedBeforeTheBytesCome)
{
    double server = Real("network_create_server_raw", {R(0), R(0), R(16)});
    Peer("hdr=struct.pack('<III',0xDEADC0DE,12,16*1024*1024)\n"
         "cs=[socket.create_connection(('127.0.0.1',port)) for i in range(8)]\n"
         "for c in cs: c.sendall(hdr)\n"
         "time.sleep(1.0); cs[0].sendall(b'p'*100000); time.sleep(1.5)\n"
         "for c in cs: c.close()\n",
         ServerPort(server));
    std::vector<int> accepted;
    g_OnEvent = [&](const Event& e) {
        if (e.type == 1) accepted.push_back(e.socket);
    };
    // Looks the slot up on each use instead of keeping a pointer, because the pointer is null once
    // the slot holds no socket.
    auto socketOf = [](int id) { return NetworkSlots[id].socket; };
    // Waits until all eight accepted sockets have parsed a header, seen by an expected length
    // above 0. The peers then stay silent for a second, which leaves time to measure the receive
    // buffers.
    ASSERT_TRUE(StepUntil([&] {
        int headers = 0;
        for (int id : accepted)
            headers += socketOf(id) && socketOf(id)->m_expected > 0;
        return headers == 8;
    }));
    for (int id : accepted)
        EXPECT_LT(socketOf(id)->m_receive.size(), 65536u);
    ASSERT_TRUE(StepUntil([&] {
        for (int id : accepted)
            if (socketOf(id) && socketOf(id)->m_collected >= 100000 + kPacketHeaderSize) return true;
        return false;
    }));
    // The one busy peer has collected 100012 bytes, header included. The limit of 1 MiB leaves
    // room for a buffer that grows in steps, yet is far below the announced 16 MiB.
    for (int id : accepted)
        EXPECT_LT(socketOf(id)->m_receive.size(), size_t(1) << 20);
}

// A flood of raw bytes is delivered in events of at most 16 MiB, a step at a time.
TEST_F(Sockets, RawFloodIsBoundedPerStep)
{
    double server = Real("network_create_server_raw", {R(0), R(0), R(4)});
    // 40 MiB is more than two full events of 16 MiB can hold, so the flood needs at least three.
    const long long total = 40LL << 20;
    Peer("s=socket.create_connection(('127.0.0.1',port))\nchunk=b'z'*(1<<20)\n"
         "for i in range(40): s.sendall(chunk)\ns.close()\n",
         ServerPort(server));
    long long received = 0;
    int biggest = 0;
    g_OnEvent = [&](const Event& e) {
        if (e.type != 3) return;
        received += e.size;
        biggest = std::max(biggest, e.size);
    };
    // The larger cap allows about 40 seconds. The comparison is >= so that surplus bytes end the
    // wait and are then reported by the exact check below.
    ASSERT_TRUE(StepUntil([&] { return received >= total; }, 20000));
    EXPECT_EQ(received, total);
    EXPECT_LE(biggest, kMaxPacketLength);
}
} // namespace
