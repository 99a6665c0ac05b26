// The debug overlay: the frame-rate figures behind fps_real, named timing bars, the banner with
// its hidden click sequences, and 2D text in the built-in glyph sheet in back-buffer pixels.
// Main thread only.
#pragma once
#include <cstdint>

constexpr uint32_t OVERLAY_BANNER = 1, OVERLAY_FPS = 2, OVERLAY_MENU = 8, OVERLAY_AUDIO = 0x10,
                   OVERLAY_AUDIOSYNC = 0x20;
constexpr int OVERLAY_MAX_RECORDS = 1024;
constexpr int OVERLAY_MAX_OPEN = 26;

struct Texture;

uint32_t DebugOverlay_GetFlags();
void DebugOverlay_SetFlags(uint32_t flags);

// Timing bars: one frame's records, opened and closed in nesting order.
void DebugTiming_Reset();
void DebugTiming_Begin(uint32_t colour, const char* name);
void DebugTiming_End();
int DebugTiming_RecordCount();
// Texture changes and batches counted for the frame-rate line.
void DebugTiming_CountTextureChange();
void DebugTiming_CountBatch();

// The present time (microseconds) of the last frame end, added to the next frame's time.
void DebugOverlay_SetPresentTime(int64_t micros);
// What fps_real answers, and the figures printed at exit.
double DebugOverlay_GetFPSReal();
int32_t DebugOverlay_GetFPS();
void DebugOverlay_GetFigures(int32_t* minimum, int32_t* maximum, int32_t* average, int32_t* frames);
void DebugOverlay_ResetFigures();
// The frame-rate step of the per-frame overlay (closes "Total", updates the figures).
void DebugOverlay_UpdateFigures();

// Text in the overlay font; the result is the drawn width.
float DebugOverlay_PrintText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int n);
int DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...);
int DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
int DebugOverlay_PrintCentred(float y, int width, uint32_t colour, const char* format, ...);
int DebugOverlay_TextWidth(const char* text, int n);
int DebugOverlay_LineHeight(); // the overlay font's height plus 2 pixels
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
// The window mouse position for the overlay's click handling (device 0, latched).
void DebugOverlay_HandleClick(int x, int y, int windowWidth, int windowHeight);
void DebugOverlay_PrintFPSReport();
// The banner's two lines: the runner's (its last character "*" when an object record carried the
// sprite marker bit, else a space) and the game's "Game : <name> v<major>.<minor>", empty when no
// game header is loaded. Each is cut to size - 1 characters.
void DebugOverlay_BannerText(char* runnerLine, char* gameLine, int size);
// The overlay's font texture is being freed (Texture_FreeAll between devices): the next device's
// start makes it again.
void DebugOverlay_ForgetTexture(Texture* texture);
