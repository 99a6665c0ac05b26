// Graphics: what the runner's start-up and shutdown call in this area (the graphics device, window and drawing core).
#pragma once
#include <cstdint>

// Keeps the table of textures built into the executable (first initialisation step); null
// selects the runner's own table.
void EmbeddedTexture_SetTable(const void* table, int count);
// Resets the 2D primitive state.
void Draw_Init();
// Clears all 32 window-view records.
void WindowView_ClearAll();
// Creates the main window for that client size; false when it cannot.
bool CreateMainWindow(int width, int height);
// True while the main window exists.
bool MainWindow_Exists();
// Destroys the main window (shutdown).
void DestroyMainWindow();
// Changes the display mode; fields at or below 0 stay; true on success.
bool Display_ChangeMode(int width, int height, int frequency, int colourDepth);
// Creates the graphics device for the main window; false when it cannot.
bool GR_D3D_Init(int width, int height, uint32_t headerFlags);
// Hook at the end of graphics start-up.
void GR_PostInit();
// Begins the scene of a frame; false without a device.
bool Start_Frame();
// Frees every user vertex format (shutdown).
void VertexFormat_FreeAll();
// Prints the frame-rate report (shutdown).
void Graphics_ReportFPS();
// Frees the texture pages (shutdown).
void TexturePage_Shutdown();
// Releases the graphics device (shutdown).
void GR_Shutdown();
// The stored window caption, owned by the window layer.
const char* Window_GetCaption();
// Binds the vertex writer built-ins to their checked or fast variants.
void VertexFunctions_SelectChecked(bool boundsCheck);
