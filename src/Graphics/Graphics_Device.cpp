// The engine side of the device: creation with its adapter check and mode choice, reset for
// size, full-screen, antialiasing and vertical-sync changes, the frame bracket and leaving full
// screen before a dialog. The platform device (src/Linux/GraphicsM.cpp) executes.
#include "Graphics/Graphics_Device.h"

#include "Code/Code_Console.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_Window.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Memory.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Global.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Creates the graphics device, resets it when size or mode changes, brackets each frame and
// releases the device at the end. g_Graphics holds the state the functions share: the setters only
// note a wish there, and Graphics_ResetDevice applies it. A frame runs from Graphics_BeginScene
// through Graphics_EndScene to Graphics_Present, with sceneDepth non-zero while the scene is open.
// The device comes from g_GRDeviceFactory or is put in place by GR_InstallDevice, and s_ownsDevice
// decides whether GR_ReleaseDevice destroys it.
IGraphicsDevice* g_GRDevice = nullptr;
GraphicsDeviceState g_Graphics;
GraphicsSwitches g_GraphicsSwitches = {false, false, false};

// The platform device (src/Linux/GraphicsM.cpp).
IGraphicsDevice* GLDevice_Create(void* window, int width, int height, bool vsync, char* error, int errorSize);
void GLDevice_Destroy(IGraphicsDevice* device);

// Can be pointed at another factory; Graphics_CreateDevice compares it with GLDevice_Create to
// learn whether the device is this file's to destroy.
GR_DeviceFactory g_GRDeviceFactory = GLDevice_Create;

namespace
{
// True only for a device made by GLDevice_Create; others are forgotten on release, not destroyed.
bool s_ownsDevice = false;

// The triangle lists the default DrawQuads builds (grown to the largest batch, kept for the run).
uint8_t* s_quadScratch = nullptr;
size_t s_quadScratchBytes = 0;

// Pointer and size are cleared together, because a size left behind would make DrawQuads believe
// it still had a large enough buffer.
void FreeQuadScratch()
{
    MemoryManager_Free(s_quadScratch);
    s_quadScratch = nullptr;
    s_quadScratchBytes = 0;
}

void ResetState()
{
    std::memset(&g_Graphics, 0, sizeof(g_Graphics));
    // -1 stands for no size, as the tests elsewhere are for below zero or at least zero; the 0
    // left by memset would count as a size to apply.
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    g_Graphics.rememberedWidth = g_Graphics.rememberedHeight = -1;
    g_Graphics.renderTargetLimit = 1;
    g_Graphics.firstShow = true;
}

// Its constructor fills g_Graphics during static initialisation. It stands after g_Graphics in the
// same file, so it runs once that object exists.
struct StateInitialiser
{
    StateInitialiser() { ResetState(); }
} s_stateInitialiser;
} // namespace

// The fallback for a device without quads of its own: every four vertices become two triangles in
// the scratch buffer, drawn as one triangle list. The scratch is shared, so its contents last only
// until the next call.
void IGraphicsDevice::DrawQuads(uint32_t format, int stride, const void* vertices, int quadCount)
{
    if (quadCount <= 0 || stride <= 0) return;
    // 100 quads with a stride of 24 need 100 * 6 * 24 = 14400 bytes of scratch.
    const size_t quadBytes = size_t(stride) * 4, bytes = size_t(quadCount) * 6 * size_t(stride);
    if (bytes > s_quadScratchBytes)
    {
        // The old contents are not needed, so the buffer is freed and made anew rather than copied
        // into a larger one.
        MemoryManager_Free(s_quadScratch);
        s_quadScratch = static_cast<uint8_t*>(MM_Alloc(bytes, false));
        s_quadScratchBytes = bytes;
    }
    // Both triangles share the diagonal from corner 0 to corner 2, so the four vertices must come
    // in order around the quad's edge.
    static const int kCorners[6] = {0, 1, 2, 2, 3, 0};
    const uint8_t* from = static_cast<const uint8_t*>(vertices);
    uint8_t* to = s_quadScratch;
    for (int q = 0; q < quadCount; ++q, from += quadBytes)
        for (int corner : kCorners)
        {
            std::memcpy(to, from + size_t(corner) * size_t(stride), size_t(stride));
            to += stride;
        }
    DrawPrimitive(GR_PRIM_TRIANGLELIST, format, stride, s_quadScratch, quadCount * 6, quadCount * 2);
}

void GR_ResetDeviceState()
{
    ResetState();
}

// Puts a device in place without taking ownership, and null takes the current one out.
// Graphics_CreateDevice claims ownership afterwards if the device is its own.
void GR_InstallDevice(IGraphicsDevice* device)
{
    g_GRDevice = device;
    s_ownsDevice = false;
    if (!device) FreeQuadScratch();
    if (device)
    {
        g_Graphics.caps = device->Caps();
        const int limit = g_Graphics.caps.simultaneousRenderTargets;
        // Kept from 1 to 4, so caps of 0 give 1 and caps of 8 give 4; other code keeps arrays of
        // four targets.
        g_Graphics.renderTargetLimit = limit < 1 ? 1 : (limit > 4 ? 4 : limit);
    }
}

// Looks first among the modes at least as tall as asked, and only if there are none picks the one
// nearest in area. Returns an index into modes, or -1 for an empty list.
int Display_ChooseMode(const DisplayModeRecord* modes, int count, int width, int height)
{
    if (!modes || count <= 0) return -1;
    long bestHeightExcess = 999999999, bestWidthExcess = 999999999;
    int candidate = -1;
    for (int i = 0; i < count; ++i)
    {
        const long hx = long(modes[i].height) - height;
        // Height is compared first. Asked for 800 x 600, a 1024 x 768 mode is taken with an excess
        // of 168 lines, then replaced by an 800 x 600 mode with an excess of 0.
        if (modes[i].height >= height && hx < bestHeightExcess)
        {
            candidate = i;
            const long wx = long(modes[i].width) - width;
            if (modes[i].width >= width && wx < bestWidthExcess)
            {
                bestHeightExcess = hx;
                bestWidthExcess = wx;
            }
        }
    }
    if (candidate >= 0) return candidate;

    int best = -1;
    double bestDistance = 99999999.0;
    const double area = double(width) * double(height);
    for (int i = 0; i < count; ++i)
    {
        // The distance is relative to the asked area: for 1920 x 1080, a 1600 x 900 mode has 0.694
        // of it and scores 0.306, beating 1280 x 720 with 0.556.
        const double d = std::fabs(1.0 - double(modes[i].width) * double(modes[i].height) / area);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
        else if (d == bestDistance && best >= 0)
        {
            // Modes of equal area are told apart by colour depth, 32 bits winning, and then by the
            // refresh rate nearest 60, so 59 beats 75.
            const bool is32 = modes[i].bitsPerPixel == 32, best32 = modes[best].bitsPerPixel == 32;
            if (is32 && !best32)
                best = i;
            else if (is32 && best32 &&
                     std::abs(int(modes[i].frequency) - 60) < std::abs(int(modes[best].frequency) - 60))
                best = i;
        }
    }
    return best;
}

bool Display_FindClosestMode(int width, int height, DisplayModeRecord* out)
{
    int count = 0;
    const DisplayModeRecord* modes = Display_GetModes(&count);
    const int i = Display_ChooseMode(modes, count, width, height);
    // On failure out is left unwritten.
    if (i < 0) return false;
    *out = modes[i];
    return true;
}

bool Graphics_CreateDevice(void* window, int width, int height, uint32_t options)
{
    g_Graphics.vsync = (options & GR_OPTION_VSYNC) != 0;
    g_Graphics.interpolate = (options & GR_OPTION_INTERPOLATE) != 0;
    g_Graphics.softwareVertexProcessing = (options & GR_OPTION_SOFTWARE_VP) || g_GraphicsSwitches.software;
    g_Graphics.keepAspect = (options & GR_OPTION_KEEP_ASPECT) != 0;
    g_Graphics.borderless = (options & GR_OPTION_BORDERLESS) != 0;

    DebugConsole->Output("Enumerate Adapters\n");
    Graphics_EnumerateAdapters();
    DisplayModeRecord mode;
    const bool haveMode = Display_FindClosestMode(width, height, &mode);
    (void)haveMode; // the device always goes on the first display
    // In full screen the requested size gives way to the screen's own.
    int backWidth = width, backHeight = height;
    g_Graphics.fullScreen = (options & GR_OPTION_FULLSCREEN) != 0;
    if (g_Graphics.fullScreen)
    {
        backWidth = Display_GetScreenWidth();
        backHeight = Display_GetScreenHeight();
    }
    DebugConsole->Output("Selected Resolution: %dx%d\n", backWidth, backHeight);
    DebugConsole->Output("Prepare to create device\n");
    g_Graphics.wantedSamples = 0;
    g_Graphics.swapDiscard = false;
    DebugConsole->Output("Creating device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                         g_Graphics.softwareVertexProcessing ? "Software vertex processing"
                                                             : "Hardware vertex processing");
    char error[256] = {};
    IGraphicsDevice* device =
        g_GRDeviceFactory(window, backWidth, backHeight, g_Graphics.vsync, error, sizeof(error));
    if (!device)
    {
        DebugConsole->Output("Device creation failed: %s\n", error);
        Graphics_ShowErrorBox(
            "Failed to create Direct3D Device. Please check that your drivers are up-to-date. "
            "Alternatively try switching your computer to a lower resolution to reduce graphics "
            "memory requirements.");
        return false;
    }
    // Installing reads the caps and the render target limit, which the steps below depend on.
    GR_InstallDevice(device);
    // Set once, at the first device's start, for the whole process: the heap policy a software
    // renderer's per-frame memory needs (see Memory_KeepHeapBetweenFrames).
    if (device->Caps().softwareRenderer) Memory_KeepHeapBetweenFrames();
    // Must follow GR_InstallDevice, which clears it.
    s_ownsDevice = g_GRDeviceFactory == GLDevice_Create;
    if (g_Graphics.fullScreen && window) Window_ApplyMode(true, backWidth, backHeight, false);

    // Adapter check: the work-arounds for adapters whose clears and buffer reuse misbehave.
    if (g_GraphicsSwitches.intel)
    {
        g_Graphics.manualClear = g_Graphics.oneBatchPerBuffer = true;
    }
    else if (!g_GraphicsSwitches.vanillaGFX)
    {
        char lower[512];
        // The name is copied, cut to 511 characters, and lowered so that the search ignores case.
        // The unsigned cast below is needed because tolower is undefined for negative values.
        std::snprintf(lower, sizeof(lower), "%s", device->Description());
        for (char* p = lower; *p; ++p)
            *p = char(std::tolower(static_cast<unsigned char>(*p)));
        if (std::strstr(lower, "intel"))
        {
            DebugConsole->Output("Switching to manual clears\n");
            g_Graphics.manualClear = g_Graphics.oneBatchPerBuffer = true;
        }
    }

    DebugConsole->Output("Creating screen render target\n");
    g_Graphics.drawWidth = backWidth;
    g_Graphics.drawHeight = backHeight;
    // A new device draws to the whole back buffer until a viewport is set.
    Graphics_SetDeviceViewport(0, 0, backWidth, backHeight);
    // With no window there is no client area to ask about, so it is taken to equal the back
    // buffer.
    if (!window)
    {
        g_Graphics.clientWidth = backWidth;
        g_Graphics.clientHeight = backHeight;
    }
    DebugConsole->Output("Get Device Caps\n");
    // Each sample count is its own bit, so Graphics_ResetDevice can test a wanted count of 2, 4, 8
    // or 16 directly against this mask.
    g_Graphics.antialiasMask = g_Graphics.caps.multisampleMask & (2 | 4 | 8 | 16);
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    DebugConsole->Output("Graphics initialisation end...\n");
    return true;
}

// Applies the noted wishes to the existing device. Full screen takes the screen's size; a window
// takes the pending size, else the last windowed size, else the current drawing size. The pending
// size is cleared only at the end, so a failed reset leaves it for another attempt.
bool Graphics_ResetDevice()
{
    // Back in a window, the remembered size becomes the pending one unless a newer size has been
    // asked for. Either way it is forgotten here, so it applies once.
    if (!g_Graphics.fullScreen && g_Graphics.rememberedWidth >= 0)
    {
        if (g_Graphics.pendingWidth < 0)
        {
            g_Graphics.pendingWidth = g_Graphics.rememberedWidth;
            g_Graphics.pendingHeight = g_Graphics.rememberedHeight;
        }
        g_Graphics.rememberedWidth = g_Graphics.rememberedHeight = -1;
    }
    RenderTarget_PopAll();
    if (!g_GRDevice) return false;
    // A count the device lacks falls back to none: 8 against a mask of 2 | 4 leaves no common bit.
    if (g_Graphics.wantedSamples && !(g_Graphics.antialiasMask & uint32_t(g_Graphics.wantedSamples)))
    {
        g_Graphics.wantedSamples = 0;
        g_Graphics.swapDiscard = false;
    }
    const bool pending = g_Graphics.pendingWidth >= 0;
    int width = pending ? g_Graphics.pendingWidth : g_Graphics.drawWidth;
    int height = pending ? g_Graphics.pendingHeight : g_Graphics.drawHeight;
    if (!g_Graphics.fullScreen)
    {
        if (!pending && g_Graphics.windowedWidth > 0)
        {
            width = g_Graphics.windowedWidth;
            height = g_Graphics.windowedHeight;
            g_Graphics.clientWidth = width;
            g_Graphics.clientHeight = height;
        }
    }
    else
    {
        width = Display_GetScreenWidth();
        height = Display_GetScreenHeight();
        g_Graphics.drawWidth = width;
        g_Graphics.drawHeight = height;
    }
    // No reset is tried without a real size, and the device is left as it was.
    if (width <= 0 || height <= 0) return false;
    if (Window_GetHandle()) Window_ApplyMode(g_Graphics.fullScreen, width, height, true);
    // A first failure is retried without antialiasing, the setting most likely to be refused; a
    // second one gives up.
    if (!g_GRDevice->Reset(width, height, g_Graphics.vsync, g_Graphics.wantedSamples))
    {
        DebugConsole->Output("Reset() Failed: %X\n", 0x8876086Cu);
        g_Graphics.wantedSamples = 0;
        g_Graphics.swapDiscard = true;
        DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        if (!g_GRDevice->Reset(width, height, g_Graphics.vsync, 0)) return false;
    }
    g_Graphics.drawWidth = width;
    g_Graphics.drawHeight = height;
    // A reset device draws to the whole back buffer again.
    Graphics_SetDeviceViewport(0, 0, width, height);
    if (pending && !g_Graphics.fullScreen)
    {
        g_Graphics.drawWidth = g_Graphics.pendingWidth;
        g_Graphics.drawHeight = g_Graphics.pendingHeight;
        GR_ResizeDisplay(g_Graphics.drawWidth, g_Graphics.drawHeight);
    }
    if (!g_Graphics.fullScreen)
    {
        // The size asked for becomes the windowed size, so later resets without a pending size
        // return to it.
        if (pending)
        {
            g_Graphics.windowedWidth = g_Graphics.pendingWidth;
            g_Graphics.windowedHeight = g_Graphics.pendingHeight;
        }
        g_Graphics.clientWidth = g_Graphics.drawWidth =
            g_Graphics.windowedWidth > 0 ? g_Graphics.windowedWidth : width;
        g_Graphics.clientHeight = g_Graphics.drawHeight =
            g_Graphics.windowedHeight > 0 ? g_Graphics.windowedHeight : height;
        if (!g_Graphics.keepWindowPosition && Window_GetHandle())
            Window_ApplyMode(false, g_Graphics.clientWidth, g_Graphics.clientHeight, false);
        GR_ResizeDisplay(g_Graphics.drawWidth, g_Graphics.drawHeight);
    }
    else if (pending)
    {
        // A size asked for during full screen does not change the screen; it is kept for the
        // return to a window.
        g_Graphics.windowedWidth = g_Graphics.pendingWidth;
        g_Graphics.windowedHeight = g_Graphics.pendingHeight;
    }
    g_Graphics.keepWindowPosition = false;
    GR_Clear(0, 1.0f, 0, GR_CLEAR_TARGET | GR_CLEAR_ZBUFFER | GR_CLEAR_STENCIL);
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    GR_D3D_ResetHook();
    return true;
}

bool Graphics_BeginScene()
{
    // Scenes do not nest: a second begin before Graphics_EndScene is refused.
    if (!g_GRDevice || g_Graphics.sceneDepth) return false;
    // A GL context is never lost: nothing to test before the scene.
    g_GRDevice->BeginScene();
    RenderTarget_PopAll();
    // Read again every frame, as the window may have been resized since the last one.
    if (Window_GetHandle()) Window_GetClientSize(&g_Graphics.clientWidth, &g_Graphics.clientHeight);
    DebugOverlay_FrameStart();
    g_Graphics.sceneDepth = 1;
    return true;
}

bool Graphics_EndScene()
{
    if (!g_GRDevice || !g_Graphics.sceneDepth) return false;
    // The scene's queued geometry goes out first, so that the overlay lies on top of it.
    GraphicsFlush();
    // Drawn while sceneDepth is still set, so the overlay is part of the frame it measures.
    DebugOverlay_Draw();
    g_Graphics.sceneDepth = 0;
    GraphicsFlush();
    if (RenderTarget_SavedCount() == 1)
        RenderTarget_Pop();
    else if (RenderTarget_SavedCount() > 1)
        RenderTarget_DropAll();
    GraphicsFlush();
    VertexBatch_FrameEnd();
    g_GRDevice->EndScene();
    RenderTarget_PopAll();
    return true;
}

bool Graphics_Present()
{
    if (!g_GRDevice) return false;
    if (g_Graphics.firstShow && Window_GetHandle())
    {
        // Some window managers need several rounds before a new window is mapped.
        const int rounds = g_Graphics.borderless ? 1 : 10;
        bool quit = false;
        for (int i = 0; i < rounds; ++i)
        {
            Window_ShowFirst();
            // Unlike a short-circuit test, |= pumps events in every round while remembering a quit
            // seen in any earlier one.
            quit |= !Window_PumpEvents();
        }
        // A quit (the window closed, a termination signal) belongs to the frame loop's pump.
        if (quit) Window_PostQuit();
    }
    // Kept aside because the flag is cleared before presenting, yet the start-up line is printed
    // only after it.
    const bool first = g_Graphics.firstShow;
    g_Graphics.firstShow = false;
    const bool ok = g_GRDevice->Present();
    // The start-up figure: a launcher that notes the monotonic clock before it starts the
    // process subtracts it from this line.
    if (first)
        DebugConsole->Output("First frame presented at monotonic %lld us\n",
                             static_cast<long long>(Platform_MonotonicMicros()));
    return ok;
}

// Shows a window that has not been shown yet, even when not in full screen, then switches to
// windowed mode if needed.
void Graphics_LeaveFullScreen()
{
    if (g_Graphics.firstShow && Window_GetHandle())
    {
        Window_ShowFirst();
        if (!Window_PumpEvents()) Window_PostQuit(); // the frame loop's pump takes the quit
        g_Graphics.firstShow = false;
    }
    if (!g_Graphics.fullScreen) return;
    // Cleared before the reset, which reads it to choose between window and screen size.
    g_Graphics.fullScreen = false;
    // The device is reset between frames only: an open frame is ended first and a new one started
    // after, so the caller can go on drawing.
    if (g_Graphics.sceneDepth)
    {
        End_Frame(false);
        Graphics_ResetDevice();
        Start_Frame();
    }
    else
    {
        Graphics_ResetDevice();
    }
}

void Graphics_SetAntialiasing(int samples)
{
    // Any other count turns antialiasing off. The wish takes effect at the next
    // Graphics_ResetDevice, which also checks that the device offers it.
    if (samples == 2 || samples == 4 || samples == 8 || samples == 16)
    {
        g_Graphics.wantedSamples = samples;
        g_Graphics.swapDiscard = true;
    }
    else
    {
        g_Graphics.wantedSamples = 0;
        g_Graphics.swapDiscard = false;
    }
}

void Graphics_SetVSync(bool on)
{
    // Passed to the device at the next reset.
    g_Graphics.vsync = on;
}

bool Graphics_ShadersSupported()
{
    // Only the low half holds the version, so 0xFFFE0300 counts as 0x300 and passes; both shader
    // kinds must reach 0x200.
    return (g_Graphics.caps.vertexShaderVersion & 0xFFFF) >= 0x200 &&
           (g_Graphics.caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

void GR_PostInit() {}

void Graphics_FinishPresentedFrames()
{
    if (g_GRDevice) g_GRDevice->FinishPresentedFrames();
}

void Graphics_ReportFPS()
{
    Graphics_PrintFPSReport();
}

void GR_ReleaseDevice()
{
    // Saved render targets are unwound while the device still exists.
    RenderTarget_PopAll();
    // A device installed from outside is left alive for its owner, and only the pointer to it is
    // dropped.
    if (g_GRDevice && s_ownsDevice) GLDevice_Destroy(g_GRDevice);
    g_GRDevice = nullptr;
    s_ownsDevice = false;
    g_Graphics.rememberedWidth = g_Graphics.rememberedHeight = -1;
    FreeQuadScratch();
}
