// The socket table, network events and per-step servicing (see Networking_Network.h).
#include "Networking/Networking_Network.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Networking/Networking_HTTP.h"
#include "Networking/Networking_Socket.h"
#include "Networking/Networking_Startup.h"
#include "Run/Run_Main.h"
#include "Runner/Runner_CommandLine.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

// Keeps the table that ties script ids to sockets and servers, and turns what the socket layer
// notices into events through one reused map. Network_Update walks the table to poll pending
// connects, service servers and read free-standing sockets. An event runs at once, inside that
// walk, and its script may destroy the objects in use, so the table is looked at again afterwards.
// While a NetworkLayerScope is held, destroyed objects go on the retired lists, which the
// outermost scope empties.
NetworkSlot NetworkSlots[kNetworkSlots];

namespace
{
int32_t g_MapId = -1;
const CDS_Map* g_Map = nullptr; // what g_MapId held: a script may destroy the map in an event
NetworkEventRunner g_Runner = Events_Network;
int g_LayerDepth = 0;
std::vector<CSocket*> g_RetiredSockets;
std::vector<CServer*> g_RetiredServers;

// Each pass swaps the lists into locals before deleting, so an object retired during the deletes
// lands in the emptied lists and is taken by the next pass.
void FreeRetired()
{
    while (!g_RetiredSockets.empty() || !g_RetiredServers.empty())
    {
        std::vector<CSocket*> sockets;
        sockets.swap(g_RetiredSockets);
        std::vector<CServer*> servers;
        servers.swap(g_RetiredServers);
        for (CSocket* s : sockets)
            delete s;
        for (CServer* s : servers)
            delete s;
    }
}

// Makes or empties the networking map.
void ResetAsyncMap()
{
    // An empty slot or another map there means ours was destroyed; forgetting the id makes a new
    // map and leaves a stranger's entries alone.
    if (g_MapId >= 0 && DsMapTable.Get(g_MapId) != g_Map) g_MapId = -1;
    if (g_MapId < 0)
    {
        g_MapId = DsMap_AllocId();
        auto* map = new CDS_Map(8);
        DsMapTable.slots[g_MapId] = map;
        g_Map = map;
    }
    else
        DsMapTable.Get(g_MapId)->Clear();
}

void Run(bool dataEvent)
{
    // Events can nest, for example when a script connects and the wait services servers, so the
    // outer value is put back afterwards.
    int32_t previous = AsyncLoadMapId;
    AsyncLoadMapId = g_MapId;
    g_Runner(dataEvent);
    AsyncLoadMapId = previous;
}

// Callers further up the stack may still hold the pointer while a scope is open, so the delete
// then waits; outside one it happens here.
void Discard(CSocket* socket)
{
    if (g_LayerDepth > 0)
        Network_Retire(socket);
    else
        delete socket;
}

void Discard(CServer* server)
{
    if (g_LayerDepth > 0)
        Network_Retire(server);
    else
        delete server;
}
} // namespace

NetworkLayerScope::NetworkLayerScope()
{
    ++g_LayerDepth;
}

NetworkLayerScope::~NetworkLayerScope()
{
    // With two nested scopes the inner one only lowers the depth from 2 to 1; the outer one brings
    // it to 0 and frees.
    if (--g_LayerDepth == 0) FreeRetired();
}

bool Network_InLayer()
{
    return g_LayerDepth > 0;
}

// Closes the handle at once and leaves only the memory for later; m_destroyed ends the read loops.
// Retire a socket once only, since the list is not checked for duplicates and each entry is
// deleted.
void Network_Retire(CSocket* socket)
{
    socket->m_destroyed = true;
    socket->Shutdown();
    g_RetiredSockets.push_back(socket);
}

void Network_Retire(CServer* server)
{
    server->m_destroyed = true;
    if (server->m_socket) server->m_socket->m_destroyed = true;
    g_RetiredServers.push_back(server);
}

int32_t Network_AllocSlot()
{
    for (int32_t i = 0; i < kNetworkSlots; ++i)
        if (!NetworkSlots[i].used)
        {
            NetworkSlots[i] = {true, false, nullptr, nullptr};
            return i;
        }
    return -1;
}

void Network_ResetSlots()
{
    for (int32_t i = 0; i < kNetworkSlots; ++i)
        Network_DestroySocket(i);
}

void Network_DestroySocket(int32_t id)
{
    if (id < 0 || id >= kNetworkSlots || !NetworkSlots[id].used) return;
    NetworkSlot slot = NetworkSlots[id];
    // Cleared before the teardown, so a second call for this id returns at the first test.
    NetworkSlots[id] = {false, false, nullptr, nullptr};
    if (CServer* server = slot.server)
    {
        // Its clients stay, as free-standing sockets of their own slots.
        for (int32_t i = 0; i < kNetworkSlots; ++i)
            if (NetworkSlots[i].used && NetworkSlots[i].socket && server->HasClient(NetworkSlots[i].socket))
                NetworkSlots[i].accepted = false;
        // Element 0 is the server's own socket: {own, A, B} shrinks to {own}, and HasClient then
        // denies A and B.
        if (server->m_list.size() > 1) server->m_list.erase(server->m_list.begin() + 1, server->m_list.end());
        Discard(server);
    }
    if (CSocket* socket = slot.socket)
    {
        // Servers must forget the socket before it is freed, or their lists would keep a dangling
        // pointer.
        for (NetworkSlot& s : NetworkSlots)
            if (s.used && s.server) s.server->RemoveClient(socket);
        socket->Shutdown();
        socket->m_handshake = HANDSHAKE_GONE;
        Discard(socket);
    }
}

int32_t Network_FreeSlotOf(CSocket* socket)
{
    for (int32_t i = 0; i < kNetworkSlots; ++i)
        if (NetworkSlots[i].used && NetworkSlots[i].socket == socket)
        {
            Network_DestroySocket(i);
            return i;
        }
    Discard(socket);
    return -1;
}

void Network_ServiceServers()
{
    NetworkLayerScope scope;
    for (NetworkSlot& slot : NetworkSlots)
        if (slot.used && slot.server) slot.server->Service();
}

void Network_Update()
{
    NetworkLayerScope scope;
    for (int32_t i = 0; i < kNetworkSlots; ++i)
    {
        NetworkSlot& slot = NetworkSlots[i];
        if (!slot.used) continue;
        if (slot.socket) slot.socket->PollConnect();
        if (!slot.used) continue; // destroyed in its connect-result event
        // Accepted clients are left to their server; other sockets are read only with a receive
        // buffer and no connect pending.
        if (slot.server)
            slot.server->Service();
        else if (slot.socket && !slot.accepted && !slot.socket->m_receive.empty() && !slot.socket->m_connecting)
        {
            if (slot.socket->m_kind == 1)
                slot.socket->ReceiveDatagrams();
            else if (slot.socket->m_kind == 0)
                slot.socket->ReceiveStream(nullptr);
        }
    }
}

void Network_Shutdown()
{
    HTTP_Shutdown();
    Network_ResetSlots();
    FreeRetired();
}

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected)
{
    ResetAsyncMap();
    DsMap_AddRealFast(g_MapId, "type", connected ? 1 : 2);
    DsMap_AddRealFast(g_MapId, "id", serverId);
    DsMap_AddRealFast(g_MapId, "socket", socketId);
    DsMap_AddRealFast(g_MapId, "port", port);
    DsMap_AddStringFast(g_MapId, "ip", ip ? ip : "");
    Run(false);
}

void Network_PostConnectResult(int32_t socketId, bool succeeded)
{
    ResetAsyncMap();
    DsMap_AddRealFast(g_MapId, "type", 4);
    DsMap_AddRealFast(g_MapId, "socket", socketId);
    DsMap_AddRealFast(g_MapId, "succeeded", succeeded ? 1 : 0);
    Run(false);
}

void Network_PostDataEvent(int32_t socketId, int32_t bufferId, int32_t size)
{
    ResetAsyncMap();
    // A datagram server's own socket holds the sender of the last datagram, so it supplies the
    // address; an id outside the table gives an empty ip and port 0.
    const CSocket* from = nullptr;
    if (socketId >= 0 && socketId < kNetworkSlots && NetworkSlots[socketId].used)
        from = NetworkSlots[socketId].server ? NetworkSlots[socketId].server->m_socket : NetworkSlots[socketId].socket;
    DsMap_AddRealFast(g_MapId, "type", 3);
    DsMap_AddRealFast(g_MapId, "id", socketId);
    DsMap_AddRealFast(g_MapId, "buffer", bufferId);
    DsMap_AddRealFast(g_MapId, "size", size);
    DsMap_AddStringFast(g_MapId, "ip", from ? from->m_address : "");
    DsMap_AddRealFast(g_MapId, "port", from ? from->m_port : 0);
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer) ++buffer->m_useCount;
    Run(true);
    // The count is lowered only if the id still names the same object after the script has run.
    if (buffer && Buffer_Get(bufferId) == buffer) --buffer->m_useCount;
}

void Network_SetEventRunner(NetworkEventRunner runner)
{
    g_Runner = runner ? runner : Events_Network;
}

int32_t Network_MapId()
{
    return g_MapId;
}

bool Network_DebugEnabled()
{
    return CommandLine_Switches().networkDebug;
}

void Network_HexDump(const uint8_t* data, int32_t size)
{
    for (int32_t line = 0; line < size; line += 16)
    {
        // A full line takes 12 + 48 + 1 + 32 = 93 characters, so it fits; 20 bytes make one line
        // of 16 and one of 4.
        char text[160];
        int at = std::snprintf(text, sizeof text, "%08x :: ", line);
        int32_t end = line + 16 < size ? line + 16 : size;
        for (int32_t i = line; i < end; ++i)
            at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " %02x", data[i]);
        at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "\t");
        for (int32_t i = line; i < end; ++i)
            at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " %c",
                                std::isalnum(data[i]) ? data[i] : '.');
        OutputConsole->Output("%s\n", text);
    }
}
