// Input from a real X server: a child process under Xvfb opens the main window and xdotool
// drives it (without a window manager focus follows the pointer, so the pointer stays over the
// window). Each action is pumped through the window's events into the input handlers and
// latched by a step, as the frame loop does.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Graphics/Graphics_WindowView.h"
#include "IO/IO_Main.h"
#include "IO/IO_Startup.h"
#include "Linux/Platform_Window.h"
#include "Runner/Runner_CommandLine.h"

#include "XvfbChild.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs xdotool, then pumps the window's events for a while so that they all arrive.
void Drive(const std::string& args)
{
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    for (int i = 0; i < 15; ++i)
    {
        Window_PumpEvents();
        SDL_Delay(10);
    }
}

// One step of the frame loop: the input update.
void Step()
{
    IO_StartFrame();
}
} // namespace

TEST(InputX11Child, XdotoolDrivesTheWindow)
{
    if (!std::getenv("VANTOR_INPUT_CHILD")) GTEST_SKIP() << "runs in a child process under Xvfb";
    Window_SetGameOptions(0x20, true, false, false);
    ASSERT_TRUE(CreateMainWindow(320, 240));
    Window_ShowFirst();
    for (int i = 0; i < 20; ++i)
    {
        Window_PumpEvents();
        SDL_Delay(10);
    }
    int wx = 0, wy = 0;
    ASSERT_TRUE(PlatformWindow_GetPosition(&wx, &wy));
    CommandLine_Parse(nullptr);
    IO_Init();
    Step();

    // The pointer over the window: its client position.
    Drive("mousemove " + std::to_string(wx + 20) + " " + std::to_string(wy + 30));
    Step();
    EXPECT_EQ(Mouse_GetX(0), 20);
    EXPECT_EQ(Mouse_GetY(0), 30);

    // Key press and release, one step each.
    Drive("keydown a");
    Step();
    EXPECT_TRUE(Keyboard_IsPressed(65));
    EXPECT_TRUE(Keyboard_IsDown(65));
    Step();
    EXPECT_FALSE(Keyboard_IsPressed(65));
    EXPECT_TRUE(Keyboard_IsDown(65));
    Drive("keyup a");
    Step();
    EXPECT_TRUE(Keyboard_IsReleased(65));
    EXPECT_FALSE(Keyboard_IsDown(65));

    // A click inside one step: pressed and released together.
    Drive("click 1");
    Step();
    EXPECT_EQ(Mouse_CheckButtonPressed(1, 0), 1.0);
    EXPECT_EQ(Mouse_CheckButtonReleased(1, 0), 1.0);
    EXPECT_EQ(Mouse_CheckButton(1, 0), 0.0);

    // The wheel.
    Drive("click 4");
    Step();
    EXPECT_TRUE(Mouse_WheelUp(0));
    Drive("click 5");
    Step();
    EXPECT_TRUE(Mouse_WheelDown(0));
    EXPECT_FALSE(Mouse_WheelUp(0));

    // Keypad minus and plus (the game's volume keys).
    Drive("key KP_Subtract");
    Step();
    EXPECT_TRUE(Keyboard_IsPressed(109));
    Drive("key KP_Add");
    Step();
    EXPECT_TRUE(Keyboard_IsPressed(107));

    // Text typed into keyboard_string, with a backspace.
    Keyboard_SetString("");
    Drive("type Hix");
    Drive("key BackSpace");
    Step();
    EXPECT_STREQ(Keyboard_GetString(), "Hi");

    // The window scaled twice over a 640 x 480 room through one window view.
    g_Graphics.clientWidth = g_Graphics.drawWidth = 320;
    g_Graphics.clientHeight = g_Graphics.drawHeight = 240;
    WindowView_Set(0, 0, 0, 320, 240, 0, 0, 640, 480, 0, 0);
    EXPECT_EQ(Window_GetViewMouseX(0), 40);
    EXPECT_EQ(Window_GetViewMouseY(0), 60);
    WindowView_ClearAll();

    IO_Quit();
    DestroyMainWindow();
}

TEST(InputX11, XdotoolUnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const XvfbChildRun run = RunChildUnderXvfb("VANTOR_INPUT_CHILD", "InputX11Child.XdotoolDrivesTheWindow");
    const bool passed = run.passed;
    const std::string& log = run.log;
    EXPECT_TRUE(passed) << "see " << log;
    if (passed) std::filesystem::remove(log);
}
