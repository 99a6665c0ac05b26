// SDL game controllers as pads and SDL joysticks as the two joysticks.
#include "Linux/Platform_Pad.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace
{
// Keeps up to PLATFORM_PAD_COUNT open game controllers and two open joysticks, and turns their
// readings into the engine's pad and joystick states. Init starts the SDL subsystems and runs a
// first refresh; a refresh closes detached devices and opens new ones into free slots, and the
// state queries read what the slots hold. The slot index is the number callers use, so a device
// keeps its number while it stays attached. Until Init has succeeded, the other calls do nothing
// or return false.
SDL_GameController* g_pads[PLATFORM_PAD_COUNT] = {};
SDL_Joystick* g_joysticks[2] = {};
bool g_started = false;

// SDL's controller buttons in the pad layer's bit order (-1: a bit no button gives).
constexpr SDL_GameControllerButton kButtonBits[16] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_START,        SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,   SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,            SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
};

// Compares instance ids, which stay with a device while it is connected; device indexes shift as
// devices come and go.
bool IsOpen(SDL_JoystickID id)
{
    for (SDL_GameController* c : g_pads)
        if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
    return false;
}

// Turns SDL's Y axes, which grow downwards, into ones that grow upwards. Negating -32768 would
// give 32768, which does not fit in 16 bits, so it becomes 32767.
int16_t Negate(int16_t v)
{
    return v == INT16_MIN ? INT16_MAX : static_cast<int16_t>(-v);
}

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. Negative readings
// count as released.
uint8_t Trigger(int16_t v)
{
    return v <= 0 ? 0 : static_cast<uint8_t>(int32_t(v) * 255 / 32767);
}

void RefreshJoysticks()
{
    // Closing comes first so that a slot freed here can be filled by the search below.
    for (SDL_Joystick*& j : g_joysticks)
        if (j && !SDL_JoystickGetAttached(j))
        {
            SDL_JoystickClose(j);
            j = nullptr;
        }
    int count = SDL_NumJoysticks();
    for (int k = 0; k < 2; ++k)
    {
        // A filled slot is left alone: when joystick 0 is unplugged, joystick 1 does not move down
        // to take its place.
        if (g_joysticks[k]) continue;
        for (int d = 0; d < count; ++d)
        {
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(d);
            bool taken = false;
            // Looks at both slots, including one filled earlier in this pass, so that one device
            // cannot become both joysticks.
            for (SDL_Joystick* j : g_joysticks)
                taken = taken || (j && SDL_JoystickInstanceID(j) == id);
            if (taken) continue;
            // A failed open leaves null in the slot, so a later refresh tries again.
            g_joysticks[k] = SDL_JoystickOpen(d);
            break;
        }
    }
}
} // namespace

bool PlatformPad_Init()
{
    // SDL counts subsystem starts, so a repeated call must not start them again: Quit gives back
    // just one.
    if (g_started) return true;
    g_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
    if (g_started) PlatformPad_Refresh();
    return g_started;
}

bool PlatformPad_IsStarted()
{
    return g_started;
}

void PlatformPad_Quit()
{
    if (!g_started) return;
    for (SDL_GameController*& c : g_pads)
        if (c) SDL_GameControllerClose(c), c = nullptr;
    for (SDL_Joystick*& j : g_joysticks)
        if (j) SDL_JoystickClose(j), j = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    g_started = false;
}

void PlatformPad_Refresh()
{
    if (!g_started) return;
    // Lets SDL notice unplugged controllers before the attached tests below.
    SDL_GameControllerUpdate();
    for (SDL_GameController*& c : g_pads)
        if (c && !SDL_GameControllerGetAttached(c))
        {
            SDL_GameControllerClose(c);
            c = nullptr;
        }
    int count = SDL_NumJoysticks();
    for (int d = 0; d < count; ++d)
    {
        if (!SDL_IsGameController(d) || IsOpen(SDL_JoystickGetDeviceInstanceID(d))) continue;
        // The first empty slot takes the device; with all slots full it stays unopened until a
        // refresh finds one free.
        for (SDL_GameController*& c : g_pads)
            if (c == nullptr)
            {
                c = SDL_GameControllerOpen(d);
                break;
            }
    }
    RefreshJoysticks();
}

bool PlatformPad_GetState(int pad, PlatformPadState* out)
{
    if (!g_started || pad < 0 || pad >= PLATFORM_PAD_COUNT) return false;
    SDL_GameController* c = g_pads[pad];
    if (c == nullptr || !SDL_GameControllerGetAttached(c)) return false;
    SDL_GameControllerUpdate();
    out->buttons = 0;
    // Table index b is the bit number: the A button, at index 12, sets 0x1000.
    for (int b = 0; b < 16; ++b)
        if (kButtonBits[b] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kButtonBits[b]))
            out->buttons = static_cast<uint16_t>(out->buttons | (1u << b));
    out->leftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    out->rightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    out->thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    out->thumbLY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->thumbRY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

void PlatformPad_Rumble(int pad, uint16_t left, uint16_t right)
{
    if (!g_started || pad < 0 || pad >= PLATFORM_PAD_COUNT || g_pads[pad] == nullptr) return;
    // A request lasts a second; the gamepad layer renews it every poll while it is not zero.
    SDL_GameControllerRumble(g_pads[pad], left, right, 1000);
}

bool PlatformJoystick_Get(int index, PlatformJoystickState* out)
{
    if (!g_started || index < 0 || index > 1) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* j = g_joysticks[index];
    if (j == nullptr || !SDL_JoystickGetAttached(j)) return false;
    out->axisCount = SDL_JoystickNumAxes(j);
    // Shifts -32768..32767 to 0..65535. Axes the device lacks read 32768, the centre, while
    // axisCount keeps the device's own count, which may be above six.
    for (int a = 0; a < 6; ++a)
        out->axes[a] = a < out->axisCount ? int32_t(SDL_JoystickGetAxis(j, a)) + 32768 : 32768;
    out->buttonCount = SDL_JoystickNumButtons(j);
    out->buttons = 0;
    for (int b = 0; b < out->buttonCount && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    out->hasPov = SDL_JoystickNumHats(j) > 0;
    out->pov = 65535;
    if (out->hasPov)
    {
        static const struct
        {
            Uint8 hat;
            int32_t hundredths;
        } kHats[] = {{SDL_HAT_UP, 0},         {SDL_HAT_RIGHTUP, 4500},   {SDL_HAT_RIGHT, 9000},
                     {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},  {SDL_HAT_LEFTDOWN, 22500},
                     {SDL_HAT_LEFT, 27000},   {SDL_HAT_LEFTUP, 31500}};
        Uint8 hat = SDL_JoystickGetHat(j, 0);
        // Angles are hundredths of a degree clockwise from up. A centred hat matches no entry, so
        // pov keeps 65535, the same value as for a device without a hat.
        for (const auto& h : kHats)
            if (h.hat == hat) out->pov = h.hundredths;
    }
    const char* name = SDL_JoystickName(j);
    std::snprintf(out->name, sizeof out->name, "%s", name ? name : "");
    return true;
}
