// Placeholders until the room queries of the window mouse mapping exist.
#include "Run/Run_RoomViews.h"
#include "Run/Run_Startup.h"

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
