// The shared GL device of the tests (see GLTestDevice.h).
#include "Linux/GLTestDevice.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_Transform.h"
#include "Platform/MemoryManager.h"

#include <png.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
// Keeps one device for the whole test process: the first GLTest_Begin creates it, and the static
// holder releases it at exit. Each GLTest_Begin opens a scene and puts matrices, render states and
// the picture back to known values, and GLTest_End closes the scene. Between them the helpers fill
// vertex batches in pixel coordinates, which the tests flush before reading pixels back.
struct DeviceHolder
{
    bool tried = false;
    bool ok = false;
    ~DeviceHolder()
    {
        // Textures and vertex batches go before the device they were made on.
        if (!ok) return;
        Texture_FreeAll();
        VertexBatch_Shutdown();
        GR_ReleaseDevice();
    }
};
DeviceHolder s_holder;
} // namespace

// The eye sits at z -16000 with a depth range of 1 to 32000, so z 0 falls near the middle and
// vertices may lie on either side. The negative height turns y downwards, with 0 at the top.
void GLTest_Set2DView(int width, int height)
{
    Matrix4 view, projection;
    const Vec3 from = {width / 2.0f, height / 2.0f, -16000.0f}, to = {width / 2.0f, height / 2.0f, 0.0f};
    const Vec3 up = {0.0f, 1.0f, 0.0f};
    Matrix_BuildLookAt(&view, &from, &to, &up);
    Matrix_BuildOrtho(&projection, width, -height, 1, 32000);
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
}

void GLTest_StartDrawing()
{
    DrawState_Reset();
    Draw_Init();
    GR_SetViewport(0, 0, kGLTestSize, kGLTestSize);
    GR_SetView(0, 0, kGLTestSize, kGLTestSize, 0);
}

bool GLTest_Begin()
{
    if (!s_holder.tried)
    {
        // Set before the attempt, so a machine without a usable device fails once and later tests
        // skip at once.
        s_holder.tried = true;
        // The final 0 leaves a driver already chosen in the environment alone.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GR_ResetDeviceState();
        s_holder.ok = Graphics_CreateDevice(nullptr, kGLTestSize, kGLTestSize, 0);
        if (s_holder.ok) GR_StartBackEnd();
    }
    if (!s_holder.ok) return false;
    g_Graphics.manualClear = false;
    Graphics_BeginScene();
    Graphics_SetDeviceViewport(0, 0, kGLTestSize, kGLTestSize);
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GLTest_Set2DView(kGLTestSize, kGLTestSize);
    g_RenderStateCache.Init();
    for (int stage = 0; stage < 8; ++stage)
        for (int kind = 0; kind < 4; ++kind)
            g_RenderStateCache.SetSamplerState(stage, kind, 0);
    g_RenderStateCache.ApplyAll();
    Texture_SetStageBlend(true);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    return true;
}

void GLTest_End()
{
    Graphics_EndScene();
}

std::vector<uint32_t> GLTest_Read(int x, int y, int width, int height)
{
    int w = width, h = height;
    uint32_t* pixels = Graphics_ReadScreenPixels(4096, 4096, x, y, &w, &h);
    // Pixels that the read does not deliver stay 0, which differs from the cleared 0xFF000000.
    std::vector<uint32_t> out(size_t(width) * height, 0);
    if (!pixels) return out;
    // The size may come back smaller, so the two strides differ: with 64 asked and 60 delivered,
    // row 1 is read from index 60 and stored at 64.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            out[size_t(row) * width + col] = pixels[size_t(row) * w + col];
    MemoryManager_Free(pixels);
    return out;
}

uint32_t GLTest_Pixel(int x, int y)
{
    return GLTest_Read(x, y, 1, 1)[0];
}

void GLTest_FillRect(float x1, float y1, float x2, float y2, uint32_t argb, float z)
{
    // Pixels x1..x2 inclusive: the far edges sit one past the last pixel.
    ColourVertex* v = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 6));
    // x from 3 to 20 gives a right edge of 21, which covers 18 pixels.
    const float r = x2 + 1, b = y2 + 1;
    v[0] = {x1, y1, z, argb};
    v[1] = {r, y1, z, argb};
    v[2] = {x1, b, z, argb};
    v[3] = {r, y1, z, argb};
    v[4] = {r, b, z, argb};
    v[5] = {x1, b, z, argb};
}

// Unlike GLTest_FillRect, the far edges are exclusive: 0 to 4 covers four pixels.
void GLTest_TexturedRect(Texture* texture, float x1, float y1, float x2, float y2, uint32_t argb)
{
    TexturedVertex* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, texture, 24, 6));
    v[0] = {x1, y1, 0, argb, 0, 0};
    v[1] = {x2, y1, 0, argb, 1, 0};
    v[2] = {x1, y2, 0, argb, 0, 1};
    v[3] = {x2, y1, 0, argb, 1, 0};
    v[4] = {x2, y2, 0, argb, 1, 1};
    v[5] = {x1, y2, 0, argb, 0, 1};
}

bool GLTest_SavePNG(const char* name)
{
    const int w = g_Graphics.drawWidth, h = g_Graphics.drawHeight;
    std::vector<uint32_t> pixels = GLTest_Read(0, 0, w, h);
    const std::string folder = std::string(VANTOR_BINARY_DIR) + "/test-output/";
    // The result is ignored because the folder usually exists already; a real failure shows when
    // the file is written.
    mkdir(folder.c_str(), 0755);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    // A 0xAARRGGBB word lies in little-endian memory as blue, green, red, alpha.
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, (folder + name).c_str(), 0, pixels.data(), 0, nullptr) != 0;
}
