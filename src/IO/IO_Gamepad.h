// IO_Gamepad: the gamepad table (four pads, each a CGamepad with the current and previous values
// of its 16 buttons and 4 axes, a button threshold, an axis dead zone, vibration and a
// description) and the back end that detects and polls them through the platform's game
// controllers (the started controller subsystem stands for the loaded pad library). Connecting
// or losing a pad posts an asynchronous system event. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t GAMEPAD_AXIS_AS_BUTTON = 0x1000;
constexpr int32_t GAMEPAD_NEGATIVE_HALF = 0x2000;
constexpr int32_t GAMEPAD_IGNORED_BIT = 0x4000;
constexpr int32_t GAMEPAD_NEGATE_AXIS = 0x8000;

class CGamepad
{
  public:
    CGamepad(int32_t buttonCount, int32_t axisCount);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    void ClearValues();
    // Posts "gamepad discovered" / "gamepad lost" when the flag changes; a lost pad reads 0.
    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected; }
    void SetDescription(const char* text);
    const char* GetDescription() const { return m_description; }
    int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
    // Previous values become the current ones, then the current values the given ones.
    void Update(const float* buttons, const float* axes);
    void SetVibration(float left, float right);
    float LeftVibration() const { return m_vibrationLeft; }
    float RightVibration() const { return m_vibrationRight; }
    void SetColour(int32_t pad, int32_t colour);

    float AxisButtonValue(int32_t code, const float* axes) const;
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;

    float threshold = 0.5f;
    float deadZone = 0.0f;

  private:
    float Current(int32_t code, const float* buttons, const float* axes) const;
    bool m_connected = false;
    int32_t m_buttonCount, m_axisCount;
    float* m_previousButtons;
    float* m_buttons;
    float* m_axes;
    float* m_previousAxes;
    float m_vibrationLeft = 0.0f, m_vibrationRight = 0.0f;
    char m_description[513] = {};
};

// The table.
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t pad); // null outside the table
void Gamepad_Shutdown();

// The back end.
void GamepadXInput_Init();
bool GamepadXInput_IsLoaded();
void GamepadXInput_WarnMissing();
// The pad layer's codes of the script constants (32769 ...) for buttons and axes.
int32_t GamepadXInput_MapButton(int32_t code);
int32_t GamepadXInput_MapAxis(int32_t code);
void GamepadXInput_Poll();
// GamepadXInput_Detect is declared in IO_Input.h (the window layer calls it on device changes).

// Joysticks: id 2 is the second, any other the first. False when it does not answer.
struct PlatformJoystickState;
bool Joystick_Query(int32_t id, PlatformJoystickState* out);
