// The screen-space projection of the GUI layer and its visible region, and the GUI size options
// (display_set_gui_size, display_set_gui_maximise). Room drawing sets DrawingGUI while the GUI
// events run; the surface stack restores the GUI projection instead of the view while it is set.
// Main thread only.
#pragma once
#include <cstdint>

extern bool DrawingGUI;
extern int32_t GUIWidth, GUIHeight; // -1 when none
extern bool GUIMaximise;
extern float GUIScaleX, GUIScaleY, GUIOffsetX, GUIOffsetY; // offsets 2147483648.0: none
constexpr float GR_GUI_NO_OFFSET = 2147483648.0f;

void GUI_Reset();
void Draw_SetGUIProjection();
void Draw_UpdateVisibleRegion();

// Draws the application surface into the window area (x, y, width, height): stretched, or with
// `keepAspect` letterboxed to the surface's aspect and centred. With `setStates` the states that
// would disturb a plain copy (culling, depth, lighting, fog, blending, alpha test, stencil) are
// off for the copy and every state is applied again afterwards.
void Draw_ApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                             bool setStates);
// Where Draw_ApplicationSurface last put the surface (left, top, right, bottom) for the mouse.
extern float AppSurfacePlace[4];
