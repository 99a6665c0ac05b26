// libFuzzer target over our skeleton readers: the input is an atlas text, a NUL, then a skeleton
// description. What reads is then posed: every skin, every animation at several times on two
// tracks with a mix, world vertices of every attachment, bounds and their tests. Whatever the
// readers accept must pose without a fault. Set VANTOR_FUZZ_WRITE_SEEDS=<dir> for seed inputs.
#include "Linux/Skeleton/Skeleton.h"

#include "../Sprite/SkeletonFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void WriteSeeds(const char* dir)
{
    const std::string seed = std::string(kSkeletonAtlas) + '\0' + kSkeletonJson;
    const std::string path = std::string(dir) + "/skeleton_fixture";
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

void PoseEverything(const SkSkeletonData& data)
{
    SkSkeleton skeleton(&data);
    SkAnimationStateData mixes(&data);
    SkAnimationState state(&mixes);
    SkBounds bounds;
    std::vector<float> world;
    for (size_t a = 0; a < data.animations.size() && a < 8; ++a)
    {
        mixes.SetMix(&data.animations[a], &data.animations[(a + 1) % data.animations.size()], 0.2f);
        state.SetAnimation(int32_t(a % 2), &data.animations[a], a % 3 != 0);
        for (int step = 0; step < 4; ++step)
        {
            state.Update(0.13f * float(step + 1));
            state.Apply(skeleton);
            Sk_SetYDown(step % 2 == 0);
            skeleton.flipX = step & 1;
            skeleton.UpdateWorldTransform();
            for (const SkSlot& slot : skeleton.slots)
            {
                if (!slot.attachment) continue;
                world.resize(std::max<size_t>(8, size_t(slot.attachment->vertexCount) * 2));
                SkAttachment_ComputeWorldVertices(*slot.attachment, skeleton, slot, world.data());
            }
            bounds.Update(skeleton, true);
            bounds.ContainsPoint(1, 2);
            bounds.IntersectsSegment(-5, -5, 5, 5);
        }
    }
    for (const auto& skin : data.skins)
    {
        skeleton.SetSkinByName(skin->name.c_str());
        skeleton.SetSlotsToSetupPose();
        skeleton.UpdateWorldTransform();
        bounds.Update(skeleton, true);
    }
    state.ClearTrack(0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, '\0', size);
    const size_t atlasLength = nul ? size_t(static_cast<const char*>(nul) - text) : size;
    std::string error;
    SkAtlas* atlas = SkAtlas_CreateFromText(text, atlasLength, "", nullptr, &error);
    if (!atlas && error.empty()) std::abort();
    if (nul)
    {
        const char* json = text + atlasLength + 1;
        const size_t jsonLength = size - atlasLength - 1;
        error.clear();
        SkSkeletonData* skeleton = SkSkeletonData_Read(json, jsonLength, atlas, &error);
        if (!skeleton && error.empty()) std::abort();
        if (skeleton) PoseEverything(*skeleton);
        SkSkeletonData_Dispose(skeleton);
    }
    SkAtlas_Dispose(atlas);
    return 0;
}
