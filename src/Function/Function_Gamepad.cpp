// Function_Gamepad: the gamepad built-ins over the gamepad table (IO_Gamepad). Pads are taken to
// the nearest integer; a pad outside the table leaves the default result without an error;
// missing arguments and out-of-range thresholds and dead zones are non-fatal errors.
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "IO/IO_Gamepad.h"

namespace
{
// Common signature of the handlers, so each one matches BuiltinHandler in the table below. The two
// instance parameters stay unnamed because no handler here uses them, and the unused marks cover
// handlers that ignore the count or the arguments.
#define PAD_BUILTIN(name)                                                                               \
    void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc,          \
              [[maybe_unused]] Value* args)

// Does not compare k with the argument count. A handler may read args[k] only after PadOf has
// accepted a count greater than k.
double Arg(const Value* args, int k)
{
    return Value_AsReal(args[k]);
}

// The pad of argument 0 when the call has `needed` arguments; null (after the argument-count
// error when they are missing) otherwise.
CGamepad* PadOf(int argc, const Value* args, int needed, bool warn)
{
    // This test must come before any read of args: it is what keeps the read of argument 0 below,
    // and the handlers' later reads, inside the array.
    if (argc < needed)
    {
        Error_Show("Wrong number of arguments to function or script.", false);
        return nullptr;
    }
    // Passed as true by the handlers that read buttons or axes, or that set vibration or colour;
    // queries and settings pass false. It runs before the lookup, so a pad number outside the
    // table still reaches it.
    if (warn) GamepadXInput_WarnMissing();
    return Gamepad_Get(Real_ToInt32Round(Arg(args, 0)));
}

void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

PAD_BUILTIN(F_GamepadIsSupported)
{
    SetReal(result, GamepadXInput_IsLoaded() ? 1 : 0);
}
PAD_BUILTIN(F_GamepadGetDeviceCount)
{
    SetReal(result, Gamepad_Count());
}
PAD_BUILTIN(F_GamepadIsConnected)
{
    // Zero is stored first, so every early exit, whether for a missing argument or a pad outside
    // the table, still leaves a real in the result. The other numeric handlers with a pad argument
    // follow the same pattern.
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 1, false)) SetReal(result, p->IsConnected() ? 1 : 0);
}
PAD_BUILTIN(F_GamepadGetDescription)
{
    CGamepad* p = PadOf(argc, args, 1, false);
    // A null pad gives an empty string rather than 0, so scripts receive a string in each case.
    Value_SetString(result, p ? p->GetDescription() : "");
}
PAD_BUILTIN(F_GamepadGetButtonThreshold)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 1, false)) SetReal(result, p->threshold);
}
PAD_BUILTIN(F_GamepadSetButtonThreshold)
{
    SetReal(result, 0);
    CGamepad* p = PadOf(argc, args, 2, false);
    if (p == nullptr) return;
    double v = Arg(args, 1);
    // Both ends, 0 and 1, are accepted. A rejected value leaves the old threshold in place, and
    // the result is 0 either way.
    if (v < 0.0 || v > 1.0)
        Error_Show("Button threshold is outside the accepted range", false);
    else
        p->threshold = static_cast<float>(v);
}
PAD_BUILTIN(F_GamepadGetAxisDeadzone)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 1, false)) SetReal(result, p->deadZone);
}
PAD_BUILTIN(F_GamepadSetAxisDeadzone)
{
    SetReal(result, 0);
    CGamepad* p = PadOf(argc, args, 2, false);
    if (p == nullptr) return;
    double v = Arg(args, 1);
    // Same rule as the button threshold: 0 to 1 inclusive, and the previous dead zone survives a
    // rejected value.
    if (v < 0.0 || v > 1.0)
        Error_Show("Axis dead zone is outside the accepted range", false);
    else
        p->deadZone = static_cast<float>(v);
}
PAD_BUILTIN(F_GamepadButtonCount)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 1, false)) SetReal(result, p->ButtonCount());
}
PAD_BUILTIN(F_GamepadAxisCount)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 1, false)) SetReal(result, p->AxisCount());
}

// Turns the script's button number, rounded to the nearest integer, into the code the pad methods
// take. It reads argument 1, so it is called only once PadOf has confirmed two arguments.
int32_t ButtonCode(const Value* args)
{
    return GamepadXInput_MapButton(Real_ToInt32Round(Arg(args, 1)));
}

PAD_BUILTIN(F_GamepadButtonCheck)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 2, true)) SetReal(result, p->ButtonDown(ButtonCode(args)) ? 1 : 0);
}
PAD_BUILTIN(F_GamepadButtonCheckPressed)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 2, true)) SetReal(result, p->ButtonPressed(ButtonCode(args)) ? 1 : 0);
}
PAD_BUILTIN(F_GamepadButtonCheckReleased)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 2, true)) SetReal(result, p->ButtonReleased(ButtonCode(args)) ? 1 : 0);
}
PAD_BUILTIN(F_GamepadButtonValue)
{
    SetReal(result, 0);
    // Passes on the pad's own value instead of reducing it to 1 or 0 as the three checks above do.
    if (CGamepad* p = PadOf(argc, args, 2, true)) SetReal(result, p->ButtonValue(ButtonCode(args)));
}
PAD_BUILTIN(F_GamepadAxisValue)
{
    SetReal(result, 0);
    // Axes have their own mapping, separate from the one behind ButtonCode.
    if (CGamepad* p = PadOf(argc, args, 2, true))
        SetReal(result, p->AxisValue(GamepadXInput_MapAxis(Real_ToInt32Round(Arg(args, 1)))));
}
PAD_BUILTIN(F_GamepadSetVibration)
{
    SetReal(result, 0);
    if (CGamepad* p = PadOf(argc, args, 3, true))
        p->SetVibration(static_cast<float>(Arg(args, 1)), static_cast<float>(Arg(args, 2)));
}
PAD_BUILTIN(F_GamepadSetColour)
{
    SetReal(result, 0);
    CGamepad* p = PadOf(argc, args, 2, true);
    if (p == nullptr) return;
    uint32_t c = static_cast<uint32_t>(Real_ToInt32Round(Arg(args, 1)));
    // Swaps the low and third bytes, keeps the middle one and sets the top byte to 1; bits 24 and
    // up of the argument are dropped. For example, 0x112233 becomes 0x01332211.
    uint32_t rgb = 0x01000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    DebugConsole->Output("setting pad color to 0x%x\n", rgb);
    // The pad number is rounded again exactly as in PadOf, so it names the same pad that p points
    // to.
    p->SetColour(Real_ToInt32Round(Arg(args, 0)), static_cast<int32_t>(rgb));
}
} // namespace

void GamepadFunctions_Register()
{
    static const struct
    {
        const char* name;
        BuiltinHandler handler;
        // Must agree with the count the handler passes to PadOf.
        int32_t args;
    } kEntries[] = {
        {"gamepad_is_supported", F_GamepadIsSupported, 0},
        {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
        {"gamepad_is_connected", F_GamepadIsConnected, 1},
        {"gamepad_get_description", F_GamepadGetDescription, 1},
        {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
        {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
        {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
        {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
        {"gamepad_button_count", F_GamepadButtonCount, 1},
        {"gamepad_button_check", F_GamepadButtonCheck, 2},
        {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
        {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
        {"gamepad_button_value", F_GamepadButtonValue, 2},
        {"gamepad_axis_count", F_GamepadAxisCount, 1},
        {"gamepad_axis_value", F_GamepadAxisValue, 2},
        {"gamepad_set_vibration", F_GamepadSetVibration, 3},
        {"gamepad_set_color", F_GamepadSetColour, 2},
        {"gamepad_set_colour", F_GamepadSetColour, 2},
    };
    for (const auto& e : kEntries)
        Code_Function_Add(e.name, e.handler, e.args);
    // Runs after the loop, so the names are registered whatever the outcome of this start-up.
    GamepadXInput_Init();
}
