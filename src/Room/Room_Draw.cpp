// Room drawing (see Room_Draw.h).
#include "Room/Room_Draw.h"

#include <algorithm>
#include <cstdint>

#include "Code/Code_Error.h"
#include "Debug/Debug_Profiler.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Graphics/Graphics_WindowView.h"
#include "Particle/Particle_Main.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Main.h"

#include <cmath>

// Draws one frame of a room in fixed stages. DrawRoom picks the scene; DrawRoomScene prepares the
// application surface, runs the pre-draw event, updates the views and calls DrawTheRoom once per
// visible view, or once for the whole room. After that come post-draw, the copy to the window, the
// GUI events and the cursor. The helpers reach the room through s_scene, which falls back to the
// live room for the length of a call and is then put back, so event calls outside a frame do
// nothing unless a scene was set.
int32_t ViewCurrent = 0;
CInstance* InstanceBeingDrawn = nullptr;

namespace
{
IRoomDrawScene* s_scene = nullptr;

void ClearWithWindowColour()
{
    Draw_Clear(uint32_t(Window_GetColour()));
}

void AppSurfaceSize(int* w, int* h)
{
    if (ApplicationSurface.enabled && Surface_Exists(ApplicationSurface.id))
    {
        *w = Surface_GetWidth(ApplicationSurface.id);
        *h = Surface_GetHeight(ApplicationSurface.id);
        return;
    }
    *w = g_Graphics.drawWidth;
    *h = g_Graphics.drawHeight;
}

// Gives the new view position on one axis. A border of half the view or more centres the target;
// otherwise the view moves just enough to keep the target a border away from its edges. With
// current 0, size 640, border 100 and f 600, 700 exceeds 640, so b becomes 60; a speed of 4 then
// cuts that to 4.
float Follow(float current, float f, int32_t border, float size, int32_t roomSize, int32_t speed)
{
    float b = current;
    if (2.0f * float(border) >= size)
        b = f - size / 2;
    else if (current > f - float(border))
        b = f - float(border);
    else if (f + float(border) > size + current)
        b = f + float(border) - size;
    if (b < 0) b = 0;
    if (b > float(roomSize) - size) b = float(roomSize) - size;
    // Applied after the room limits, so a view lying outside the room comes back by at most speed
    // per call. A negative speed skips the limit and the view jumps.
    if (speed >= 0)
    {
        if (b > current + float(speed)) b = current + float(speed);
        if (b < current - float(speed)) b = current - float(speed);
    }
    return b;
}

void DrawTheRoom()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_DRAW_THE_ROOM);
    IRoomDrawScene& scene = *s_scene;
    const GR_IntRect r = g_Transform.viewRect;
    // In 3D mode depth and stencil are cleared for each view, even when the room shows no
    // background colour.
    uint32_t flags = g_DrawState.mode3D ? (GR_CLEAR_ZBUFFER | GR_CLEAR_STENCIL) : 0;
    if (scene.ShowColour()) flags |= GR_CLEAR_TARGET;
    if (flags) GR_Clear((scene.Colour() & 0xFFFFFF) | 0xFF000000u, 1.0f, 0, flags);
    Draw_PerformEvent(EV_DRAW_BEGIN);

    // Backgrounds lie at 12000 and the merge below caps the depth it sets at 11000, so an element
    // with depth 15000 still lands in front of them. The cap does not touch the drawing order,
    // which compares the uncapped depths.
    GR_SetDepth(12000);
    scene.DrawBackgrounds(false, r.left, r.top, r.right, r.bottom);

    // Depth merge, deepest first: at equal depths instances, then particle systems, then tiles.
    // Particle systems are drawn when their depth is above the next instance's and at least the
    // next tile's; a depth not above -1e8 means no further system.
    float instanceDepth = 0, tileDepth = 0;
    void* instance = scene.FirstInstance(&instanceDepth);
    int tile = scene.NextTile(-1, &tileDepth);
    float particleDepth = ParticleSystem_MaxDepth();
    while (instance || tile >= 0 || particleDepth > -1e8f)
    {
        // With an instance, a system and a tile all at depth 100, this test fails (100 is not
        // above 100), and so does the tile test, so the instance goes first. If the next instance
        // is at 50, the system follows, then the tile.
        if (particleDepth > -1e8f && (!instance || particleDepth > instanceDepth) &&
            (tile < 0 || particleDepth >= tileDepth))
        {
            GR_SetDepth(particleDepth < 11000 ? particleDepth : 11000);
            ParticleSystem_DrawAtDepth(particleDepth);
            particleDepth = ParticleSystem_NextDepthBelow(particleDepth);
        }
        else if (tile >= 0 && (!instance || instanceDepth < tileDepth))
        {
            GR_SetDepth(tileDepth < 11000 ? tileDepth : 11000);
            scene.DrawTile(tile, r.left, r.top, r.right, r.bottom);
            tile = scene.NextTile(tile, &tileDepth);
        }
        else
        {
            GR_SetDepth(instanceDepth < 11000 ? instanceDepth : 11000);
            scene.DrawInstance(instance);
            // Asked for only after the instance was drawn, so the scene can take into account what
            // its draw event changed.
            instance = scene.NextInstance(instance, &instanceDepth);
        }
    }

    GR_SetDepth(-12000);
    scene.DrawBackgrounds(true, r.left, r.top, r.right, r.bottom);
    GR_SetDepth(-13000);
    Draw_PerformEvent(EV_DRAW_END);
}
} // namespace

void Room_SetDrawScene(IRoomDrawScene* scene)
{
    s_scene = scene;
}

namespace
{
// Picks the live room when no scene was set; false when there is nothing to draw.
bool SelectScene(IRoomDrawScene*& saved)
{
    // Callers put this value back when they finish. On failure s_scene is still null, as saved, so
    // returning early needs no restore.
    saved = s_scene;
    if (!s_scene) s_scene = Room_LiveDrawScene();
    return s_scene != nullptr;
}
} // namespace

void Draw_PerformEvent(int number)
{
    if (s_scene) s_scene->PerformDrawEvent(number, nullptr);
}

bool Draw_PerformEventWithClear(int number, bool clear)
{
    if (!s_scene) return false;
    // True only when a clear was asked for and at least one instance ran the event, which means
    // the window colour was really cleared.
    return s_scene->PerformDrawEvent(number, clear ? ClearWithWindowColour : nullptr) > 0 && clear;
}

void Room_ApplyDisplaySize()
{
    IRoomDrawScene* saved;
    if (!SelectScene(saved)) return;
    int w = s_scene->Width(), h = s_scene->Height();
    if (s_scene->ViewsEnabled())
    {
        // The floor of 8 holds for views only; with views on but none visible the size is 8 x 8.
        // Two ports of width 640 at x 0 and 640 give a width of 1280.
        w = h = 8;
        for (int i = 0; i < 8; ++i)
        {
            const RoomDrawView* v = s_scene->View(i);
            if (!v || !v->visible) continue;
            // Ports come from the game or a saved game: their sums may not fit an int.
            const int64_t right = int64_t(v->xport) + v->wport, bottom = int64_t(v->yport) + v->hport;
            if (right > w) w = int(std::min<int64_t>(right, INT32_MAX));
            if (bottom > h) h = int(std::min<int64_t>(bottom, INT32_MAX));
        }
    }
    const int sw = Display_GetScreenWidth(), sh = Display_GetScreenHeight();
    if (sw > 0 && w > sw) w = sw;
    if (sh > 0 && h > sh) h = sh;
    if (w != g_Graphics.windowedWidth || h != g_Graphics.windowedHeight) GR_ResizeDisplay(w, h);
    s_scene = saved;
}

void Room_UpdateViews()
{
    if (!s_scene) return; // DrawRoom selects the scene first
    IRoomDrawScene& scene = *s_scene;
    if (!scene.ViewsEnabled())
    {
        for (int i = 0; i < 8; ++i)
            WindowView_Clear(i);
        return;
    }
    float minLeft = 0, minTop = 0, maxRight = 0, maxBottom = 0;
    bool any = false;
    for (int i = 0; i < 8; ++i)
    {
        RoomDrawView* v = scene.View(i);
        // Cleared before the visibility test, so a view that was hidden since the last call leaves
        // no old record behind.
        WindowView_Clear(i);
        if (!v || !v->visible) continue;
        float fx, fy;
        if (v->object >= 0 && scene.FollowPosition(v->object, &fx, &fy))
        {
            // Floored so that the view is placed from a whole-number target position.
            fx = std::floor(fx);
            fy = std::floor(fy);
            v->xview = Follow(v->xview, fx, v->hborder, v->wview, scene.Width(), v->hspeed);
            v->yview = Follow(v->yview, fy, v->vborder, v->hview, scene.Height(), v->vspeed);
        }
        WindowView_Set(i, float(v->xport), float(v->yport), float(v->wport), float(v->hport), v->xview,
                       v->yview, v->wview, v->hview, v->angle, v->surface_id);
        const float l = float(v->xport), t = float(v->yport), r = l + float(v->wport),
                    b = t + float(v->hport);
        // The first visible view sets all four bounds whatever their start values, so ports that
        // begin at x 320 give a left edge of 320, not 0.
        if (!any || l < minLeft) minLeft = l;
        if (!any || t < minTop) minTop = t;
        if (!any || r > maxRight) maxRight = r;
        if (!any || b > maxBottom) maxBottom = b;
        any = true;
    }
    // Guards the divisions: with no visible view or an empty port area the scales keep their
    // values. Ports covering 640 x 480 on a 1280 x 960 surface give 2 for both.
    if (any && maxRight > minLeft && maxBottom > minTop)
    {
        int aw, ah;
        AppSurfaceSize(&aw, &ah);
        ViewScaleX = float(aw) / (maxRight - minLeft);
        ViewScaleY = float(ah) / (maxBottom - minTop);
    }
}

namespace
{
void DrawRoomScene()
{
    if (!g_GRDevice) return;
    IRoomDrawScene& scene = *s_scene;
    const int W = g_Graphics.drawWidth, H = g_Graphics.drawHeight;

    // 1. The application surface follows its flag, size requests and resizes.
    ApplicationSurfaceState& app = ApplicationSurface;
    if (app.enabled)
    {
        int w = app.requestedWidth > 0 ? app.requestedWidth : W,
            h = app.requestedHeight > 0 ? app.requestedHeight : H;
        // An existing surface is resized only on request or when the flag has just been turned on.
        if (!Surface_Exists(app.id))
            ApplicationSurface_Create(w, h);
        else if (app.resizePending || !app.wasEnabled)
        {
            if (Surface_GetWidth(app.id) != w || Surface_GetHeight(app.id) != h) Surface_Resize(app.id, w, h);
        }
        app.resizePending = false;
    }
    else
    {
        if (Surface_Exists(app.id)) Surface_Free(app.id, true);
        app.id = GR_NO_APP_SURFACE;
        app.width = W;
        app.height = H;
    }
    app.wasEnabled = app.enabled;
    // Checks the surface itself, not just the flag: without one, the frame is drawn with no
    // application surface as target and the copy to the window is skipped.
    const bool appOn = app.enabled && Surface_Exists(app.id);

    // 2-3. Whole back buffer for the pre-draw event.
    GR_SetViewport(0, 0, W, H);
    GR_SetView(0, 0, float(W), float(H), 0);
    ViewScaleX = ViewScaleY = 1.0f;
    const bool clear = scene.ClearDisplayBuffer() && appOn;
    const bool cleared = Draw_PerformEventWithClear(EV_DRAW_PRE, clear);
    // No instance ran the pre-draw event, so the clear is still owed; it is made just before the
    // post-draw event.
    const bool pendingClear = clear && !cleared;

    // 4-7. The views, into the application surface.
    if (appOn) Surface_SetTarget(0, app.id);
    Room_UpdateViews();
    if (scene.ViewsEnabled())
    {
        if (scene.ClearViewBackground()) ClearWithWindowColour();
        // Kept because code run while drawing a view may change the globals; each view must start
        // from the same scale.
        const float sx = ViewScaleX, sy = ViewScaleY;
        for (int i = 0; i < 8; ++i)
        {
            RoomDrawView* v = scene.View(i);
            if (!v || !v->visible) continue;
            ViewCurrent = i;
            const bool toSurface = Surface_Exists(v->surface_id);
            if (toSurface)
            {
                // Flushed before the target changes, so that what is queued goes to the target it
                // was drawn for.
                GraphicsFlush();
                Surface_SetTarget(0, v->surface_id);
                // A view with its own surface fills all of it, and its port is not used. Otherwise
                // the port is scaled: x 320 and width 320 at scale 2 become 640 and 640.
                GR_SetViewport(0, 0, Surface_GetWidth(v->surface_id), Surface_GetHeight(v->surface_id));
            }
            else
                GR_SetViewport(GR_PixelEdge(float(v->xport) * sx), GR_PixelEdge(float(v->yport) * sy),
                               GR_PixelEdge(float(v->wport) * sx), GR_PixelEdge(float(v->hport) * sy));
            GR_SetView(v->xview, v->yview, v->wview, v->hview, v->angle);
            DrawTheRoom();
            if (toSurface) Surface_ResetTarget();
            ViewScaleX = sx;
            ViewScaleY = sy;
        }
        GraphicsFlush();
    }
    else
    {
        ViewCurrent = 0;
        GraphicsFlush();
        int aw, ah;
        AppSurfaceSize(&aw, &ah);
        GR_SetViewport(0, 0, aw, ah);
        GR_SetView(0, 0, float(scene.Width()), float(scene.Height()), 0);
        DrawTheRoom();
    }
    if (appOn) Surface_ResetTarget();

    // 8. Post-draw, the application surface to the window, then the GUI layer on top.
    if (Surface_StackDepth() != 0)
    {
        // Every set made above has been reset by now, so a remaining depth comes from elsewhere,
        // such as event code. Returning here skips post-draw, the copy, the GUI and the cursor for
        // this frame.
        Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        ViewCurrent = 0;
        return;
    }
    // Put back at the end of the frame, so a change of 3D mode made by the post-draw or GUI events
    // does not reach the next one.
    const bool was3D = g_DrawState.mode3D;
    GR_Set3DMode(false);
    GR_SetViewport(0, 0, W, H);
    GR_SetView(0, 0, float(W), float(H), 0);
    const float sx = ViewScaleX, sy = ViewScaleY;
    ViewScaleX = ViewScaleY = 1.0f;
    if (pendingClear) ClearWithWindowColour();
    Draw_PerformEvent(EV_DRAW_POST);
    ViewScaleX = sx;
    ViewScaleY = sy;

    if (app.drawAutomatically && appOn)
    {
        if (g_Graphics.keepAspect)
            Draw_ApplicationSurface(app.id, 0, 0, float(W), float(H), true, true);
        else
            Surface_DrawStretched(app.id, 0, 0, float(W), float(H), 0xFFFFFF, 1.0);
    }

    // Set again because the post-draw event may have turned 3D mode on.
    GR_Set3DMode(false);
    GR_SetDepth(0);
    DrawingGUI = true;
    Draw_SetGUIProjection();
    Draw_PerformEvent(EV_DRAW_GUI_BEGIN);
    Draw_PerformEvent(EV_DRAW_GUI);
    Draw_PerformEvent(EV_DRAW_GUI_END);
    // Flushed while DrawingGUI is still set, so queued GUI drawing is finished under that state.
    GraphicsFlush();
    DrawingGUI = false;

    // The cursor sprite over everything, at the mouse's place in the window; never culled.
    if (Sprite_Exists(RunGlobal.cursor_sprite))
    {
        Matrix4 view;
        Matrix_Identity(&view);
        // Moves the origin from the centre to the window's corner: at a width of 1280, mouse
        // positions 0 to 1280 become -640 to 640.
        view.m[12] = -float(W) / 2;
        view.m[13] = -float(H) / 2;
        view.m[14] = 16000;
        GR_SetMatrix(GR_MATRIX_VIEW, &view);
        const bool noCull = g_Transform.noCull;
        g_Transform.noCull = true;
        // The remainder is at most 0x7FFFFFFE, so the cast to int32_t cannot overflow however long
        // the game runs.
        const int32_t frame = int32_t(RunGlobal.stepCounter % 0x7FFFFFFF);
        Sprite_Data(RunGlobal.cursor_sprite)
            ->SpriteDraw(frame, float(Window_GetMouseX()), float(Window_GetMouseY()), 1, 1, 0, 0xFFFFFF, 1);
        GraphicsFlush();
        g_Transform.noCull = noCull;
    }

    GR_Set3DMode(was3D);
    ViewCurrent = 0;
}
} // namespace

void DrawRoom()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_DRAW_ROOM);
    IRoomDrawScene* saved;
    if (SelectScene(saved)) DrawRoomScene();
    // Restored whether or not anything was drawn, so a live scene picked for this frame is looked
    // up afresh for the next.
    s_scene = saved;
}
