// Placeholders until the platform services and the room queries of the window mouse mapping
// exist.
#include "Run/Run_Hooks.h"
#include "Run/Run_RoomViews.h"
#include "Run/Run_Startup.h"

// No in-app purchases on this platform yet: the queue they would drain stays empty.
void IAP_ProcessEvents() {}

// No current room for the window mouse mapping until the room queries land.
bool Room_Exists()
{
    return false;
}

int Room_GetWidth()
{
    return 0;
}

int Room_GetHeight()
{
    return 0;
}

bool Room_ViewDrawsToScreen(int)
{
    return false;
}
