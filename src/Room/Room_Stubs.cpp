// Placeholders for the rooms readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Room/Room_Readers.h"
#include "Room/Room_Startup.h"

int32_t LastTileId = 0;

void Room_Init() {}
bool Room_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
void Room_LoadOrder(const uint8_t*, uint32_t) {}
bool Room_Prepare() { return true; }

void Room_Free() {}

// What other areas ask about the current room (Room_Current.h): there is no current room yet.
#include "Room/Room_Current.h"

int32_t Room_CurrentSpeed()
{
    return 0;
}

// No Room resources are loaded yet: no name is found.
int32_t Room_Find(const char*)
{
    return -1;
}
