// Textured quads per second through the vertex batch: one frame per iteration (begin scene,
// N quads of 6 TexturedVertex from one texture, end scene). "GL" draws on the OpenGL device
// (SDL offscreen, Mesa's software rasteriser: the figure includes rasterising 8 x 8 quads and
// a one-pixel read that waits for the frame); "Batch" measures the batcher alone on a device
// that accepts and drops every call.
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
class NullDevice final : public IGraphicsDevice
{
  public:
    const char* Description() const override { return "null"; }
    GR_DeviceCaps Caps() const override { return {0x100, 0, 0, 4, 0}; }
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    bool Present() override { return true; }
    bool Reset(int, int, bool, int) override { return true; }
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetSamplerState(int, uint32_t, uint32_t) override {}
    void SetTextureBlend(bool) override {}
    void SetTransform(int, const float*, const float*) override {}
    void SetViewport(int, int, int, int) override {}
    void SetLight(int, const GR_DeviceLight&) override {}
    void EnableLight(int, bool) override {}
    void DrawPrimitive(int, uint32_t, int, const void* v, int n, int) override
    {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(n);
    }
    void Clear(uint32_t, uint32_t, float, uint32_t) override {}
    bool CreateTexture(Texture* t, bool) override
    {
        t->deviceTexture = 1;
        return true;
    }
    bool UploadTexture(Texture*, int, int, int, int, const void*, int) override { return true; }
    void ReleaseTexture(Texture*) override {}
    void BindTexture(int, Texture*) override {}
    bool ReadPixels(Texture*, int, int, int, int, uint32_t* out) override
    {
        *out = 0;
        return true;
    }
    bool CopyRect(Texture*, int, int, Texture*, int, int, int, int) override { return true; }
    bool SetRenderTarget(int, Texture*) override { return true; }
    bool SetDepthStencil(Texture*) override { return true; }
};

constexpr int kSize = 512;

void Setup2D()
{
    Graphics_SetDeviceViewport(0, 0, kSize, kSize);
    Matrix4 view, projection, identity;
    const Vec3 from = {kSize / 2.0f, kSize / 2.0f, -16000.0f}, to = {kSize / 2.0f, kSize / 2.0f, 0},
               up = {0, 1, 0};
    Matrix_BuildLookAt(&view, &from, &to, &up);
    Matrix_BuildOrtho(&projection, kSize, -kSize, 1, 32000);
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
    g_RenderStateCache.Init();
    g_RenderStateCache.ApplyAll();
}

void Frame(Texture* texture, int quads)
{
    Graphics_BeginScene();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    for (int i = 0; i < quads; ++i)
    {
        TexturedVertex* v =
            static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, texture, 24, 6));
        const float x = float((i * 37) % (kSize - 8)), y = float((i * 53) % (kSize - 8));
        v[0] = {x, y, 0, 0xFFFFFFFF, 0, 0};
        v[1] = {x + 8, y, 0, 0xFFFFFFFF, 1, 0};
        v[2] = {x, y + 8, 0, 0xFFFFFFFF, 0, 1};
        v[3] = {x + 8, y, 0, 0xFFFFFFFF, 1, 0};
        v[4] = {x + 8, y + 8, 0, 0xFFFFFFFF, 1, 1};
        v[5] = {x, y + 8, 0, 0xFFFFFFFF, 0, 1};
    }
    GraphicsFlush();
}

void BM_QuadsGL(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GR_ResetDeviceState();
    if (!Graphics_CreateDevice(nullptr, kSize, kSize, 0))
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    GR_StartBackEnd();
    Setup2D();
    uint32_t pixels[64];
    for (uint32_t& p : pixels)
        p = 0xFFFFFFFF;
    Texture* texture = Texture_Create(8, 8, false, true, GR_TEXFMT_A8R8G8B8);
    Texture_UploadPixels(texture, 0, 8, 8, pixels);
    const int quads = int(state.range(0));
    for (auto _ : state)
    {
        Frame(texture, quads);
        int w = 1, h = 1;
        MemoryManager_Free(Graphics_ReadScreenPixels(kSize, kSize, 0, 0, &w, &h)); // waits for the frame
        Graphics_EndScene();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    Texture_FreeAll();
    VertexBatch_Shutdown();
    GR_ReleaseDevice();
}

void BM_QuadsBatch(benchmark::State& state)
{
    static NullDevice device;
    GR_ResetDeviceState();
    GR_InstallDevice(&device);
    g_Graphics.drawWidth = g_Graphics.drawHeight = kSize;
    Setup2D();
    Texture* texture = Texture_Create(8, 8, false, true, GR_TEXFMT_A8R8G8B8);
    const int quads = int(state.range(0));
    for (auto _ : state)
    {
        Frame(texture, quads);
        Graphics_EndScene();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    Texture_FreeAll();
    VertexBatch_Shutdown();
    GR_InstallDevice(nullptr);
}
} // namespace

BENCHMARK(BM_QuadsGL)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadsBatch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
