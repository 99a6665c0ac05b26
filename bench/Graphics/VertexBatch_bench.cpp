// Textured quads per second through the vertex batch: one frame per iteration (begin scene,
// N quads of 4 TexturedVertex from one texture, as sprites draw them, end scene). "GL" draws on the OpenGL device
// (SDL offscreen, Mesa's software rasteriser: the figure includes rasterising 8 x 8 quads and
// a one-pixel read that waits for the frame); "Batch" measures the batcher alone on a device
// that accepts and drops every call.
#include "Graphics/BenchDevice.h"

namespace
{
constexpr int kSize = 512;

void Frame(Texture* texture, int quads)
{
    Graphics_BeginScene();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    for (int i = 0; i < quads; ++i)
    {
        TexturedVertex* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 1));
        const float x = float((i * 37) % (kSize - 8)), y = float((i * 53) % (kSize - 8));
        v[0] = {x, y, 0, 0xFFFFFFFF, 0, 0};
        v[1] = {x + 8, y, 0, 0xFFFFFFFF, 1, 0};
        v[2] = {x + 8, y + 8, 0, 0xFFFFFFFF, 1, 1};
        v[3] = {x, y + 8, 0, 0xFFFFFFFF, 0, 1};
    }
    GraphicsFlush();
}

void BM_QuadsGL(benchmark::State& state)
{
    if (!BenchDevice_OpenGL(kSize))
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    uint32_t pixels[64];
    for (uint32_t& p : pixels)
        p = 0xFFFFFFFF;
    Texture* texture = Texture_Create(8, 8, false, true, GR_TEXFMT_A8R8G8B8);
    Texture_UploadPixels(texture, 0, 8, 8, pixels);
    const int quads = int(state.range(0));
    for (auto _ : state)
    {
        Frame(texture, quads);
        BenchDevice_WaitForFrame(kSize);
        Graphics_EndScene();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    BenchDevice_Close(true);
}

void BM_QuadsBatch(benchmark::State& state)
{
    BenchDevice_OpenNull(kSize);
    Texture* texture = Texture_Create(8, 8, false, true, GR_TEXFMT_A8R8G8B8);
    const int quads = int(state.range(0));
    for (auto _ : state)
    {
        Frame(texture, quads);
        Graphics_EndScene();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    BenchDevice_Close(false);
}
} // namespace

BENCHMARK(BM_QuadsGL)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadsBatch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
