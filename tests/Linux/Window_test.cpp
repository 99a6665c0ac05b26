// The main window with its device, under SDL's offscreen driver and under Xvfb: each runs in a
// child process of its own (a window and a device per process), draws a test pattern, presents
// it and writes a screenshot of the back buffer to the test output folder.
#include "Linux/GLTestDevice.h"

#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "IO/IO_Platform.h"
#include "Run/Run_Main.h"
#include "Platform/MemoryManager.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs this test binary again with only the child test, under `prefix` (a wrapper command or
// empty), and returns its exit status.
int RunChild(const std::string& prefix, const std::string& driver, const std::string& size,
             const std::string& shot, const char* child = "OpensDrawsAndPresents")
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return -1;
    // The child's leak check needs the suppressions for the system libraries (X11, D-Bus).
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string leaks =
        lsan ? std::string(lsan)
             : "suppressions=" + std::string(VANTOR_BINARY_DIR) + "/../../tools/lsan.supp";
    const std::string command =
        "LSAN_OPTIONS='" + leaks + "' VANTOR_WINDOW_CHILD=1 SDL_VIDEODRIVER=" + driver +
        " VANTOR_WINDOW_SIZE=" + size + " VANTOR_WINDOW_SHOT=" + shot + " " + prefix + " '" +
        std::string(self) + "' --gtest_filter=WindowChild." + child + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DrawTestPattern(int w, int h)
{
    // Eight colour bars over the top half, a grey ramp below them, the glyph sheet and the
    // particle shapes along the bottom: enough to see orientation, colour order and sampling.
    static const uint32_t bars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                     0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
    for (int i = 0; i < 8; ++i)
        GLTest_FillRect(float(i * w / 8), 0, float((i + 1) * w / 8 - 1), float(h / 2 - 1), bars[i]);
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t g = uint32_t(i * 17);
        GLTest_FillRect(float(i * w / 16), float(h / 2), float((i + 1) * w / 16 - 1),
                        float(h / 2 + h / 8 - 1), 0xFF000000u | (g << 16) | (g << 8) | g);
    }
    EmbeddedTexture_SetTable(nullptr, 0);
    Texture* glyphs = EmbeddedTexture_Create(15);
    if (glyphs)
        GLTest_TexturedRect(glyphs, 8, float(h / 2 + h / 8 + 8), 8 + 256, float(h / 2 + h / 8 + 8 + 128));
    GraphicsFlush();
    for (int i = 1; i <= 14; ++i)
    {
        Texture* shape = EmbeddedTexture_Create(i);
        const float x = 280.0f + float((i - 1) % 7) * 68.0f,
                    y = float(h / 2 + h / 8 + 8 + ((i - 1) / 7) * 68);
        if (shape) GLTest_TexturedRect(shape, x, y, x + 64, y + 64);
        GraphicsFlush();
        Texture_Free(shape);
    }
    Texture_Free(glyphs);
}
} // namespace

TEST(WindowChild, OpensDrawsAndPresents)
{
    if (!std::getenv("VANTOR_WINDOW_CHILD")) GTEST_SKIP() << "runs in a child process of the Window tests";
    int w = 640, h = 480;
    if (const char* size = std::getenv("VANTOR_WINDOW_SIZE")) std::sscanf(size, "%dx%d", &w, &h);
    EXPECT_EQ(Display_GetColourDepth(), 32);
    int modes = 0;
    Display_GetModes(&modes);
    EXPECT_GE(modes, 1);
    int adapters = 0;
    const AdapterRecord* adapter = Graphics_GetAdapters(&adapters);
    ASSERT_GE(adapters, 1);
    EXPECT_EQ(adapter->desktopWidth, Display_GetScreenWidth());
    EXPECT_EQ(adapter->bitsPerPixel, 32);
    EXPECT_EQ(adapter->modeCount, modes);

    GR_ResetDeviceState();
    Window_SetGameOptions(0x20, true, false, false);
    CreateMainWindow(w, h);
    ASSERT_NE(Window_GetHandle(), nullptr);
    ASSERT_TRUE(Graphics_CreateDevice(Window_GetHandle(), w, h, 0));
    GR_StartBackEnd();
    EXPECT_EQ(g_Graphics.drawWidth, w);
    EXPECT_EQ(g_Graphics.drawHeight, h);

    ASSERT_TRUE(Graphics_BeginScene());
    Graphics_SetDeviceViewport(0, 0, w, h);
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GLTest_Set2DView(w, h);
    g_RenderStateCache.Init();
    g_RenderStateCache.ApplyAll();
    Texture_SetStageBlend(true);
    GR_Clear(0xFF302010, 1.0f, 0, 7);
    DrawTestPattern(w, h);
    EXPECT_EQ(GLTest_Pixel(w / 16, 4), 0xFFFFFFFFu);      // first bar white
    EXPECT_EQ(GLTest_Pixel(w * 13 / 16, 4), 0xFF0000FFu); // seventh bar blue
    const char* shot = std::getenv("VANTOR_WINDOW_SHOT");
    EXPECT_TRUE(GLTest_SavePNG(shot ? shot : "window.png"));
    ASSERT_TRUE(Graphics_EndScene());
    EXPECT_TRUE(Graphics_Present());
    for (int i = 0; i < 5; ++i)
        Window_PumpEvents();
    int cw = 0, ch = 0;
    Window_GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, w);
    EXPECT_EQ(ch, h);

    // Size notifications: the first one is the window being placed and is ignored; later ones
    // become the pending size with the display change ten frames away; minimising sets nothing.
    auto sizeEvent = [&](Uint8 kind, int width, int height)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Window_GetHandle()));
        e.window.event = kind;
        e.window.data1 = width;
        e.window.data2 = height;
        SDL_PushEvent(&e);
        Window_PumpEvents();
    };
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    g_DisplayChangeCountdown = 0;
    sizeEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200);
    EXPECT_EQ(g_Graphics.pendingWidth, -1);
    sizeEvent(SDL_WINDOWEVENT_MINIMIZED, 0, 0);
    EXPECT_EQ(g_Graphics.pendingWidth, -1);
    sizeEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 0);
    EXPECT_EQ(g_Graphics.pendingWidth, 320);
    EXPECT_EQ(g_Graphics.pendingHeight, 1);
    EXPECT_EQ(g_DisplayChangeCountdown, 10);
    EXPECT_TRUE(g_Graphics.keepWindowPosition);
    sizeEvent(SDL_WINDOWEVENT_FOCUS_LOST, 0, 0);
    EXPECT_FALSE(Window_HasFocus());
    sizeEvent(SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0);
    EXPECT_TRUE(Window_HasFocus());

    Texture_FreeAll();
    VertexBatch_Shutdown();
    GR_ReleaseDevice();
    DestroyMainWindow();
    SDL_Quit();
}

TEST(Window, OpensUnderTheOffscreenDriver)
{
    EXPECT_EQ(RunChild("", "offscreen", "640x480", "window_offscreen.png"), 0);
}

TEST(Window, OpensUnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_EQ(RunChild("xvfb-run -a", "x11", "1280x720", "window_xvfb.png"), 0);
}

// window_set_size as the title room uses it: the request waits for the frame loop's countdown,
// then the window, the drawing size and the back buffer all take the new size, so the frame fills
// the whole window instead of a corner of it.
TEST(WindowChild, SizeRequestReachesWindowAndBackBuffer)
{
    if (!std::getenv("VANTOR_WINDOW_CHILD")) GTEST_SKIP() << "runs in a child process of the Window tests";
    GR_ResetDeviceState();
    Window_SetGameOptions(0x20, true, false, false);
    CreateMainWindow(640, 360);
    ASSERT_NE(Window_GetHandle(), nullptr);
    ASSERT_TRUE(Graphics_CreateDevice(Window_GetHandle(), 640, 360, 0));
    GR_StartBackEnd();
    Window_PumpEvents();

    g_DisplayChangeCountdown = 0;
    Window_SetSize(1280, 720);
    EXPECT_EQ(g_DisplayChangeCountdown, 10);
    int ticks = 0;
    while (g_DisplayChangeCountdown > 0 && ticks < 20)
    {
        Run_DisplayCountdownTick();
        Window_PumpEvents();
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    int cw = 0, ch = 0;
    Window_GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 1280);
    EXPECT_EQ(ch, 720);
    EXPECT_EQ(g_Graphics.drawWidth, 1280);
    EXPECT_EQ(g_Graphics.drawHeight, 720);

    // The far corner of the new back buffer is drawn to.
    ASSERT_TRUE(Graphics_BeginScene());
    Graphics_SetDeviceViewport(0, 0, 1280, 720);
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GLTest_Set2DView(1280, 720);
    g_RenderStateCache.Init();
    g_RenderStateCache.ApplyAll();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    GLTest_FillRect(0, 0, 1279, 719, 0xFF00FF00);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(1279, 719), 0xFF00FF00u);
    EXPECT_EQ(GLTest_Pixel(0, 0), 0xFF00FF00u);
    ASSERT_TRUE(Graphics_EndScene());
    EXPECT_TRUE(Graphics_Present());

    Texture_FreeAll();
    VertexBatch_Shutdown();
    GR_ReleaseDevice();
    DestroyMainWindow();
    SDL_Quit();
}

TEST(Window, SizeRequestReachesTheWindowUnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_EQ(RunChild("xvfb-run -a -s '-screen 0 1280x720x24'", "x11", "640x360", "none.png",
                       "SizeRequestReachesWindowAndBackBuffer"),
              0);
}

// The display mouse follows a drag that began over the window: the shot and its aim read it
// while the button is held (X11's global pointer query went stale during such a drag).
TEST(WindowChild, DisplayMouseFollowsADrag)
{
    if (!std::getenv("VANTOR_WINDOW_CHILD")) GTEST_SKIP() << "runs in a child process of the Window tests";
    GR_ResetDeviceState();
    Window_SetGameOptions(0x20, true, false, false);
    CreateMainWindow(640, 360);
    ASSERT_NE(Window_GetHandle(), nullptr);
    SDL_SetWindowPosition(static_cast<SDL_Window*>(Window_GetHandle()), 0, 0);
    Window_ShowFirst();
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
        {
            Window_PumpEvents();
            SDL_Delay(10);
        }
    };
    settle();
    auto xdotool = [&](const char* args) {
        EXPECT_EQ(std::system((std::string("xdotool ") + args).c_str()), 0) << args;
        settle();
    };
    // Read at the press (as every step's input latch does), then again after the move.
    xdotool("mousemove 100 50 mousedown 1");
    int x = -1, y = -1;
    IOPlatform_GetCursor(&x, &y);
    EXPECT_EQ(x, 100);
    xdotool("mousemove 300 200");
    IOPlatform_GetCursor(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(Display_GetMouseX(), 300);
    EXPECT_EQ(Display_GetMouseY(), 200);
    xdotool("mouseup 1");
    DestroyMainWindow();
    SDL_Quit();
}

TEST(Window, DisplayMouseFollowsADragUnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    EXPECT_EQ(RunChild("xvfb-run -a -s '-screen 0 1280x720x24'", "x11", "640x360", "none.png",
                       "DisplayMouseFollowsADrag"),
              0);
}

TEST(Window, ModifierKeysReachTheInputCodeAsGenericThenSideKey)
{
    struct Case
    {
        SDL_Scancode scancode;
        int generic, side;
    } cases[] = {
        {SDL_SCANCODE_LSHIFT, 0x10, 0xA0}, {SDL_SCANCODE_RSHIFT, 0x10, 0xA1},
        {SDL_SCANCODE_LCTRL, 0x11, 0xA2},  {SDL_SCANCODE_RCTRL, 0x11, 0xA3},
        {SDL_SCANCODE_LALT, 0x12, 0xA4},   {SDL_SCANCODE_RALT, 0x12, 0xA5},
    };
    for (const Case& c : cases)
    {
        int generic = 0, side = 0;
        ASSERT_TRUE(Window_ModifierKeys(int(c.scancode), &generic, &side)) << c.scancode;
        EXPECT_EQ(generic, c.generic) << c.scancode;
        EXPECT_EQ(side, c.side) << c.scancode;
    }
    int generic = 0, side = 0;
    EXPECT_FALSE(Window_ModifierKeys(int(SDL_SCANCODE_A), &generic, &side));
}
