// IO_Main: the keyboard and mouse state of the process, the message handlers that write its
// pending copy, the per-step latch into the current copy, the key remap, touch point 0, and
// input recording and playback.
// Depends on: the command-line switches (record / playback file), the platform's cursor query,
// virtual keys (updated after each latch) and the memory manager.
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"
#include "IO/IO_Gamepad.h"
#include "IO/IO_Platform.h"
#include "IO/IO_Startup.h"
#include "IO/IO_VirtualKey.h"
#include "Code/Code_Console.h"
#include "Base/Base_UTF8.h"
#include "Runner/Runner_CommandLine.h"

#include <cstring>

// Turns window messages into input state that holds still for a whole step. The handlers write the
// pending copies; IO_StartFrame clears the one-step edges, then either latches pending into
// current, followed by virtual keys and gamepads, or fills the current state from a recorded
// frame. The key and button queries read the current copy, and a setter or clear whose effect must
// outlast the next latch writes both. Recording comes last in the step, so it includes what the
// virtual keys did.
KeyboardState g_Keyboard;
uint8_t Keyboard_Down[IO_KEY_COUNT];
uint8_t Keyboard_Pressed[IO_KEY_COUNT];
uint8_t Keyboard_Released[IO_KEY_COUNT];
MouseState g_Mouse;
TouchPoint g_TouchPending[IO_TOUCH_POINTS];
TouchPoint g_TouchCurrent[IO_TOUCH_POINTS];

namespace {

struct PendingKeyboard
{
    uint8_t down[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
    int32_t key;
    int32_t lastkey;
    uint16_t lastchar;
    uint16_t text[IO_TEXT_CHARS];
    int32_t previousKey;
};

struct PendingMouse
{
    uint8_t down[IO_MOUSE_BUTTONS];
    uint8_t pressed[IO_MOUSE_BUTTONS];
    uint8_t released[IO_MOUSE_BUTTONS];
    int32_t button;
    int32_t lastbutton;
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t x, y;
};

PendingKeyboard s_KeyPending;
PendingMouse s_MousePending;
int32_t s_TextLength = 0;        // shared by both text copies
bool s_FirstLatch = true;        // input that arrives before the first step is dropped
char s_StringOut[3076];          // Keyboard_GetString: 1,024 characters of up to 3 bytes + NUL

bool s_Recording = false;
bool s_PlayingBack = false;
FILE* s_RecordFile = nullptr;
// Playback reads about twenty frames a system call instead of one a frame.
char s_PlaybackBuffer[64 * 1024];

inline bool KeyInRange(int k)
{
    return k >= 0 && k < IO_KEY_COUNT;
}

// Flat index into the g_Mouse button arrays, which hold three consecutive bytes per device, or -1
// when either number is out of range. Button 3 of device 2 gives 2 * 3 + 3 - 1 = 8.
inline int MouseIndex(int button, int device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES || button < 1 || button > IO_MOUSE_BUTTONS) return -1;
    return device * IO_MOUSE_BUTTONS + button - 1;
}

} // namespace

// --- Message handlers ---------------------------------------------------------------------

void Keyboard_OnKeyDown(int virtualKey, bool repeat)
{
    const int k = Keyboard_GetMap(virtualKey);
    if (!KeyInRange(k)) return; // a map that sends a key outside the arrays drops it
    // Saved before key is overwritten, so Keyboard_OnKeyUp can return to it: hold 65, press 66,
    // and previousKey is 65 while key is 66.
    s_KeyPending.previousKey = s_KeyPending.key;
    s_KeyPending.key = k;
    s_KeyPending.lastkey = k;
    // A press needs both an up-to-down change and a message that is no auto-repeat. After
    // Keyboard_ClearKey on a held key, repeats mark it down again without producing a second
    // press.
    if (s_KeyPending.down[k] != 1 && !repeat) s_KeyPending.pressed[k] = 1;
    s_KeyPending.down[k] = 1;
}

void Keyboard_OnKeyUp(int virtualKey)
{
    const int k = Keyboard_GetMap(virtualKey);
    if (!KeyInRange(k)) return;
    if (k == s_KeyPending.key)
    {
        // Releasing the newest key falls back to the earlier one if that is still held: with 65
        // and 66 down, letting go of 66 makes key 65 again. down[k] is not yet cleared here, so a
        // previousKey equal to k needs its own test and gives 0.
        const int prev = s_KeyPending.previousKey;
        if (KeyInRange(prev) && s_KeyPending.down[prev] == 1)
            s_KeyPending.key = prev == k ? 0 : prev;
        else
            s_KeyPending.key = 0;
    }
    s_KeyPending.down[k] = 0;
    s_KeyPending.released[k] = 1;
}

void Keyboard_OnChar(int character)
{
    const uint16_t c = uint16_t(character);
    s_KeyPending.lastchar = c;
    // The check runs before anything is stored, so an append lands at index 1022 at most and its
    // terminator at 1023, inside the 1,025 elements. Keyboard_SetString can leave a length of
    // 1,024, which is why the test is >= and not ==.
    if (s_TextLength >= 1023)
    {
        // A full text starts over from its last character.
        const uint16_t last = s_KeyPending.text[s_TextLength - 1];
        std::memset(s_KeyPending.text, 0, sizeof s_KeyPending.text);
        s_KeyPending.text[0] = last;
        s_TextLength = 1;
    }
    // Backspace shortens the text instead of being stored. On an empty text it falls through to
    // the control-character case, which keeps it out as well.
    if (c == 8 && s_TextLength > 0)
    {
        --s_TextLength;
        s_KeyPending.text[s_TextLength] = 0;
        return;
    }
    if (c < 32)
    {
        s_KeyPending.text[s_TextLength] = 0;
        return;
    }
    s_KeyPending.text[s_TextLength++] = c;
    s_KeyPending.text[s_TextLength] = 0;
}

void Mouse_OnButtonDown(int button, int x, int y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    const int i = button - 1;
    s_MousePending.button = button;
    s_MousePending.lastbutton = button;
    if (s_MousePending.down[i] != 1) s_MousePending.pressed[i] = 1;
    s_MousePending.down[i] = 1;
    // The left button doubles as touch point 0. Bit 31 marks it active, which is the bit
    // VirtualKey_Update tests; the point stays active in the pending table until the button goes
    // up.
    if (button == 1) g_TouchPending[0] = TouchPoint{0x80000003u, x, y, g_TouchPending[0].reserved, 0};
}

void Mouse_OnButtonUp(int button, int x, int y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    const int i = button - 1;
    s_MousePending.button = 0;
    s_MousePending.down[i] = 0;
    // The pressed latch stays: a click inside one step is seen as pressed and released.
    s_MousePending.released[i] = 1;
    if (button == 1) g_TouchPending[0] = TouchPoint{0, x, y, g_TouchPending[0].reserved, 0};
}

void Mouse_OnWheelUp(int, int, int, bool* handled)
{
    s_MousePending.wheelUp = 1;
    if (handled) *handled = true;
}

void Mouse_OnWheelDown(int, int, int, bool* handled)
{
    s_MousePending.wheelDown = 1;
    if (handled) *handled = true;
}

void Mouse_OnMove(int x, int y)
{
    s_MousePending.x = x;
    s_MousePending.y = y;
}

void IO_OnFocus(bool) {}

int IO_GetPendingMouseX()
{
    return s_MousePending.x;
}

int IO_GetPendingMouseY()
{
    return s_MousePending.y;
}

// --- Frame operations ---------------------------------------------------------------------

void IO_Init()
{
    std::memset(g_TouchCurrent, 0, sizeof g_TouchCurrent);
    IO_Clear();
    Keyboard_ResetMap();
    s_FirstLatch = true;
    const RunnerSwitches& sw = CommandLine_Switches();
    if ((sw.record || sw.playback) && sw.recordFile) IO_OpenRecordFile(sw.recordFile, sw.record, sw.playback);
    VirtualKey_Alloc();
}

void IO_Quit()
{
    Gamepad_Shutdown();
    IO_CloseRecordFile();
    VirtualKey_Free();
}

void IO_Clear()
{
    // The length goes to 0 together with both text copies, since the next character is written at
    // this index; a stale length would put it behind the terminator and out of sight.
    s_TextLength = 0;
    std::memset(g_Keyboard.text, 0, sizeof g_Keyboard.text);
    std::memset(s_KeyPending.text, 0, sizeof s_KeyPending.text);
    Keyboard_ClearAll();
    g_Mouse.button[0] = g_Mouse.lastbutton[0] = 0;
    g_Mouse.wheelUp[0] = g_Mouse.wheelDown[0] = 0;
    for (int i = 0; i < IO_MOUSE_BUTTONS; ++i) g_Mouse.down[i] = g_Mouse.pressed[i] = g_Mouse.released[i] = 0;
    s_MousePending.button = s_MousePending.lastbutton = 0;
    s_MousePending.wheelUp = s_MousePending.wheelDown = 0;
    std::memset(s_MousePending.down, 0, sizeof s_MousePending.down);
    std::memset(s_MousePending.pressed, 0, sizeof s_MousePending.pressed);
    std::memset(s_MousePending.released, 0, sizeof s_MousePending.released);
}

void IO_CopyTouchPoints()
{
    // The pending table is not cleared, so a held left button is active again in every copy, even
    // though VirtualKey_Update clears the flags of the current table after using them.
    std::memcpy(g_TouchCurrent, g_TouchPending, sizeof g_TouchCurrent);
}

// Moves the pending copy into the current one. Levels such as down and key are copied and replace
// what was there. pressed and released are merged instead, then zeroed on the pending side, so an
// edge is delivered once and a second latch in the same step does not erase the first one's edges.
void IO_LatchInput()
{
    KeyboardState& kb = g_Keyboard;
    MouseState& m = g_Mouse;
    // The first latch starts by copying the other way, current into pending, so keys and clicks
    // queued during start-up are overwritten. The pending mouse position is not part of this and
    // survives.
    if (s_FirstLatch)
    {
        s_FirstLatch = false;
        s_KeyPending.lastchar = kb.lastchar;
        std::memcpy(s_KeyPending.text, kb.text, sizeof kb.text);
        s_KeyPending.lastkey = kb.lastkey;
        s_KeyPending.key = kb.key;
        std::memcpy(s_KeyPending.down, Keyboard_Down, IO_KEY_COUNT);
        std::memcpy(s_KeyPending.pressed, Keyboard_Pressed, IO_KEY_COUNT);
        std::memcpy(s_KeyPending.released, Keyboard_Released, IO_KEY_COUNT);
        s_MousePending.button = m.button[0];
        s_MousePending.lastbutton = m.lastbutton[0];
        std::memcpy(s_MousePending.down, m.down, IO_MOUSE_BUTTONS);
        std::memcpy(s_MousePending.pressed, m.pressed, IO_MOUSE_BUTTONS);
        std::memcpy(s_MousePending.released, m.released, IO_MOUSE_BUTTONS);
        s_MousePending.wheelUp = m.wheelUp[0];
        s_MousePending.wheelDown = m.wheelDown[0];
    }
    IOPlatform_GetCursor(&kb.cursorX, &kb.cursorY);

    // One position feeds device 0, the lastX / lastY pair that the record file stores, and touch
    // point 0. The touch change goes to the pending table, so it shows in g_TouchCurrent at the
    // next IO_CopyTouchPoints.
    m.y[0] = m.lastY = g_TouchPending[0].y = s_MousePending.y;
    m.x[0] = m.lastX = g_TouchPending[0].x = s_MousePending.x;
    g_TouchPending[0].lastWord = 0;

    kb.lastchar = s_KeyPending.lastchar;
    std::memcpy(kb.text, s_KeyPending.text, sizeof kb.text);
    kb.key = s_KeyPending.key;
    std::memcpy(Keyboard_Down, s_KeyPending.down, IO_KEY_COUNT);
    kb.lastkey = s_KeyPending.lastkey;
    for (int k = 0; k < IO_KEY_COUNT; ++k)
    {
        if (s_KeyPending.pressed[k]) Keyboard_Pressed[k] = 1;
        if (s_KeyPending.released[k]) Keyboard_Released[k] = 1;
    }

    m.button[0] = s_MousePending.button;
    m.lastbutton[0] = s_MousePending.lastbutton;
    std::memcpy(m.down, s_MousePending.down, IO_MOUSE_BUTTONS);
    m.wheelUp[0] = s_MousePending.wheelUp;
    m.wheelDown[0] = s_MousePending.wheelDown;
    for (int i = 0; i < IO_MOUSE_BUTTONS; ++i)
    {
        if (s_MousePending.pressed[i]) m.pressed[i] = 1;
        if (s_MousePending.released[i]) m.released[i] = 1;
    }

    std::memset(s_KeyPending.pressed, 0, IO_KEY_COUNT);
    std::memset(s_KeyPending.released, 0, IO_KEY_COUNT);
    s_MousePending.wheelUp = s_MousePending.wheelDown = 0;
    std::memset(s_MousePending.pressed, 0, IO_MOUSE_BUTTONS);
    std::memset(s_MousePending.released, 0, IO_MOUSE_BUTTONS);
}

void IO_StartFrame()
{
    // Edges must go before the latch, because IO_LatchInput sets the current pressed and released
    // flags but never clears them; without this a press would stay visible in later steps.
    std::memset(Keyboard_Pressed, 0, IO_KEY_COUNT);
    std::memset(Keyboard_Released, 0, IO_KEY_COUNT);
    std::memset(g_Mouse.wheelUp, 0, IO_MOUSE_DEVICES);
    std::memset(g_Mouse.wheelDown, 0, IO_MOUSE_DEVICES);
    std::memset(g_Mouse.pressed, 0, sizeof g_Mouse.pressed);
    std::memset(g_Mouse.released, 0, sizeof g_Mouse.released);
    // The frame's touch points: what the left button did since the last step.
    IO_CopyTouchPoints();
    if (s_PlayingBack)
    {
        // The frame replaces the latch, the virtual keys and the gamepad poll: it was recorded
        // after them and already holds the effect of the virtual keys. Messages still reach the
        // pending copy but are not latched during playback.
        InputRecord_ReadFrame();
        // Device 0's window position follows the recorded one, so room mouse coordinates replay.
        g_Mouse.x[0] = g_Mouse.lastX;
        g_Mouse.y[0] = g_Mouse.lastY;
    }
    else
    {
        IO_LatchInput();
        // Must follow the latch, which overwrites Keyboard_Down and device 0's buttons; in the
        // other order the downs set by VirtualKey_Update would be lost.
        VirtualKey_Update();
        GamepadXInput_Poll();
    }
    if (s_Recording) InputRecord_WriteFrame();
}

// --- Keyboard -----------------------------------------------------------------------------

bool Keyboard_IsDown(int k)
{
    return KeyInRange(k) && Keyboard_Down[k] != 0;
}

bool Keyboard_IsPressed(int k)
{
    return KeyInRange(k) && Keyboard_Pressed[k] != 0;
}

bool Keyboard_IsReleased(int k)
{
    return KeyInRange(k) && Keyboard_Released[k] != 0;
}

void Keyboard_ClearKey(int k)
{
    if (!KeyInRange(k)) return;
    // Both copies are cleared; otherwise the next latch would copy the pending down flag back. key
    // and lastkey are not changed.
    Keyboard_Down[k] = Keyboard_Pressed[k] = Keyboard_Released[k] = 0;
    s_KeyPending.down[k] = s_KeyPending.pressed[k] = s_KeyPending.released[k] = 0;
}

void Keyboard_ClearAll()
{
    g_Keyboard.key = g_Keyboard.lastkey = 0;
    g_Keyboard.lastchar = 0;
    s_KeyPending.key = s_KeyPending.lastkey = 0;
    s_KeyPending.lastchar = 0;
    std::memset(Keyboard_Down, 0, IO_KEY_COUNT);
    std::memset(Keyboard_Pressed, 0, IO_KEY_COUNT);
    std::memset(Keyboard_Released, 0, IO_KEY_COUNT);
    std::memset(s_KeyPending.down, 0, IO_KEY_COUNT);
    std::memset(s_KeyPending.pressed, 0, IO_KEY_COUNT);
    std::memset(s_KeyPending.released, 0, IO_KEY_COUNT);
}

int Keyboard_GetMap(int k)
{
    return KeyInRange(k) ? g_Keyboard.map[k] : k;
}

void Keyboard_SetMap(int k, int v)
{
    if (KeyInRange(k)) g_Keyboard.map[k] = v;
}

void Keyboard_ResetMap()
{
    for (int k = 0; k < IO_KEY_COUNT; ++k) g_Keyboard.map[k] = k;
}

namespace {
bool AnySet(const uint8_t* bytes)
{
    for (int k = 0; k < IO_KEY_COUNT; ++k)
        if (bytes[k]) return true;
    return false;
}

bool CheckKeyArray(const uint8_t* bytes, int k)
{
    // Codes 0 and 1 are not looked up as keys: 0 asks whether no entry is set and 1 whether some
    // entry is. With only key 65 down, 0 answers false, while 1 and 65 answer true.
    if (k == 0) return !AnySet(bytes);
    if (k == 1) return AnySet(bytes);
    return k >= 2 && k < IO_KEY_COUNT && bytes[k] != 0;
}
} // namespace

bool Keyboard_Check(int k)
{
    return CheckKeyArray(Keyboard_Down, k);
}

bool Keyboard_CheckPressed(int k)
{
    return CheckKeyArray(Keyboard_Pressed, k);
}

bool Keyboard_CheckReleased(int k)
{
    return CheckKeyArray(Keyboard_Released, k);
}

int Keyboard_GetKey()
{
    return g_Keyboard.key;
}

int Keyboard_GetLastKey()
{
    return g_Keyboard.lastkey;
}

void Keyboard_SetKey(int v)
{
    if (KeyInRange(v)) g_Keyboard.key = v;
}

void Keyboard_SetLastKey(int v)
{
    g_Keyboard.lastkey = v;
    // The pending copy is set too, or the next latch would undo the change. Zeroing the pending
    // key means Keyboard_GetKey answers 0 after that latch unless a new key-down arrives first.
    s_KeyPending.lastkey = v;
    s_KeyPending.key = 0;
}

int Keyboard_GetLastChar()
{
    return g_Keyboard.lastchar;
}

void Keyboard_SetLastChar(char byte)
{
    // The byte is sign-extended whatever the signedness of char: 0x41 stays 65, while 0xE9 is -23
    // and becomes 0xFFE9, or 65513.
    const uint16_t c = uint16_t(int16_t(static_cast<signed char>(byte)));
    g_Keyboard.lastchar = c;
    s_KeyPending.lastchar = c;
}

// Returns a shared static buffer, so the text is valid until the next call. The worst case, 1,024
// characters of three bytes and the terminator, takes 3,073 of its 3,076 bytes.
const char* Keyboard_GetString()
{
    char* out = s_StringOut;
    for (int i = 0; i < IO_TEXT_CHARS - 1 && g_Keyboard.text[i] != 0; ++i) UTF8_Encode(&out, g_Keyboard.text[i]);
    *out = 0;
    return s_StringOut;
}

void Keyboard_SetString(const char* utf8)
{
    int n = 0;
    if (utf8)
    {
        const char* p = utf8;
        while (n < IO_TEXT_CHARS - 1)
        {
            const uint32_t c = UTF8_Decode(&p);
            if (c == 0) break;
            g_Keyboard.text[n++] = uint16_t(c);
        }
    }
    g_Keyboard.text[n] = 0;
    // Length and pending text follow the new string, so typing continues from it and the next
    // latch does not bring the old text back. A null pointer gives the empty string.
    s_TextLength = n;
    std::memcpy(s_KeyPending.text, g_Keyboard.text, sizeof g_Keyboard.text);
}

// --- Mouse --------------------------------------------------------------------------------

bool Mouse_ButtonDown(int button, int device)
{
    const int i = MouseIndex(button, device);
    return i >= 0 && g_Mouse.down[i] != 0;
}

bool Mouse_ButtonPressed(int button, int device)
{
    const int i = MouseIndex(button, device);
    return i >= 0 && g_Mouse.pressed[i] != 0;
}

bool Mouse_ButtonReleased(int button, int device)
{
    const int i = MouseIndex(button, device);
    return i >= 0 && g_Mouse.released[i] != 0;
}

bool Mouse_WheelUp(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES && g_Mouse.wheelUp[device] != 0;
}

bool Mouse_WheelDown(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES && g_Mouse.wheelDown[device] != 0;
}

int Mouse_GetButton(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Mouse.button[device] : 0;
}

int Mouse_GetLastButton(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Mouse.lastbutton[device] : 0;
}

void Mouse_SetButton(int value, int device)
{
    if (device >= 0 && device < IO_MOUSE_DEVICES && value >= 1 && value <= IO_MOUSE_BUTTONS)
        g_Mouse.button[device] = value;
}

void Mouse_SetLastButton(int value, int device)
{
    if (device >= 0 && device < IO_MOUSE_DEVICES && value >= 1 && value <= IO_MOUSE_BUTTONS)
        g_Mouse.lastbutton[device] = value;
}

void Mouse_ClearButton(int button, int device)
{
    const int i = MouseIndex(button, device);
    if (i < 0) return;
    g_Mouse.down[i] = g_Mouse.pressed[i] = g_Mouse.released[i] = 0;
    // Pending arrays exist for device 0 only, where i is 0..2; a larger index from another device
    // would run past them.
    if (device == 0) s_MousePending.down[i] = s_MousePending.pressed[i] = s_MousePending.released[i] = 0;
}

namespace {
double CheckButtons(const uint8_t* bytes, int button, int device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0.0;
    // Start of the device's row of three bytes: device 2 reads bytes 6 to 8. Button 0 asks for
    // none held and -1 for any, unlike the keyboard checks, where 1 means any.
    const uint8_t* b = bytes + device * IO_MOUSE_BUTTONS;
    const bool any = b[0] || b[1] || b[2];
    if (button == 0) return any ? 0.0 : 1.0;
    if (button == -1) return any ? 1.0 : 0.0;
    if (button >= 1 && button <= IO_MOUSE_BUTTONS) return b[button - 1] ? 1.0 : 0.0;
    return 0.0;
}
} // namespace

double Mouse_CheckButton(int button, int device)
{
    return CheckButtons(g_Mouse.down, button, device);
}

double Mouse_CheckButtonPressed(int button, int device)
{
    return CheckButtons(g_Mouse.pressed, button, device);
}

double Mouse_CheckButtonReleased(int button, int device)
{
    return CheckButtons(g_Mouse.released, button, device);
}

int Mouse_GetX(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Mouse.x[device] : 0;
}

int Mouse_GetY(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Mouse.y[device] : 0;
}

// --- Recording and playback ---------------------------------------------------------------

namespace {
// Writes fields at p and moves it on with no bounds check, so the caller's buffer must hold a full
// IO_RECORD_FRAME_BYTES. Integers go out low byte first whatever the host's byte order: 0x0102 as
// U16 becomes 02 01.
struct FrameWriter
{
    uint8_t* p;
    void Bytes(const void* src, int n)
    {
        std::memcpy(p, src, size_t(n));
        p += n;
    }
    void I32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(u >> (8 * i));
    }
    void U16(uint16_t v)
    {
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    }
};

// Reads whole fields while they last; a short frame leaves the rest as it was.
struct FrameReader
{
    const uint8_t* p;
    int left;
    bool Take(int n)
    {
        if (left < n) return false;
        left -= n;
        return true;
    }
    void Bytes(void* dst, int n)
    {
        if (!Take(n)) return;
        std::memcpy(dst, p, size_t(n));
        p += n;
    }
    void I32(int32_t& v)
    {
        if (!Take(4)) return;
        v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        p += 4;
    }
    void U16(uint16_t& v)
    {
        if (!Take(2)) return;
        v = uint16_t(p[0] | p[1] << 8);
        p += 2;
    }
};
} // namespace

// The field order is the file format, and InputRecord_Decode and the kKeyFlagsAt offsets must
// follow it; released comes before pressed, and lastkey before key. Of the window positions only
// lastX and lastY are stored.
void InputRecord_Encode(uint8_t out[IO_RECORD_FRAME_BYTES])
{
    FrameWriter w{out};
    const KeyboardState& kb = g_Keyboard;
    const MouseState& m = g_Mouse;
    w.U16(kb.lastchar);
    for (uint16_t c : kb.text) w.U16(c);
    w.I32(kb.lastkey);
    w.I32(kb.key);
    w.Bytes(Keyboard_Down, IO_KEY_COUNT);
    w.Bytes(Keyboard_Released, IO_KEY_COUNT);
    w.Bytes(Keyboard_Pressed, IO_KEY_COUNT);
    for (int32_t v : m.lastbutton) w.I32(v);
    for (int32_t v : m.button) w.I32(v);
    w.Bytes(m.down, sizeof m.down);
    w.Bytes(m.released, sizeof m.released);
    w.Bytes(m.pressed, sizeof m.pressed);
    w.Bytes(m.wheelUp, IO_MOUSE_DEVICES);
    w.Bytes(m.wheelDown, IO_MOUSE_DEVICES);
    w.I32(kb.cursorX);
    w.I32(kb.cursorY);
    w.I32(m.lastX);
    w.I32(m.lastY);
}

void InputRecord_Decode(const uint8_t* in, int size)
{
    FrameReader r{in, size};
    KeyboardState& kb = g_Keyboard;
    MouseState& m = g_Mouse;
    r.U16(kb.lastchar);
    // The text is one field: it is taken whole or not at all.
    if (r.left >= IO_TEXT_CHARS * 2)
        for (uint16_t& c : kb.text) r.U16(c);
    else
        r.left = 0;
    r.I32(kb.lastkey);
    r.I32(kb.key);
    r.Bytes(Keyboard_Down, IO_KEY_COUNT);
    r.Bytes(Keyboard_Released, IO_KEY_COUNT);
    r.Bytes(Keyboard_Pressed, IO_KEY_COUNT);
    // 40 bytes are ten devices of four bytes each. Setting left to 0 when they are not all there
    // makes the remaining reads do nothing.
    if (r.left >= 40)
        for (int32_t& v : m.lastbutton) r.I32(v);
    else
        r.left = 0;
    if (r.left >= 40)
        for (int32_t& v : m.button) r.I32(v);
    else
        r.left = 0;
    r.Bytes(m.down, sizeof m.down);
    r.Bytes(m.released, sizeof m.released);
    r.Bytes(m.pressed, sizeof m.pressed);
    r.Bytes(m.wheelUp, IO_MOUSE_DEVICES);
    r.Bytes(m.wheelDown, IO_MOUSE_DEVICES);
    if (r.left >= 8)
    {
        r.I32(kb.cursorX);
        r.I32(kb.cursorY);
    }
    else
        r.left = 0;
    r.I32(m.lastX);
    r.I32(m.lastY);
}

void IO_OpenRecordFile(const char* path, bool record, bool playback)
{
    IO_CloseRecordFile();
    s_Recording = false;
    s_PlayingBack = false;
    if (!path || (!record && !playback)) return;
    s_PlayingBack = playback; // with both switches the file is only read
    s_Recording = !playback;
    // If the open fails the mode flag stays set: playback then runs without live input and
    // recording writes nothing, because the frame functions return on a null file. The buffering
    // is chosen right after, since setvbuf must precede the first read or write.
    s_RecordFile = std::fopen(path, s_PlayingBack ? "rb" : "w+b");
    // A recording is flushed after every frame (see InputRecord_WriteFrame).
    if (s_RecordFile && s_PlayingBack)
        std::setvbuf(s_RecordFile, s_PlaybackBuffer, _IOFBF, sizeof s_PlaybackBuffer);
    else if (s_RecordFile)
        std::setvbuf(s_RecordFile, nullptr, _IONBF, 0);
}

void IO_CloseRecordFile()
{
    if (s_RecordFile) std::fclose(s_RecordFile);
    s_RecordFile = nullptr;
    s_Recording = false;
    s_PlayingBack = false;
}

bool IO_IsPlayingBack()
{
    return s_PlayingBack;
}

bool IO_IsRecording()
{
    return s_Recording;
}

void InputRecord_WriteFrame()
{
    if (!s_RecordFile) return;
    uint8_t frame[IO_RECORD_FRAME_BYTES];
    InputRecord_Encode(frame);
    std::fwrite(frame, 1, sizeof frame, s_RecordFile);
    std::fflush(s_RecordFile);
}

namespace {
// Where the fields of a frame lie (see InputRecord_Encode).
constexpr int kKeyFlagsAt = 2 + IO_TEXT_CHARS * 2 + 8;
constexpr int kKeyFlagBytes = 3 * IO_KEY_COUNT;
// The key flags start at 2 + 2050 + 8 = 2060 and fill 768 bytes; 80 bytes of button numbers
// follow, so the mouse flags start at 2908. Their 110 bytes put the coordinates at 3018.
constexpr int kMouseFlagsAt = kKeyFlagsAt + kKeyFlagBytes + 8 * IO_MOUSE_DEVICES;
constexpr int kMouseFlagBytes = 3 * IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS + 2 * IO_MOUSE_DEVICES;
constexpr int kCoordinatesAt = kMouseFlagsAt + kMouseFlagBytes;
// 3018 plus four coordinates of four bytes is 3034. A changed array size that is not matched in
// IO_RECORD_FRAME_BYTES stops the build here.
static_assert(kCoordinatesAt + 16 == IO_RECORD_FRAME_BYTES);
// No window or desktop reaches this far: a coordinate beyond it was never recorded.
constexpr int64_t kRecordedCoordinateLimit = int64_t(1) << 16;

bool FlagsOnly(const uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] > 1) return false;
    return true;
}

// Whether the bytes can be a frame this runner wrote: every down / pressed / released / wheel
// byte 0 or 1 and every coordinate within reach of a screen. A compressed or random file fails
// on its first frame.
bool FrameLooksRecorded(const uint8_t* frame)
{
    if (!FlagsOnly(frame + kKeyFlagsAt, kKeyFlagBytes) || !FlagsOnly(frame + kMouseFlagsAt, kMouseFlagBytes))
        return false;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t* p = frame + kCoordinatesAt + 4 * i;
        const int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        if (v < -kRecordedCoordinateLimit || v > kRecordedCoordinateLimit) return false;
    }
    return true;
}
} // namespace

void InputRecord_ReadFrame()
{
    // feof is set only after a read has run into the end, so a file of exactly n frames sees one
    // more read, which returns 0 bytes and is dropped by the size check below.
    if (!s_RecordFile || std::feof(s_RecordFile)) return;
    uint8_t frame[IO_RECORD_FRAME_BYTES];
    const size_t got = std::fread(frame, 1, sizeof frame, s_RecordFile);
    // Only whole frames are played: a cut last frame leaves the last complete one in place.
    if (got != sizeof frame) return;
    if (!FrameLooksRecorded(frame))
    {
        // Not a recording (another format, compressed, damaged): the rest plays as no input.
        DebugConsole->Output("Playback: the file is not an input recording; playing no input\n");
        // s_PlayingBack stays true, so live input remains shut out; later calls return at the null
        // file.
        std::fclose(s_RecordFile);
        s_RecordFile = nullptr;
        IO_Clear();
        // IO_Clear leaves positions alone, and IO_StartFrame copies these two to device 0 right
        // after this call.
        g_Mouse.lastX = g_Mouse.lastY = 0;
        return;
    }
    InputRecord_Decode(frame, int(got));
}
