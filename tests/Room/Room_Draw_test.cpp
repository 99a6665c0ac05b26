// Room drawing on the OpenGL device: a 1024 x 1500 room seen through a 640 x 360 view that
// follows an instance, with instances at many depths whose draw events draw rectangles, read
// back from the application surface (depth order, view offset) and from the window (GUI on top);
// and the live room with background and foreground layers, tiles, sprites drawn by default and
// the cursor sprite.
#include "Linux/GLTestDevice.h"

#include "Background/Background_Main.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Main.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_WindowView.h"
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"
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
    RoomDrawView views[8];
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

// The drawing state of a 640 x 360 application surface and one 640 x 360 view following the
// scene's point (700, 900): the view's left top is (380, 720).
void StartFollowedView(TestScene& scene)
{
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
    RoomDrawView& v = scene.views[0];
    v.visible = true;
    v.wview = 640;
    v.hview = 360;
    v.wport = 640;
    v.hport = 360;
    v.hborder = 320;
    v.vborder = 180;
    v.object = 0;
}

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
    TestScene scene;
    StartFollowedView(scene);
    RoomDrawView& v = scene.views[0];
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

TEST(RoomDraw, PortsFarOutScaleToEdgesAnIntHolds)
{
    if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
    // One view 128 wide at x 2e9: the ports span 128 pixels, so the 640-wide surface scales them by
    // 5 and the left edge lands at 1e10.
    TestScene scene;
    StartFollowedView(scene);
    RoomDrawView& v = scene.views[0];
    v.xport = 2000000000;
    v.yport = -2000000000;
    v.wport = v.hport = 128;
    Room_SetDrawScene(&scene);
    DrawRoom();
    Room_SetDrawScene(nullptr);
    EXPECT_EQ(ViewScaleX, 5.0f);
    EXPECT_EQ(Surface_StackDepth(), 0);
    Surface_FreeAll();
    ApplicationSurface_Reset();
    GLTest_End();
}

namespace
{
// A sprite of one opaque frame in one colour (ARGB).
int32_t SolidSprite(int w, int h, uint32_t argb)
{
    std::vector<uint32_t> px(size_t(w) * h, argb);
    auto** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
    frames[0] = CBitmap32::FromPixels(px.data(), w, h);
    CSprite* s = new CSprite();
    s->AdoptBitmaps(frames, 1);
    return Sprite_Append(s);
}

int32_t SolidBackground(int w, int h, uint32_t scriptColour)
{
    const int32_t index = Background_AddEmpty();
    Background_Data(index)->CreateColour(w, h, scriptColour, true);
    return index;
}

CInstance* Place(CRoom& room, float x, float y, float depth, int32_t sprite)
{
    CInstance* i = new CInstance(x, y, 100000 + room.instances.count, -1, false);
    i->visible = true;
    i->depth = depth;
    i->sprite_index = sprite;
    room.instances.Insert(i);
    return i;
}
} // namespace

TEST(RoomDraw, LiveRoomMergesLayersTilesAndSpritesByDepth)
{
    if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
    DrawState_Reset();
    Draw_Init();
    GUI_Reset();
    WindowView_ClearAll();
    GR_SetTextureInterpolation(false);
    g_Transform.noCull = false;
    ApplicationSurface_Reset();
    ApplicationSurface.enabled = true;
    ApplicationSurface.wasEnabled = false;
    ApplicationSurface.drawAutomatically = true;
    ApplicationSurface.requestedWidth = 640;
    ApplicationSurface.requestedHeight = 360;
    Sprite_Clear();
    Background_Clear();

    const int32_t red = SolidSprite(32, 32, 0xFFFF0000u), white = SolidSprite(8, 8, 0xFFFFFFFFu);
    const int32_t yellow = SolidBackground(8, 8, 0x00FFFF), blue = SolidBackground(4, 4, 0xFF0000),
                  green = SolidBackground(16, 16, 0x00FF00);

    CRoom room;
    room.width = 1024;
    room.height = 1500;
    room.colour = 0x404040;
    room.views_enabled = true;
    RoomView& v = room.views[0];
    v.visible = true;
    v.xview = 380;
    v.yview = 720;
    v.wview = v.wport = 640;
    v.hview = v.hport = 360;
    // A tiled background layer under everything, a foreground block over everything.
    room.backgrounds[0].visible = true;
    room.backgrounds[0].index = yellow;
    RoomBackground& fore = room.backgrounds[1];
    fore.visible = fore.foreground = true;
    fore.index = blue;
    fore.htiled = fore.vtiled = false;
    fore.x = 980;
    fore.y = 1020;
    fore.xscale = fore.yscale = 10;
    // A green tile (scaled 2) at depth 50; a red sprite at the same depth (the tile goes over it), a
    // red sprite above it scaled by 2 (the general form), a white one below everything; one tile
    // with a missing background and one instance without a sprite draw nothing.
    room.AddTile({400, 740, green, 0, 0, 16, 16, 50, 0, 2, 2, 0xFFFFFF, 1, true});
    room.AddTile({500, 740, 99, 0, 0, 16, 16, 10, 0, 1, 1, 0xFFFFFF, 1, true});
    Place(room, 410, 750, 50, red);
    CInstance* scaled = Place(room, 440, 760, 0, red);
    scaled->image_xscale = scaled->image_yscale = 2;
    Place(room, 395, 735, 1000, white);
    Place(room, 395, 735, -500, -1);

    CRoom* savedRoom = Run_Room;
    Run_Room = &room;
    Instance_SetActiveList(&room.instances);
    RunGlobal.cursor_sprite = white;
    DrawRoom();
    RunGlobal.cursor_sprite = -1;

    const int32_t app = ApplicationSurface.id;
    ASSERT_TRUE(Surface_Exists(app));
    EXPECT_EQ(SurfacePixel(app, 5, 5), 0xFFFF00u) << "the background layer covers the view";
    EXPECT_EQ(SurfacePixel(app, 16, 16), 0xFFFFFFu) << "the deepest sprite over the layer";
    EXPECT_EQ(SurfacePixel(app, 20, 20), 0x00FF00u) << "the tile over the white sprite";
    EXPECT_EQ(SurfacePixel(app, 35, 35), 0x00FF00u) << "at equal depth the tile goes over the instance";
    EXPECT_EQ(SurfacePixel(app, 55, 35), 0xFF0000u) << "the instance beside the tile";
    EXPECT_EQ(SurfacePixel(app, 62, 42), 0xFF0000u) << "the scaled sprite above the tile";
    EXPECT_EQ(SurfacePixel(app, 123, 103), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(app, 124, 104), 0xFFFF00u);
    EXPECT_EQ(SurfacePixel(app, 120, 20), 0xFFFF00u) << "the tile without a background draws nothing";
    EXPECT_EQ(SurfacePixel(app, 600, 300), 0x0000FFu) << "the foreground layer on top";
    EXPECT_EQ(SurfacePixel(app, 639, 339), 0x0000FFu);
    EXPECT_EQ(SurfacePixel(app, 599, 300), 0xFFFF00u);
    const int mx = Window_GetMouseX(), my = Window_GetMouseY();
    if (mx >= 0 && my >= 0 && mx + 4 < kGLTestSize && my + 4 < kGLTestSize)
    {
        EXPECT_EQ(GLTest_Pixel(mx + 4, my + 4) & 0xFFFFFF, 0xFFFFFFu) << "the cursor sprite at the mouse";
    }

    Run_Room = savedRoom;
    Instance_SetActiveList(nullptr);
    room.DeleteAllActive();
    Sprite_Quit();
    Background_Clear();
    Surface_FreeAll();
    ApplicationSurface_Reset();
    GLTest_End();
}

// Particle systems join the depth merge: one between two instances, one at 0.005 (just above the
// instance at depth 0, so under it), and the effect systems below everything (100000) and above
// everything (-100000). Square particles of 25 pixels, placed in room coordinates.
TEST(RoomDraw, ParticleSystemsDrawBetweenInstancesByDepth)
{
    if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
    Particle_Reset();
    Particle_InitTextures();
    GR_SetTextureInterpolation(false);
    TestScene scene;
    StartFollowedView(scene);
    scene.boxes = {{50000, 300, 600, 800, 600, 0x00FFFF},
                   {100, 400, 740, 100, 100, 0x0000FF},
                   {0, 450, 790, 100, 100, 0x00FF00},
                   {-100, 600, 900, 40, 40, 0xFF0000}};
    const int32_t square = ParticleType_Create();
    ParticleType_SetShape(square, 2);
    ParticleType_SetSize(square, 0.5f, 0.5f, 0, 0);
    const int32_t between = ParticleSystem_Create(), justAbove = ParticleSystem_Create();
    ParticleSystem_SetDepth(between, 50);
    ParticleSystem_SetDepth(justAbove, 0.005f);
    ParticleSystem_CreateParticlesColour(between, 420, 760, square, 0xFF00FF, 1);
    ParticleSystem_CreateParticlesColour(justAbove, 460, 800, square, 0xFFFF00, 1);
    Effect_Create(true, EF_RING, 0, 0, 0, 0); // makes both effect systems
    ParticleSystem_ClearParticles(Effect_BelowSystem());
    ParticleSystem_CreateParticlesColour(Effect_BelowSystem(), 700, 800, square, 0xFFFFFF, 1);
    ParticleSystem_CreateParticlesColour(Effect_AboveSystem(), 600, 900, square, 0x000000, 1);

    Room_SetDrawScene(&scene);
    DrawRoom();
    Room_SetDrawScene(nullptr);

    const int32_t app = ApplicationSurface.id;
    ASSERT_TRUE(Surface_Exists(app));
    // Surface pixel = room point - (380, 720).
    EXPECT_EQ(SurfacePixel(app, 420 - 380, 760 - 720), 0xFF00FFu) << "over the red instance at 100";
    EXPECT_EQ(SurfacePixel(app, 455 - 380, 795 - 720), 0x00FF00u) << "under the green instance at 0";
    EXPECT_EQ(SurfacePixel(app, 448 - 380, 788 - 720), 0x00FFFFu) << "the 0.005 system over the red";
    EXPECT_EQ(SurfacePixel(app, 700 - 380, 800 - 720), 0xFFFF00u) << "the below effects under the backdrop";
    EXPECT_EQ(SurfacePixel(app, 610 - 380, 910 - 720), 0x000000u) << "the above effects over everything";
    EXPECT_EQ(SurfacePixel(app, 595 - 380, 895 - 720), 0x000000u);

    Particle_Shutdown();
    Surface_FreeAll();
    ApplicationSurface_Reset();
    GLTest_End();
}
