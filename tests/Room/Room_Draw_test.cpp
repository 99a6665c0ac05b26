// Room drawing on the OpenGL device: a 1024 x 1500 room seen through a 640 x 360 view that
// follows an instance, with instances at many depths whose draw events draw rectangles, read
// back from the application surface (depth order, view offset) and from the window (GUI on top).
#include "Linux/GLTestDevice.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_WindowView.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Draw.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Box
{
    float depth;
    float x, y, w, h;
    uint32_t colour; // script colour
};

class TestScene final : public IRoomDrawScene
{
  public:
    std::vector<Box> boxes; // deepest first, as the active list is walked for drawing
    RoomDrawView views[8] = {};
    float followX = 700, followY = 900;
    std::vector<int> events;

    int32_t Width() const override { return 1024; }
    int32_t Height() const override { return 1500; }
    bool ShowColour() const override { return true; }
    uint32_t Colour() const override { return 0x404040; }
    bool ViewsEnabled() const override { return true; }
    bool ClearDisplayBuffer() const override { return true; }
    bool ClearViewBackground() const override { return false; }
    RoomDrawView* View(int index) override { return &views[index]; }
    bool FollowPosition(int32_t, float* x, float* y) override
    {
        *x = followX;
        *y = followY;
        return true;
    }
    int PerformDrawEvent(int number, void (*beforeFirst)()) override
    {
        events.push_back(number);
        if (number != EV_DRAW_GUI) return 0;
        if (beforeFirst) beforeFirst();
        Draw_SetColour(0xFFFFFF);
        Draw_Rectangle(0, 0, 9, 9, false); // GUI coordinates: the window's top-left corner
        return 1;
    }
    void* FirstInstance(float* depth) override { return At(0, depth); }
    void* NextInstance(void* instance, float* depth) override
    {
        return At(size_t(static_cast<Box*>(instance) - boxes.data()) + 1, depth);
    }
    void DrawInstance(void* instance) override
    {
        const Box& b = *static_cast<Box*>(instance);
        Draw_SetColour(b.colour);
        Draw_Rectangle(b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, false);
    }
    int NextTile(int, float*) override { return -1; }
    void DrawTile(int, int, int, int, int) override {}
    void DrawBackgrounds(bool, int, int, int, int) override {}

  private:
    void* At(size_t i, float* depth)
    {
        if (i >= boxes.size()) return nullptr;
        *depth = boxes[i].depth;
        return &boxes[i];
    }
};

uint32_t SurfacePixel(int32_t surface, int x, int y)
{
    uint32_t* p = Surface_GetPixels(surface, x, y, 1, 1);
    const uint32_t c = p ? p[0] & 0xFFFFFF : 0xDEAD;
    MemoryManager_Free(p);
    return c;
}
} // namespace

TEST(RoomDraw, ViewFollowsAndInstancesDrawByDepthWithTheGUIOnTop)
{
    if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
    DrawState_Reset();
    Draw_Init();
    GUI_Reset();
    WindowView_ClearAll();
    ApplicationSurface_Reset();
    ApplicationSurface.enabled = true;
    ApplicationSurface.wasEnabled = false;
    ApplicationSurface.drawAutomatically = true;
    ApplicationSurface.requestedWidth = 640;
    ApplicationSurface.requestedHeight = 360;

    TestScene scene;
    RoomDrawView& v = scene.views[0];
    v = {true, 0, 0, 640, 360, 0, 0, 640, 360, 0, 320, 180, -1, -1, 0, -1};
    // Deepest first: a yellow backdrop, red, green over it, blue on top; one far outside the view.
    scene.boxes = {{50000, 300, 600, 800, 600, 0x00FFFF},
                   {100, 400, 740, 100, 100, 0x0000FF},
                   {0, 450, 790, 100, 100, 0x00FF00},
                   {-100, 480, 820, 20, 20, 0xFF0000},
                   {-200, 10, 10, 50, 50, 0xFFFFFF}};
    Room_SetDrawScene(&scene);
    DrawRoom();
    Room_SetDrawScene(nullptr);

    // The view centred on (700, 900): left 380, top 720.
    EXPECT_EQ(v.xview, 380.0f);
    EXPECT_EQ(v.yview, 720.0f);
    EXPECT_TRUE(g_WindowViews[0].inUse);
    EXPECT_EQ(g_WindowViews[0].viewX, 380.0f);

    const int32_t app = ApplicationSurface.id;
    ASSERT_TRUE(Surface_Exists(app));
    EXPECT_EQ(Surface_GetWidth(app), 640);
    EXPECT_EQ(SurfacePixel(app, 20, 20), 0xFF0000u);   // red at room (400, 740)
    EXPECT_EQ(SurfacePixel(app, 19, 20), 0xFFFF00u);   // the backdrop beside it
    EXPECT_EQ(SurfacePixel(app, 80, 80), 0x00FF00u);   // green drawn over red
    EXPECT_EQ(SurfacePixel(app, 100, 100), 0x0000FFu); // blue over both
    EXPECT_EQ(SurfacePixel(app, 119, 119), 0x0000FFu);
    EXPECT_EQ(SurfacePixel(app, 120, 120), 0x00FF00u);
    EXPECT_EQ(SurfacePixel(app, 639, 359), 0xFFFF00u);
    EXPECT_EQ(SurfacePixel(app, 5, 5), 0xFFFF00u) << "the instance at room (10, 10) lies outside the view";

    // The window: the application surface stretched over it, the GUI rectangle on top.
    EXPECT_EQ(GLTest_Pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(GLTest_Pixel(10, 10) & 0xFFFFFF, 0xFF0000u); // surface (100, 56)
    EXPECT_EQ(GLTest_Pixel(40, 40) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(GLTest_Pixel(63, 63) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(Surface_StackDepth(), 0);
    const std::vector<int> order = {EV_DRAW_PRE,       EV_DRAW_BEGIN, EV_DRAW_END,    EV_DRAW_POST,
                                    EV_DRAW_GUI_BEGIN, EV_DRAW_GUI,   EV_DRAW_GUI_END};
    EXPECT_EQ(scene.events, order);

    Surface_FreeAll();
    ApplicationSurface_Reset();
    GLTest_End();
}
