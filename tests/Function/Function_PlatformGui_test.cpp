// The GUI size queries: the size display_set_gui_size gave, else the back buffer's.
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_GUI.h"

#include <gtest/gtest.h>

TEST(PlatformGuiSize, FollowsTheBackBufferUntilAGuiSizeIsSet)
{
    int32_t width = -1, height = -1;
    // The table is filled only when the lookup misses, so running after a test that left the
    // platform built-ins registered does not register them again.
    if (!Code_Function_Find("display_get_gui_width", &width)) PlatformBuiltins_Register();
    ASSERT_TRUE(Code_Function_Find("display_get_gui_width", &width));
    ASSERT_TRUE(Code_Function_Find("display_get_gui_height", &height));
    // Both pairs are globals shared with other tests; the EXPECT checks below let the test run on
    // after a failure, so the restore at the end is still reached.
    const int savedW = g_Graphics.drawWidth, savedH = g_Graphics.drawHeight;
    const int32_t savedGuiW = GUIWidth, savedGuiH = GUIHeight;
    auto ask = [](int32_t id)
    {
        Value result = Value_MakeUndefined();
        Builtin_CallByIndex(nullptr, nullptr, result, 0, id, nullptr);
        return Value_AsReal(result);
    };
    g_Graphics.drawWidth = 1280;
    g_Graphics.drawHeight = 720;
    // -1 stands for no GUI size set, which makes the queries answer 1280 and 720.
    GUIWidth = GUIHeight = -1;
    EXPECT_EQ(ask(width), 1280.0);
    EXPECT_EQ(ask(height), 720.0);
    GUIWidth = 320;
    GUIHeight = 0; // 0 is a size too
    EXPECT_EQ(ask(width), 320.0);
    EXPECT_EQ(ask(height), 0.0);
    g_Graphics.drawWidth = savedW;
    g_Graphics.drawHeight = savedH;
    GUIWidth = savedGuiW;
    GUIHeight = savedGuiH;
}
