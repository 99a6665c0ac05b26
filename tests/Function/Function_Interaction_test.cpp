// The interaction built-ins through their handlers: key and mouse tests within steps, the key
// map, input dialogs answered as cancelled (with a connected debugger served meanwhile), and the
// high-score built-ins.
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Debug/Debug_Remote.h"
#include "Linux/Platform_Dialog.h"
#include "Support/BuiltinCaller.h"
#include "Function/Function_Register.h"
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"
#include "IO/IO_Startup.h"
#include "Run/Run_HighScore.h"
#include "Runner/Runner_CommandLine.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Every test gets a function table holding the interaction group alone and a newly started input
// state; the handlers are then called by their registered names through the BuiltinCaller helpers.
class InteractionBuiltins : public ::testing::Test, protected BuiltinCaller
{
protected:
    void SetUp() override
    {
        // Emptied before registering, so that the group starts at index 0 and the count covers
        // nothing registered earlier in the process.
        Code_Function_Free();
        InteractionFunctions_Register();
        CommandLine_Parse(nullptr);
        IO_Init();
        IO_StartFrame();
    }
    void TearDown() override
    {
        Value_Release(last);
        IO_Quit();
        Code_Function_Free();
    }
};

TEST_F(InteractionBuiltins, RegistersTheWholeGroup)
{
    // With 103 entries the last one sits at 102: adding or removing a built-in changes this count,
    // and the names below if an end moves.
    EXPECT_EQ(BuiltinFunctionCount, 103);
    EXPECT_STREQ(BuiltinFunctions[0].name, "splash_set_caption");
    EXPECT_STREQ(BuiltinFunctions[102].name, "browser_input_capture");
}

TEST_F(InteractionBuiltins, KeyAndMouseTestsFollowTheStep)
{
    // Key 0 asks for no key and key 1 for any key, so a step without input answers 1, then 0.
    EXPECT_EQ(Real("keyboard_check_pressed", {R(0)}), 1);
    EXPECT_EQ(Real("keyboard_check_pressed", {R(1)}), 0);
    Keyboard_OnKeyDown(109, false); // keypad minus
    Mouse_OnButtonDown(2, 0, 0);
    IO_StartFrame();
    EXPECT_EQ(Real("keyboard_check_pressed", {R(1)}), 1);
    EXPECT_EQ(Real("keyboard_check", {R(109)}), 1);
    EXPECT_EQ(Real("keyboard_check", {R(108.6)}), 1); // rounded to the nearest key
    // For buttons -1 means any and 0 means none; button 2 is down, hence 1, then 0.
    EXPECT_EQ(Real("mouse_check_button", {R(-1)}), 1);
    EXPECT_EQ(Real("mouse_check_button", {R(0)}), 0);
    EXPECT_EQ(Real("mouse_check_button_pressed", {R(2)}), 1);
    Call("mouse_clear", {R(-1)});
    EXPECT_EQ(Real("mouse_check_button", {R(0)}), 1);
    Call("keyboard_clear", {R(109)});
    EXPECT_EQ(Real("keyboard_check", {R(109)}), 0);

    // From here a press of key 65 is seen as key 107; unmapping makes 65 answer itself again.
    Call("keyboard_set_map", {R(65), R(107)});
    EXPECT_EQ(Real("keyboard_get_map", {R(65)}), 107);
    Keyboard_OnKeyDown(65, false);
    IO_StartFrame();
    EXPECT_EQ(Real("keyboard_check_pressed", {R(107)}), 1);
    Call("keyboard_unset_map");
    EXPECT_EQ(Real("keyboard_get_map", {R(65)}), 65);

    bool handled = false;
    Mouse_OnWheelUp(0, 0, 0, &handled);
    IO_StartFrame();
    EXPECT_EQ(Real("mouse_wheel_up"), 1);
    EXPECT_EQ(Real("mouse_wheel_down"), 0);
    // Key 65 got no key-up, so it is this call that makes the no-key test true.
    Call("io_clear");
    EXPECT_EQ(Real("keyboard_check", {R(0)}), 1);
}

TEST_F(InteractionBuiltins, InputDialogsAnswerAsCancelled)
{
    EXPECT_EQ(Real("get_integer", {S("How many?"), R(7)}), 7);
    // A cancelled get_string answers an empty text, whatever the default.
    EXPECT_EQ(Text("get_string", {S("Name?"), R(1)}), "");
    EXPECT_EQ(Text("get_string", {S("Name?"), S("a#b")}), "");
    EXPECT_EQ(Text("get_open_filename", {S("Text|*.txt"), S("")}), "");
    EXPECT_EQ(Text("get_save_filename_ext", {S("Text|*.txt"), R(3), S(""), S("")}), "");
    EXPECT_EQ(Real("show_message", {R(2.5)}), 1); // unattended: answered at once
    EXPECT_EQ(Real("show_question", {S("Sure?")}), 0);
}

TEST_F(InteractionBuiltins, JoysticksAnswerAsAFailedDeviceQuery)
{
    // No joystick answers on this platform: every member gives its failed-query result, for the
    // first and the second joystick alike.
    const struct
    {
        const char* name;
        double expected;
    } reals[] = {{"joystick_exists", 0},   {"joystick_direction", 101}, {"joystick_axes", 0},
                 {"joystick_buttons", 0},  {"joystick_has_pov", 0},     {"joystick_xpos", 0},
                 {"joystick_ypos", 0},     {"joystick_zpos", 0},        {"joystick_rpos", 0},
                 {"joystick_upos", 0},     {"joystick_vpos", 0},        {"joystick_pov", -1}};
    for (double id : {1.0, 2.0})
    {
        for (const auto& c : reals)
            EXPECT_EQ(Real(c.name, {R(id)}), c.expected) << c.name << " " << id;
        EXPECT_EQ(Real("joystick_check_button", {R(id), R(1)}), 0);
        EXPECT_EQ(Text("joystick_name", {R(id)}), "");
    }
}

TEST_F(InteractionBuiltins, HighScoreBuiltins)
{
    Call("highscore_clear");
    Call("highscore_add", {S("Ana"), R(30)});
    // Bo is added second but scores more, so rank 1 is Bo and rank 2 is Ana's 30.
    Call("highscore_add", {S("Bo"), R(40)});
    EXPECT_EQ(Text("highscore_name", {R(1)}), "Bo");
    EXPECT_EQ(Real("highscore_value", {R(2)}), 30);
    // Rank 3 is a place without a score and reads the placeholder; 11 and 0 lie outside the table
    // and read as empty text and 0.
    EXPECT_EQ(Text("highscore_name", {R(3)}), "<nobody>");
    EXPECT_EQ(Text("highscore_name", {R(11)}), "");
    EXPECT_EQ(Real("highscore_value", {R(0)}), 0);
    Call("highscore_set_strings", {S("Best"), S("-"), S("esc")});
    Call("highscore_clear");
    EXPECT_EQ(Text("highscore_name", {R(1)}), "-");
    // Arguments that are not strings bring back the default placeholder, so later tests find the
    // usual wording.
    Call("highscore_set_strings", {R(0), R(0), R(0)});
    Call("highscore_clear");
    EXPECT_EQ(Text("highscore_name", {R(1)}), "<nobody>");
}
} // namespace

namespace
{
// Each modal loop turn: whether the debugger's service thread ran; the first turn of each dialog
// answers it with Escape (cancel, or No).
std::vector<bool> g_served;
// Window of the dialog answered last. SDL gives no window the ID 0, so the first dialog counts as
// new.
unsigned g_answered = 0;
void RecordAndAnswer()
{
    // Recorded before the early return, so that turns after the answer count as well.
    g_served.push_back(Debug_ServiceThreadRunning());
    if (PlatformDialog_WindowId() == g_answered) return;
    g_answered = PlatformDialog_WindowId();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = g_answered;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
}
} // namespace

// A connected debugger is served while show_question, get_string and get_integer hold the main
// thread, and only then.
TEST_F(InteractionBuiltins, ModalDialogsKeepAConnectedDebuggerServed)
{
    PlatformDialog_AllowUnderTest(true);
    // The hook must be in place before a dialog opens: its Escape is what ends the modal loop in
    // this unattended run.
    PlatformDialog_SetModalHook(RecordAndAnswer);
    Debug_SetConnected(true);
    g_served.clear();
    EXPECT_EQ(Real("show_question", {S("Sure?")}), 0);
    EXPECT_EQ(Text("get_string", {S("Name?"), S("x")}), "");
    EXPECT_EQ(Real("get_integer", {S("How many?"), R(7)}), 7);
    // Checked while the debugger is still connected: the end of the dialogs, not the
    // disconnection, must have stopped the thread.
    EXPECT_FALSE(Debug_ServiceThreadRunning());
    Debug_SetConnected(false);
    // At least one turn for each of the three dialogs; without this the next check would pass on
    // an empty list.
    EXPECT_GE(g_served.size(), 3u);
    EXPECT_EQ(std::count(g_served.begin(), g_served.end(), false), 0);
    g_served.clear();
    EXPECT_EQ(Real("show_question", {S("Sure?")}), 0);
    EXPECT_EQ(std::count(g_served.begin(), g_served.end(), true), 0) << "no debugger, no thread";
    // Both settings outlive the test, and the other tests count on dialogs being answered at once.
    PlatformDialog_SetModalHook(nullptr);
    PlatformDialog_AllowUnderTest(false);
}
