// Placeholders for rooms: each answers as the runner does while the feature is absent. Delete a
// body when its function is built for real.
#include "Room/Room_Startup.h"

void Room_Free() {}
