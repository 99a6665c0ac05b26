// What the frame loop asks of the graphics area: drawing the room, sizing the drawing area for a
// room, the window's cursor, visibility and mouse position in room coordinates.
#pragma once
#include <cstdint>

// Draws the current room through its views.
void DrawRoom();
// Sizes the drawing area (application surface, window) for the current room.
void Room_ApplyDisplaySize();
// 0 default cursor, -1 none.
void Window_SetCursor(int32_t cursor);
// The main window is marked visible (mouse events run only then; initially set) / is the active
// window (it has the input focus).
bool Window_IsVisible();
bool Window_IsActive();
// Mouse device position in room coordinates.
float Window_GetDeviceMouseRoomX(int device);
float Window_GetDeviceMouseRoomY(int device);
