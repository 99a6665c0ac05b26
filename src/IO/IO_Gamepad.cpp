// CGamepad, the gamepad table and the controller back end.
#include "IO/IO_Gamepad.h"

#include "Code/Code_Console.h"
#include "IO/IO_Input.h"
#include "Linux/Platform_Pad.h"
#include "Run/Run_Main.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"
#include "Support/DS_Map.h"

#include <cmath>
#include <cstring>

namespace
{
CGamepad** g_pads = nullptr;
int32_t g_count = 0;
bool g_warned = false;
bool g_loaded = false;

constexpr int32_t kAsyncSystemEvent = 75;
// Bit 2 of the game header's feature flags: the game uses gamepads.
constexpr uint64_t kGamepadFeature = 4;

float* NewValues(int32_t count)
{
    return static_cast<float*>(MM_Alloc(sizeof(float) * size_t(count > 0 ? count : 1), true));
}

bool Active()
{
    return g_loaded && (GameLoad.featureMask & kGamepadFeature) != 0;
}

void SetDescriptionFor(int32_t pad)
{
    // Every controller is described as the standard pad (subtype 1).
    if (CGamepad* p = Gamepad_Get(pad)) p->SetDescription("Xbox 360 Controller (XInput STANDARD GAMEPAD)");
}

int32_t LowestBit(uint32_t mask)
{
    for (int32_t b = 0; b < 32; ++b)
        if (mask & (1u << b)) return b;
    return 0;
}
} // namespace

// --- CGamepad -----------------------------------------------------------------------------------
CGamepad::CGamepad(int32_t buttonCount, int32_t axisCount)
    : m_buttonCount(buttonCount), m_axisCount(axisCount), m_previousButtons(NewValues(buttonCount)),
      m_buttons(NewValues(buttonCount)), m_axes(NewValues(axisCount)), m_previousAxes(NewValues(axisCount))
{
    DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axisCount,
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes)));
}

CGamepad::~CGamepad()
{
    MemoryManager_Free(m_previousButtons);
    MemoryManager_Free(m_buttons);
    MemoryManager_Free(m_axes);
    MemoryManager_Free(m_previousAxes);
}

void CGamepad::ClearValues()
{
    std::memset(m_previousButtons, 0, sizeof(float) * size_t(m_buttonCount));
    std::memset(m_buttons, 0, sizeof(float) * size_t(m_buttonCount));
    std::memset(m_axes, 0, sizeof(float) * size_t(m_axisCount));
    std::memset(m_previousAxes, 0, sizeof(float) * size_t(m_axisCount));
}

void CGamepad::SetConnected(bool connected)
{
    bool changed = connected != m_connected;
    m_connected = connected;
    if (changed)
    {
        int32_t index = -1;
        for (int32_t i = 0; i < g_count; ++i)
            if (g_pads[i] == this) index = i;
        int32_t map = DsMap_CreateFromTriples(2, "event_type", 0.0,
                                              connected ? "gamepad discovered" : "gamepad lost", "pad_index",
                                              double(index), static_cast<const char*>(nullptr));
        Async_PostEvent(map, kAsyncSystemEvent);
    }
    if (!m_connected) ClearValues();
}

void CGamepad::SetDescription(const char* text)
{
    if (text == nullptr || std::strcmp(text, m_description) == 0) return;
    std::strncpy(m_description, text, 512);
    m_description[512] = 0;
}

void CGamepad::Update(const float* buttons, const float* axes)
{
    std::memcpy(m_previousButtons, m_buttons, sizeof(float) * size_t(m_buttonCount));
    std::memcpy(m_previousAxes, m_axes, sizeof(float) * size_t(m_axisCount));
    std::memcpy(m_buttons, buttons, sizeof(float) * size_t(m_buttonCount));
    std::memcpy(m_axes, axes, sizeof(float) * size_t(m_axisCount));
}

void CGamepad::SetVibration(float left, float right)
{
    m_vibrationLeft = std::fmin(std::fmax(left, 0.0f), 1.0f);
    m_vibrationRight = std::fmin(std::fmax(right, 0.0f), 1.0f);
}

void CGamepad::SetColour(int32_t, int32_t) {}

float CGamepad::AxisButtonValue(int32_t code, const float* axes) const
{
    int32_t axis = code & ~(GAMEPAD_AXIS_AS_BUTTON | GAMEPAD_IGNORED_BIT | GAMEPAD_NEGATIVE_HALF);
    if (axis < 0 || axis >= m_axisCount) return 0.0f;
    float v = axes[axis];
    if (code & GAMEPAD_NEGATIVE_HALF) return v < -deadZone ? std::fabs(v) : 0.0f;
    return v > deadZone ? v : 0.0f;
}

// The value of a button code from these arrays; -1 for a code that names nothing.
float CGamepad::Current(int32_t code, const float* buttons, const float* axes) const
{
    if (code < 0) return -1.0f;
    if (code & GAMEPAD_AXIS_AS_BUTTON) return AxisButtonValue(code, axes);
    if (code < m_buttonCount) return buttons[code];
    return -1.0f;
}

bool CGamepad::ButtonDown(int32_t code) const
{
    float v = Current(code, m_buttons, m_axes);
    return v >= 0.0f && v >= threshold;
}

bool CGamepad::ButtonPressed(int32_t code) const
{
    float now = Current(code, m_buttons, m_axes), before = Current(code, m_previousButtons, m_previousAxes);
    return now >= 0.0f && now >= threshold && threshold > before;
}

bool CGamepad::ButtonReleased(int32_t code) const
{
    float now = Current(code, m_buttons, m_axes), before = Current(code, m_previousButtons, m_previousAxes);
    return now >= 0.0f && threshold > now && threshold <= before;
}

float CGamepad::ButtonValue(int32_t code) const
{
    float v = Current(code, m_buttons, m_axes);
    return v < 0.0f ? 0.0f : v;
}

float CGamepad::AxisValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    if (code & GAMEPAD_AXIS_AS_BUTTON)
    {
        int32_t button = code - GAMEPAD_AXIS_AS_BUTTON;
        return button < m_buttonCount ? m_buttons[button] : 0.0f;
    }
    float sign = 1.0f;
    if (code & GAMEPAD_NEGATE_AXIS) sign = -1.0f, code &= ~GAMEPAD_NEGATE_AXIS;
    if (code >= m_axisCount) return 0.0f;
    float v = m_axes[code];
    if (deadZone > 0.0f)
    {
        float magnitude = std::fabs(v);
        // A dead zone of 1 leaves no live range: every value reads 0.
        if (magnitude < deadZone || deadZone >= 1.0f) return 0.0f;
        v = std::copysign((magnitude - deadZone) / (1.0f - deadZone), v < 0.0f ? -1.0f : 1.0f);
    }
    return v * sign;
}

// --- Table --------------------------------------------------------------------------------------
void Gamepad_SetCount(int32_t count)
{
    for (int32_t i = count; i < g_count; ++i)
        delete g_pads[i];
    g_pads = static_cast<CGamepad**>(MM_Realloc(g_pads, sizeof(CGamepad*) * size_t(count > 0 ? count : 1)));
    for (int32_t i = g_count; i < count; ++i)
        g_pads[i] = nullptr;
    g_count = count;
}

int32_t Gamepad_Count()
{
    return g_count;
}

CGamepad* Gamepad_Get(int32_t pad)
{
    return pad >= 0 && pad < g_count ? g_pads[pad] : nullptr;
}

void Gamepad_Shutdown()
{
    Gamepad_SetCount(0);
    MemoryManager_Free(g_pads);
    g_pads = nullptr;
    PlatformPad_Quit();
    g_loaded = false;
}

// --- Back end -----------------------------------------------------------------------------------
void GamepadXInput_Init()
{
    g_loaded = PlatformPad_Init();
    Gamepad_SetCount(0);
    Gamepad_SetCount(PLATFORM_PAD_COUNT);
    for (int32_t i = 0; i < PLATFORM_PAD_COUNT; ++i)
        g_pads[i] = new CGamepad(16, 4);
    GamepadXInput_Detect();
}

bool GamepadXInput_IsLoaded()
{
    return g_loaded;
}

void GamepadXInput_WarnMissing()
{
    if (g_loaded || g_warned) return;
    g_warned = true;
    OutputConsole->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

int32_t GamepadXInput_MapButton(int32_t code)
{
    if (code < 0x8000) return code;
    // gp_face1 .. gp_padr in the pad's button bits.
    static const uint32_t kMasks[16] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0100, 0x0200, 0x0400, 0x0800,
                                        0x0020, 0x0010, 0x0040, 0x0080, 0x0001, 0x0002, 0x0004, 0x0008};
    int32_t k = code - 32769;
    return k >= 0 && k < 16 ? LowestBit(kMasks[k]) : 0;
}

int32_t GamepadXInput_MapAxis(int32_t code)
{
    if (code < 0x8000) return code;
    static const int32_t kAxes[4] = {0, 0x8001, 2, 0x8003};
    int32_t k = code - 32785;
    return k >= 0 && k < 4 ? kAxes[k] : 0;
}

void GamepadXInput_Detect()
{
    if (!Active()) return;
    PlatformPad_Refresh();
    for (int32_t pad = 0; pad < PLATFORM_PAD_COUNT && pad < g_count; ++pad)
    {
        CGamepad* p = g_pads[pad];
        PlatformPadState state;
        if (!PlatformPad_GetState(pad, &state))
        {
            if (p->IsConnected()) p->SetDescription("");
            p->SetConnected(false);
        }
        else if (!p->IsConnected())
        {
            p->SetConnected(true);
            SetDescriptionFor(pad);
        }
    }
}

void GamepadXInput_Poll()
{
    if (!Active()) return;
    for (int32_t pad = 0; pad < PLATFORM_PAD_COUNT && pad < g_count; ++pad)
    {
        CGamepad* p = g_pads[pad];
        if (!p->IsConnected()) continue;
        PlatformPadState s;
        if (!PlatformPad_GetState(pad, &s))
        {
            p->SetDescription("");
            p->SetConnected(false);
            continue;
        }
        float buttons[16], axes[4];
        for (int32_t b = 0; b < 16; ++b)
            buttons[b] = (s.buttons & (1u << b)) ? 1.0f : 0.0f;
        buttons[10] = float(s.leftTrigger) / 256.0f;
        buttons[11] = float(s.rightTrigger) / 256.0f;
        axes[0] = float(s.thumbLX) / 32768.0f;
        axes[1] = float(s.thumbLY) / 32768.0f;
        axes[2] = float(s.thumbRX) / 32768.0f;
        axes[3] = float(s.thumbRY) / 32768.0f;
        p->Update(buttons, axes);
        auto speed = [](float v) { return static_cast<uint16_t>(static_cast<uint32_t>(v * 65535.0f)); };
        uint16_t left = speed(p->LeftVibration()), right = speed(p->RightVibration());
        // Sent on change, and renewed while a motor runs (a request lasts a limited time).
        static uint32_t s_sent[PLATFORM_PAD_COUNT] = {};
        uint32_t both = uint32_t(left) << 16 | right;
        if (both != s_sent[pad] || both != 0) PlatformPad_Rumble(pad, left, right);
        s_sent[pad] = both;
    }
}

// --- Joysticks ----------------------------------------------------------------------------------
bool Joystick_Query(int32_t id, PlatformJoystickState* out)
{
    return PlatformJoystick_Get(id == 2 ? 1 : 0, out);
}

void Joystick_DetectConnected()
{
    PlatformPad_Refresh();
    PlatformJoystickState s;
    for (int32_t k = 0; k < 2; ++k)
    {
        uint32_t bit = 1u << k;
        if (PlatformJoystick_Get(k, &s))
            JoystickPresentMask |= bit;
        else
            JoystickPresentMask &= ~bit;
    }
}
