// The input handlers that the window's event pump feeds: keys (Windows virtual-key codes),
// characters, mouse buttons, wheel, motion and focus. The input code owns them and the table
// that turns platform scan codes into virtual keys.
#pragma once
#include <cstdint>

// repeat: the key was already down (an auto-repeat).
void Keyboard_OnKeyDown(int virtualKey, bool repeat);
void Keyboard_OnKeyUp(int virtualKey);
void Keyboard_OnChar(int character);
// button: 1 left, 2 right, 3 middle; window client coordinates.
void Mouse_OnButtonDown(int button, int x, int y);
void Mouse_OnButtonUp(int button, int x, int y);
// modifiers: 1 shift, 2 alt, 4 control, 8 left, 16 right, 32 middle button; *handled becomes
// true when the input code took the wheel.
void Mouse_OnWheelUp(int modifiers, int x, int y, bool* handled);
void Mouse_OnWheelDown(int modifiers, int x, int y, bool* handled);
// The mouse-move message: the pending window mouse position.
void Mouse_OnMove(int x, int y);
void IO_OnFocus(bool focused);
// The virtual key of a platform (SDL) scan code, 0 when it has none.
int IO_ScancodeToVirtualKey(int scancode);
// Gamepad and joystick detection after a device change.
void Joystick_DetectConnected();
void GamepadXInput_Detect();
