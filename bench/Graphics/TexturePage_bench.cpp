// Frame time of textured quads through the sprite path (TPE_DrawExt on texture-page entries),
// unpaced, on the OpenGL device (SDL offscreen, Mesa's software rasteriser; a one-pixel read
// waits for the frame). Quads come from one page, or from eight pages taken in turn so that every
// quad changes page and the batch breaks on each (the worst case for batching).
#include "Graphics/Graphics_Clear.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int kSize = 512;

void BM_PageQuadsGL(benchmark::State& state)
{
    const int quads = int(state.range(0)), pages = int(state.range(1));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GR_ResetDeviceState();
    if (!Graphics_CreateDevice(nullptr, kSize, kSize, 0))
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    GR_StartBackEnd();
    TexturePage_ResetTable();
    g_RenderStateCache.Init();
    g_RenderStateCache.ApplyAll();
    Matrix4 identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(GR_MATRIX_WORLD, &identity);
    GR_SetViewport(0, 0, kSize, kSize);
    GR_SetView(0, 0, kSize, kSize, 0);
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFF);
    std::vector<TexturePageEntry> entries;
    for (int p = 0; p < pages; ++p)
    {
        const int32_t page = TexturePage_CreateFromData(64, 64, pixels.data(), pixels.size() * 4);
        entries.push_back({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)});
    }
    for (auto _ : state)
    {
        Graphics_BeginScene();
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        for (int i = 0; i < quads; ++i)
            TPE_DrawExt(&entries[size_t(i % pages)], 0, 0, float((i * 37) % (kSize - 16)),
                        float((i * 53) % (kSize - 16)), 1, 1, 0, 0xFFFFFF, 1.0);
        int w = 1, h = 1;
        MemoryManager_Free(Graphics_ReadScreenPixels(kSize, kSize, 0, 0, &w, &h));
        Graphics_EndScene();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    state.counters["drawCalls"] = VertexBatch_GetStats().drawCalls;
    TexturePage_FreeAll();
    Texture_FreeAll();
    VertexBatch_Shutdown();
    GR_ReleaseDevice();
}
} // namespace

BENCHMARK(BM_PageQuadsGL)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond);
