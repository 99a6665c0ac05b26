// Networking_Network: the socket table that scripts index with network ids (64 slots), the
// network events ("other" event 68, with `async_load` holding one reused ds_map), and the
// per-step servicing. Unlike other asynchronous results, network events run at the moment the
// socket layer notices the change (inside Network_Update, or inside network_connect while it
// waits for the handshake). Main thread only.
#pragma once
#include <cstdint>

class CSocket;
class CServer;

constexpr int32_t kNetworkSlots = 64;

struct NetworkSlot
{
    bool used;
    bool accepted; // a client a server accepted (the server reads it)
    CSocket* socket;
    CServer* server;
};
extern NetworkSlot NetworkSlots[kNetworkSlots];

// The first free slot, marked used; -1 when all are taken.
int32_t Network_AllocSlot();
// Empties every slot (destroying what they hold).
void Network_ResetSlots();
// Services every server (also while network_connect waits for a handshake).
void Network_ServiceServers();
// Frees a slot and what it holds; no disconnect event. Inside an event the objects are freed when
// the socket layer returns.
void Network_DestroySocket(int32_t id);
// Frees the slot that holds this socket; the slot, or -1.
int32_t Network_FreeSlotOf(CSocket* socket);

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected);
void Network_PostConnectResult(int32_t socketId, bool succeeded);
// The buffer's use count is raised during the event, so a script cannot delete it under us.
void Network_PostDataEvent(int32_t socketId, int32_t bufferId, int32_t size);

// The event performer: instances' other-event 68 (data events even while a room change is
// pending). Tests install their own.
using NetworkEventRunner = void (*)(bool dataEvent);
void Network_SetEventRunner(NetworkEventRunner runner);
// The networking map (-1 before the first event).
int32_t Network_MapId();

// Held while the socket layer works on sockets and servers: objects destroyed meanwhile (by a
// script in an event) are freed when the outermost holder returns.
class NetworkLayerScope
{
  public:
    NetworkLayerScope();
    ~NetworkLayerScope();
    NetworkLayerScope(const NetworkLayerScope&) = delete;
    NetworkLayerScope& operator=(const NetworkLayerScope&) = delete;
};
// Whether the socket layer is at work (objects must then be retired, not deleted).
bool Network_InLayer();
void Network_Retire(CSocket* socket);
void Network_Retire(CServer* server);

// "-networkdebug": packets sent and delivered are dumped on the console.
bool Network_DebugEnabled();
void Network_HexDump(const uint8_t* data, int32_t size);
