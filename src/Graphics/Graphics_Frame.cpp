// Graphics start, the frame bracket, display reset, shutdown and screen read-back (see
// Graphics_Frame.h).
#include "Graphics/Graphics_Frame.h"

#include "Buffer/Buffer_Vertex.h"

#include "Code/Code_Console.h"
#include "Debug/Debug_Profiler.h"
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Shader.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_Window.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

// Brings graphics up, brackets each frame, rebuilds after a display reset, tears everything down
// and reads pixels back. GR_D3D_Init fits the size to the window, creates the device, and then
// fills the state cache, clears, sets the view and makes the white page. Start_Frame and End_Frame
// form a pair that does nothing without a device. Reset and shutdown both free surfaces before
// they touch the device, and start and reset both replay the drawing state afterwards.
int64_t g_PresentTime = 0;

bool GR_D3D_Init(int width, int height, uint32_t headerFlags)
{
    void* window = Window_GetHandle();
    if (window)
    {
        int cw = 0, ch = 0;
        Window_GetClientSize(&cw, &ch);
        // Only shrinks, and only when the client size is known: 1920 asked for in a 1280 wide
        // client area becomes 1280, while a client size of 0 leaves the request alone.
        if (cw > 0 && width > cw) width = cw;
        if (ch > 0 && height > ch) height = ch;
    }
    g_Transform.drawWidth = width;
    g_Transform.drawHeight = height;
    const int depth = Display_GetColourDepth();
    // A depth the display layer cannot read (-1, no desktop) does not stop graphics.
    if (depth > 0 && depth != 16 && depth != 32)
    {
        Graphics_ShowErrorBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please "
                              "change this in your display properties and run again.");
        return false;
    }
    // A failed creation does not return here; the result is carried to the end, and later steps
    // that need the device check for it.
    const bool ok = Graphics_CreateDevice(window, width, height, headerFlags);
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    // The white page survives a second start; the rest of the table goes with the old device.
    const int32_t white = g_WhitePage;
    TexturePage* whiteRecord = TexturePage_Get(white);
    if (!whiteRecord) TexturePage_ResetTable();
    g_RenderStateCache.Init();
    // Has to follow the cache's Init, since it writes the remembered states into that cache.
    GR_ReapplyStates();
    GR_Clear(0, 1.0f, 0, GR_CLEAR_TARGET | GR_CLEAR_ZBUFFER | GR_CLEAR_STENCIL);
    if (g_GRDevice)
    {
        // Queued vertices go out under the old viewport before it changes.
        GraphicsFlush();
        GR_SetViewport(0, 0, g_Graphics.drawWidth, g_Graphics.drawHeight);
    }
    GR_SetView(0, 0, float(g_Graphics.drawWidth), float(g_Graphics.drawHeight), 0);
    GR_StartBackEnd();
    if (!TexturePage_Exists(g_WhitePage))
    {
        // One opaque white pixel, made only when no white page exists.
        uint32_t pixel = 0xFFFFFFFFu;
        g_WhitePage = TexturePage_CreateFromData(1, 1, &pixel, 4);
    }
    return ok;
}

bool Start_Frame()
{
    ProfileMark mark(PROFILE_PHASE, PHASE_START_FRAME);
    // False means no scene was opened; End_Frame makes the same check.
    if (!g_GRDevice) return false;
    Graphics_BeginScene();
    return true;
}

bool End_Frame(bool present)
{
    ProfileMark mark(PROFILE_PHASE, PHASE_END_FRAME);
    if (!g_GRDevice) return false;
    Graphics_EndScene();
    // The world transform a script set lasts for the rest of its frame only.
    GR_TransformSetIdentity();
    // Times the present alone, so a frame ended without presenting records close to zero.
    const int64_t t0 = Timing_Time();
    if (present) Graphics_Present();
    g_PresentTime = Timing_Time() - t0;
    return true;
}

bool GR_DisplayReset()
{
    // Freed before the reset is tried, so the surfaces are gone even when it fails and this
    // returns false.
    Surface_FreeAll();
    if (!Graphics_ResetDevice()) return false;
    GR_Clear(0, 1.0f, 0, GR_CLEAR_TARGET | GR_CLEAR_ZBUFFER | GR_CLEAR_STENCIL);
    GR_ReapplyStates();
    return true;
}

void Graphics_ApplyPendingWindowSize()
{
    const int w = g_Graphics.pendingWidth, h = g_Graphics.pendingHeight;
    // Either side below 1 means there is no usable size to apply.
    if (w < 1 || h < 1 || g_Graphics.fullScreen) return;
    // The size stays pending: the display reset at the end of the countdown rebuilds the back
    // buffer at it.
    if (Window_GetHandle()) Window_ApplyMode(false, w, h, true);
    // Runs without a window too, so the drawing size still follows.
    GR_ResizeDisplay(w, h);
}

void GR_UpdateWindowSize()
{
    Graphics_ApplyPendingWindowSize();
}

void GR_Shutdown()
{
    TexturePage_Free(g_WhitePage);
    // Forgets the freed id, so a later GR_D3D_Init makes a new white page instead of trusting the
    // old number.
    g_WhitePage = -1;
    Surface_FreeAll();
    VertexBuffer_ReleaseDeviceBuffers();
    Shader_FreeAll();
    VertexBatch_Shutdown();
    // Last, because the pages, surfaces, buffers and shaders above belong to the device being
    // released.
    GR_ReleaseDevice();
}

uint32_t* GR_CaptureScreen(int x, int y, int* width, int* height)
{
    const GR_IntRect& r = g_Transform.viewRect;
    const int W = r.right - r.left, H = r.bottom - r.top;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // In 64 bits: the rectangle comes from script arguments.
    if (int64_t(x) + *width > W) *width = W - x;
    if (int64_t(y) + *height > H) *height = H - y;
    // A start beyond the edge ends here: in a view 640 wide, x 700 gives a width of 640 - 700 =
    // -60. At x 600 a width of 100 is cut to 40 and goes on.
    if (*width < 1 || *height < 1)
    {
        *width = *height = 0;
        return nullptr;
    }
    uint32_t* pixels = Graphics_ReadScreenPixels(W, H, x, y, width, height);
    if (!pixels) *width = *height = 0;
    return pixels;
}

uint32_t GR_ReadPixel(int x, int y)
{
    int w = 1, h = 1;
    uint32_t* p = Graphics_ReadScreenPixels(g_Transform.drawWidth, g_Transform.drawHeight, x, y, &w, &h);
    // The same answer as a fully transparent black pixel, so a caller cannot tell the two apart.
    if (!p) return 0;
    const uint32_t c = p[0];
    MemoryManager_Free(p);
    // Swaps red and blue and keeps alpha and green: 0xFF112233 becomes 0xFF332211.
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
}
