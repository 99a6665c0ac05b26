// Graphics_BuiltinsM: the monitors' work areas and window centring on SDL, for the window
// built-ins (window_get_visible_rects, window_center).
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Window.h"
#include "Linux/Platform_Display.h"

#include <SDL2/SDL.h>

int PlatformDisplay_GetWorkAreas(PlatformWorkArea* areas, int max)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    const int count = SDL_GetNumVideoDisplays();
    int n = 0;
    for (int i = 0; i < count && n < max; ++i, ++n)
    {
        SDL_Rect r;
        PlatformWorkArea& a = areas[n];
        a.valid = SDL_GetDisplayUsableBounds(i, &r) == 0;
        a.left = a.valid ? r.x : 0;
        a.top = a.valid ? r.y : 0;
        a.right = a.valid ? r.x + r.w : 0;
        a.bottom = a.valid ? r.y + r.h : 0;
    }
    return n;
}

void PlatformWindow_Center()
{
    SDL_Window* window = static_cast<SDL_Window*>(Window_GetHandle());
    if (!window) return;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    // Borders may be unknown (no window manager): the client rectangle is then the outer one.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    const int outerWidth = cw + left + right, outerHeight = ch + top + bottom;
    const int x = (Display_GetScreenWidth() - outerWidth) / 2;
    const int y = (Display_GetScreenHeight() - outerHeight) / 2;
    // SDL places the client area: its corner lies inside the borders.
    SDL_SetWindowPosition(window, x + left, y + top);
}
