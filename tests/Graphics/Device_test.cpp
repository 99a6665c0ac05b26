// Device creation (adapter check, full-screen size, capabilities), the antialiasing request,
// resets and the frame bracket, on the recording device; and the display-mode choice.
#include "Graphics/FakeDevice.h"

#include "Graphics/Graphics_Clear.h"

#include <gtest/gtest.h>

namespace
{
// The factory's parameters have no room for the test's own fake, so Create leaves it here for
// MakeFake to return.
FakeDevice* s_made = nullptr;

IGraphicsDevice* MakeFake(void*, int, int, bool, char*, int)
{
    return s_made;
}

using DescribedFake = FakeDevice;

// Creates the device through Graphics_CreateDevice with a fake of the given description.
bool Create(DescribedFake& device, const char* description, uint32_t options, GraphicsSwitches switches = {})
{
    // Device and render-target state is global, so what an earlier device left is cleared before
    // the new one is made.
    GR_ResetDeviceState();
    Texture_ResetTargetsForTesting();
    s_made = &device;
    device.description = description;
    // Set before the creation, since the adapter check made there depends on both the description
    // and the switches.
    g_GraphicsSwitches = switches;
    g_GRDeviceFactory = MakeFake;
    const bool ok = Graphics_CreateDevice(nullptr, 320, 240, options);
    // The fake factory is in place only for this one call. Restore puts the real one back at the
    // end of the test.
    g_GRDeviceFactory = nullptr;
    return ok;
}

// Remembers the factory when constructed, so it has to be declared before the first Create, which
// leaves the factory null. Its destructor also runs when an ASSERT ends the test early.
struct Restore
{
    GR_DeviceFactory factory = g_GRDeviceFactory;
    ~Restore()
    {
        g_GRDeviceFactory = factory;
        g_GraphicsSwitches = {};
        VertexBatch_Shutdown();
        GR_InstallDevice(nullptr);
        GR_ResetDeviceState();
    }
};
} // namespace

TEST(Device, AdapterCheckSwitchesToManualClears)
{
    Restore restore;
    // The switches are filled in by position, so reordering the members of GraphicsSwitches would
    // change what the last two cases test.
    struct Case
    {
        const char* description;
        GraphicsSwitches switches;
        bool workarounds;
    } cases[] = {
        {"Mesa Intel(R) UHD Graphics 620", {}, true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", {}, false},
        {"Mesa INTEL Xe", {false, false, true}, false}, // -vanillaGFX: no check
        {"llvmpipe", {false, true, false}, true},       // -intel
    };
    for (const Case& c : cases)
    {
        DescribedFake device;
        ASSERT_TRUE(Create(device, c.description, 0, c.switches));
        EXPECT_EQ(g_Graphics.manualClear, c.workarounds) << c.description;
        EXPECT_EQ(g_Graphics.oneBatchPerBuffer, c.workarounds) << c.description;
    }
}

TEST(Device, CreationTakesOptionsCapabilitiesAndSizes)
{
    Restore restore;
    DescribedFake device;
    ASSERT_TRUE(Create(device, "x", GR_OPTION_VSYNC | GR_OPTION_INTERPOLATE | GR_OPTION_KEEP_ASPECT));
    EXPECT_EQ(g_Graphics.drawWidth, 320);
    EXPECT_EQ(g_Graphics.drawHeight, 240);
    EXPECT_TRUE(g_Graphics.vsync);
    EXPECT_TRUE(g_Graphics.interpolate);
    EXPECT_TRUE(g_Graphics.keepAspect);
    EXPECT_FALSE(g_Graphics.fullScreen);
    EXPECT_EQ(g_Graphics.antialiasMask, 6u);
    EXPECT_EQ(g_Graphics.renderTargetLimit, 4);
    // -1 means that no resize is waiting.
    EXPECT_EQ(g_Graphics.pendingWidth, -1);
    EXPECT_TRUE(Graphics_ShadersSupported());
    EXPECT_EQ(GR_GetFogSupport(), 1);

    // A full-screen start takes the desktop's size, whatever was asked for.
    DescribedFake full;
    // Create still asks for 320 x 240. The result is compared with what Display reports because
    // the desktop's size differs between machines.
    ASSERT_TRUE(Create(full, "x", GR_OPTION_FULLSCREEN));
    EXPECT_TRUE(g_Graphics.fullScreen);
    EXPECT_EQ(g_Graphics.drawWidth, Display_GetScreenWidth());
    EXPECT_EQ(g_Graphics.drawHeight, Display_GetScreenHeight());

    // The earlier device is taken out first, so that the null check below speaks for the failed
    // creation alone.
    GR_InstallDevice(nullptr);
    g_GRDeviceFactory = [](void*, int, int, bool, char* error, int size) -> IGraphicsDevice*
    {
        std::snprintf(error, size_t(size), "refused");
        return nullptr;
    };
    // Called directly, because Create would replace the refusing factory with MakeFake.
    EXPECT_FALSE(Graphics_CreateDevice(nullptr, 320, 240, 0));
    EXPECT_EQ(g_GRDevice, nullptr);
}

TEST(Device, AntialiasingRequestsAndResets)
{
    Restore restore;
    DescribedFake device;
    ASSERT_TRUE(Create(device, "x", 0));
    // 3 is turned down at once and becomes 0, whereas the 8 below is kept as a request until the
    // device is reset.
    Graphics_SetAntialiasing(3);
    EXPECT_EQ(g_Graphics.wantedSamples, 0);
    EXPECT_FALSE(g_Graphics.swapDiscard);
    Graphics_SetAntialiasing(8); // not supported by this device: dropped at the reset
    EXPECT_EQ(g_Graphics.wantedSamples, 8);
    EXPECT_TRUE(g_Graphics.swapDiscard);

    g_Graphics.pendingWidth = 400;
    g_Graphics.pendingHeight = 300;
    // The old windowed size differs from the pending one, so the check for 400 below shows that
    // the reset updated it.
    g_Graphics.windowedWidth = 320;
    g_Graphics.windowedHeight = 240;
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_EQ(g_Graphics.wantedSamples, 0);
    EXPECT_EQ(device.Count("Reset 400 300"), 1);
    EXPECT_EQ(g_Graphics.drawWidth, 400);
    EXPECT_EQ(g_Graphics.windowedWidth, 400);
    EXPECT_EQ(g_Graphics.pendingWidth, -1);

    // A resize while full screen only remembers the size for the return to windowed mode.
    g_Graphics.fullScreen = true;
    g_Graphics.pendingWidth = 500;
    g_Graphics.pendingHeight = 350;
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_EQ(g_Graphics.drawWidth, Display_GetScreenWidth());
    EXPECT_EQ(g_Graphics.windowedWidth, 500);
}

TEST(Device, FrameBracketClearsOnlyInsideTheScene)
{
    Restore restore;
    DescribedFake device;
    ASSERT_TRUE(Create(device, "x", 0));
    // Drops the calls recorded during creation, so that the counts below start from zero.
    device.calls.clear();
    GR_Clear(0x00FF0000, 1.0f, 0, 7);
    EXPECT_EQ(device.Count("Clear"), 0);
    // Without an open scene there is nothing to end, and the call reports that.
    EXPECT_FALSE(Graphics_EndScene());
    ASSERT_TRUE(Graphics_BeginScene());
    EXPECT_FALSE(Graphics_BeginScene()); // already open
    GR_Clear(0x80FF0000, 1.0f, 0, 7);
    GR_Clear(0x80FF0000, 1.0f, 0, 0);
    // The colour arrives with red and blue exchanged and its alpha kept: 0x80FF0000 becomes
    // 800000ff. The second count shows that the clear with flags 0 never reached the device.
    EXPECT_EQ(device.Count("Clear 7 800000ff"), 1);
    EXPECT_EQ(device.Count("Clear"), 1);

    // One saved render-target set is restored at the end of the scene.
    Texture* target = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    // Push saves the set with no target bound, and the test never pops it, so EndScene has to.
    RenderTarget_Push();
    RenderTarget_Set(0, target);
    ASSERT_TRUE(Graphics_EndScene());
    EXPECT_EQ(RenderTarget_GetCurrent(0), nullptr);
    EXPECT_EQ(RenderTarget_SavedCount(), 0);
    EXPECT_TRUE(Graphics_Present());
    EXPECT_EQ(device.Count("Present"), 1);
    Texture_Free(target);
}

TEST(DisplayModes, ChoiceTakesTheSmallestModeThatFitsElseTheNearestArea)
{
    // The columns used are width, height, bits per pixel and refresh rate; the fifth repeats the
    // row's number. For a mode that fits, depth doesn't count: 800 x 600 gives row 1 at 16 bits
    // although row 2 has 32.
    const DisplayModeRecord modes[] = {
        {640, 480, 32, 60, 0, 0},  {800, 600, 16, 60, 1, 0},   {800, 600, 32, 75, 2, 0},
        {1024, 768, 32, 60, 3, 0}, {1280, 1024, 32, 60, 4, 0}, {1280, 1024, 32, 70, 5, 0},
    };
    const int n = int(sizeof(modes) / sizeof(modes[0]));
    EXPECT_EQ(Display_ChooseMode(modes, n, 800, 600), 1); // the first that fits exactly
    EXPECT_EQ(Display_ChooseMode(modes, n, 700, 500), 1);
    EXPECT_EQ(Display_ChooseMode(modes, n, 1000, 700), 3);
    // Nothing tall enough: the nearest area; among equals 32 bits, then nearest to 60 Hz.
    EXPECT_EQ(Display_ChooseMode(modes, n, 1300, 1100), 4);
    const DisplayModeRecord ties[] = {
        {1280, 1024, 16, 60, 0, 0}, {1280, 1024, 32, 85, 1, 0}, {1280, 1024, 32, 59, 2, 0}};
    // Row 0 drops out for its 16 bits. Of the others 85 Hz is 25 away from 60 and 59 Hz only 1, so
    // row 2 wins.
    EXPECT_EQ(Display_ChooseMode(ties, 3, 2000, 2000), 2);
    EXPECT_EQ(Display_ChooseMode(modes, 0, 640, 480), -1);
}

TEST(Device, QuadClearCoversEveryBoundTargetAndRestoresThem)
{
    FakeDeviceScope scope;
    // Stands in for BeginScene, as GR_Clear does nothing outside a scene.
    g_Graphics.sceneDepth = 1;
    g_Graphics.manualClear = true;
    Texture* a = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    Texture* b = Texture_Create(16, 16, true, true, GR_TEXFMT_A8R8G8B8);
    ASSERT_TRUE(RenderTarget_Set(0, a));
    ASSERT_TRUE(RenderTarget_Set(1, b));
    // Blending is switched on and applied first, so that there is a state the clear could lose.
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, 1);
    g_RenderStateCache.Apply();
    scope.device.draws.clear();
    scope.device.calls.clear();
    GR_Clear(0x00FF0000, 1.0f, 0, 1);
    // One full-target strip per target, drawn into slot 0 in turn.
    ASSERT_EQ(scope.device.draws.size(), 2u);
    EXPECT_EQ(scope.device.draws[0].type, GR_PRIM_TRIANGLESTRIP);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 4);
    EXPECT_EQ(scope.device.Count("Clear"), 0);
    // The clear bound each target to slot 0 in turn, so both slots have to be put back.
    EXPECT_EQ(RenderTarget_GetCurrent(0), a);
    EXPECT_EQ(RenderTarget_GetCurrent(1), b);
    EXPECT_EQ(RenderTarget_SavedCount(), 0);
    // The states wanted before the clear are wanted again.
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_ALPHABLENDENABLE), 1);
    EXPECT_EQ(g_RenderStateCache.GetState(GR_STATE_ZFUNC), 4);
    EXPECT_TRUE(GR_GetProjectionNudge());
}

#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Transform.h"

TEST(Device, PendingWindowSizeAppliesOnlyWhileWindowed)
{
    GR_ResetDeviceState();
    GR_ResizeDisplay(320, 240);
    g_Graphics.pendingWidth = 300;
    g_Graphics.pendingHeight = 200;
    g_Graphics.fullScreen = true;
    GR_UpdateWindowSize();
    // GR_UpdateWindowSize acts on g_Transform, so the size is read there and not from g_Graphics.
    EXPECT_EQ(g_Transform.drawWidth, 320) << "full screen keeps its size";
    g_Graphics.fullScreen = false;
    GR_UpdateWindowSize();
    EXPECT_EQ(g_Transform.drawWidth, 300);
    EXPECT_EQ(g_Transform.drawHeight, 200);
    EXPECT_EQ(g_Graphics.pendingWidth, 300) << "still pending for the display reset that follows";
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    // Back to 320 first, or the 300 from before would hide whether the last update changed
    // anything.
    GR_ResizeDisplay(320, 240);
    GR_UpdateWindowSize();
    EXPECT_EQ(g_Transform.drawWidth, 320) << "nothing pending, nothing changes";
    // This test has no guard object, so it resets the global state itself for the tests after it.
    GR_ResetDeviceState();
}
