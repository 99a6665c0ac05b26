// Particles per frame: N live particles of one type (a 16-pixel disk moving at 0.5 to 1 pixels a
// step in any direction, fading through two colours and three alphas over a life longer than the
// run), one update and one draw a frame, unpaced, after eight frames that warm the vertex pool.
// "GL" draws on the OpenGL device on a 512 x 512 offscreen window (Mesa's software rasteriser; a
// one-pixel read waits for the frame), the same work LÖVE's ParticleSystem does in
// bench/love/particles for as many frames (200 of 10,000, 40 of 100,000), with the counters
// bench/compare_love.py checks; "CPU" drops the draw calls, leaving the update and the vertex
// writing.
#include "Graphics/BenchDevice.h"

#include "Base/Base_Random.h"
#include "Graphics/Graphics_DrawState.h"
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"

namespace
{
constexpr int kSize = 512;

int32_t MakeScene(int32_t count)
{
    Particle_Reset();
    Random_SetSeed(1);
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, 1); // disk
    ParticleType_SetSize(type, 0.25f, 0.25f, 0, 0);
    ParticleType_SetSpeed(type, 0.5f, 1, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetLife(type, 1000000, 1000000);
    ParticleType_SetColour2(type, 0x00FFFF, 0xFF8000);
    ParticleType_SetAlpha3(type, 1, 0.8f, 0.5f);
    const int32_t system = ParticleSystem_Create();
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, kSize, 0, kSize, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    ParticleEmitter_Burst(system, emitter, type, count);
    return system;
}

void Run(benchmark::State& state, bool gl)
{
    if (!gl)
    {
        BenchDevice_OpenNull(kSize);
    }
    else if (!BenchDevice_OpenGL(kSize))
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    Particle_InitTextures();
    GR_SetTextureInterpolation(false); // nearest, as the LÖVE side sets its image's filter
    const int32_t count = int32_t(state.range(0));
    const int32_t system = MakeScene(count);
    auto frame = [&]
    {
        Graphics_BeginScene();
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        ParticleSystem_Update(system);
        ParticleSystem_Draw(system);
        GraphicsFlush();
        if (gl) BenchDevice_WaitForFrame(kSize);
        Graphics_EndScene();
    };
    // The vertex pool reaches its size and its buffers come round again (they rest four frames).
    for (int i = 0; i < 8; ++i)
        frame();
    BenchPairRecord record;
    for (auto _ : state)
    {
        frame();
        record.Frame();
    }
    record.Report(state, ParticleSystem_ParticleCount(system), kSize, kSize);
    state.counters["particles"] = ParticleSystem_ParticleCount(system);
    state.SetItemsProcessed(state.iterations() * count);
    Particle_Shutdown();
    BenchDevice_Close(gl);
}

void BM_ParticlesGL(benchmark::State& state)
{
    Run(state, true);
}

void BM_ParticlesCPU(benchmark::State& state)
{
    Run(state, false);
}
} // namespace

BENCHMARK(BM_ParticlesGL)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParticlesGL)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParticlesCPU)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
