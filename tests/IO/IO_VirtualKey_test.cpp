// Virtual keys: slots read from the options ini, the per-step hit test of touch point 0 folded
// into the key and button state, and the saved-game form.
#include "Buffer/IBuffer.h"
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"
#include "IO/IO_Startup.h"
#include "IO/IO_VirtualKey.h"
#include "Runner/Runner_CommandLine.h"
#include "Support/Support_Ini.h"

#include <gtest/gtest.h>

namespace
{
class VirtualKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CommandLine_Parse(nullptr);
        IO_Init();
        IO_StartFrame();
    }
    void TearDown() override { IO_Quit(); }
    // One step with the left button at (x, y) held (or released when `held` is false).
    static void Step(int x, int y, bool held)
    {
        Mouse_OnMove(x, y);
        if (held) Mouse_OnButtonDown(1, x, y);
        else Mouse_OnButtonUp(1, x, y);
        IO_CopyTouchPoints();
        IO_StartFrame();
    }
};

TEST_F(VirtualKeys, IniButtons)
{
    IniFile ini;
    ini.OpenFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\nTEXTURE=pad.png\n"
                       "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=a\n"
                       "[IO_BUTTON_1]\nKEY=vk_left\n"
                       "[IO_BUTTON_2]\nBUTTON=none\n"
                       "[IO_BUTTON_3]\nKEY=MB_LEFT\n");
    VirtualKey_ReadIni(&ini);
    const VirtualKeySlot* s = VirtualKey_Slots();
    EXPECT_STREQ(VirtualKey_TextureName(), "pad.png");
    EXPECT_EQ(s[0].flags, 1); // used, not visible
    EXPECT_EQ(s[0].right, 40);
    EXPECT_EQ(s[0].bottom, 60);
    EXPECT_EQ(s[0].u, 5);
    EXPECT_EQ(s[0].key, 97);
    EXPECT_EQ(s[1].key, 'v'); // lower case is not a constant name
    EXPECT_EQ(s[2].key, 0);
    EXPECT_EQ(s[3].key, 0);
    EXPECT_EQ(s[4].flags, 0);
    EXPECT_EQ(VirtualKey_FindFree(), 4);
}

TEST_F(VirtualKeys, TouchActsAsKeyAndButton)
{
    VirtualKey_Fill(0, 0, 0, 50, 50, 'K', 0);
    VirtualKey_Fill(1, 100, 0, 50, 50, 0, 2);
    VirtualKey_Fill(40, 200, 0, 50, 50, 'Z', 0); // past slot 31: never hit
    Step(10, 10, true);
    EXPECT_TRUE(Keyboard_IsPressed('K'));
    EXPECT_FALSE(Keyboard_IsDown('K'));
    Step(10, 10, true);
    EXPECT_FALSE(Keyboard_IsPressed('K'));
    EXPECT_TRUE(Keyboard_IsDown('K'));
    Step(10, 10, false);
    EXPECT_TRUE(Keyboard_IsReleased('K'));

    Step(110, 10, true);
    EXPECT_EQ(Mouse_CheckButtonPressed(2, 0), 1.0);
    Step(110, 10, false);
    Step(210, 10, true);
    EXPECT_FALSE(Keyboard_IsPressed('Z'));
    EXPECT_FALSE(Keyboard_IsDown('Z'));
}

TEST_F(VirtualKeys, SaveAndLoad)
{
    VirtualKey_Fill(3, 1, 2, 3, 4, 'Q', 0);
    VirtualKey_Slots()[3].flags = 3;
    Buffer_Standard saved(64, BUFFER_GROW, 1);
    VirtualKey_Save(&saved);
    EXPECT_EQ(saved.GetPosition(), 8 + 128 * 44);
    VirtualKey_DeleteAll();
    saved.Seek(0, 0);
    ASSERT_TRUE(VirtualKey_Load(&saved));
    const VirtualKeySlot& s = VirtualKey_Slots()[3];
    EXPECT_EQ(s.flags, 3);
    EXPECT_EQ(s.id, 3);
    EXPECT_EQ(s.bottom, 6);
    EXPECT_EQ(s.key, 'Q');

    // Another version, or a count beyond the table, changes nothing.
    for (int32_t header : {850, 851})
    {
        Buffer_Standard other(16, BUFFER_GROW, 1);
        other.Write(BUFFER_S32, Value_MakeReal(header));
        other.Write(BUFFER_S32, Value_MakeReal(129));
        other.Seek(0, 0);
        EXPECT_FALSE(VirtualKey_Load(&other));
    }
    EXPECT_EQ(VirtualKey_Count(), 128);
    EXPECT_EQ(VirtualKey_Slots()[3].key, 'Q');
}
} // namespace
