// Window built-in support: caption, position and size, cursor, the window mouse, and the
// mapping of window mouse positions into the room through the window views. Main thread only.
#pragma once
#include <cstdint>

void Window_SetCaption(const char* text);
bool Window_GetFullScreen();
void Window_SetPosition(int x, int y);
void Window_SetSize(int w, int h);
void Window_SetRectangle(int x, int y, int w, int h);
int Window_GetX();
int Window_GetY();
int Window_GetClientWidth();
int Window_GetClientHeight();
int Window_GetWindowedWidth();
int Window_GetWindowedHeight();
void Window_SetMinWidth(int v);
void Window_SetMaxWidth(int v);
void Window_SetMinHeight(int v);
void Window_SetMaxHeight(int v);
void Window_SetCursor(int32_t value);
int Window_GetCursor();
// The system cursor table entry for a cursor value 0..-22 (-1: none), -2 outside that range.
int Window_CursorEntry(int value);
void Window_SetMouse(int x, int y);
int Window_GetMouseX();
int Window_GetMouseY();
// Both return false and leave the outputs unchanged when the view cannot map.
bool WindowView_WindowToRoom(int index, int x, int y, int* roomX, int* roomY);
void WindowView_RoomToWindow(int index, double roomX, double roomY, int* x, int* y);
void Window_MouseToRoom(int x, int y, int* roomX, int* roomY);
float Window_GetDeviceMouseRoomX(int device);
float Window_GetDeviceMouseRoomY(int device);
int Window_GetViewMouseX(int index);
int Window_GetViewMouseY(int index);
