// The current room as the window's mouse mapping sees it: its size and which views draw to the
// screen.
#include "Run/Run_RoomViews.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"

bool Room_Exists()
{
    return Run_Room != nullptr;
}

int Room_GetWidth()
{
    return Run_Room ? Run_Room->width : 0;
}

int Room_GetHeight()
{
    return Run_Room ? Run_Room->height : 0;
}

bool Room_ViewDrawsToScreen(int index)
{
    if (!Run_Room || index < 0 || index >= 8) return false;
    const RoomView& v = Run_Room->views[index];
    return v.visible && v.surface_id == -1;
}
