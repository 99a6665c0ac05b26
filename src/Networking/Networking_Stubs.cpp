// Placeholders for networking: each answers as the runner does while the feature is absent. Delete
// a body when its function is built for real.
#include "Networking/Networking_Async.h"
#include "Networking/Networking_Startup.h"

void Network_Shutdown() {}

// No HTTP workers and no sockets yet: nothing to reap or service.
void HTTP_ReapThreads() {}
void Network_Update() {}
