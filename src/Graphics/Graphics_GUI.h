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
