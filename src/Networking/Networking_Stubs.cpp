// Placeholders for networking: each answers as the runner does while the feature is absent. Delete
// a body when its function is built for real.
#include "Networking/Networking_Startup.h"

void Network_Shutdown() {}

#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"

// Without the list nothing delivers the event: the map is destroyed at once so it does not leak.
void Async_PostEvent(int32_t mapId, int32_t)
{
    DsMap_Destroy(mapId);
}
