// On a real device: a drawn surface read into a buffer, and the mouse mapped into the current
// room through a scrolled and scaled view, the application surface and the window size.
#include "Linux/GLTestDevice.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Graphics/Graphics_WindowView.h"
#include "IO/IO_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Gives each test a real OpenGL device with drawing started and white as the draw colour, and
// skips the test where no such device can be made.
class SurfaceMouse : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        Draw_SetColour(0xFFFFFF);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has skipped, and then there is no device to
        // clean up.
        if (!g_GRDevice) return;
        // Surfaces and buffers go while the device they were made on still exists.
        Surface_FreeAll();
        Buffer_FreeAll();
        GLTest_End();
    }
};

// Reads four bytes at a byte offset. The copy keeps this valid for offsets that are not aligned
// for a uint32_t.
uint32_t WordAt(IBuffer* b, int offset)
{
    uint32_t w;
    std::memcpy(&w, b->GetData() + offset, 4);
    return w;
}
} // namespace

TEST_F(SurfaceMouse, SurfaceReadIntoABufferRowByRow)
{
    const int32_t s = Surface_Create(8, 4, -1);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    Draw_Clear(0x00FF00);              // green
    Draw_SetColour(0x0000FF);          // red
    Draw_Rectangle(0, 0, 1, 1, false); // the top-left 2 x 2
    ASSERT_TRUE(Surface_ResetTarget());

    // Rows of 32 bytes, 8 bytes apart; the gaps and what lies past the last row stay as they were.
    constexpr int kOffset = 4, kGap = 8, kPitch = 8 * 4 + kGap;
    // 4 + 40 * 4 = 164 bytes. The last row ends at 4 + 3 * 40 + 32 = 156, which leaves 8 bytes to
    // show that nothing is written after it.
    const int32_t id = Buffer_Create(kOffset + kPitch * 4, BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(id);
    // A fill that neither colour produces, so bytes the copy leaves alone can be recognised.
    std::memset(b->GetData(), 0xAB, size_t(b->GetSize()));
    b->GetSurface(s, 0, kOffset, kGap);
    // Drawing colours hold red in the low byte, but the words read back hold it in bits 16 to 23,
    // so 0x0000FF returns as 0xFF0000. The top byte is masked out of the comparison.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(WordAt(b, kOffset + y * kPitch + x * 4) & 0xFFFFFF, x < 2 && y < 2 ? 0xFF0000u : 0x00FF00u)
                << x << "," << y;
    EXPECT_EQ(WordAt(b, 0), 0xABABABABu);
    EXPECT_EQ(WordAt(b, kOffset + 32), 0xABABABABu) << "the row gap";
    EXPECT_EQ(WordAt(b, kOffset + 3 * kPitch + 32), 0xABABABABu) << "after the last row";

    // A buffer too small for every row, or a surface that does not exist, copies nothing.
    const int32_t small = Buffer_Create(8 * 4 * 4 - 1, BUFFER_FIXED, 1);
    // The buffer has 127 bytes, one less than the 128 that four rows need. Not even the first row
    // may arrive, so word 0 stays zero.
    std::memset(Buffer_Get(small)->GetData(), 0, size_t(Buffer_Get(small)->GetSize()));
    Buffer_Get(small)->GetSurface(s, 0, 0, 0);
    EXPECT_EQ(WordAt(Buffer_Get(small), 0), 0u);
    b->GetSurface(s + 100, 0, kOffset, kGap);
    EXPECT_EQ(WordAt(b, kOffset) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(SurfaceMouse, MouseInRoomThroughViewsAndTheApplicationSurface)
{
    // Each row is a full setup with one mouse position and the room position expected for it. In
    // the letterboxed row the scale is 2 and the 720-high picture leaves bars of 40 in a window of
    // 800: (400 - 40) / 2 = 180, plus view y 200, gives 380.
    struct Case
    {
        const char* what;
        // The view is the part of the room shown; the port below is where it lands on the
        // application surface. A 320-wide view in a 640-wide port halves distances: 100 / 2 + 50 =
        // 100.
        float viewX, viewY, viewW, viewH;
        int portX, portY, portW, portH;
        bool viewVisible;
        int32_t viewTarget;      // -1 draws to the screen
        int clientW, clientH;    // window = drawing size
        int surfaceW, surfaceH;  // application surface
        bool keepAspect;
        int mouseX, mouseY;      // window position
        int roomX, roomY;
    } cases[] = {
        {"scrolled view, twice the size in the window", 1000, 200, 640, 360, 0, 0, 640, 360, true, -1, 1280, 720,
         640, 360, true, 640, 360, 1320, 380},
        {"letterboxed: bars above and below", 1000, 200, 640, 360, 0, 0, 640, 360, true, -1, 1280, 800, 640, 360,
         true, 640, 400, 1320, 380},
        {"view zoomed in within its port", 50, 60, 320, 180, 0, 0, 640, 360, true, -1, 640, 360, 640, 360, true, 100,
         50, 100, 85},
        {"port away from the corner", 200, 100, 640, 360, 100, 50, 640, 360, true, -1, 640, 360, 640, 360, true, 420,
         230, 520, 280},
        {"stretched, aspect not kept", 0, 0, 640, 360, 0, 0, 640, 360, true, -1, 1000, 1000, 640, 360, false, 500,
         500, 320, 180},
        {"hidden view: the whole room over the window", 1000, 200, 640, 360, 0, 0, 640, 360, false, -1, 1000, 500,
         640, 360, false, 100, 50, 200, 100},
        {"view drawn to a surface: the same", 1000, 200, 640, 360, 0, 0, 640, 360, true, 3, 1000, 500, 640, 360,
         false, 100, 50, 200, 100},
    };
    // The loop overwrites these globals, so they are kept to be put back for later tests.
    const GraphicsDeviceState savedGraphics = g_Graphics;
    const ApplicationSurfaceState savedApp = ApplicationSurface;
    CRoom* savedRoom = Run_Room;
    for (const Case& c : cases)
    {
        CRoom room;
        // This size matters when no view is used: 2000 x 1000 over a window of 1000 x 500 turns
        // mouse (100, 50) into room (200, 100).
        room.width = 2000;
        room.height = 1000;
        RoomView& v = room.views[0];
        v.visible = c.viewVisible;
        v.surface_id = c.viewTarget;
        v.xview = c.viewX, v.yview = c.viewY, v.wview = c.viewW, v.hview = c.viewH;
        v.xport = c.portX, v.yport = c.portY, v.wport = c.portW, v.hport = c.portH;
        Run_Room = &room;
        // What room drawing records for the view.
        WindowView_ClearAll();
        WindowView_Set(0, float(c.portX), float(c.portY), float(c.portW), float(c.portH), c.viewX, c.viewY, c.viewW,
                       c.viewH, 0, 0);
        g_Graphics.clientWidth = g_Graphics.drawWidth = c.clientW;
        g_Graphics.clientHeight = g_Graphics.drawHeight = c.clientH;
        g_Graphics.keepAspect = c.keepAspect;
        ASSERT_GE(ApplicationSurface_Create(c.surfaceW, c.surfaceH), 0);
        ApplicationSurface.enabled = true;
        g_Mouse.x[0] = c.mouseX;
        g_Mouse.y[0] = c.mouseY;
        EXPECT_EQ(Window_GetDeviceMouseRoomX(0), float(c.roomX)) << c.what;
        EXPECT_EQ(Window_GetDeviceMouseRoomY(0), float(c.roomY)) << c.what;
        // The room lives on this iteration's stack, so the global pointer must let go of it before
        // the closing brace.
        Run_Room = savedRoom;
        // Free by the current id first; restoring the saved record on the next line overwrites
        // that id.
        Surface_Free(ApplicationSurface.id, true);
        ApplicationSurface = savedApp;
    }
    WindowView_ClearAll();
    g_Graphics = savedGraphics;
    g_Mouse.x[0] = g_Mouse.y[0] = 0;
}
