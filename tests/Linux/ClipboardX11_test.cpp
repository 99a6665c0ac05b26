// The clipboard and the window title on a real X server: a child process under Xvfb sets them
// through the built-ins and reads them back with xclip and xdotool, and takes text another
// program put on the clipboard, non-ASCII included.
#include "../Function/BuiltinTestSupport.h"

#include "Function/Function_Register.h"
#include "Graphics/Graphics_Window.h"

#include "XvfbChild.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        Window_PumpEvents();
        SDL_Delay(10);
    }
}

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ClipboardX11Child : public BuiltinTest
{
};
} // namespace

TEST_F(ClipboardX11Child, ClipboardAndTitleRoundTrip)
{
    if (!std::getenv("VANTOR_CLIPBOARD_CHILD")) GTEST_SKIP() << "runs in a child process under Xvfb";
    ASSERT_TRUE(CreateMainWindow(320, 240));
    Window_ShowFirst();
    Pump(20);
    Use(MiscFunctions_Register);
    namespace fs = std::filesystem;
    const fs::path out = fs::temp_directory_path() / ("vantor_clip_" + std::to_string(::getpid()));

    // Title: what the window manager reads.
    const std::string title = "Titel \xC3\xBC \xE2\x9C\x93";
    Call("set_application_title", {S(title.c_str())});
    Pump(5);
    ASSERT_EQ(std::system(("xdotool search --name 'Titel' getwindowname > " + out.string()).c_str()), 0);
    EXPECT_EQ(ReadFile(out), title + "\n");

    // Ours to another program: xclip asks while we pump (we own the selection).
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 $(x) \"q\"";
    Call("clipboard_set_text", {S(text.c_str())});
    ASSERT_EQ(std::system(("xclip -o -selection clipboard > " + out.string() + " &").c_str()), 0);
    for (int i = 0; i < 200 && ReadFile(out) != text; ++i) Pump(1);
    EXPECT_EQ(ReadFile(out), text);
    EXPECT_EQ(CallReal("clipboard_has_text", {}), 1);

    // Another program's to us.
    const std::string theirs = "\xC3\x9Cn\xC3\xAF" "code \xF0\x9F\x98\x80";
    ASSERT_EQ(std::system(("printf '%s' '" + theirs + "' | xclip -i -selection clipboard").c_str()), 0);
    Pump(5);
    EXPECT_EQ(CallText("clipboard_get_text", {}), theirs);
    // An empty text leaves the clipboard as it was.
    EXPECT_EQ(CallReal("clipboard_set_text", {S("")}), 0);
    EXPECT_EQ(CallText("clipboard_get_text", {}), theirs);
    fs::remove(out);
    DestroyMainWindow();
}

TEST(ClipboardX11, UnderXvfb)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1 && "
                    "command -v xclip > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool or xclip is not installed";
    const XvfbChildRun run = RunChildUnderXvfb("VANTOR_CLIPBOARD_CHILD", "ClipboardX11Child.ClipboardAndTitleRoundTrip");
    const bool passed = run.passed;
    const std::string& log = run.log;
    EXPECT_TRUE(passed) << "see " << log;
    if (passed) std::filesystem::remove(log);
}
