// Input state the step reads: the per-step update, the keyboard arrays the keyboard stage walks,
// mouse buttons and wheel of this frame, and the virtual keys of the room. The input area owns
// them (IO_Main.cpp, IO_VirtualKey.cpp).
#pragma once
#include <cstdint>

// Per-step input update: clears the latches, then takes in the new input.
void IO_StartFrame();
// Indexed by key code: down, pressed this frame, released this frame.
extern uint8_t Keyboard_Down[256];
extern uint8_t Keyboard_Pressed[256];
extern uint8_t Keyboard_Released[256];
// button 1..3 (left, right, middle) of a mouse device.
bool Mouse_ButtonDown(int button, int device);
bool Mouse_ButtonPressed(int button, int device);
bool Mouse_ButtonReleased(int button, int device);
bool Mouse_WheelUp(int device);
bool Mouse_WheelDown(int device);
// Marks every virtual-key slot unused (room end); draws the visible ones (end of the step).
void VirtualKey_DeleteAll();
void VirtualKey_Draw();
