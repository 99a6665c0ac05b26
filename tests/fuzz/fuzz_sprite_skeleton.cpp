// libFuzzer target over SPRT kind 2: the input is the kind data of one skeleton record (lengths,
// page size, scrambled texts, page image), wrapped by the SPRT writer and loaded by the sprite
// reader. A skeleton that loads is given to an instance state and posed, tested and copied.
// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> for a seed written by our writer.
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Main.h"

#include "../Sprite/SkeletonFixture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void WriteSeeds(const char* dir)
{
    const std::vector<uint8_t> seed = Sprite_SkeletonKindData(kSkeletonJson, kSkeletonAtlas, SkeletonPagePng(), 16, 8);
    const std::string path = std::string(dir) + "/skeleton_record";
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    Error_SetTestCapture(true);
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32_t kBody = 64;
    SpriteRecordDesc r;
    r.name = "s";
    r.kind = 2;
    r.kindData.assign(data, data + size);
    ChunkOut out;
    Sprite_WriteSPRT(out, kBody, &r, 1);
    std::vector<uint8_t> container(kBody, 0);
    container.insert(container.end(), out.data, out.data + out.size);
    ChunkOut_Free(out);
    Game_SetData(container.data(), uint32_t(container.size()));
    if (Sprite_Load(GameLoad.base + kBody, uint32_t(container.size() - kBody), GameLoad.base))
    {
        const CSprite* sprite = Sprite_Data(0);
        if (sprite && sprite->skeleton)
        {
            CSkeletonInstance state(sprite->skeleton);
            SpriteRect box;
            for (int32_t frame : {0, 7, 45, -3})
            {
                const SkeletonPose pose{frame, 20, 30, frame < 0 ? -1.5f : 1.0f, 1, float(frame * 10)};
                state.Pose(pose, nullptr);
                state.GetBoundingBox(&box, pose);
                state.CollidePoint(pose, 20, 30);
                state.CollideRectangle(pose, 0, 0, 40, 40);
                state.CollideEllipse(pose, {10, 10, 40, 50});
            }
            CSkeletonInstance copy(sprite->skeleton);
            copy.CopyFrom(state);
        }
    }
    Sprite_Clear();
    return 0;
}
