// Window services of the platform layer for the window built-ins (WindowSupportM.cpp).
#pragma once

// The client area's top-left corner on the screen; false without a window.
bool PlatformWindow_GetPosition(int* x, int* y);
void PlatformWindow_SetPosition(int x, int y);
// Moves the pointer to a client position.
void PlatformWindow_WarpMouse(int x, int y);
