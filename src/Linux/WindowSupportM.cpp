// WindowSupportM: window position and the pointer warp on SDL, for the window built-ins. SDL
// places and reports the client area itself, so no frame arithmetic is needed here.
#include "Graphics/Graphics_Window.h"
#include "Linux/Platform_Window.h"

#include <SDL2/SDL.h>

bool PlatformWindow_GetPosition(int* x, int* y)
{
    SDL_Window* window = static_cast<SDL_Window*>(Window_GetHandle());
    if (!window) return false;
    SDL_GetWindowPosition(window, x, y);
    return true;
}

void PlatformWindow_SetPosition(int x, int y)
{
    if (SDL_Window* window = static_cast<SDL_Window*>(Window_GetHandle())) SDL_SetWindowPosition(window, x, y);
}

void PlatformWindow_WarpMouse(int x, int y)
{
    if (SDL_Window* window = static_cast<SDL_Window*>(Window_GetHandle())) SDL_WarpMouseInWindow(window, x, y);
}
