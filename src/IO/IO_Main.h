// Input and dialogs: services used outside the input area.
#pragma once

// Clears all keyboard, mouse and keyboard-string state, current and pending.
void IO_Clear();
// The modal error dialog (Abort, and Ignore unless `canIgnore` is false); pumps window messages
// while open. Answers 1 for Abort, 0 for Ignore. Unattended runs answer Abort at once.
int ShowErrorDialog(const char* text, bool canIgnore);

// ------------------------------------------------------------------------------------------
// Input state (IO_Main.cpp). Window messages write a pending copy through the handlers of
// IO_Input.h; once per step IO_StartFrame moves it into the current copy that scripts read, so
// "pressed" and "released" hold for exactly one step. Main thread only.
#include <cstdint>
#include <cstdio>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;
constexpr int IO_TEXT_CHARS = 1025;  // 1,024 characters and the terminator
constexpr int IO_TOUCH_POINTS = 128;
constexpr int IO_RECORD_FRAME_BYTES = 3034;

// The current key arrays (IO_Frame.h): down, pressed this step, released this step.
#include "IO/IO_Frame.h"

struct KeyboardState
{
    int32_t key;
    int32_t lastkey;
    uint16_t lastchar;
    uint16_t text[IO_TEXT_CHARS];
    int32_t map[IO_KEY_COUNT];
    int32_t cursorX, cursorY; // the system cursor in screen pixels, read every latch
};

struct MouseState
{
    uint8_t down[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t pressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t released[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    int32_t button[IO_MOUSE_DEVICES];
    int32_t lastbutton[IO_MOUSE_DEVICES];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t x[IO_MOUSE_DEVICES];
    int32_t y[IO_MOUSE_DEVICES];
    int32_t lastX, lastY; // device 0 again: what the record file and the overlay read
};

struct TouchPoint
{
    uint32_t flags; // bit 31: active
    int32_t x, y;
    uint32_t reserved;
    uint32_t lastWord;
};

extern KeyboardState g_Keyboard;
extern MouseState g_Mouse;
extern TouchPoint g_TouchPending[IO_TOUCH_POINTS];
extern TouchPoint g_TouchCurrent[IO_TOUCH_POINTS];

// Frame operations.
void IO_StartFrame();
void IO_LatchInput();
// The main loop copies the pending touch table into the current one before each frame.
void IO_CopyTouchPoints();
// Pending window mouse position of device 0 (the last mouse-move message).
int IO_GetPendingMouseX();
int IO_GetPendingMouseY();

// Keyboard queries and setters (keys outside 0..255: false, no change).
bool Keyboard_IsDown(int k);
bool Keyboard_IsPressed(int k);
bool Keyboard_IsReleased(int k);
void Keyboard_ClearKey(int k);
void Keyboard_ClearAll();
int Keyboard_GetMap(int k);
void Keyboard_SetMap(int k, int v);
void Keyboard_ResetMap();
bool Keyboard_Check(int k);
bool Keyboard_CheckPressed(int k);
bool Keyboard_CheckReleased(int k);
int Keyboard_GetKey();
int Keyboard_GetLastKey();
void Keyboard_SetKey(int v);
void Keyboard_SetLastKey(int v);
int Keyboard_GetLastChar();
void Keyboard_SetLastChar(char byte);
const char* Keyboard_GetString();
void Keyboard_SetString(const char* utf8);

// Mouse queries and setters (device 0..9, button 1..3; else 0 / no change).
bool Mouse_ButtonDown(int button, int device);
bool Mouse_ButtonPressed(int button, int device);
bool Mouse_ButtonReleased(int button, int device);
bool Mouse_WheelUp(int device);
bool Mouse_WheelDown(int device);
int Mouse_GetButton(int device);
int Mouse_GetLastButton(int device);
void Mouse_SetButton(int value, int device);
void Mouse_SetLastButton(int value, int device);
void Mouse_ClearButton(int button, int device);
double Mouse_CheckButton(int button, int device);
double Mouse_CheckButtonPressed(int button, int device);
double Mouse_CheckButtonReleased(int button, int device);
int Mouse_GetX(int device);
int Mouse_GetY(int device);

// Recording and playback ("-record" / "-playback"): one frame of IO_RECORD_FRAME_BYTES per step.
// IO_Init opens the file from the command-line switches; tests may call IO_OpenRecordFile.
void IO_OpenRecordFile(const char* path, bool record, bool playback);
void IO_CloseRecordFile();
bool IO_IsPlayingBack();
bool IO_IsRecording();
void InputRecord_WriteFrame();
void InputRecord_ReadFrame();
// The frame as it is written: the current keyboard and mouse state, little-endian.
void InputRecord_Encode(uint8_t out[IO_RECORD_FRAME_BYTES]);
void InputRecord_Decode(const uint8_t* in, int size);
