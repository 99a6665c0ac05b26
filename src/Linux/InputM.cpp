// InputM: the SDL side of the input code: the table from SDL scan codes to the Windows
// virtual-key numbers that scripts use, the system cursor, the direct key state, num lock and
// synthetic key events posted to our own window's queue (never system-wide).
#include "IO/IO_Input.h"
#include "IO/IO_Platform.h"
#include "Graphics/Graphics_Window.h"

#include <SDL2/SDL.h>

namespace {

struct ScanPair
{
    SDL_Scancode scancode;
    int vk;
};

// Keys that have a virtual-key number. Letters, digits, F-keys and the keypad digits are
// filled in by loops below.
constexpr ScanPair kPairs[] = {
    {SDL_SCANCODE_RETURN, 13},         {SDL_SCANCODE_ESCAPE, 27},        {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},             {SDL_SCANCODE_SPACE, 32},         {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},        {SDL_SCANCODE_LEFTBRACKET, 219},  {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, 220},     {SDL_SCANCODE_NONUSHASH, 222},    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, 222},    {SDL_SCANCODE_GRAVE, 192},        {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_PERIOD, 190},        {SDL_SCANCODE_SLASH, 191},        {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_PRINTSCREEN, 44},    {SDL_SCANCODE_SCROLLLOCK, 145},   {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 45},         {SDL_SCANCODE_HOME, 36},          {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_DELETE, 46},         {SDL_SCANCODE_END, 35},           {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_RIGHT, 39},          {SDL_SCANCODE_LEFT, 37},          {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_UP, 38},             {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_KP_MULTIPLY, 106},   {SDL_SCANCODE_KP_MINUS, 109},     {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_ENTER, 13},       {SDL_SCANCODE_KP_0, 96},          {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_NONUSBACKSLASH, 226}, {SDL_SCANCODE_APPLICATION, 93},  {SDL_SCANCODE_KP_EQUALS, 146},
    {SDL_SCANCODE_EXECUTE, 43},        {SDL_SCANCODE_HELP, 47},          {SDL_SCANCODE_MENU, 93},
    {SDL_SCANCODE_SELECT, 41},         {SDL_SCANCODE_STOP, 178},         {SDL_SCANCODE_MUTE, 173},
    {SDL_SCANCODE_VOLUMEUP, 175},      {SDL_SCANCODE_VOLUMEDOWN, 174},   {SDL_SCANCODE_KP_COMMA, 108},
    {SDL_SCANCODE_CANCEL, 3},          {SDL_SCANCODE_CLEAR, 12},         {SDL_SCANCODE_SEPARATOR, 108},
    {SDL_SCANCODE_CRSEL, 247},         {SDL_SCANCODE_EXSEL, 248},        {SDL_SCANCODE_KP_CLEAR, 12},
    {SDL_SCANCODE_LANG1, 21},          {SDL_SCANCODE_LANG2, 25},         {SDL_SCANCODE_LCTRL, 162},
    {SDL_SCANCODE_LSHIFT, 160},        {SDL_SCANCODE_LALT, 164},         {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RCTRL, 163},         {SDL_SCANCODE_RSHIFT, 161},       {SDL_SCANCODE_RALT, 165},
    {SDL_SCANCODE_RGUI, 92},           {SDL_SCANCODE_AUDIONEXT, 176},    {SDL_SCANCODE_AUDIOPREV, 177},
    {SDL_SCANCODE_AUDIOSTOP, 178},     {SDL_SCANCODE_AUDIOPLAY, 179},    {SDL_SCANCODE_AUDIOMUTE, 173},
    {SDL_SCANCODE_MEDIASELECT, 181},   {SDL_SCANCODE_MAIL, 180},         {SDL_SCANCODE_CALCULATOR, 183},
    {SDL_SCANCODE_COMPUTER, 182},      {SDL_SCANCODE_AC_SEARCH, 170},    {SDL_SCANCODE_AC_HOME, 172},
    {SDL_SCANCODE_AC_BACK, 166},       {SDL_SCANCODE_AC_FORWARD, 167},   {SDL_SCANCODE_AC_STOP, 169},
    {SDL_SCANCODE_AC_REFRESH, 168},    {SDL_SCANCODE_AC_BOOKMARKS, 171}, {SDL_SCANCODE_SLEEP, 95},
};

struct Table
{
    int toVk[SDL_NUM_SCANCODES] = {};
    SDL_Scancode toScan[256] = {};
    Table()
    {
        auto add = [this](int sc, int vk) {
            toVk[sc] = vk;
            if (toScan[vk] == SDL_SCANCODE_UNKNOWN) toScan[vk] = SDL_Scancode(sc);
        };
        for (int i = 0; i < 26; ++i) add(SDL_SCANCODE_A + i, 'A' + i);
        for (int i = 0; i < 9; ++i) add(SDL_SCANCODE_1 + i, '1' + i);
        add(SDL_SCANCODE_0, '0');
        for (int i = 0; i < 12; ++i) add(SDL_SCANCODE_F1 + i, 112 + i);
        for (int i = 0; i < 12; ++i) add(SDL_SCANCODE_F13 + i, 124 + i);
        for (int i = 0; i < 9; ++i) add(SDL_SCANCODE_KP_1 + i, 97 + i);
        for (const ScanPair& p : kPairs) add(p.scancode, p.vk);
        // The generic modifier keys post as their left-hand key.
        toScan[16] = SDL_SCANCODE_LSHIFT;
        toScan[17] = SDL_SCANCODE_LCTRL;
        toScan[18] = SDL_SCANCODE_LALT;
    }
};

const Table& TheTable()
{
    static const Table t;
    return t;
}

} // namespace

int IO_ScancodeToVirtualKey(int scancode)
{
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return TheTable().toVk[scancode];
}

void IOPlatform_GetCursor(int* x, int* y)
{
    *x = *y = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // While the pointer is over our window, or dragging from it, the window's own motion events
    // are current. SDL's global query on X11 is refreshed only by raw motion events, and those do
    // not arrive during a button drag on every server (Xvfb driven through XTEST): a drag would
    // read the position of the press until the release, and an aim shown while dragging would
    // not follow the pointer.
    if (SDL_Window* focus = SDL_GetMouseFocus())
    {
        int wx = 0, wy = 0, mx = 0, my = 0;
        SDL_GetWindowPosition(focus, &wx, &wy);
        SDL_GetMouseState(&mx, &my);
        *x = wx + mx;
        *y = wy + my;
        return;
    }
    SDL_GetGlobalMouseState(x, y);
}

bool IOPlatform_KeyDirect(int vk)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || vk < 0 || vk > 255) return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    switch (vk)
    {
    case 1: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    case 2: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
    case 4: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0;
    case 16: return keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT];
    case 17: return keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL];
    case 18: return keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT];
    default: break;
    }
    // Every scan code that reports this key counts (keypad enter and return are both 13).
    const Table& t = TheTable();
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
        if (t.toVk[sc] == vk && keys[sc]) return true;
    return false;
}

bool IOPlatform_GetNumLock()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetModState() & KMOD_NUM) != 0;
}

bool IOPlatform_PostKey(int vk, bool down)
{
    if (vk < 0 || vk > 255 || !SDL_WasInit(SDL_INIT_EVENTS)) return false;
    const SDL_Scancode sc = TheTable().toScan[vk];
    if (sc == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_Window* window = static_cast<SDL_Window*>(Window_GetHandle());
    e.key.windowID = window ? SDL_GetWindowID(window) : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    if (sc == SDL_SCANCODE_NUMLOCKCLEAR && down) SDL_SetModState(SDL_Keymod(SDL_GetModState() ^ KMOD_NUM));
    return SDL_PushEvent(&e) == 1;
}
