// The devices of the drawing benchmarks: the OpenGL device on a square offscreen window set up for
// 2D drawing (y down), and a device that accepts and drops every call, for measuring the engine's
// side alone. One device at a time; main thread only.
#pragma once
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// Accepts and drops every call.
class BenchNullDevice final : public IGraphicsDevice
{
  public:
    const char* Description() const override { return "null"; }
    GR_DeviceCaps Caps() const override { return {0x100, 0, 0, 4, 0, false}; }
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
    void DrawQuads(uint32_t, int, const void* v, int n) override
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

// A 2D view of the whole size x size target, y down, and the initial render states.
inline void BenchDevice_Setup2D(int size)
{
    Graphics_SetDeviceViewport(0, 0, size, size);
    Matrix4 view, projection, identity;
    const Vec3 from = {size / 2.0f, size / 2.0f, -16000.0f}, to = {size / 2.0f, size / 2.0f, 0},
               up = {0, 1, 0};
    Matrix_BuildLookAt(&view, &from, &to, &up);
    Matrix_BuildOrtho(&projection, size, -size, 1, 32000);
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
    g_RenderStateCache.Init();
    g_RenderStateCache.ApplyAll();
}

// Opens the OpenGL device on a size x size offscreen window (SDL's offscreen driver unless a
// display is set); false when there is none.
inline bool BenchDevice_OpenGL(int size)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GR_ResetDeviceState();
    if (!Graphics_CreateDevice(nullptr, size, size, 0)) return false;
    GR_StartBackEnd();
    BenchDevice_Setup2D(size);
    return true;
}

// Installs the dropping device with a size x size drawing area.
inline void BenchDevice_OpenNull(int size)
{
    static BenchNullDevice device;
    GR_ResetDeviceState();
    GR_InstallDevice(&device);
    g_Graphics.drawWidth = g_Graphics.drawHeight = size;
    BenchDevice_Setup2D(size);
}

// Waits for the frame's drawing by reading one pixel back.
inline void BenchDevice_WaitForFrame(int size)
{
    int w = 1, h = 1;
    MemoryManager_Free(Graphics_ReadScreenPixels(size, size, 0, 0, &w, &h));
}

// Ends the frame as LÖVE's side of a pair does: the scene closed and presented (the swap of the
// window the device draws to).
inline void BenchDevice_Present()
{
    Graphics_EndScene();
    Graphics_Present();
}

// What a scene paired with LÖVE reports beside its times, so the comparison can check that both
// sides did the same work: main-thread CPU and draw calls per frame, frames drawn, objects drawn
// per frame and the drawing size. Start it before the timed frames, count each frame, report after.
class BenchPairRecord
{
  public:
    BenchPairRecord() : m_cpu(Platform_ThreadCpuMicros()), m_draws(VertexBatch_GetStats().drawCalls) {}
    void Frame() { ++m_frames; }
    void Report(benchmark::State& state, int objects, int width, int height) const
    {
        const double n = m_frames > 0 ? m_frames : 1;
        state.counters["main_cpu_ms_per_frame"] = double(Platform_ThreadCpuMicros() - m_cpu) / n / 1000.0;
        state.counters["draws_per_frame"] = double(VertexBatch_GetStats().drawCalls - m_draws) / n;
        state.counters["frames_drawn"] = m_frames;
        state.counters["objects_per_frame"] = objects;
        state.counters["width"] = width;
        state.counters["height"] = height;
    }

  private:
    int64_t m_cpu;
    int m_draws;
    int m_frames = 0;
};

// Frees textures and batches and closes either device.
inline void BenchDevice_Close(bool gl)
{
    Texture_FreeAll();
    VertexBatch_Shutdown();
    if (gl)
        GR_ReleaseDevice();
    else
        GR_InstallDevice(nullptr);
}
