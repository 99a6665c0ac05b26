// Platform_Pad: game controllers and joysticks (PadM.cpp, SDL). Controllers fill pads 0..3 in the
// order they were opened and report in the button order and ranges the gamepad layer works in;
// joysticks 0 and 1 are the first two joystick devices. Main thread only.
#pragma once
#include <cstdint>

constexpr int PLATFORM_PAD_COUNT = 4;

// Starts the controller subsystem; false when it cannot be started (no pads then).
bool PlatformPad_Init();
bool PlatformPad_IsStarted();
void PlatformPad_Quit();
// Opens controllers that arrived (into the lowest free pad) and closes those that left.
void PlatformPad_Refresh();

struct PlatformPadState
{
    // Bit order: d-pad up, down, left, right, start, back, left stick, right stick, left shoulder,
    // right shoulder, (10, 11 unused), A, B, X, Y.
    uint16_t buttons;
    uint8_t leftTrigger, rightTrigger; // 0..255
    int16_t thumbLX, thumbLY, thumbRX, thumbRY; // y positive up
};
// False when no controller fills the pad.
bool PlatformPad_GetState(int pad, PlatformPadState* out);
// Motor speeds 0..65535; a non-zero request must be renewed to last.
void PlatformPad_Rumble(int pad, uint16_t left, uint16_t right);

struct PlatformJoystickState
{
    int32_t axes[6];    // position 0..65535 (x, y, z, r, u, v); 32768 for an axis it lacks
    int32_t axisCount;
    uint32_t buttons;   // bit n - 1: button n
    int32_t buttonCount;
    bool hasPov;
    int32_t pov;        // hundredths of a degree, 65535 centred
    char name[128];
};
// False when joystick `index` (0 or 1) is not there.
bool PlatformJoystick_Get(int index, PlatformJoystickState* out);
