// What the window's mouse mapping needs of the current room: its size and which of its views
// are visible and draw to the screen.
#pragma once

bool Room_Exists();
int Room_GetWidth();
int Room_GetHeight();
// View 0..7 of the current room is visible and has no target surface.
bool Room_ViewDrawsToScreen(int index);
