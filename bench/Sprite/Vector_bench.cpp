// Vector sprites on the OpenGL device in a 256 x 256 window, one presented frame per iteration
// (cpu_time: the main thread; real_time: the frame), 20 frames as LÖVE's side runs: a
// 2,000-triangle vector sprite drawn 500 times, then the same sprite under a clip shape of its
// own frame (stencil in, the shape, stencil out).
// The same scenes run in LÖVE 11.4 (bench/love/vector): a static Mesh drawn 500 times, then each
// draw inside love.graphics.stencil of a clip Mesh. Ratios in bench/Sprite/RESULTS.md.
#include "Graphics/BenchDevice.h"

#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_Transform.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"

#include <vector>

namespace
{
constexpr int kSize = 256;
constexpr int kDraws = 500;
// 50 x 20 quads (2,000 triangles) over 32 x 32 pixels, sharing their corners.
constexpr int kColumns = 50, kRows = 20;
constexpr float kExtent = 32;

VectorItemDesc Grid()
{
    VectorItemDesc item;
    item.id = 1;
    VectorSubShapeDesc s;
    VectorFillDesc fill;
    fill.colour = 0xFF40C080u;
    s.fills = {fill};
    VectorMeshDesc m;
    m.fillStyle = 0;
    for (int y = 0; y <= kRows; ++y)
        for (int x = 0; x <= kColumns; ++x)
        {
            m.fillVertices.push_back(float(x) * kExtent / kColumns * 20);
            m.fillVertices.push_back(float(y) * kExtent / kRows * 20);
        }
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
        {
            const uint16_t a = uint16_t(y * (kColumns + 1) + x), b = uint16_t(a + 1),
                           c = uint16_t(a + kColumns + 1), d = uint16_t(c + 1);
            for (uint16_t i : {a, b, d, a, d, c})
                m.fillTriangles.push_back(i);
        }
    s.meshes = {m};
    item.subShapes = {s};
    return item;
}

// A diamond inside the grid's square: the clip shape.
VectorItemDesc Diamond()
{
    VectorItemDesc item;
    item.id = 2;
    VectorSubShapeDesc s;
    s.fills = {VectorFillDesc{}};
    VectorMeshDesc m;
    m.fillStyle = 0;
    m.fillVertices = {16 * 20, 0, 32 * 20, 16 * 20, 16 * 20, 32 * 20, 0, 16 * 20};
    m.fillTriangles = {0, 1, 2, 0, 2, 3};
    s.meshes = {m};
    item.subShapes = {s};
    return item;
}

CSprite* MakeSprite(bool clipped)
{
    VectorDataDesc d;
    d.items = {Grid(), Diamond()};
    d.right = d.bottom = kExtent;
    VectorFrameDesc f;
    f.right = f.bottom = kExtent;
    if (clipped)
    {
        VectorPlacedDesc clip;
        clip.item = 1;
        clip.depth = 1;
        clip.clipDepth = 2;
        f.shapes.push_back(clip);
    }
    VectorPlacedDesc shape;
    shape.item = 0;
    shape.depth = 2;
    f.shapes.push_back(shape);
    d.frames = {f};
    const std::vector<uint8_t> bytes = Sprite_WriteVectorData(d);
    CSprite* s = new CSprite();
    if (!s->LoadVectorData(bytes.data(), bytes.size(), 0, 0))
    {
        delete s;
        return nullptr;
    }
    s->kind = 1;
    return s;
}

void Scene(benchmark::State& state, bool clipped)
{
    if (!BenchDevice_OpenGL(kSize)) return state.SkipWithError("no OpenGL device");
    GR_SetView(0, 0, kSize, kSize, 0); // the room view the culling tests against
    CSprite* sprite = MakeSprite(clipped);
    if (!sprite)
    {
        BenchDevice_Close(true);
        return state.SkipWithError("the sprite did not load");
    }
    BenchPairRecord record;
    for (auto _ : state)
    {
        Graphics_BeginScene();
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        for (int i = 0; i < kDraws; ++i)
            sprite->SpriteDraw(0, float((i * 37) % (kSize - 32)), float((i * 53) % (kSize - 32)), 1, 1, 0, 0xFFFFFF,
                               1);
        GraphicsFlush();
        state.counters["triangles"] = VertexBatch_GetStats().trianglesThisFrame;
        BenchDevice_Present();
        record.Frame();
    }
    record.Report(state, kDraws, g_Graphics.drawWidth, g_Graphics.drawHeight);
    delete sprite;
    BenchDevice_Close(true);
}

void BM_VectorSpriteGL(benchmark::State& state)
{
    Scene(state, false);
}
void BM_VectorSpriteClippedGL(benchmark::State& state)
{
    Scene(state, true);
}
} // namespace

BENCHMARK(BM_VectorSpriteGL)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VectorSpriteClippedGL)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
