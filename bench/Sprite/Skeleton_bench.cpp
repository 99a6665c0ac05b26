// Skeletons on the OpenGL device in a 256 x 256 window, one presented frame per iteration (cpu_time:
// the main thread; real_time: the frame), 200 frames as LÖVE's side runs: 1,000 instances of one 20-bone skeleton with 10
// region attachments, each posed at its own frame of a looping 1-second animation that turns every
// bone, then drawn. The same scene runs in LÖVE 11.4 (bench/love/skeleton), which places the same
// quads by transform chains computed in Lua. "CPU" drops the draw calls.
// BM_SkeletonRead/N reads the large skeleton of the tests (N bones, slots, regions and attachments)
// and poses it once: its time per item stays flat as N grows.
#include "Graphics/BenchDevice.h"
#include "../tests/Sprite/SkeletonFixture.h"

#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Image.h"
#include "Linux/Skeleton/Skeleton.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Main.h"

#include <string>
#include <vector>

namespace
{
constexpr int kSize = 256, kInstances = 1000, kBones = 20, kRegions = 10;

// Bone k > 0 hangs 6 px along its parent (a binary tree); bones 10 .. 19 carry an 8 x 8 region
// each; "wave" turns every bone 0 -> 20 -> 0 degrees over a second.
std::string Description()
{
    std::string json = "{\"bones\": [{\"name\": \"b0\"}";
    for (int k = 1; k < kBones; ++k)
        json += ", {\"name\": \"b" + std::to_string(k) + "\", \"parent\": \"b" + std::to_string((k - 1) / 2) +
                "\", \"x\": 6, \"rotation\": " + std::to_string(k * 10 % 60) + "}";
    json += "], \"slots\": [";
    for (int r = 0; r < kRegions; ++r)
        json += std::string(r ? ", " : "") + "{\"name\": \"s" + std::to_string(r) + "\", \"bone\": \"b" +
                std::to_string(kBones - kRegions + r) + "\", \"attachment\": \"r" + std::to_string(r) + "\"}";
    json += "], \"skins\": {\"default\": {";
    for (int r = 0; r < kRegions; ++r)
        json += std::string(r ? ", " : "") + "\"s" + std::to_string(r) + "\": {\"r" + std::to_string(r) +
                "\": {\"width\": 8, \"height\": 8}}";
    json += "}}, \"animations\": {\"wave\": {\"duration\": 1, \"bones\": {";
    for (int k = 0; k < kBones; ++k)
        json += std::string(k ? ", " : "") + "\"b" + std::to_string(k) +
                "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 0.5, \"angle\": 20}, "
                "{\"time\": 1, \"angle\": 0}]}";
    return json + "}}}}";
}

std::string Atlas()
{
    std::string atlas = "page page.png 128 8\n";
    for (int r = 0; r < kRegions; ++r)
        atlas += "region r" + std::to_string(r) + " " + std::to_string(r * 8) + " 0 8 8\n";
    return atlas;
}

std::vector<uint8_t> Page()
{
    std::vector<uint8_t> rgba(128 * 8 * 4);
    for (size_t i = 0; i < 128 * 8; ++i)
    {
        const int region = int(i % 128) / 8;
        rgba[i * 4] = uint8_t(40 + region * 20), rgba[i * 4 + 1] = uint8_t(250 - region * 20);
        rgba[i * 4 + 2] = 128, rgba[i * 4 + 3] = 255;
    }
    size_t size = 0;
    uint8_t* png = PNG_Encode(rgba.data(), 128, 8, &size);
    std::vector<uint8_t> out(png, png + size);
    MemoryManager_Free(png);
    return out;
}

void Run(benchmark::State& state, bool gl)
{
    if (!gl)
        BenchDevice_OpenNull(kSize);
    else if (!BenchDevice_OpenGL(kSize))
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    GR_SetTextureInterpolation(false);
    const std::vector<uint8_t> kind = Sprite_SkeletonKindData(Description(), Atlas(), Page(), 128, 8);
    {
        CSkeletonSprite sprite;
        if (!sprite.LoadFromData(kind.data() + 20, uint32_t(Description().size()), uint32_t(Atlas().size()),
                                 uint32_t(kind.size() - 20 - Description().size() - Atlas().size()), 128, 8))
        {
            state.SkipWithError("the skeleton does not load");
            BenchDevice_Close(gl);
            return;
        }
        std::vector<std::unique_ptr<CSkeletonInstance>> instances;
        for (int i = 0; i < kInstances; ++i)
            instances.push_back(std::make_unique<CSkeletonInstance>(&sprite));
        int32_t frameNumber = 0;
        BenchPairRecord record;
        auto frame = [&]
        {
            Graphics_BeginScene();
            GR_Clear(0xFF000000, 1.0f, 0, 7);
            ++frameNumber;
            for (int i = 0; i < kInstances; ++i)
            {
                CSkeletonInstance& s = *instances[size_t(i)];
                s.Pose({frameNumber + i % 30, float(i * 37 % kSize), float(i * 91 % kSize), 1, 1, 0}, nullptr);
                CSkeletonSprite::DrawSkeleton(*s.Skeleton(), 0xFFFFFF, 1);
            }
            GraphicsFlush();
            if (gl)
                BenchDevice_Present();
            else
                Graphics_EndScene();
        };
        for (int i = 0; i < 8; ++i)
            frame();
        record = BenchPairRecord();
        for (auto _ : state)
        {
            frame();
            record.Frame();
        }
        record.Report(state, kInstances, g_Graphics.drawWidth, g_Graphics.drawHeight);
        state.SetItemsProcessed(state.iterations() * kInstances);
    }
    BenchDevice_Close(gl);
}

void BM_SkeletonGL(benchmark::State& state)
{
    Run(state, true);
}

void BM_SkeletonCPU(benchmark::State& state)
{
    Run(state, false);
}

void BM_SkeletonRead(benchmark::State& state)
{
    const LargeSkeleton big = MakeLargeSkeleton(int(state.range(0)));
    for (auto _ : state)
    {
        std::string error;
        std::unique_ptr<SkAtlas> atlas(
            SkAtlas_CreateFromText(big.atlas.data(), big.atlas.size(), "", nullptr, &error));
        std::unique_ptr<SkSkeletonData> data(
            atlas ? SkSkeletonData_Read(big.json.data(), big.json.size(), atlas.get(), &error) : nullptr);
        if (!data)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        SkSkeleton skeleton(data.get());
        SkAnimation_Apply(data->animations[0], skeleton, 1, false, 1);
        benchmark::DoNotOptimize(skeleton.slots.back().attachment);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_SkeletonGL)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkeletonCPU)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkeletonRead)->Arg(1000)->Arg(5000)->Arg(25000)->Unit(benchmark::kMillisecond);
