// Skeleton sprites drawn on the OpenGL device and read back: regions on their page the right way
// up, flips and turns, the instance branch of sprite drawing with its collision outline, the
// time form wrapping around the loop, and the vertex colour rule.
#include "Linux/GLTestDevice.h"

#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Transform.h"
#include "Linux/Skeleton/Skeleton.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Main.h"

#include "SkeletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

uint32_t Rgb(int x, int y)
{
    return GLTest_Pixel(x, y) & 0xFFFFFF;
}

class SkeletonPixels : public ::testing::Test
{
  protected:
    std::vector<uint8_t> data;
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        GR_SetTextureInterpolation(false);
        g_Transform.noCull = false;
        SpriteRecordDesc r;
        r.name = "hero";
        r.kind = 2;
        r.kindData = Sprite_SkeletonKindData(kSkeletonJson, kSkeletonAtlas, SkeletonPagePng(), 16, 8);
        ChunkOut out;
        Sprite_WriteSPRT(out, 64, &r, 1);
        data.assign(64, 0);
        data.insert(data.end(), out.data, out.data + out.size);
        ChunkOut_Free(out);
        Game_SetData(data.data(), uint32_t(data.size()));
        ASSERT_TRUE(Sprite_Load(GameLoad.base + 64, uint32_t(data.size() - 64), GameLoad.base));
    }
    void TearDown() override
    {
        Sprite_Clear();
        if (g_GRDevice) GLTest_End();
    }
    static const CSkeletonSprite* Hero() { return Sprite_Data(0)->skeleton; }
};
} // namespace

TEST_F(SkeletonPixels, PosesDrawTheirRegionsWhereTheBonesPutThem)
{
    struct Probe
    {
        int x, y;
        uint32_t rgb;
    };
    const struct
    {
        const char* what;
        std::function<void()> draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"setup pose: red above blue, the hand 10 px right",
         [] { Hero()->Draw(nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1); },
         {{32, 29, kRed}, {29, 34, kBlue}, {42, 32, kGreen}, {45, 29, kGreen}, {47, 32, kBlack}, {27, 32, kBlack}}},
        {"mirrored by a negative x scale",
         [] { Hero()->Draw(nullptr, nullptr, 0, 32, 32, -1, 1, 0, 0xFFFFFF, 1); },
         {{32, 29, kRed}, {22, 32, kGreen}, {42, 32, kBlack}}},
        {"a quarter turn counter-clockwise puts the hand above",
         [] { Hero()->Draw(nullptr, nullptr, 0, 32, 32, 1, 1, 90, 0xFFFFFF, 1); },
         {{29, 32, kRed}, {34, 32, kBlue}, {32, 22, kGreen}, {42, 32, kBlack}}},
        {"the alt skin turns the torso green; blended blue keeps only blue",
         [] { Hero()->Draw(nullptr, "alt", 0, 32, 32, 1, 1, 0, 0xFF0000, 1); },
         {{32, 29, kBlack}, {42, 32, kBlack}}},
        {"twice the size",
         [] { Hero()->Draw(nullptr, nullptr, 0, 20, 32, 2, 2, 0, 0xFFFFFF, 1); },
         {{13, 26, kRed}, {13, 38, kBlue}, {40, 32, kGreen}, {49, 32, kBlack}}},
        {"the fade animation at frame 0 leaves the hand opaque",
         [] { Hero()->Draw("fade", nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1); },
         {{42, 32, kGreen}}},
    };
    for (const auto& c : cases)
    {
        GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
        c.draw();
        for (const Probe& p : c.probes)
            EXPECT_EQ(Rgb(p.x, p.y), p.rgb) << c.what << " at " << p.x << ", " << p.y;
    }
}

TEST_F(SkeletonPixels, TimeWrapsAroundTheLoopAndTheArmTurns)
{
    auto block = [](double time) {
        GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
        Hero()->DrawTime("spin", nullptr, time, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
        return GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    };
    const std::vector<uint32_t> quarter = block(0.5), wrapped = block(1.5), start = block(0);
    EXPECT_EQ(quarter, wrapped) << "1.5 s of a 1-second loop poses as 0.5 s";
    EXPECT_NE(quarter, start) << "the arm has turned by 45 degrees";
}

TEST_F(SkeletonPixels, TheInstanceBranchPosesTheInstancesStateAndItsOutline)
{
    CInstance instance(32, 32, 900100, -1, false);
    instance.SetSpriteIndex(0);
    ASSERT_NE(instance.GetSkeleton(), nullptr);
    instance.skeleton->drawCollision = true;
    instance.skeleton->SetSkin("alt");
    Draw_SetColour(0xFFFFFF);
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    InstanceBeingDrawn = &instance;
    Sprite_Data(0)->SpriteDrawSimple(0, 32, 32);
    InstanceBeingDrawn = nullptr;
    EXPECT_EQ(Rgb(32, 30), kGreen) << "the instance's own skin";
    EXPECT_EQ(Rgb(28, 40) & 0xFF, 0u);
    // The outline of the 8 x 8 box runs along x = 28 and x = 36 in the draw colour.
    int white = 0;
    for (int y = 29; y < 36; ++y)
        white += Rgb(36, y) == 0xFFFFFF;
    EXPECT_GT(white, 4);
    // Without an instance being drawn the sprite draws its default pose.
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    Sprite_Data(0)->SpriteDraw(0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Rgb(32, 29), kRed);
    // draw_self from the instance's own draw event draws the instance's state too, and leaves
    // no instance marked as being drawn behind it.
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    const GraphicsBuiltin* drawSelf = nullptr;
    for (const GraphicsBuiltin& b : kGfxSpriteBuiltins)
        if (std::strcmp(b.name, "draw_self") == 0) drawSelf = &b;
    ASSERT_NE(drawSelf, nullptr);
    Value result = Value_MakeReal(0);
    drawSelf->handler(result, &instance, &instance, 0, nullptr);
    EXPECT_EQ(Rgb(32, 30), kGreen) << "the instance's own skin";
    EXPECT_EQ(InstanceBeingDrawn, nullptr);
}

// A mesh over the green region and a weighted mesh whose right side follows a second bone 20 px
// further right: their triangles land where their vertices are, textured from their regions.
TEST_F(SkeletonPixels, MeshesAndWeightedMeshesDrawTheirTriangles)
{
    const std::string json = R"({
      "bones": [{"name": "root"}, {"name": "far", "parent": "root", "x": 20}],
      "slots": [{"name": "m", "bone": "root", "attachment": "m"}, {"name": "w", "bone": "root", "attachment": "w"}],
      "skins": {"default": {
        "m": {"m": {"type": "mesh", "path": "green", "uvs": [0,0, 1,0, 1,1, 0,1],
                    "vertices": [-20,20, -10,20, -10,10, -20,10], "triangles": [0,1,2, 2,3,0]}},
        "w": {"w": {"type": "weightedmesh", "path": "red", "uvs": [0,0, 1,0, 1,1, 0,1],
                    "vertices": [1, 0, 0,-10, 1,  1, 1, 0,-10, 1,  1, 1, 0,-2, 1,  1, 0, 0,-2, 1],
                    "triangles": [0,1,2, 2,3,0]}}}}
    })";
    SpriteRecordDesc r;
    r.name = "meshes";
    r.kind = 2;
    r.kindData = Sprite_SkeletonKindData(json, kSkeletonAtlas, SkeletonPagePng(), 16, 8);
    ChunkOut out;
    Sprite_WriteSPRT(out, 64, &r, 1);
    data.assign(64, 0);
    data.insert(data.end(), out.data, out.data + out.size);
    ChunkOut_Free(out);
    Game_SetData(data.data(), uint32_t(data.size()));
    ASSERT_TRUE(Sprite_Load(GameLoad.base + 64, uint32_t(data.size() - 64), GameLoad.base));
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    Hero()->Draw(nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    // The mesh: x 12 .. 22, y 12 .. 22 on screen (data y-up), all green.
    EXPECT_EQ(Rgb(14, 14), kGreen);
    EXPECT_EQ(Rgb(20, 20), kGreen);
    EXPECT_EQ(Rgb(24, 17), kBlack);
    // The weighted mesh: from x 32 (root) to x 52 (the far bone), y 34 .. 42; its first texture
    // row (the region's red top) lies at its lower edge, the blue at its upper one.
    EXPECT_EQ(Rgb(34, 40), kRed);
    EXPECT_EQ(Rgb(50, 40), kRed);
    EXPECT_EQ(Rgb(42, 35), kBlue);
    EXPECT_EQ(Rgb(55, 40), kBlack);
}

TEST(SkeletonColour, VertexChannelsMultiplySlotSkeletonAndBlend)
{
    const std::string json = R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "color": "ff80ff80"}]})";
    std::unique_ptr<SkAtlas> atlas(SkAtlas_CreateFromText(kSkeletonAtlas, std::strlen(kSkeletonAtlas), "", nullptr));
    std::unique_ptr<SkSkeletonData> d(SkSkeletonData_Read(json.data(), json.size(), atlas.get(), nullptr));
    ASSERT_TRUE(d);
    SkSkeleton s(d.get());
    s.slots[0].a = 0.5f;
    EXPECT_EQ(CSkeletonSprite::VertexColour(s, 0, 0xFFFFFF, 0.5f) >> 24, 63u) << "0.5 x 0.5 x 255, truncated";
    const uint32_t c = CSkeletonSprite::VertexColour(s, 0, 0x0000FF, 1);
    EXPECT_EQ((c >> 16) & 0xFF, 255u) << "red from the blend's low byte";
    EXPECT_EQ((c >> 8) & 0xFF, 0u);
    EXPECT_EQ(c & 0xFF, 0u);
    EXPECT_EQ(CSkeletonSprite::VertexColour(s, 0, 0xFFFFFF, NAN) >> 24, 0u) << "a NaN alpha is no crash";
}
