// Window built-in support: mapping window positions into the room through window views, cursor
// values, and the size request rules. No window: the client and drawing sizes are set directly.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Graphics/Graphics_WindowView.h"

#include <gtest/gtest.h>

namespace
{
class WindowSupport : public ::testing::Test
{
protected:
    GraphicsDeviceState saved = g_Graphics;
    void SetUp() override
    {
        WindowView_ClearAll();
        g_Graphics.clientWidth = g_Graphics.clientHeight = 64;
        g_Graphics.drawWidth = g_Graphics.drawHeight = 64;
        g_Graphics.keepAspect = false;
    }
    void TearDown() override
    {
        WindowView_ClearAll();
        g_Graphics = saved;
    }
};

TEST_F(WindowSupport, WindowToRoomThroughAView)
{
    // The 64 x 64 window shows the room rectangle (100, 200)-(228, 328): two room pixels a window pixel.
    WindowView_Set(0, 0, 0, 64, 64, 100, 200, 128, 128, 0, 0);
    int rx = -1, ry = -1;
    ASSERT_TRUE(WindowView_WindowToRoom(0, 10, 20, &rx, &ry));
    EXPECT_EQ(rx, 120);
    EXPECT_EQ(ry, 240);
    int wx, wy;
    WindowView_RoomToWindow(0, 120, 240, &wx, &wy);
    EXPECT_EQ(wx, 10);
    EXPECT_EQ(wy, 20);

    // Turned half-way round, the view maps the corner to the opposite corner.
    WindowView_Set(1, 0, 0, 64, 64, 0, 0, 64, 64, 180, 0);
    ASSERT_TRUE(WindowView_WindowToRoom(1, 0, 0, &rx, &ry));
    EXPECT_EQ(rx, 64);
    EXPECT_EQ(ry, 64);

    // A port of width 0, an unused record or an index past 31 maps nothing.
    WindowView_Set(2, 0, 0, 0, 64, 0, 0, 64, 64, 0, 0);
    rx = ry = 7;
    EXPECT_FALSE(WindowView_WindowToRoom(2, 5, 5, &rx, &ry));
    EXPECT_FALSE(WindowView_WindowToRoom(3, 5, 5, &rx, &ry));
    EXPECT_FALSE(WindowView_WindowToRoom(32, 5, 5, &rx, &ry));
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(ry, 7);
    WindowView_RoomToWindow(40, 2.5, 3.5, &wx, &wy); // rounded halves to even
    EXPECT_EQ(wx, 2);
    EXPECT_EQ(wy, 4);
}

TEST_F(WindowSupport, NoRoomMapsThroughTheWholeClient)
{
    int rx = 0, ry = 0;
    Window_MouseToRoom(32, 16, &rx, &ry);
    EXPECT_EQ(rx, 32);
    EXPECT_EQ(ry, 16);
    // A minimised window (no client area) leaves the outputs as they were.
    g_Graphics.clientWidth = g_Graphics.clientHeight = 0;
    rx = ry = 9;
    Window_MouseToRoom(32, 16, &rx, &ry);
    EXPECT_EQ(rx, 9);
    EXPECT_FALSE(WindowView_WindowToRoom(0, 1, 1, &rx, &ry));
}

TEST_F(WindowSupport, CursorAndSizeRules)
{
    const int rows[][2] = {{0, 0}, {-1, -1}, {-3, 2}, {-5, -1}, {-13, 11}, {-18, 11}, {-21, 10}, {-22, 14}, {-23, -2}, {1, -2}};
    for (const auto& r : rows) EXPECT_EQ(Window_CursorEntry(r[0]), r[1]) << r[0];
    Window_SetCursor(-23);
    EXPECT_EQ(Window_GetCursor(), -23);
    Window_SetCursor(0);

    const int before = g_DisplayChangeCountdown;
    Window_SetSize(0, 100);
    EXPECT_EQ(g_DisplayChangeCountdown, before);
    }
} // namespace
