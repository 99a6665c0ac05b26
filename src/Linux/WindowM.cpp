// The main window on SDL2: creation from the game's option flags, the event pump that turns
// SDL events into input events, size changes (the pending size and the display-change
// countdown), focus, full-screen switching, the system cursor table and the display queries.
// Main thread only.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Room.h"
#include "Graphics/Graphics_Window.h"

#include "Code/Code_Console.h"
#include "IO/IO_Input.h"
#include "IO/IO_Platform.h"
#include "Linux/Platform.h"
#include "Run/Run_Global.h"
#include "Run/Run_Hooks.h"

#include <SDL.h>

#include <cstring>

// Holds the main window and everything derived from it in one shared record, `w`, which the
// functions below read and change. The options must be stored before the window is created,
// because creation reads them. The window starts hidden and is shown by a separate call. Creation
// registers MainWindowProc with the platform layer, which then hands it SDL events to sort into
// keyboard, mouse, joystick, size and focus handlers. Display queries start SDL video on demand,
// so they also work before a window exists. The adapter table is read once and kept until it is
// freed or enumerated again.
int g_DisplayChangeCountdown = 0;
// A limit of 0 means none is set on that side; Window_ApplyMode is where the values reach SDL.
WindowLimits g_WindowLimits = {0, 0, 0, 0};

namespace
{
constexpr int kCursorCount = 15;

// These are the Windows virtual-key codes, so the input code receives the same key numbers here as
// on Windows.
enum : int
{
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_F4 = 0x73,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5
};

struct WindowState
{
    // Owned here: set by CreateMainWindow and destroyed in DestroyMainWindow. Null means there is
    // no window, and functions that can run at such a time test for it.
    SDL_Window* window = nullptr;
    uint32_t headerOptions = 0;
    bool showCursor = false;
    bool altEnter = false;
    bool startedByExit = false;
    bool hasFocus = true;
    // The mouse stage runs only while this is set; every message the window receives sets it.
    bool visible = true;
    // Makes OnResized swallow one size notification; creation sets it again for each new window.
    bool ignoreNextSize = true;
    // Set by the first Window_ShowFirst, so that later calls do nothing.
    bool shown = false;
    SDL_Cursor* cursors[kCursorCount] = {};
    // Index into `cursors`. The initial -1, like any index outside the table, hides the pointer.
    int currentCursor = -1;
    // Array of adapterCount records, each owning its own `modes` array; FreeAdapters releases both
    // levels.
    AdapterRecord* adapters = nullptr;
    int adapterCount = 0;
    // Records that a read was attempted, not that it succeeded, so a failed read is not repeated
    // on every query.
    bool modesRead = false;
};
WindowState w;

void ApplyCursor()
{
    // A null slot counts as "no cursor", so index 1, an index out of range and a cursor SDL could
    // not create all end in the hidden pointer.
    if (w.currentCursor >= 0 && w.currentCursor < kCursorCount && w.cursors[w.currentCursor])
    {
        SDL_SetCursor(w.cursors[w.currentCursor]);
        SDL_ShowCursor(SDL_ENABLE);
    }
    else
    {
        SDL_ShowCursor(SDL_DISABLE);
    }
}

// The position in this table is the cursor number that Window_ShowSystemCursor takes, so the order
// must not change. Shapes with no SDL equivalent fall back to the arrow.
void LoadCursors()
{
    static const SDL_SystemCursor kinds[kCursorCount] = {SDL_SYSTEM_CURSOR_ARROW,
                                                         SDL_SYSTEM_CURSOR_ARROW /* none */,
                                                         SDL_SYSTEM_CURSOR_CROSSHAIR,
                                                         SDL_SYSTEM_CURSOR_IBEAM,
                                                         SDL_SYSTEM_CURSOR_SIZENESW,
                                                         SDL_SYSTEM_CURSOR_SIZENS,
                                                         SDL_SYSTEM_CURSOR_SIZENWSE,
                                                         SDL_SYSTEM_CURSOR_SIZEWE,
                                                         SDL_SYSTEM_CURSOR_ARROW /* up arrow */,
                                                         SDL_SYSTEM_CURSOR_WAIT,
                                                         SDL_SYSTEM_CURSOR_HAND,
                                                         SDL_SYSTEM_CURSOR_NO,
                                                         SDL_SYSTEM_CURSOR_WAITARROW,
                                                         SDL_SYSTEM_CURSOR_ARROW /* help */,
                                                         SDL_SYSTEM_CURSOR_SIZEALL};
    // Slot 1 stays null on purpose: its entry in `kinds` is only a filler, and ApplyCursor hides
    // the pointer when it finds the null.
    for (int i = 0; i < kCursorCount; ++i)
        w.cursors[i] = (i == 1) ? nullptr : SDL_CreateSystemCursor(kinds[i]);
}

// Packs the held modifiers and mouse buttons into one bit mask for the wheel handlers. Shift with
// the left button held gives 1 | 8 = 9.
int ModifierMask()
{
    const SDL_Keymod mods = SDL_GetModState();
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    int mask = 0;
    if (mods & KMOD_SHIFT) mask |= 1;
    if (mods & KMOD_ALT) mask |= 2;
    if (mods & KMOD_CTRL) mask |= 4;
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) mask |= 8;
    if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) mask |= 16;
    if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) mask |= 32;
    return mask;
}

// Reports one key change as virtual-key events and, for a few keys, as a character too. Printable
// text does not come from here but through OnText, so adding ordinary characters to the switch
// below would deliver them twice.
void OnKey(const SDL_KeyboardEvent& e)
{
    const bool down = e.type == SDL_KEYDOWN;
    int generic = 0, side = 0;
    if (Window_ModifierKeys(int(e.keysym.scancode), &generic, &side))
    {
        if (down)
            Keyboard_OnKeyDown(generic, e.repeat != 0), Keyboard_OnKeyDown(side, e.repeat != 0);
        else
            Keyboard_OnKeyUp(generic), Keyboard_OnKeyUp(side);
        // Modifiers are finished here: they produce no character and must not go through the
        // scancode table as well, or they would be reported a third time.
        return;
    }
    const bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    // Alt+F4 ends the game only when the game options allow it. The key is still passed on below
    // as an ordinary key press.
    if (down && alt && e.keysym.scancode == SDL_SCANCODE_F4 && w.startedByExit) RequestGameEnd();
    // Repeats are excluded so that holding Alt+Enter switches once instead of flipping between
    // window and full screen.
    if (down && alt && !e.repeat && (e.keysym.scancode == SDL_SCANCODE_RETURN) && w.altEnter)
        Window_SetFullScreen(!g_Graphics.fullScreen);
    // A result of 0 means the scancode has no virtual key, so no key event is sent; the character
    // switch below still runs.
    const int vk = IO_ScancodeToVirtualKey(int(e.keysym.scancode));
    if (vk)
    {
        if (down)
            Keyboard_OnKeyDown(vk, e.repeat != 0);
        else
            Keyboard_OnKeyUp(vk);
    }
    // Control characters come with the key, as character messages would bring them.
    if (down)
    {
        // This tests the key symbol, which follows the keyboard layout, while the virtual key
        // above came from the scancode, the physical position.
        switch (e.keysym.sym)
        {
        case SDLK_BACKSPACE:
            Keyboard_OnChar(8);
            break;
        case SDLK_TAB:
            Keyboard_OnChar(9);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            Keyboard_OnChar(13);
            break;
        case SDLK_ESCAPE:
            Keyboard_OnChar(27);
            break;
        default:
            break;
        }
    }
}

// Decodes the UTF-8 text of one SDL text event and passes it on as 16-bit units. One event may
// hold several characters, so the loop runs to the terminator.
void OnText(const char* text)
{
    // Bytes above 0x7F would be negative through a signed char and would fail the lead-byte
    // comparisons below.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        int c = *p++, extra = 0;
        // The lead byte tells how many continuation bytes follow and which of its own bits belong
        // to the character. The tests run from the largest value down because each one would also
        // accept the longer forms.
        if (c >= 0xF0)
            c &= 0x07, extra = 3;
        else if (c >= 0xE0)
            c &= 0x0F, extra = 2;
        else if (c >= 0xC0)
            c &= 0x1F, extra = 1;
        // Each continuation byte adds six bits. The terminating zero is not a continuation byte,
        // so a sequence cut short stops here instead of reading past the end of the text.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3F);
        // A sequence that lacks continuation bytes is dropped, and decoding resumes at the byte
        // that broke it.
        if (extra != 0) continue;
        if (c > 0xFFFF) // characters beyond 16 bits reach the text as UTF-16 surrogate pairs
        {
            // For example F0 9F 98 80 decodes to 0x1F600. Less 0x10000 that is 0xF600, whose upper
            // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            Keyboard_OnChar(0xD800 | (c >> 10));
            Keyboard_OnChar(0xDC00 | (c & 0x3FF));
        }
        else
            Keyboard_OnChar(c);
    }
}

// Maps SDL's button numbers to the input code's order of left, right, middle. The result 0 means
// the button is not reported at all; the callers test for it.
int MouseButton(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    default:
        return 0;
    }
}

// Does not resize anything itself: it stores the new size as pending and starts the countdown.
void OnResized(int width, int height)
{
    // Full-screen sizes must not replace the pending windowed size. This test comes first, so such
    // a notification does not use up ignoreNextSize either.
    if (g_Graphics.fullScreen) return;
    if (w.ignoreNextSize)
    {
        // The first size notification after creation is the window manager placing it.
        w.ignoreNextSize = false;
        return;
    }
    g_Graphics.keepWindowPosition = true;
    // A size below 1 is raised to 1, so the pending size is never zero or negative.
    g_Graphics.pendingWidth = width < 1 ? 1 : width;
    g_Graphics.pendingHeight = height < 1 ? 1 : height;
    // Each further notification sets the countdown back to 10, so a run of size changes keeps
    // restarting it.
    g_DisplayChangeCountdown = 10;
}

// One adapter record per display, each with its 16- and 32-bit modes in enumeration order.
void ReadModes()
{
    if (w.modesRead) return;
    // Set before anything can fail: without displays the table stays empty until FreeAdapters
    // clears this flag.
    w.modesRead = true;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    int displays = SDL_GetNumVideoDisplays();
    if (displays <= 0) return;
    // SDL_calloc zeroes the records, which the code relies on: modeCount starts at 0 and flags is
    // only ever or-ed into.
    w.adapters = static_cast<AdapterRecord*>(SDL_calloc(size_t(displays), sizeof(AdapterRecord)));
    for (int d = 0; d < displays; ++d)
    {
        AdapterRecord& a = w.adapters[w.adapterCount++];
        a.ordinal = d;
        a.adaptersInGroup = 1;
        const char* name = SDL_GetDisplayName(d);
        SDL_snprintf(a.description, sizeof(a.description), "%s", name ? name : "Display");
        SDL_snprintf(a.deviceName, sizeof(a.deviceName), "DISPLAY%d", d + 1);
        SDL_Rect bounds;
        SDL_DisplayMode desktop;
        // Both queries must succeed; otherwise the record gets the fixed fallback values below
        // instead of half-filled ones.
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_GetDesktopDisplayMode(d, &desktop) == 0)
        {
            const int bits = int(SDL_BITSPERPIXEL(desktop.format));
            a.desktopX = bounds.x, a.desktopY = bounds.y, a.desktopWidth = bounds.w,
            a.desktopHeight = bounds.h;
            a.bitsPerPixel = bits == 24 ? 32 : bits; // an XRGB desktop is a 32-bit one
            a.frequency = desktop.refresh_rate;
        }
        else
        {
            a.desktopWidth = 640, a.desktopHeight = 480, a.bitsPerPixel = 8, a.frequency = 60;
        }
        if (a.desktopHeight > a.desktopWidth) a.flags |= 1; // portrait
        const int n = SDL_GetNumDisplayModes(d);
        // Some drivers (the offscreen one) list no modes: the desktop's own mode is then the list.
        const int slots = n > 0 ? n : 1;
        a.modes = static_cast<DisplayModeRecord*>(SDL_calloc(size_t(slots), sizeof(DisplayModeRecord)));
        for (int i = 0; i < slots; ++i)
        {
            SDL_DisplayMode m;
            if ((n > 0 ? SDL_GetDisplayMode(d, i, &m) : SDL_GetDesktopDisplayMode(d, &m)) != 0) continue;
            // The offscreen driver answers its one mode with zeros: that mode is the desktop's.
            if (m.w <= 0 && SDL_GetDesktopDisplayMode(d, &m) != 0) continue;
            // The same rule as for the desktop: a 24-bit format counts as 32-bit, so XRGB modes
            // pass the filter on the next lines.
            int bits = int(SDL_BITSPERPIXEL(m.format));
            if (bits == 24) bits = 32;
            if (bits != 16 && bits != 32) continue;
            // modeCount moves on only for accepted modes, so the list has no gaps and can never
            // outgrow `slots`.
            DisplayModeRecord& r = a.modes[a.modeCount++];
            r.width = uint16_t(m.w);
            r.height = uint16_t(m.h);
            r.bitsPerPixel = uint8_t(bits);
            r.frequency = uint8_t(m.refresh_rate);
            // This is SDL's own index, not the position in this list. If mode 1 of three is
            // filtered out, the second record holds modeIndex 2.
            r.modeIndex = uint16_t(i);
            // Every entry carries the first adapter's ordinal: the device always goes there.
            r.adapter = 0;
        }
    }
}

// Pointers handed out by Display_GetModes and Graphics_GetAdapters are invalid after this.
// Clearing modesRead lets the next query build the table again.
void FreeAdapters()
{
    // The mode arrays go first, since the records that point to them are freed next.
    for (int i = 0; i < w.adapterCount; ++i)
        SDL_free(w.adapters[i].modes);
    SDL_free(w.adapters);
    w.adapters = nullptr;
    w.adapterCount = 0;
    w.modesRead = false;
}
} // namespace

// Modifier keys reach the input code twice, generic first, then the side-specific key.
bool Window_ModifierKeys(int scancode, int* generic, int* side)
{
    switch (scancode)
    {
    case SDL_SCANCODE_LSHIFT:
        *generic = VK_SHIFT, *side = VK_LSHIFT;
        return true;
    case SDL_SCANCODE_RSHIFT:
        *generic = VK_SHIFT, *side = VK_RSHIFT;
        return true;
    case SDL_SCANCODE_LCTRL:
        *generic = VK_CONTROL, *side = VK_LCONTROL;
        return true;
    case SDL_SCANCODE_RCTRL:
        *generic = VK_CONTROL, *side = VK_RCONTROL;
        return true;
    case SDL_SCANCODE_LALT:
        *generic = VK_MENU, *side = VK_LMENU;
        return true;
    case SDL_SCANCODE_RALT:
        *generic = VK_MENU, *side = VK_RMENU;
        return true;
    default:
        return false;
    }
}

// Call this before CreateMainWindow, which reads the header options and showCursor only once. The
// two keyboard switches are read at each key press, so changing them takes effect at once.
void Window_SetGameOptions(uint32_t headerOptions, bool showCursor, bool altEnterFullScreen,
                           bool startedByExit)
{
    w.headerOptions = headerOptions;
    w.showCursor = showCursor;
    w.altEnter = altEnterFullScreen;
    w.startedByExit = startedByExit;
}

namespace
{
// The window's icon: the runner's own emblem (a white ball resting on a green disc), drawn here
// at the size window managers ask for most, so no image file has to travel with the program.
void SetWindowIcon(SDL_Window* window)
{
    constexpr int kSize = 32;
    // The surface made below uses this array directly instead of copying it, so the pixels must
    // outlive the surface.
    static uint32_t pixels[kSize * kSize];
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // The half moves each test to the centre of the pixel. The disc is centred on (16, 16)
            // and the ball on (20, 12).
            const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
            const double bx = x + 0.5 - 20, by = y + 0.5 - 12;
            uint32_t argb = 0;
            // Squared distances avoid a square root. Between radius 13.5 and 15 the pixel gets the
            // darker rim, inside that the fill, and outside it stays fully transparent.
            if (dx * dx + dy * dy <= 15.0 * 15.0) argb = dx * dx + dy * dy >= 13.5 * 13.5 ? 0xFF1E5E2Au : 0xFF2E9B44u;
            // Tested after the disc so that the ball covers it. Pixel (20, 12) gives 0.25 + 0.25 =
            // 0.5, well under 30.25, and turns white.
            if (bx * bx + by * by <= 5.5 * 5.5) argb = 0xFFF4F4F0u;
            pixels[y * kSize + x] = argb;
        }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
    {
        DebugConsole->Output("Unable to load icon\n");
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
} // namespace

// Creates the hidden window, loads the cursors and connects the event handler. On failure it
// returns false with no window, and the caller must not go on as if there were one.
// Window_ShowFirst makes the window visible later.
bool CreateMainWindow(int width, int height)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        DebugConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    const bool borderless = (w.headerOptions & GR_OPTION_BORDERLESS) != 0;
    SDL_Rect usable = {0, 0, Display_GetScreenWidth(), Display_GetScreenHeight()};
    // The caption and frames take their part of the screen height (nothing when borderless).
    const int frameHeight = borderless ? 0 : 30;
    // The client area is limited to the screen. A framed 1920x1080 game on a 1920x1080 screen gets
    // 1920x1050, because 30 rows are kept for the frame.
    const int clientWidth = width < usable.w ? width : usable.w;
    const int clientHeight = height < usable.h - frameHeight ? height : usable.h - frameHeight;
    // The windowed size keeps what was asked for, while the client size below holds the limited
    // one; the two can differ.
    g_Graphics.windowedWidth = width;
    g_Graphics.windowedHeight = height;
    g_Graphics.clientWidth = clientWidth;
    g_Graphics.clientHeight = clientHeight;
    g_Graphics.borderless = borderless;

    // SDL reads the OpenGL attributes when it creates the window, so they must be set before
    // SDL_CreateWindow.
    Platform_SetGLWindowAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // Borderless wins over sizeable: with both options set, the window is not resizable.
    if (borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (w.headerOptions & GR_OPTION_SIZEABLE)
        flags |= SDL_WINDOW_RESIZABLE;
    DebugConsole->Output("CreateWindowEx\n");
    w.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth, clientHeight,
                                flags);
    if (!w.window)
    {
        DebugConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    Platform_PinGraphicsDrivers();
    SetWindowIcon(w.window);
    SDL_SetWindowTitle(w.window, "Made with Vantor: Wrenly");
    // The state is reset here because an earlier window may have left other values behind.
    w.ignoreNextSize = true;
    w.hasFocus = true;
    w.shown = false;
    LoadCursors();
    // The arrow appears only if both the header option and showCursor ask for it; otherwise index
    // 1, the empty slot, hides the pointer.
    const bool arrow = (w.headerOptions & GR_OPTION_SHOW_CURSOR) && w.showCursor;
    w.currentCursor = arrow ? 0 : 1;
    ApplyCursor();
    SDL_StartTextInput();
    // Connected last, when the window, its state and the cursors that MainWindowProc uses are
    // ready.
    Platform_SetEventHandler(MainWindowProc);
    return true;
}

bool MainWindow_Exists()
{
    return w.window != nullptr;
}

// May be called without a window, since each resource is tested before it is released. SDL's video
// subsystem stays initialised.
void DestroyMainWindow()
{
    // Disconnected first, so no event can reach MainWindowProc while the window and cursors are
    // being released.
    Platform_SetEventHandler(nullptr);
    // The reference lets each slot be nulled as it is freed, so ApplyCursor cannot pick up a freed
    // cursor later.
    for (SDL_Cursor*& c : w.cursors)
        if (c) SDL_FreeCursor(c), c = nullptr;
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    FreeAdapters();
}

void* Window_GetHandle()
{
    return w.window;
}

bool Window_HasFocus()
{
    return w.hasFocus;
}

bool Window_IsVisible()
{
    return w.visible;
}

// The window is the active one while it has the input focus: focus follows activation here.
bool Window_IsActive()
{
    return w.hasFocus;
}

void Window_SetTitle(const char* text)
{
    if (w.window) SDL_SetWindowTitle(w.window, text ? text : "");
}

// Takes an index into the cursor table; 1 or a number outside the table hides the pointer. The
// choice is kept and applied again when the pointer enters the window.
void Window_ShowSystemCursor(int index)
{
    w.currentCursor = index;
    ApplyCursor();
}

void Window_ShowFirst()
{
    if (!w.window || w.shown) return;
    SDL_ShowWindow(w.window);
    w.shown = true;
}

void Window_GetClientSize(int* width, int* height)
{
    *width = *height = 0;
    if (w.window) SDL_GetWindowSize(w.window, width, height);
}

// Width, height and keepPosition matter only for windowed mode; full screen returns before they
// are used.
void Window_ApplyMode(bool fullScreen, int width, int height, bool keepPosition)
{
    if (!w.window) return;
    if (fullScreen)
    {
        // The desktop's own mode: full screen never changes the display mode.
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // Full screen has to be left first, so that the size and position below apply to the ordinary
    // window.
    SDL_SetWindowFullscreen(w.window, 0);
    SDL_SetWindowSize(w.window, width, height);
    if (!keepPosition) SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // SDL takes width and height limits together and wants positive values, so a side without a
    // limit gets a harmless one: a minimum of 320 by 0 is passed as 320 by 1.
    if (g_WindowLimits.minWidth > 0 || g_WindowLimits.minHeight > 0)
        SDL_SetWindowMinimumSize(w.window, g_WindowLimits.minWidth > 0 ? g_WindowLimits.minWidth : 1,
                                 g_WindowLimits.minHeight > 0 ? g_WindowLimits.minHeight : 1);
    // Likewise an unset maximum is passed as 16384, so limiting only the width leaves the height
    // practically free.
    if (g_WindowLimits.maxWidth > 0 || g_WindowLimits.maxHeight > 0)
        SDL_SetWindowMaximumSize(w.window, g_WindowLimits.maxWidth > 0 ? g_WindowLimits.maxWidth : 16384,
                                 g_WindowLimits.maxHeight > 0 ? g_WindowLimits.maxHeight : 16384);
}

void Window_BringToFront()
{
    if (!w.window) return;
    SDL_ShowWindow(w.window);
    SDL_RaiseWindow(w.window);
}

// The handler for events from the platform pump; the untyped pointer must refer to an SDL_Event.
void MainWindowProc(const void* event)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    w.visible = true;
    switch (e.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(e.key);
        break;
    case SDL_TEXTINPUT:
        OnText(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        Mouse_OnMove(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Buttons that MouseButton maps to 0, such as the side buttons, are ignored.
        if (int b = MouseButton(e.button.button)) Mouse_OnButtonDown(b, e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (int b = MouseButton(e.button.button)) Mouse_OnButtonUp(b, e.button.x, e.button.y);
        break;
    case SDL_MOUSEWHEEL:
    {
        // The pointer position is asked from SDL separately, because the wheel fields used here
        // give only the scroll amount.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        bool handled = false;
        // Only the direction counts: one event makes one call however far the wheel turned, and
        // purely horizontal scrolling (y of 0) makes none.
        if (e.wheel.y > 0)
            Mouse_OnWheelUp(ModifierMask(), x, y, &handled);
        else if (e.wheel.y < 0)
            Mouse_OnWheelDown(ModifierMask(), x, y, &handled);
        break;
    }
    // Any arrival or removal leads to a fresh scan of both kinds of device, so no single device
    // has to be tracked here.
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        Joystick_DetectConnected();
        GamepadXInput_Detect();
        break;
    case SDL_WINDOWEVENT:
        // Window events carry the ID of their window; those for any other window must not change
        // this one's size or focus.
        if (!w.window || e.window.windowID != SDL_GetWindowID(w.window)) break;
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            // Closing the window ends the run: the quit reaches the pump that is running.
            Platform_PostQuit();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            OnResized(e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            w.hasFocus = true;
            IO_OnFocus(true);
            // Clears the mark left by our own box, so that the next loss of focus counts as a real
            // one again.
            Platform_SetOwnBoxTookFocus(false);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            w.hasFocus = false;
            IO_OnFocus(false);
            // Only a loss to another program pauses; one of our own boxes taking it does not.
            if (!Platform_OwnBoxTookFocus()) Platform_RegisterPauseEvent();
            break;
        case SDL_WINDOWEVENT_ENTER:
            // Puts our cursor back as the pointer comes in, including a choice made while it was
            // outside.
            ApplyCursor();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

bool Window_PumpEvents()
{
    return Platform_PumpEvents();
}

void Graphics_ShowErrorBox(const char* text)
{
    // The box can be shown before the window exists or after it is gone; its title is then empty.
    const char* title = w.window ? SDL_GetWindowTitle(w.window) : "";
    Platform_ShowMessageBox(title, text, PlatformMessageBox::Info);
}

// --- Display queries ------------------------------------------------------------------------
static bool DesktopMode(SDL_DisplayMode* mode)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    return SDL_GetDesktopDisplayMode(0, mode) == 0;
}

int Display_GetScreenWidth()
{
    SDL_DisplayMode m;
    return DesktopMode(&m) ? m.w : 640;
}

int Display_GetScreenHeight()
{
    SDL_DisplayMode m;
    return DesktopMode(&m) ? m.h : 480;
}

int Display_GetFrequency()
{
    SDL_DisplayMode m;
    // SDL reports a refresh rate of 0 when it does not know it; that and a failed query both
    // become -1.
    if (!DesktopMode(&m) || m.refresh_rate <= 0) return -1;
    return m.refresh_rate;
}

int Display_GetColourDepth()
{
    SDL_DisplayMode m;
    if (!DesktopMode(&m)) return -1;
    const int bits = int(SDL_BITSPERPIXEL(m.format));
    // An XRGB desktop is a 32-bit one with an unused byte.
    return bits == 24 ? 32 : bits;
}

// Returns the modes of the first display only. The array still belongs to this table and lasts
// until the adapters are freed or enumerated again; with no adapters the result is null and the
// count 0.
const DisplayModeRecord* Display_GetModes(int* count)
{
    ReadModes();
    *count = w.adapterCount ? w.adapters[0].modeCount : 0;
    return w.adapterCount ? w.adapters[0].modes : nullptr;
}

// Forces a new read, whereas the getters reuse the stored table. Pointers obtained earlier become
// invalid.
void Graphics_EnumerateAdapters()
{
    FreeAdapters();
    ReadModes();
}

const AdapterRecord* Graphics_GetAdapters(int* count)
{
    ReadModes();
    *count = w.adapterCount;
    return w.adapters;
}

// Checks the first display's mode list. Any argument of 0 or less matches everything, so (0, 0,
// 60, 32) asks whether some 32-bit mode runs at 60 Hz.
bool Display_TestMode(int width, int height, int frequency, int bits)
{
    int count = 0;
    const DisplayModeRecord* modes = Display_GetModes(&count);
    for (int i = 0; i < count; ++i)
    {
        const DisplayModeRecord& m = modes[i];
        if ((width <= 0 || m.width == width) && (height <= 0 || m.height == height) &&
            (frequency <= 0 || m.frequency == frequency) && (bits <= 0 || m.bitsPerPixel == bits))
            return true;
    }
    return false;
}

bool Display_ChangeMode(int width, int height, int frequency, int bits)
{
    // The desktop's mode belongs to the session: only a request the current mode already
    // satisfies succeeds.
    SDL_DisplayMode m;
    if (!DesktopMode(&m)) return false;
    // Uses the adjusted depth, so a request for 32 bits succeeds on a 24-bit XRGB desktop.
    const int depth = Display_GetColourDepth();
    return (width <= 0 || width == m.w) && (height <= 0 || height == m.h) &&
           (frequency <= 0 || frequency == m.refresh_rate) && (bits <= 0 || bits == depth);
}

bool Display_SetSize(int width, int height)
{
    // The zeros mean "any", so only the size is compared with the current mode; the two setters
    // below use the same rule.
    return Display_ChangeMode(width, height, 0, 0);
}

bool Display_SetFrequency(int hz)
{
    return Display_ChangeMode(0, 0, hz, 0);
}

bool Display_SetColourDepth(int bits)
{
    return Display_ChangeMode(0, 0, 0, bits);
}

// The same reading as the input latch's (window motion while over the window, see InputM).
int Display_GetMouseX()
{
    int x = 0, y = 0;
    IOPlatform_GetCursor(&x, &y);
    return x;
}

int Display_GetMouseY()
{
    int x = 0, y = 0;
    IOPlatform_GetCursor(&x, &y);
    return y;
}

void Display_SetMousePosition(int x, int y)
{
    // The coordinates are for the whole desktop, not the window. Without focus nothing happens, so
    // the game does not move the pointer while another program is in use.
    if (w.window && w.hasFocus) SDL_WarpMouseGlobal(x, y);
}
