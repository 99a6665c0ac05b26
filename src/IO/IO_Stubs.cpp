// Placeholders until the input layer and its dialogs exist: window input events are dropped,
// and the error dialog falls back to the platform's button box (unattended: Abort at once).
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"
#include "Linux/Platform.h"
#include "IO/IO_Startup.h"

void IO_Clear() {}

int ShowErrorDialog(const char* text, bool canIgnore)
{
    static const char* const labels[] = {"Abort", "Ignore"};
    int hit = Platform_ShowButtonBox("Error", text, labels, canIgnore ? 2 : 1, 0);
    return hit == 0 ? 1 : 0;
}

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

// Start-up and shutdown calls into this area (IO_Startup.h).
void IO_Init() {}

void IO_Quit() {}

void CreateScoreForm() {}

void CreateErrorForm() {}

// The step's input state (IO_Frame.h): nothing is ever held, pressed or released.
#include "IO/IO_Frame.h"

uint8_t Keyboard_Down[256];
uint8_t Keyboard_Pressed[256];
uint8_t Keyboard_Released[256];

void IO_StartFrame() {}
bool Mouse_ButtonDown(int, int)
{
    return false;
}
bool Mouse_ButtonPressed(int, int)
{
    return false;
}
bool Mouse_ButtonReleased(int, int)
{
    return false;
}
bool Mouse_WheelUp(int)
{
    return false;
}
bool Mouse_WheelDown(int)
{
    return false;
}
void VirtualKey_DeleteAll() {}
void VirtualKey_Draw() {}
