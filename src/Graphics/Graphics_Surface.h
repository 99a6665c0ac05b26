// Surfaces: off-screen images that scripts draw into and then draw, save or turn into sprites: a
// texture page whose texture is a render target, in a table under a script id; the surface target
// stack that redirects drawing into a surface and back; the drawing forms; read-back into a
// bitmap; and the application surface that room drawing renders the game into. Depends on
// texture pages, transforms (viewport, view) and the device's render-target stack. Main thread.
#pragma once
#include <cstdint>
#include <vector>

struct Surface
{
    int32_t id;
    int32_t page; // -1 while it has none (during a resize)
    int32_t width;
    int32_t height;
};

constexpr int32_t GR_NO_APP_SURFACE = int32_t(0xFEEEDEAD);

// The application surface: its id and cached size (Part of the surface module), and room
// drawing's enabled flag, requested size and pending resize.
struct ApplicationSurfaceState
{
    int32_t id;             // GR_NO_APP_SURFACE when none
    int32_t width, height;  // cached size, -1 at start
    bool enabled;           // application_surface_enable
    bool wasEnabled;        // the flag as it was in the previous frame
    bool drawAutomatically; // application_surface_draw_enable
    int32_t requestedWidth; // the size to create it at (-1: the back buffer's)
    int32_t requestedHeight;
    bool resizePending;
};
extern ApplicationSurfaceState ApplicationSurface;
// Puts the application-surface values back to start (run initialisation and reset).
void ApplicationSurface_Reset();
// Creates the application surface at that size and records its id and cached size; its id.
int32_t ApplicationSurface_Create(int width, int height);

int32_t Surface_Create(int width, int height, int32_t id);
Surface* Surface_Find(int32_t id);
bool Surface_Exists(int32_t id);
// The ids of every live surface, in table order (the debugger's surface list).
std::vector<int32_t> Surface_ListIds();
Surface* Surface_Release(int32_t id);
bool Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int width, int height);
void Surface_FreeAll();
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
bool Surface_SetTarget(int stage, int32_t id);
bool Surface_ResetTarget();
// Words on the surface stack (14 per level).
int32_t Surface_StackDepth();
int32_t Surface_GetCurrentTarget(int stage);

bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     double alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                           double alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, uint32_t colour, double alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, double alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float left, float top, float width, float height, uint32_t colour, double alpha);
// A new block of width x height 32-bit pixels (memory manager; caller frees) of that rectangle of
// the surface, outside parts 0; null without a device, surface or texture.
uint32_t* Surface_GetPixels(int32_t id, int x, int y, int width, int height);
