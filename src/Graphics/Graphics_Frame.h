// The runner side of the device: graphics start once the main window exists, the frame bracket,
// the display reset, shutdown, and reading pixels back from the screen for the capture
// built-ins. Device creation, reset and present themselves are the device layer's. Main thread.
#pragma once
#include <cstdint>

// Ticks the last End_Frame spent presenting (the debug overlay shows it).
extern int64_t g_PresentTime;

bool GR_D3D_Init(int width, int height, uint32_t headerFlags);
bool Start_Frame();
bool End_Frame(bool present);
bool GR_DisplayReset();
// Applies a window size the window asked for (not while full screen): the window takes it and
// the drawing size follows. The frame loop calls it while a display change is counting down.
void Graphics_ApplyPendingWindowSize();
void GR_UpdateWindowSize();
void GR_Shutdown();
// A new block (memory manager, caller frees) of the pixels of that rectangle of the current
// target as ARGB, clipped against the view rectangle's size; width and height become what was
// read (0 x 0 and null when nothing could be).
uint32_t* GR_CaptureScreen(int x, int y, int* width, int* height);
// One pixel of the screen as 0x00BBGGRR with the alpha kept in bits 24-31; 0 when unreadable.
uint32_t GR_ReadPixel(int x, int y);
