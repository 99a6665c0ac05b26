// The window views, the window colour and the application surface's place in the back buffer
// (see Graphics_WindowView.h).
#include "Graphics/Graphics_WindowView.h"

#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Surface.h"

#include <cstring>

WindowView g_WindowViews[GR_WINDOW_VIEWS];
int32_t g_WindowViewCount = 0;
float ViewScaleX = 1.0f;
float ViewScaleY = 1.0f;

namespace
{
// ARGB, alpha always 255.
uint32_t s_windowColour = 0xFFFFFFFFu;
} // namespace

void WindowView_Set(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                    float viewY, float viewWidth, float viewHeight, float angle, int32_t word)
{
    if (index < 0 || index >= GR_WINDOW_VIEWS) return;
    WindowView& v = g_WindowViews[index];
    if (!v.inUse) ++g_WindowViewCount;
    v.inUse = true;
    v.portX = portX;
    v.portY = portY;
    v.portWidth = portWidth;
    v.portHeight = portHeight;
    v.viewX = viewX;
    v.viewY = viewY;
    v.viewWidth = viewWidth;
    v.viewHeight = viewHeight;
    v.angle = angle;
    v.word = word;
}

void WindowView_Clear(int index)
{
    if (index < 0 || index >= GR_WINDOW_VIEWS) return;
    if (g_WindowViews[index].inUse) --g_WindowViewCount;
    std::memset(&g_WindowViews[index], 0, sizeof(WindowView));
}

void WindowView_ClearAll()
{
    std::memset(g_WindowViews, 0, sizeof(g_WindowViews));
    g_WindowViewCount = 0;
}

void Window_SetColour(int32_t colour)
{
    s_windowColour = 0xFF000000u | (uint32_t(colour) & 0xFFFFFFu);
}

int32_t Window_GetColour()
{
    return int32_t(s_windowColour & 0xFFFFFFu);
}

void Window_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom)
{
    const int W = g_Graphics.drawWidth, H = g_Graphics.drawHeight;
    *left = 0;
    *top = 0;
    *right = W;
    *bottom = H;
    const int sw = Surface_GetWidth(ApplicationSurface.id), sh = Surface_GetHeight(ApplicationSurface.id);
    if (!g_Graphics.keepAspect || !ApplicationSurface.enabled || sw <= 0 || sh <= 0) return;
    const double r = double(sw) / double(sh);
    if (H > W / r)
    {
        const double height = double(W) * sh / sw;
        *top = int((H - height) / 2);
        *bottom = int(*top + height);
    }
    else
    {
        const double width = H * r;
        *left = int((W - width) / 2);
        *right = int(*left + width);
    }
}
