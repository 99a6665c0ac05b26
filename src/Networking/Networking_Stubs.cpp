// Placeholders for networking: each answers as the runner does while the feature is absent. Delete
// a body when its function is built for real.
#include "Networking/Networking_Startup.h"

void Network_Shutdown() {}
