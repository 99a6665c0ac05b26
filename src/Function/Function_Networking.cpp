// The networking group of built-ins: sockets and servers by network id (the 64-slot socket
// table), sends from buffers, name resolution and the connect settings. What arrives comes back
// as network events (other event 68), not as results.
// Depends on the socket layer, the buffer table and the argument checker.
#include "Function/Function_Register.h"

#include "Base/Convert.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_CheckArgs.h"
#include "Linux/Platform_Socket.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"

#include <cstdio>
#include <cstring>

namespace
{
// One-letter kind codes for the `kinds` tables below: each handler lists its expected argument
// kinds in order and passes the list to CheckArgs before it reads a value.
constexpr uint32_t R = VALUE_REAL;
constexpr uint32_t S = VALUE_STRING;

// Reads the real field without looking at the kind, so call it only once CheckArgs has accepted an
// R at that position. It truncates, so 2.9 gives 2, where the rounding ArgInt of the miscellaneous
// built-ins gives 3.
int32_t Int(const Value& v)
{
    return Real_TruncToInt32OrMin(v.real);
}

// The socket a valid id names: the slot's socket, or its server's own socket.
CSocket* Target(const Value& id)
{
    int32_t slot = Int(id);
    // The range tests must come first: they keep a bad id from indexing outside the slot table.
    if (slot < 0 || slot >= kNetworkSlots || !NetworkSlots[slot].used) return nullptr;
    // The server is looked at first because CreateServer fills only the slot's `server` field and
    // leaves `socket` alone.
    if (NetworkSlots[slot].server) return NetworkSlots[slot].server->m_socket;
    return NetworkSlots[slot].socket;
}

// The client socket of a valid id (connects need one, not a server).
CSocket* ClientSocket(const Value& id)
{
    int32_t slot = Int(id);
    if (slot < 0 || slot >= kNetworkSlots || !NetworkSlots[slot].used) return nullptr;
    return NetworkSlots[slot].socket;
}

// The first `size` bytes of a buffer, cut at its end; null for no buffer or a negative size.
const uint8_t* BufferBytes(const Value& id, const Value& size, int32_t* length)
{
    // The pointer returned is the buffer's own storage, not a copy, so it is good only while the
    // buffer stays as it is. `length` is written only on success; callers start it at 0. Asking
    // for 100 bytes of a 64-byte buffer gives 64.
    IBuffer* b = Buffer_Get(Int(id));
    int32_t n = Int(size);
    if (!b || n < 0) return nullptr;
    *length = n < b->GetSize() ? n : b->GetSize();
    // A buffer without storage still gives a non-null pointer, because callers take null as a
    // refusal.
    return b->GetData() ? b->GetData() : reinterpret_cast<const uint8_t*>("");
}

void F_NetworkCreateSocket(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Slot numbers start at 0, so -1 is free to mean failure. It is set before the checks so that
    // every early return reports it.
    Value_SetReal(result, -1);
    const uint32_t kinds[] = {R};
    if (!CheckArgs(argc, args, 1, kinds)) return;
    int32_t type = Int(args[0]);
    if (type == 2) Script_RuntimeError("Error: Bluetooth not yet implemented");
    int32_t slot = Network_AllocSlot();
    if (slot < 0) return;
    auto* socket = new CSocket(type);
    socket->AllocReceiveBuffer(65536);
    // The socket carries its own slot number, the same id the script receives.
    socket->m_networkId = slot;
    // Only type 1 gets its system socket here; for other types this function opens none.
    if (type == 1) socket->m_socket = Socket_Open(true);
    NetworkSlots[slot].socket = socket;
    Value_SetReal(result, slot);
}

// Shared body of both server built-ins; `raw` is handed on to the CServer constructor and changes
// nothing else here.
void CreateServer(Value& result, int argc, Value* args, bool raw)
{
    Value_SetReal(result, -1);
    const uint32_t kinds[] = {R, R, R};
    if (!CheckArgs(argc, args, 3, kinds)) return;
    int32_t type = Int(args[0]), port = Int(args[1]), limit = Int(args[2]);
    // Tested before a slot is taken, so a refusal has nothing to undo. The accepted range is 1 to
    // kMaxServerClients, both included.
    if (limit > kMaxServerClients || limit < 1)
    {
        Script_RuntimeError("Illegal number of clients for server");
        return;
    }
    if (type == 2) Script_RuntimeError("Error: Bluetooth not yet implemented");
    int32_t slot = Network_AllocSlot();
    if (slot < 0) return;
    auto* server = new CServer(raw);
    if (server->Start(type, port, limit, false) != 0)
    {
        delete server;
        // The slot was reserved before Start ran. Without this reset each failed start, such as
        // one on an unusable port, would use up one entry of the table for good.
        NetworkSlots[slot] = {false, false, nullptr, nullptr};
        return;
    }
    server->SetId(slot);
    NetworkSlots[slot].server = server;
    Value_SetReal(result, slot);
}

void F_NetworkCreateServer(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    CreateServer(result, argc, args, false);
}

void F_NetworkCreateServerRaw(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    CreateServer(result, argc, args, true);
}

void Connect(Value& result, int argc, Value* args, bool handshake)
{
    // 0 means connected: every refusal answers -1, a wrong argument too.
    Value_SetReal(result, -1);
    const uint32_t kinds[] = {R, S, R};
    if (!CheckArgs(argc, args, 3, kinds)) return;
    CSocket* socket = ClientSocket(args[0]);
    if (!socket || !args[1].str) return;
    NetworkLayerScope scope; // the handshake wait serves servers, whose events may destroy this socket
    int32_t rc = handshake ? socket->Connect(args[1].str, Int(args[2])) : socket->ConnectRaw(args[1].str, Int(args[2]));
    // Only `rc` is used after the connect call: the socket may be gone by now, so don't read
    // `socket` here.
    Value_SetReal(result, rc);
}

void F_NetworkConnect(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Connect(result, argc, args, true);
}

void F_NetworkConnectRaw(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Connect(result, argc, args, false);
}

// Shared body of the packet and raw sends. Target accepts a server's id too, in which case the
// bytes go to the server's own socket.
void Send(Value& result, int argc, Value* args, bool framed)
{
    Value_SetReal(result, -1);
    const uint32_t kinds[] = {R, R, R};
    if (!CheckArgs(argc, args, 3, kinds)) return;
    CSocket* socket = Target(args[0]);
    int32_t length = 0;
    const uint8_t* bytes = BufferBytes(args[1], args[2], &length);
    if (!socket || !bytes) return;
    Value_SetReal(result, static_cast<double>(framed ? socket->SendPacket(bytes, length) : socket->Send(bytes, length)));
}

void F_NetworkSendPacket(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Send(result, argc, args, true);
}

void F_NetworkSendRaw(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Send(result, argc, args, false);
}

void F_NetworkSendBroadcast(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    const uint32_t kinds[] = {R, R, R, R};
    if (!CheckArgs(argc, args, 4, kinds)) return;
    int32_t length = 0;
    const uint8_t* bytes = BufferBytes(args[2], args[3], &length);
    // BufferBytes gives null both for a missing buffer and for a negative size, so the buffer is
    // looked up again: only a missing one raises the error and answers 0, while a negative size
    // falls through to -1.
    if (!Buffer_Get(Int(args[2])))
    {
        Error_ReportRuntime("Illegal Buffer ID", false);
        return;
    }
    // A send that never happened must not look like 0 bytes sent.
    Value_SetReal(result, -1);
    CSocket* socket = Target(args[0]);
    if (!socket || !bytes) return;
    int32_t rc = socket->SendBroadcast(Int(args[1]), bytes, length);
    // SendBroadcast reports success as 0, which is turned into the byte count. A request for 100
    // bytes from a 40-byte buffer answers 40; a nonzero code is passed on unchanged.
    Value_SetReal(result, rc == 0 ? length : rc);
}

void SendUdp(Value& result, int argc, Value* args, bool framed)
{
    Value_SetReal(result, -1);
    const uint32_t kinds[] = {R, S, R, R, R};
    if (!CheckArgs(argc, args, 5, kinds)) return;
    CSocket* socket = Target(args[0]);
    int32_t length = 0;
    const uint8_t* bytes = BufferBytes(args[3], args[4], &length);
    if (!socket || !bytes || !args[1].str) return;
    int64_t rc = socket->SendUdp(args[1].str, Int(args[2]), bytes, length, framed);
    // A host that cannot be resolved gives the resolver's positive code: nothing was sent.
    if (rc > 0 && NetworkLastError != 0) rc = -1;
    Value_SetReal(result, static_cast<double>(rc));
}

void F_NetworkSendUdp(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    SendUdp(result, argc, args, true);
}

void F_NetworkSendUdpRaw(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    SendUdp(result, argc, args, false);
}

void F_NetworkResolve(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Set first so that a refused argument or a failed lookup still gives the script a string.
    Value_SetString(result, "");
    const uint32_t kinds[] = {S};
    if (!CheckArgs(argc, args, 1, kinds) || !args[0].str) return;
    uint8_t address[4];
    // Stored on success too, where the 0 clears an earlier error.
    NetworkLastError = Socket_Resolve(args[0].str, address);
    if (NetworkLastError != 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    // The result already holds the empty string set at the top, so that is released before it is
    // replaced.
    Value_Release(result);
    Value_SetString(result, text);
}

// Receives nothing itself: it checks the argument kinds and that the buffer exists, and the result
// is 0 on every path.
void F_NetworkReceivePacket(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    const uint32_t kinds[] = {R, R, R};
    if (!CheckArgs(argc, args, 3, kinds)) return;
    if (!Buffer_Get(Int(args[1]))) Error_ReportRuntime("Illegal Buffer ID", false);
}

void F_NetworkDestroy(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // The result is -1 on every path, so it does not tell a script whether a socket was destroyed.
    Value_SetReal(result, -1);
    const uint32_t kinds[] = {R};
    if (!CheckArgs(argc, args, 1, kinds)) return;
    Network_DestroySocket(Int(args[0]));
}

void F_NetworkSetTimeout(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    const uint32_t kinds[] = {R, R, R};
    if (!CheckArgs(argc, args, 3, kinds)) return;
    CSocket* socket = Target(args[0]);
    // 0 is the answer for timeouts that were set; a socket that does not exist set none.
    Value_SetReal(result, socket ? socket->SetTimeouts(Int(args[1]), Int(args[2])) : -1);
}

void F_NetworkSetConfig(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    const uint32_t kinds[] = {R, R};
    if (!CheckArgs(argc, args, 2, kinds)) return;
    // Both settings are globals, not properties of one socket. Parameter 0 is a time in
    // milliseconds; parameter 1 is a switch that is on above 0.5, so 1 turns it on and 0.5 does
    // not.
    switch (Int(args[0]))
    {
    case 0:
        NetworkConnectTimeoutMs = Int(args[1]);
        break;
    case 1:
        NetworkNonBlockingConnect = args[1].real > 0.5;
        break;
    default:
        Script_RuntimeError("network_set_config : unknown parameter");
        Value_SetReal(result, -1);
    }
}

struct Registration
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// Each count here equals the one its handler passes to CheckArgs; change the two together.
const Registration kNetworkFunctions[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};
} // namespace

void NetworkingFunctions_Register()
{
    // Clears the slot table before the built-ins are added, so no handler can be reached while it
    // is unset.
    Network_ResetSlots();
    for (const Registration& r : kNetworkFunctions)
        Code_Function_Add(r.name, r.handler, r.argCount);
}
