// Graphics_WindowSupport: what the window built-ins ask of the main window (caption, position,
// size, cursor, the window mouse) and the mapping of window mouse positions into the room
// through the window views that room drawing records.
// Depends on: the device state, the window layer (Graphics_Window, Platform_Window), the window
// views and application surface, the input state (mouse positions) and the current room's views.
#include "Graphics/Graphics_WindowSupport.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Room.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowView.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "IO/IO_Main.h"
#include "Linux/Platform_Window.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_RoomViews.h"

#include <cmath>

namespace {
char* s_Caption = nullptr;
int s_Cursor = 0;

// Round to nearest, halves to even, as every window mapping does.
inline int Round(double d)
{
    return Real_ToInt32Round(d);
}

void SurfaceSize(int* sw, int* sh)
{
    *sw = g_Graphics.drawWidth;
    *sh = g_Graphics.drawHeight;
    if (ApplicationSurface.enabled)
    {
        const int w = Surface_GetWidth(ApplicationSurface.id), h = Surface_GetHeight(ApplicationSurface.id);
        if (w > 0 && h > 0) *sw = w, *sh = h;
    }
}
} // namespace

void Window_SetCaption(const char* text)
{
    if (s_Caption) MemoryManager_Free(s_Caption);
    s_Caption = String_Duplicate(text ? text : "");
    Window_SetTitle(s_Caption);
}

const char* Window_GetCaption()
{
    return s_Caption ? s_Caption : "";
}

bool Window_GetFullScreen()
{
    return g_Graphics.fullScreen;
}

void Window_SetPosition(int x, int y)
{
    PlatformWindow_SetPosition(x, y);
}

void Window_SetFullScreen(bool on)
{
    if (on == g_Graphics.fullScreen) return;
    // Leaving windowed mode: the size to come back to is the one drawn now.
    if (on)
    {
        g_Graphics.windowedWidth = g_Graphics.drawWidth;
        g_Graphics.windowedHeight = g_Graphics.drawHeight;
    }
    g_Graphics.fullScreen = on;
    g_DisplayChangeCountdown = 1;
}

void Window_SetSize(int w, int h)
{
    if (w <= 0 || h <= 0) return;
    g_Graphics.pendingWidth = w;
    g_Graphics.pendingHeight = h;
    int cw = 0, ch = 0;
    Window_GetClientSize(&cw, &ch);
    if ((cw == w && ch == h) || g_Graphics.fullScreen) return;
    if (g_DisplayChangeCountdown != 1 && g_DisplayChangeCountdown <= 10) g_DisplayChangeCountdown = 10;
}

void Window_SetRectangle(int x, int y, int w, int h)
{
    Window_SetPosition(x, y);
    Window_SetSize(w, h);
    g_Graphics.keepWindowPosition = true;
}

int Window_GetX()
{
    int x = 0, y = 0;
    PlatformWindow_GetPosition(&x, &y);
    return x;
}

int Window_GetY()
{
    int x = 0, y = 0;
    PlatformWindow_GetPosition(&x, &y);
    return y;
}

int Window_GetClientWidth()
{
    if (!Window_GetHandle())
    {
        DebugConsole->Output("GetClientRect failed\n");
        return 0;
    }
    int w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    return w;
}

int Window_GetClientHeight()
{
    int w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    return h;
}

int Window_GetWindowedWidth()
{
    return g_Graphics.windowedWidth;
}

int Window_GetWindowedHeight()
{
    return g_Graphics.windowedHeight;
}

void Window_SetMinWidth(int v)
{
    g_WindowLimits.minWidth = v;
}

void Window_SetMaxWidth(int v)
{
    g_WindowLimits.maxWidth = v;
}

void Window_SetMinHeight(int v)
{
    g_WindowLimits.minHeight = v;
}

void Window_SetMaxHeight(int v)
{
    g_WindowLimits.maxHeight = v;
}

int Window_CursorEntry(int value)
{
    // Entries of the window's cursor table: 0 arrow, 2 cross, 3 I-beam, 4..7 the four sizes,
    // 8 up arrow, 9 wait, 10 hand, 11 no, 12 arrow with hourglass, 13 help, 14 size all.
    static const int kEntries[23] = {0, -1, 0, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
    return value <= 0 && value >= -22 ? kEntries[-value] : -2;
}

void Window_SetCursor(int32_t value)
{
    s_Cursor = value;
    const int entry = Window_CursorEntry(value);
    if (entry != -2 && Window_GetHandle()) Window_ShowSystemCursor(entry);
}

int Window_GetCursor()
{
    return s_Cursor;
}

void Window_SetMouse(int x, int y)
{
    if (Window_HasFocus()) PlatformWindow_WarpMouse(x, y);
}

int Window_GetMouseX()
{
    return IO_GetPendingMouseX();
}

int Window_GetMouseY()
{
    return IO_GetPendingMouseY();
}

bool WindowView_WindowToRoom(int index, int x, int y, int* roomX, int* roomY)
{
    if (index < 0 || index >= GR_WINDOW_VIEWS) return false;
    const WindowView& v = g_WindowViews[index];
    if (!v.inUse || v.portWidth == 0.0f || v.portHeight == 0.0f) return false;
    int left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    // The client size as the frame last saw it.
    const int cw = g_Graphics.clientWidth, ch = g_Graphics.clientHeight;
    // A minimised window has no client area to scale from.
    if (cw - 2 * left == 0 || ch - 2 * top == 0) return false;
    int sw, sh;
    SurfaceSize(&sw, &sh);
    const double scaleX = ViewScaleX != 0.0f ? ViewScaleX : 1.0, scaleY = ViewScaleY != 0.0f ? ViewScaleY : 1.0;
    const double sx = std::trunc(double(sw) / double(cw - 2 * left) / scaleX * x) - std::trunc(v.portX);
    const double sy = std::trunc(double(sh) / double(ch - 2 * top) / scaleY * y) - std::trunc(v.portY);
    const double dx = sx * v.viewWidth / v.portWidth, dy = sy * v.viewHeight / v.portHeight;
    if (std::fabs(v.angle) < 0.01f)
    {
        *roomX = Round(v.viewX + dx);
        *roomY = Round(v.viewY + dy);
        return true;
    }
    const double a = -v.angle * M_PI / 180.0;
    const double ex = dx - v.viewWidth / 2.0, ey = dy - v.viewHeight / 2.0;
    *roomX = Round(v.viewX + v.viewWidth / 2.0 + std::cos(a) * ex + std::sin(a) * ey);
    *roomY = Round(v.viewY + v.viewHeight / 2.0 - std::sin(a) * ex + std::cos(a) * ey);
    return true;
}

void WindowView_RoomToWindow(int index, double roomX, double roomY, int* x, int* y)
{
    *x = Round(roomX);
    *y = Round(roomY);
    if (index < 0 || index >= GR_WINDOW_VIEWS) return;
    const WindowView& v = g_WindowViews[index];
    if (!v.inUse || v.viewWidth == 0.0f || v.viewHeight == 0.0f) return;
    const double px = (roomX - v.viewX) * v.portWidth / v.viewWidth;
    const double py = (roomY - v.viewY) * v.portHeight / v.viewHeight;
    if (std::fabs(v.angle) < 0.01f)
    {
        *x = Round(v.portX + px);
        *y = Round(v.portY + py);
        return;
    }
    const double a = v.angle * M_PI / 180.0;
    const double ex = px - v.portWidth / 2.0, ey = py - v.portHeight / 2.0;
    *x = Round(v.portX + v.portWidth / 2.0 + std::cos(a) * ex + std::sin(a) * ey);
    *y = Round(v.portY + v.portHeight / 2.0 - std::sin(a) * ex + std::cos(a) * ey);
}

namespace {
bool ViewCounts(int i)
{
    return g_WindowViews[i].inUse && i <= 7 && Room_ViewDrawsToScreen(i);
}
} // namespace

void Window_MouseToRoom(int x, int y, int* roomX, int* roomY)
{
    int left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    bool any = false;
    for (int i = 0; i < GR_WINDOW_VIEWS && !any; ++i) any = ViewCounts(i);
    if (any)
    {
        for (int i = GR_WINDOW_VIEWS - 1; i >= 0; --i)
        {
            if (!ViewCounts(i)) continue;
            if (!WindowView_WindowToRoom(i, x - left, y - top, roomX, roomY)) continue;
            const WindowView& v = g_WindowViews[i];
            if (v.viewX <= *roomX && *roomX < v.viewX + v.viewWidth && v.viewY <= *roomY &&
                *roomY < v.viewY + v.viewHeight)
                return;
        }
        return; // none contains it: the last view tried stands
    }
    const int cw = g_Graphics.clientWidth, ch = g_Graphics.clientHeight;
    if (cw - 2 * left == 0 || ch - 2 * top == 0) return; // minimised: unchanged
    const double rw = Room_Exists() ? Room_GetWidth() : cw - 2 * left;
    const double rh = Room_Exists() ? Room_GetHeight() : ch - 2 * top;
    *roomX = Real_TruncToInt32OrMin((x - left) * rw / (cw - 2 * left));
    *roomY = Real_TruncToInt32OrMin((y - top) * rh / (ch - 2 * top));
}

float Window_GetDeviceMouseRoomX(int device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0.0f;
    int rx = Mouse_GetX(device), ry = Mouse_GetY(device);
    if (Room_Exists()) Window_MouseToRoom(Mouse_GetX(device), Mouse_GetY(device), &rx, &ry);
    return float(rx);
}

float Window_GetDeviceMouseRoomY(int device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0.0f;
    int rx = Mouse_GetX(device), ry = Mouse_GetY(device);
    if (Room_Exists()) Window_MouseToRoom(Mouse_GetX(device), Mouse_GetY(device), &rx, &ry);
    return float(ry);
}

int Window_GetViewMouseX(int index)
{
    int left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    int rx = Window_GetMouseX() - left, ry = Window_GetMouseY() - top;
    WindowView_WindowToRoom(index, Window_GetMouseX() - left, Window_GetMouseY() - top, &rx, &ry);
    return rx;
}

int Window_GetViewMouseY(int index)
{
    int left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    int rx = Window_GetMouseX() - left, ry = Window_GetMouseY() - top;
    WindowView_WindowToRoom(index, Window_GetMouseX() - left, Window_GetMouseY() - top, &rx, &ry);
    return ry;
}
