// The window views: up to 32 records that room drawing fills each frame with where each view is
// shown (its port, in application-surface pixels) and the room rectangle it shows, so that mouse
// positions in the window can be mapped back into the room; the window colour; and the rectangle
// the application surface occupies in the back buffer. The mapping itself (window to room and
// back) belongs to the window built-ins. Depends on the device state (drawing size, keep-aspect
// flag) and the application-surface record of Graphics_Surface. Main thread only.
#pragma once
#include <cstdint>

constexpr int GR_WINDOW_VIEWS = 32;

struct WindowView
{
    bool inUse;
    float viewX, viewY, viewWidth, viewHeight; // the room rectangle shown
    float portX, portY, portWidth, portHeight; // where, in application-surface pixels
    float angle;                               // degrees
    int32_t word;                              // the view's surface id; kept, not read here
};

extern WindowView g_WindowViews[GR_WINDOW_VIEWS];
// Records in use (kept up to date by Set, Clear and ClearAll).
extern int32_t g_WindowViewCount;

// Room drawing's factors by which view ports are scaled onto the application surface (1 outside
// the view loop); the window-to-room mapping reads them.
extern float ViewScaleX;
extern float ViewScaleY;

// Index 0..31; other indexes are ignored.
void WindowView_Set(int index, float portX, float portY, float portWidth, float portHeight, float viewX,
                    float viewY, float viewWidth, float viewHeight, float angle, int32_t word);
void WindowView_Clear(int index);
void WindowView_ClearAll();

// The window colour: stored with alpha 255 (the options reader passes it on when read).
void Window_SetColour(int32_t colour);
// The stored window colour without its alpha byte (0x00BBGGRR).
int32_t Window_GetColour();

// Where the application surface is shown in the back buffer: letterboxed (centred, the surface's
// aspect kept) when the keep-aspect option is on and the application surface is in use, else the
// whole back buffer (0, 0, drawing width, drawing height).
void Window_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom);
