// Placeholders for the input handlers until the input code lands: events are dropped.
#include "IO/IO_Input.h"

void Keyboard_OnKeyDown(int, bool) {}
void Keyboard_OnKeyUp(int) {}
void Keyboard_OnChar(int) {}
void Mouse_OnButtonDown(int, int, int) {}
void Mouse_OnButtonUp(int, int, int) {}
void Mouse_OnWheelUp(int, int, int, bool*) {}
void Mouse_OnWheelDown(int, int, int, bool*) {}
void Mouse_OnMove(int, int) {}
void IO_OnFocus(bool) {}
int IO_ScancodeToVirtualKey(int)
{
    return 0;
}
void Joystick_DetectConnected() {}
void GamepadXInput_Detect() {}
