// The main window: creation with the game's option flags, the event pump that turns window
// events into input, size and focus changes, the cursor table and full-screen switching.
// Implemented on SDL in src/Linux/WindowM.cpp. Main thread only.
#pragma once
#include <cstdint>

// What the window needs of the game's options before it is created: the header option flags,
// the OPTN show-cursor and Alt+Enter options, and whether this run was started with "-exit".
void Window_SetGameOptions(uint32_t headerOptions, bool showCursor, bool altEnterFullScreen,
                           bool startedByExit);
// Creates the window hidden, centred, with the client size clamped to the screen, and installs
// its event handler in the platform's pump; false when it could not be made.
bool CreateMainWindow(int width, int height);
bool MainWindow_Exists();
void DestroyMainWindow();
// The window procedure: one platform event (an SDL_Event) from the platform's pump.
void MainWindowProc(const void* event);
// The native window (an SDL_Window*), null before creation or after a failed one.
void* Window_GetHandle();
// Drains the event queue through the platform's pump; false once a quit arrived (the window
// was closed or a quit was posted).
bool Window_PumpEvents();
void Window_BringToFront();
// Shows the window the first time (`firstShow`); nothing afterwards.
void Window_ShowFirst();
// A modifier key (shift, control, alt; by platform scan code) reaches the input code twice, as
// the generic virtual key and then the side-specific one; false for other keys.
bool Window_ModifierKeys(int scancode, int* generic, int* side);
// Client size of the window (0 x 0 without one).
void Window_GetClientSize(int* width, int* height);
// Full screen (the desktop's size, no mode change) or windowed with the given client size;
// centres the window unless `keepPosition`.
void Window_ApplyMode(bool fullScreen, int width, int height, bool keepPosition);
// The title bar text (UTF-8).
void Window_SetTitle(const char* text);
// Focus state kept by the event pump.
bool Window_HasFocus();
// The cursor table: 15 system cursors (0 arrow .. 14 size all); shows entry `index`, -1 none.
void Window_ShowSystemCursor(int index);
// Switches full screen on or off at the next display change (the window built-ins).
void Window_SetFullScreen(bool on);
// Frames until the frame loop applies a pending display change (size changes set 10).
extern int g_DisplayChangeCountdown;

// Minimum and maximum client sizes (0 or below: no limit), set by the window built-ins.
struct WindowLimits
{
    int minWidth, minHeight, maxWidth, maxHeight;
};
extern WindowLimits g_WindowLimits;
