// The GUI projection and visible region (see Graphics_GUI.h).
#include "Graphics/Graphics_GUI.h"

#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_WindowView.h"

#include <cmath>

// Sets up the coordinates the GUI layer draws in and copies the application surface into the
// window. Draw_SetGUIProjection installs an orthographic projection over the whole drawing area,
// and Draw_UpdateVisibleRegion then derives the view matrix and the visible rectangle from the GUI
// size options. Draw_ApplicationSurface stands apart from both: it flushes, optionally switches
// disturbing states off, draws the surface and puts the states back.
bool DrawingGUI = false;
int32_t GUIWidth = -1, GUIHeight = -1;
bool GUIMaximise = false;
// The no-offset mark is a power of two, which a float holds exactly, so comparing against it with
// != is reliable.
float GUIScaleX = 1.0f, GUIScaleY = 1.0f, GUIOffsetX = GR_GUI_NO_OFFSET, GUIOffsetY = GR_GUI_NO_OFFSET;

void GUI_Reset()
{
    DrawingGUI = false;
    GUIWidth = GUIHeight = -1;
    GUIMaximise = false;
    GUIScaleX = GUIScaleY = 1.0f;
    GUIOffsetX = GUIOffsetY = GR_GUI_NO_OFFSET;
}

void Draw_SetGUIProjection()
{
    const int W = g_Graphics.drawWidth, H = g_Graphics.drawHeight;
    GR_SetViewport(0, 0, W, H);
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, W, -double(g_Transform.flip * H), 1, 32000);
    // These must match the matrix built above: GR_ApplyFogRange scales fog by this near and far
    // when the projection is orthographic.
    g_Transform.orthographic = true;
    g_Transform.zNear = 1.0f;
    g_Transform.zFar = 32000.0f;
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
    Draw_UpdateVisibleRegion();
}

void Draw_UpdateVisibleRegion()
{
    const float W = float(g_Graphics.drawWidth), H = float(g_Graphics.drawHeight);
    int l, t, r, b;
    Window_GetAppSurfaceRect(&l, &t, &r, &b);
    const float aw = float(r - l), ah = float(b - t);
    float sx, sy, ox, oy;
    if (GUIMaximise)
    {
        // Maximised, the scale is the caller's and the origin is the window's top left corner plus
        // any offset set.
        sx = GUIScaleX;
        sy = GUIScaleY;
        ox = -std::floor(W / 2);
        oy = -std::floor(H / 2);
        if (GUIOffsetX != GR_GUI_NO_OFFSET) ox += GUIOffsetX;
        if (GUIOffsetY != GR_GUI_NO_OFFSET) oy += GUIOffsetY;
    }
    else
    {
        // Stretches the GUI size over the application surface area: 1280 pixels for a GUI width of
        // 640 gives a scale of 2, and an unset size gives 1.
        sx = GUIWidth > 0 ? aw / float(GUIWidth) : 1.0f;
        sy = GUIHeight > 0 ? ah / float(GUIHeight) : 1.0f;
        ox = -std::floor(aw / 2);
        oy = -std::floor(ah / 2);
    }
    // The rectangle below divides by the scale.
    if (sx == 0) sx = 1;
    if (sy == 0) sy = 1;
    Matrix4 view;
    Matrix_Identity(&view);
    view.m[0] = sx;
    view.m[5] = sy;
    view.m[12] = ox;
    view.m[13] = oy;
    // Moves drawing at depth 0 onto the near plane, which lies at 1.
    view.m[14] = 1;
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    GR_IntRect& rect = g_Transform.viewRect;
    // Runs the view backwards to find which GUI coordinates the window edges show. With a window
    // 1280 wide, scale 2 and offset -480, left is (-640 + 480) / 2 = -80 and right is 560.
    // Rounding outwards keeps partly visible pixels inside.
    rect.left = GR_PixelEdge(std::floor((-W / 2 - ox) / sx));
    rect.top = GR_PixelEdge(std::floor((-H / 2 - oy) / sy));
    rect.right = GR_PixelEdge(std::ceil((W / 2 - ox) / sx));
    rect.bottom = GR_PixelEdge(std::ceil((H / 2 - oy) / sy));
    g_Transform.boundsOutOfDate = true;
}

float AppSurfacePlace[4] = {0, 0, 0, 0};

void Draw_ApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                             bool setStates)
{
    GraphicsFlush();
    const int32_t page = Surface_GetTexture(surface);
    // Leaves before Save, so each Save is still matched by a Restore.
    if (!TexturePage_GetTexture(page)) return;
    if (setStates)
    {
        static const int kOff[] = {GR_STATE_CULLMODE,     GR_STATE_ZENABLE,          GR_STATE_LIGHTING,
                                   GR_STATE_FOGENABLE,    GR_STATE_ALPHABLENDENABLE, GR_STATE_ALPHATESTENABLE,
                                   GR_STATE_STENCILENABLE};
        g_RenderStateCache.Save();
        for (int id : kOff)
            g_RenderStateCache.SetState(id, 0);
    }
    const float sw = float(Surface_GetWidth(surface)), sh = float(Surface_GetHeight(surface));
    float drawnWidth = width, drawnHeight = height, ox = 0, oy = 0;
    if (keepAspect && sw > 0 && sh > 0)
    {
        const float a = sw / sh;
        // An 800 x 600 surface in a 1280 x 720 area would need a height of 960, so the width
        // shrinks to 960 with 160 free on each side.
        if (height > width / a)
        {
            drawnHeight = width * (sh / sw);
            oy = (height - drawnHeight) / 2;
        }
        else if (height < width / a)
        {
            drawnWidth = height * a;
            ox = (width - drawnWidth) / 2;
        }
    }
    Surface_DrawStretched(surface, x + ox, y + oy, drawnWidth, drawnHeight, 0xFFFFFF, 1.0);
    // The copy must leave the batch while the states are still off, or it would be drawn with the
    // restored ones.
    GraphicsFlush();
    if (setStates)
    {
        g_RenderStateCache.Restore();
        g_RenderStateCache.ApplyAll();
        AppSurfacePlace[0] = ox;
        AppSurfacePlace[1] = 0;
        AppSurfacePlace[2] = ox + drawnWidth;
        AppSurfacePlace[3] = height;
    }
}
