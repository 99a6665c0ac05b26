// The dialogs on a real X server: a child process under Xvfb opens them and xdotool types into
// them (without a window manager focus follows the pointer, so the pointer goes over the field
// first): a typed get_string, and a file chosen in the open dialog and then read.
#include "IO/IO_InputQuery.h"
#include "Linux/Platform_Dialog.h"
#include "Support/Support_File.h"

#include "XvfbChild.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string g_typed;
int g_turns = 0;

// From the modal loop: once the window is up, point at the field and type.
void TypeIntoField()
{
    if (++g_turns != 10) return; // let the window be mapped first
    SDL_Window* window = SDL_GetWindowFromID(PlatformDialog_WindowId());
    int wx = 0, wy = 0, x, y, w, h;
    SDL_GetWindowPosition(window, &wx, &wy);
    int field = PlatformDialog_ControlRect(1061, &x, &y, &w, &h) ? 1061 : 2003;
    PlatformDialog_ControlRect(field, &x, &y, &w, &h);
    const std::string move = "xdotool mousemove " + std::to_string(wx + x + w / 2) + " " + std::to_string(wy + y + h / 2);
    std::system(move.c_str());
    std::system(("xdotool sleep 0.2 type --delay 20 '" + g_typed + "'").c_str());
    std::system("xdotool key Return");
}
} // namespace

TEST(DialogX11Child, XdotoolTypesIntoTheDialogs)
{
    if (!std::getenv("VANTOR_DIALOG_CHILD")) GTEST_SKIP() << "runs in a child process under Xvfb";
    PlatformDialog_AllowUnderTest(true);
    PlatformDialog_SetModalHook(TypeIntoField);

    g_typed = "hello x11", g_turns = 0;
    Value v = Value_MakeUndefined();
    ASSERT_TRUE(InputQuery_Show("Game", "Your name?", "", v));
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "hello x11");
    Value_Release(v);

    char folder[] = "/tmp/vantor_dialogx11_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::ofstream(std::string(folder) + "/level.txt") << "level data";
    PlatformDialogSpec spec{PLATFORM_DIALOG_FILE, "", nullptr, "", nullptr, false};
    spec.filter = "Levels|*.txt";
    spec.folder = folder;
    g_typed = "level.txt", g_turns = 0;
    std::string path;
    ASSERT_TRUE(PlatformDialog_ChooseFile(spec, &path));
    EXPECT_EQ(path, std::string(folder) + "/level.txt");
    std::string text;
    std::getline(std::ifstream(path), text);
    EXPECT_EQ(text, "level data");
    std::filesystem::remove_all(folder);
    PlatformDialog_SetModalHook(nullptr);
    PlatformDialog_AllowUnderTest(false);
}

TEST(DialogX11, XdotoolUnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const XvfbChildRun run = RunChildUnderXvfb("VANTOR_DIALOG_CHILD", "DialogX11Child.XdotoolTypesIntoTheDialogs");
    const bool passed = run.passed;
    const std::string& log = run.log;
    if (!passed)
    {
        std::ifstream in(log);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ADD_FAILURE() << all;
    }
    std::filesystem::remove(log);
}
