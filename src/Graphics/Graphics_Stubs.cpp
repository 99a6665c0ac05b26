// Placeholders for graphics operations whose owners have not landed yet. Delete a body here when
// its real one arrives.

// The frame loop's graphics calls (Graphics_Room.h): no drawing yet, the window counts as active
// and hidden (so no mouse events are performed).
#include "Graphics/Graphics_Room.h"

bool Window_IsVisible()
{
    return false;
}
bool Window_IsActive()
{
    return true;
}
