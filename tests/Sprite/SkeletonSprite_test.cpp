// Skeleton sprites and instance skeleton state: the SPRT kind-2 writer and reader round trip and
// its broken records, loading from files through the file layer, the posing table, flips, bounds
// and the collision tests, bones through ds_maps, sprite-made attachments, copies, the instance's
// image count and collisions, and the skeleton built-ins with their messages.
#include "Sprite/SkeletonAnimation_Class.h"

#include "Function/BuiltinTestSupport.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Linux/Skeleton/Skeleton.h"
#include "Runner/Runner_Form.h"
#include "Run/Run_Instance.h"
#include "Sound/Audio_Write.h"
#include "Sprite/Sprite_Main.h"
#include "Support/BuiltinCaller.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/Support_DsHooks.h"
#include "Support/Support_File.h"

#include "SkeletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace
{
// Follows skeleton sprites from stored bytes up to the script functions. A record is written into
// a container and loaded as sprite 0; its skeleton data is then shared by the CSkeletonInstance
// states made from it, which are posed, queried for collisions, copied, and reached through
// CInstance and the built-ins. Sprites, maps, lists and file areas are global tables, so what a
// test adds there it also takes away. The chunk body starts 64 bytes into the container, and the
// offsets inside it count from the container's start.
constexpr uint32_t kBody = 64;

// The defaults give the sound fixture skeleton; tests pass another description or atlas to vary
// one part. The 16 and 8 handed on with the PNG are the page size that the record stores.
SpriteRecordDesc SkeletonRecord(const std::string& json = kSkeletonJson, const std::string& atlas = kSkeletonAtlas)
{
    SpriteRecordDesc r;
    r.name = "hero";
    r.width = 16;
    r.height = 16;
    r.kind = 2;
    r.kindData = Sprite_SkeletonKindData(json, atlas, SkeletonPagePng(), 16, 8);
    return r;
}

// The writer is told kBody so that the offsets it stores already allow for the zero bytes put in
// front. The chunk's own buffer is released once its bytes are copied.
std::vector<uint8_t> Container(const std::vector<SpriteRecordDesc>& records)
{
    ChunkOut out;
    Sprite_WriteSPRT(out, kBody, records.data(), int32_t(records.size()));
    std::vector<uint8_t> data(kBody, 0);
    data.insert(data.end(), out.data, out.data + out.size);
    ChunkOut_Free(out);
    return data;
}

// Loads a whole container and answers whether the sprite chunk was accepted. The data must be at
// least kBody bytes long, because the body size is an unsigned subtraction that would wrap below
// that.
bool LoadRaw(const std::vector<uint8_t>& data)
{
    Game_SetData(data.data(), uint32_t(data.size()));
    return Sprite_Load(GameLoad.base + kBody, uint32_t(data.size() - kBody), GameLoad.base);
}

// Sprite 0 is the fixture's skeleton, loaded from game data written by our writer.
class SkeletonSprites : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(LoadRaw(Container({SkeletonRecord()}))); }
    void TearDown() override { Sprite_Clear(); }
    // Looked up anew at each call, so after a reload it gives the new skeleton. It needs sprite 0
    // to exist, as the result of the lookup is dereferenced.
    static CSkeletonSprite* Sprite() { return Sprite_Data(0)->skeleton; }
    static const SkSkeletonData* Data() { return Sprite()->Data(); }
};

// Bones keep the order of the description: root is 0, body 1 and arm 2.
float ArmRotation(const CSkeletonInstance& s)
{
    return s.Skeleton()->bones[2].rotation;
}

// The caller has to hand the string back with Value_Release, as MapReal and MapText do with their
// keys.
Value Text(const char* text)
{
    Value v{};
    Value_SetString(v, text);
    return v;
}

// The table holds the map until FreeMap detaches and deletes it.
int32_t NewMap()
{
    return DsMapTable.Add(new CDS_Map());
}
void FreeMap(int32_t id)
{
    delete DsMapTable.Detach(id);
}
// A missing key answers NaN, which equals nothing, so a comparison with any expected number fails
// instead of passing on a default such as 0.
double MapReal(int32_t id, const char* key)
{
    Value k = Text(key);
    const DsMapEntry* e = DsMapTable.Get(id)->Find(k);
    Value_Release(k);
    return e ? Value_AsReal(e->value) : NAN;
}
// A missing key or a value that is no string gives "<missing>", which keeps it apart from a key
// that is there with an empty text, such as the root's parent.
std::string MapText(int32_t id, const char* key)
{
    Value k = Text(key);
    const DsMapEntry* e = DsMapTable.Get(id)->Find(k);
    Value_Release(k);
    return e && Value_IsString(e->value) ? e->value.str : "<missing>";
}
} // namespace

TEST_F(SkeletonSprites, KindTwoRoundTripsThroughTheWriter)
{
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->kind, 2);
    EXPECT_EQ(s->frameCount, std::numeric_limits<int32_t>::max());
    ASSERT_NE(s->skeleton, nullptr);
    EXPECT_TRUE(s->skeleton->IsValid());
    EXPECT_EQ(Data()->bones.size(), 3u);
    EXPECT_EQ(Data()->animations[0].name, "spin");
    EXPECT_EQ(s->GetTexture(0), -1) << "a skeleton has no frame textures";
    // The game data is read, never unscrambled in place: a second load finds it as written.
    const std::vector<uint8_t> data(GameLoad.base, GameLoad.base + GameLoad.size);
    ASSERT_TRUE(LoadRaw(data));
    EXPECT_TRUE(Sprite_Data(0)->skeleton->IsValid());
}

TEST_F(SkeletonSprites, TwoPagesBothTakeTheEmbeddedImage)
{
    const std::string atlas = "page a.png 16 8\nregion red 0 0 8 8\npage b.png 32 32\nregion green 8 0 8 8\n";
    ASSERT_TRUE(LoadRaw(Container({SkeletonRecord(kSkeletonJson, atlas)})));
    // Both pages were made from the one embedded image, at the page size the record gives.
    const SkAttachment* hand = Data()->defaultSkin->Get(1, "hand");
    ASSERT_NE(hand, nullptr);
    // The region's right edge is 8 + 8 = 16. Over the record's width of 16 that is 1; over page
    // b's own 32 it would be 0.5.
    EXPECT_FLOAT_EQ(hand->uvs[4], 1.0f) << "page b took the record's 16 x 8, not its own 32 x 32";
}

TEST(SkeletonSpriteData, BrokenKindTwoRecordsFailTheLoadWithAMessage)
{
    ConsoleCapture console;
    const std::vector<uint8_t> good = Container({SkeletonRecord()});
    ASSERT_TRUE(LoadRaw(good));
    // The second word of the chunk body is the offset of the first record, counted from the
    // container's start, so it can index the container directly.
    const uint32_t record = Form_U32(good.data() + kBody + 4);
    // The container is taken by value: each case damages a copy of its own and the good one stays
    // as it was.
    auto put = [](std::vector<uint8_t> d, size_t at, uint32_t v) {
        Form_PutU32(d.data() + at, v);
        return d;
    };
    std::vector<uint8_t> plainText = good;
    // The description stored unscrambled does not parse once unscrambled.
    std::copy(kSkeletonJson, kSkeletonJson + 20, plainText.begin() + record + 92);
    // Within the record, the word at 72 is the description's length, the one at 76 the atlas's,
    // and the texts begin at 92. Two lengths of 0x80000000 add up to 2^32, which is 0 in 32 bits,
    // so a check on a 32-bit sum would let them through. The cut at 100 leaves 8 bytes of the
    // description.
    const struct
    {
        const char* what;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"description longer than the data", put(good, record + 72, 0x7FFFFFF0u), "outside the game data"},
        {"atlas longer than the data", put(good, record + 76, 0xFFFFFFF0u), "outside the game data"},
        {"image past the end", put(good, record + 80, uint32_t(good.size())), "outside the game data"},
        {"lengths that wrap around", put(put(good, record + 72, 0x80000000u), record + 76, 0x80000000u),
         "outside the game data"},
        {"truncated inside the texts", std::vector<uint8_t>(good.begin(), good.begin() + record + 100),
         "outside the game data"},
        {"description not scrambled", plainText, "Error: "},
    };
    for (const auto& c : cases)
    {
        // Empties the capture, so the message looked for below was written by this case and not by
        // the one before.
        console.Take();
        EXPECT_FALSE(LoadRaw(c.data)) << c.what;
        EXPECT_NE(console.Take().find(c.message), std::string::npos) << c.what;
    }
    // This test does not use the fixture, so it has to clear the sprite table itself.
    Sprite_Clear();
}

TEST(SkeletonSpriteFiles, PathsLoadTheAtlasAndJsonBesideThemThroughTheFileLayer)
{
    namespace fs = std::filesystem;
    // The process number keeps test processes running side by side out of each other's folders.
    const fs::path root = fs::path(::testing::TempDir()) / ("skeleton_files_" + std::to_string(::getpid()));
    fs::create_directories(root / "program" / "chars");
    fs::create_directories(root / "save");
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(root / "program" / "chars" / "hero.atlas", kSkeletonAtlas);
    write(root / "program" / "chars" / "hero.json", kSkeletonJson);
    const std::vector<uint8_t> png = SkeletonPagePng();
    write(root / "program" / "chars" / "page.png", std::string(png.begin(), png.end()));
    write(root / "save" / "hero.atlas", kSkeletonAtlas);
    // The JSON parses but holds no bones, so a load that picks this copy can be told from one that
    // picks the program area's good copy by its message.
    write(root / "save" / "hero.json", "{\"bones\": []}"); // the save area comes first: broken
    FileArea_SetProgramArea((root / "program").c_str());
    FileArea_SetSaveArea((root / "save").c_str());
    ConsoleCapture console;
    {
        CSkeletonSprite s;
        // The save area has no "chars" folder, so the lookup goes on to the program area and finds
        // the good files there.
        EXPECT_TRUE(s.LoadFromPath("chars/hero.json"));
        EXPECT_TRUE(s.IsValid());
        const std::string log = console.Take();
        EXPECT_NE(log.find("First region name: red, x: 0, y: 0\n"), std::string::npos) << log;
        EXPECT_NE(log.find("First page name: page.png, size: 16, 8\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Default skin name: default\n"), std::string::npos) << log;
    }
    {
        CSkeletonSprite s;
        // The extension of the name given does not matter: "hero.png" leads to hero.atlas and
        // hero.json beside it.
        EXPECT_FALSE(s.LoadFromPath("hero.png")) << "no folder: the save area's broken copy";
        EXPECT_FALSE(s.IsValid());
        EXPECT_NE(console.Take().find("Error: no bones"), std::string::npos);
        // Neither file exists, and the message names the atlas because the atlas is read first.
        EXPECT_FALSE(s.LoadFromPath("chars/nobody.json"));
        EXPECT_NE(console.Take().find("Error: cannot read atlas"), std::string::npos);
    }
    // sprite_add takes a ".json" as a skeleton; one that does not parse answers -1.
    const int32_t added = Sprite_Add("chars/hero.json", 1, false, true, false, true, 0, 0);
    ASSERT_GE(added, 0);
    EXPECT_EQ(Sprite_Data(added)->kind, 2);
    EXPECT_EQ(Sprite_Data(added)->frameCount, std::numeric_limits<int32_t>::max());
    ASSERT_NE(Sprite_Data(added)->skeleton, nullptr);
    EXPECT_TRUE(Sprite_Data(added)->skeleton->IsValid());
    console.Take();
    // The same boneless file in the save area, this time through sprite_add: the failed load must
    // come back as -1, with the reader's message still written.
    EXPECT_EQ(Sprite_Add("hero.json", 1, false, true, false, true, 0, 0), -1);
    EXPECT_NE(console.Take().find("Error: no bones"), std::string::npos);
    Sprite_Clear();
    // The areas are global; they are reset before the folders they point to are removed.
    FileArea_SetProgramArea(nullptr);
    FileArea_SetSaveArea(nullptr);
    fs::remove_all(root);
}

// Room speed 30 (no room) and the 1-second "spin": 30 frames a loop, the arm turning 90 degrees.
TEST_F(SkeletonSprites, PosingAdvancesByTheFramesMovedWithinOneLoop)
{
    CSkeletonInstance s(Sprite());
    // One second of "spin" at 30 steps a second gives 30 frames.
    ASSERT_EQ(s.FramesPerLoop(), 30);
    const struct
    {
        int32_t frame;
        float x;
        float seconds; // animation time after the pose
    } steps[] = {
        {33, 0, 3 / 30.0f},  // 33 mod 30 = 3 past 0
        {35, 0, 5 / 30.0f},  // two frames on
        {58, 0, 28 / 30.0f}, //
        {31, 0, 31 / 30.0f}, // a = 1 + 30 against b = 28: three frames on, over the loop's end
        {31, 5, 31 / 30.0f}, // same frame, new position: no time passes
    };
    // One state goes through all the rows, so each row starts from the frame and time the row
    // before it left; the rows cannot be reordered. In the fourth, frame 31 is 1 in the loop and
    // lies behind 28, so 30 is added and 31 - 28 = 3 frames pass.
    for (const auto& step : steps)
    {
        s.Pose({step.frame, step.x, 0, 1, 1, 0}, nullptr);
        // The time is wrapped into the 1-second loop before it is turned into an angle: 31 / 30 s
        // becomes 1 / 30 s, which is 3 degrees.
        EXPECT_NEAR(ArmRotation(s), 90 * std::fmod(step.seconds, 1.0f), 1e-3) << "frame " << step.frame;
        EXPECT_EQ(s.frame, step.frame);
    }
    // An identical pose without an instance leaves the skeleton alone.
    SkBone& body = s.Skeleton()->bones[1];
    const float worldX = body.worldX;
    // Changes the local position only. worldX follows when the skeleton is posed again, which
    // makes it show whether a pose was skipped or carried out.
    body.x = 50;
    s.Pose({31, 5, 0, 1, 1, 0}, nullptr);
    EXPECT_EQ(body.worldX, worldX);
    s.Pose({31, 6, 0, 1, 1, 0}, nullptr);
    // The new x of 6 plus the body's local 50.
    EXPECT_EQ(body.worldX, 56);
}

TEST_F(SkeletonSprites, NegativeScaleFlipsAndKeepsTheRootScalePositive)
{
    CSkeletonInstance s(Sprite());
    s.Pose({0, 32, 32, -2, 1, 0}, nullptr);
    EXPECT_TRUE(s.Skeleton()->flipX);
    EXPECT_FALSE(s.Skeleton()->flipY);
    // The sign of the -2 went into flipX, so the root keeps the plain size. The arm's local 10 is
    // doubled to 20 and then mirrored, which puts it at 12.
    EXPECT_EQ(s.Skeleton()->bones[0].scaleX, 2);
    EXPECT_EQ(s.Skeleton()->bones[2].worldX, 32 - 20) << "the arm now lies to the left";
}

TEST_F(SkeletonSprites, BoundsAndTheCollisionTests)
{
    CSkeletonInstance s(Sprite());
    SpriteRect r;
    EXPECT_FALSE(s.GetBoundingBox(&r, {0, 32, 32, 1, 1, 0})) << "no pose yet, no polygons";
    s.Pose({0, 32, 32, 1, 1, 0}, nullptr);
    ASSERT_TRUE(s.GetBoundingBox(&r, {0, 32, 32, 1, 1, 0}));
    // The box runs from -4 to 4 around the bone, so at 32 it covers 28 to 36 on both axes. The
    // points and shapes below are chosen against these edges.
    EXPECT_EQ(r.left, 28);
    EXPECT_EQ(r.bottom, 36);
    EXPECT_TRUE(s.CollidePoint({0, 32, 32, 1, 1, 0}, 30, 33));
    EXPECT_FALSE(s.CollidePoint({0, 32, 32, 1, 1, 0}, 37, 33));
    EXPECT_TRUE(s.CollideLine({0, 32, 32, 1, 1, 0}, 0, 32, 64, 32));
    // Between x 28 and 36 this line is at a y of about 4 to 6, well above the box's top at 28.
    EXPECT_FALSE(s.CollideLine({0, 32, 32, 1, 1, 0}, 0, 0, 64, 10));
    // The diagonal crosses the polygon; a rectangle around a polygon away from its diagonal misses.
    EXPECT_TRUE(s.CollideRectangle({0, 32, 32, 1, 1, 0}, 20, 20, 44, 44));
    EXPECT_FALSE(s.CollideRectangle({0, 30, 52, 1, 1, 0}, 20, 20, 60, 60));
    EXPECT_TRUE(s.CollideEllipse({0, 32, 32, 1, 1, 0}, {24, 24, 40, 40}));
    // The ellipse has its centre at (43, 43) and a radius of 7. The box's nearest corner, (36,
    // 36), is about 9.9 away, although it touches the ellipse's bounding rectangle.
    EXPECT_FALSE(s.CollideEllipse({0, 32, 32, 1, 1, 0}, {36, 36, 50, 50})) << "only the corner region overlaps";
    EXPECT_FALSE(s.CollideEllipse({0, 32, 32, 1, 1, 0}, {24, 30, 40, 30})) << "a zero radius meets nothing";
    EXPECT_TRUE(s.CollideEllipse({0, 32, 32, 2, 2, 30}, {24, 24, 40, 40}));
    CSkeletonInstance other(Sprite());
    // The second state was never posed before, so the call has to pose it from the pose passed in.
    // Its box then covers 34 to 42 and meets 28 to 36; at x 48 it starts at 44 and misses.
    EXPECT_TRUE(s.CollideSkeleton({0, 32, 32, 1, 1, 0}, other, {0, 38, 34, 1, 1, 0}));
    EXPECT_FALSE(s.CollideSkeleton({0, 32, 32, 1, 1, 0}, other, {0, 48, 34, 1, 1, 0}));
    // A skeleton without bounding boxes has no box.
    const std::string json = R"({"bones": [{"name": "root"}]})";
    // Declared before the data and the state made from it: locals are destroyed in reverse order,
    // so the atlas outlives both.
    std::unique_ptr<SkAtlas> atlas(SkAtlas_CreateFromText(kSkeletonAtlas, std::strlen(kSkeletonAtlas), "", nullptr));
    std::unique_ptr<SkSkeletonData> bare(SkSkeletonData_Read(json.data(), json.size(), atlas.get(), nullptr));
    CSkeletonInstance plain(bare.get());
    plain.Pose({0, 1, 1, 1, 1, 0}, nullptr);
    EXPECT_FALSE(plain.GetBoundingBox(&r, {0, 1, 1, 1, 1, 0}));
}

TEST_F(SkeletonSprites, CollisionWithASpriteMaskTestsPixelsOfBoth)
{
    CSkeletonInstance s(Sprite());
    s.Pose({0, 32, 32, 1, 1, 0}, nullptr);
    CSprite block;
    std::vector<uint32_t> px(16, 0xFFFFFFFFu);
    // The array and the bitmap are handed to the sprite by AdoptBitmaps and are not freed in this
    // test.
    auto** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
    frames[0] = CBitmap32::FromPixels(px.data(), 4, 4);
    block.AdoptBitmaps(frames, 1);
    // The mask is built from the adopted bitmap, so this has to follow AdoptBitmaps and come
    // before the collision calls.
    block.CreateMask();
    const SkeletonPose pose{0, 32, 32, 1, 1, 0};
    // The 4 x 4 block at 34 covers pixels 34 to 37 and shares 34 to 36 with the box. Moved to 37,
    // it begins just past the box's edge at 36.
    EXPECT_TRUE(s.CollideSpriteMask(pose, &block, {34, 34, 37, 37}, 0, 34, 34, 1, 1, 0));
    EXPECT_FALSE(s.CollideSpriteMask(pose, &block, {37, 37, 40, 40}, 0, 37, 37, 1, 1, 0));
    EXPECT_FALSE(s.CollideSpriteMask(pose, &block, {34, 34, 37, 37}, 0, 34, 34, 0, 1, 0)) << "zero scale";
    EXPECT_FALSE(s.CollideSpriteMask(pose, nullptr, {34, 34, 37, 37}, 0, 34, 34, 1, 1, 0));
}

TEST_F(SkeletonSprites, AnimationsSkinsAttachmentsAndBones)
{
    ConsoleCapture console;
    CSkeletonInstance s(Sprite());
    // A new state starts with the skeleton's first animation on track 0.
    EXPECT_STREQ(s.GetAnimationName(0), "spin");
    s.SetAnimationExt("fade", 2);
    EXPECT_STREQ(s.GetAnimationName(2), "fade");
    // Track 1 lies below the one in use but was never set, and track 7 lies beyond it; both answer
    // an empty name rather than null.
    EXPECT_STREQ(s.GetAnimationName(1), "");
    EXPECT_STREQ(s.GetAnimationName(7), "");
    s.SetAnimationExt("nope", 0);
    s.SetAnimationExt(nullptr, 1);
    EXPECT_STREQ(s.GetAnimationName(0), "spin");
    EXPECT_STREQ(s.GetAnimationName(1), "");
    s.ClearTrack(2);
    EXPECT_STREQ(s.GetAnimationName(2), "");
    EXPECT_FLOAT_EQ(s.GetAnimationDuration("fade"), 0.5f);
    EXPECT_EQ(s.GetAnimationDuration("nope"), 0);
    // The whole captured text is compared: the two uses of "nope" above may write this one line
    // between them and nothing else.
    EXPECT_EQ(console.Take(), "WARNING: Could not find animation \"nope\"\n");

    EXPECT_STREQ(s.GetSkinName(), "default");
    s.SetSkin("alt");
    EXPECT_STREQ(s.GetSkinName(), "alt");
    s.SetSkin("nope");
    EXPECT_STREQ(s.GetSkinName(), "alt");
    // Null goes back to the default skin, whereas the unknown name above left the chosen skin in
    // place.
    s.SetSkin(nullptr);
    EXPECT_STREQ(s.GetSkinName(), "default");

    EXPECT_STREQ(s.GetAttachment("body"), "torso");
    EXPECT_STREQ(s.GetAttachment("empty"), "");
    s.SetAttachment("body", nullptr);
    EXPECT_STREQ(s.GetAttachment("body"), "");
    s.SetAttachment("body", "nope");
    EXPECT_STREQ(s.GetAttachment("body"), "");
    s.SetAttachment("empty", "hand"); // only the hand slot's skins hold "hand"
    EXPECT_STREQ(s.GetAttachment("empty"), "");
    s.SetAttachment("body", "torso");
    EXPECT_STREQ(s.GetAttachment("body"), "torso");

    const int32_t map = NewMap();
    EXPECT_TRUE(s.GetBoneData("root", map));
    EXPECT_EQ(MapText(map, "parent"), "") << "the root has no parent";
    FreeMap(map);
    const int32_t arm = NewMap();
    EXPECT_TRUE(s.GetBoneData("arm", arm));
    EXPECT_EQ(MapText(arm, "parent"), "body");
    EXPECT_EQ(MapReal(arm, "x"), 10);
    EXPECT_EQ(MapReal(arm, "length"), 10);
    EXPECT_FALSE(s.GetBoneData("nope", arm));
    // No map has this number; the call answers false instead of writing anywhere.
    EXPECT_FALSE(s.GetBoneData("arm", 9999));
    s.Pose({0, 32, 32, 1, 1, 0}, nullptr);
    // The map already holds the setup values from GetBoneData. Keys present are kept and the
    // missing world keys are added, which is why x stays 10 while worldX is 32 + 10 = 42.
    EXPECT_TRUE(s.GetBoneState("arm", arm));
    EXPECT_EQ(MapReal(arm, "x"), 10) << "keys already there keep their values";
    EXPECT_EQ(MapReal(arm, "worldX"), 42);
    EXPECT_EQ(MapReal(arm, "worldScaleX"), 1);
    {
        Value k = Text("angle");
        // SetBoneState reads the map back into the bone, so changing "angle" here is what turns
        // the arm to 45 below.
        DsMapTable.Get(arm)->Replace(k, Value_MakeReal(45));
        Value_Release(k);
    }
    EXPECT_TRUE(s.SetBoneState("arm", arm));
    EXPECT_EQ(ArmRotation(s), 45);
    FreeMap(arm);
}

TEST_F(SkeletonSprites, AttachmentsComeOnlyFromGameDataFramesAndSurviveCopies)
{
    ConsoleCapture console;
    CSkeletonInstance s(Sprite());
    CSprite runtime;
    std::vector<uint32_t> px(16, 0xFFFFFFFFu);
    auto** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
    frames[0] = CBitmap32::FromPixels(px.data(), 4, 4);
    runtime.AdoptBitmaps(frames, 1);
    runtime.name = "made";
    // The sprite has a bitmap but no texture page entry, so it is refused and no attachment named
    // "patch" comes into being.
    s.CreateAttachment("patch", &runtime, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(console.Take(), "ERROR: Sprite 'made' is not valid for use as an attachment\n");
    s.SetAttachment("empty", "patch");
    EXPECT_STREQ(s.GetAttachment("empty"), "");
    // The name points at a string literal, so it is taken off before the sprite is destroyed.
    runtime.name = nullptr;

    // A game data frame: an entry on page 0 of a 64 x 32 page made here.
    const int32_t page = TexturePage_Create(64, 32, true);
    // The frame lies at (16, 8) on the page and is 8 x 8, which gives the UVs checked below. The
    // entry is a local, so it must outlive the sprite's use of it.
    TexturePageEntry entry = {16, 8, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
    TexturePageEntry* entries[1] = {&entry};
    CSprite fromData;
    fromData.entries = static_cast<TexturePageEntry**>(MM_Alloc(sizeof(TexturePageEntry*), true));
    fromData.entries[0] = entries[0];
    fromData.frameCount = 1;
    fromData.width = fromData.height = 8;
    fromData.name = "coin";
    s.SetSkin("alt");
    // The image index 5 is past the sprite's one frame, yet the attachment is made from entry 0,
    // as its UVs show.
    s.CreateAttachment("patch", &fromData, 5, 3, 4, 2, 2, 90);
    s.SetAttachment("empty", "patch");
    EXPECT_STREQ(s.GetAttachment("empty"), "patch");
    // Slot 3 is "empty", the last slot of the fixture.
    const SkAttachment* made = s.Skeleton()->slots[3].attachment;
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->uvs[2], 0.25f) << "left = 16 / 64";
    EXPECT_FLOAT_EQ(made->uvs[3], 0.25f) << "top = 8 / 32";
    EXPECT_FLOAT_EQ(made->uvs[4], 0.375f) << "right = 24 / 64";
    EXPECT_EQ(made->texture, page);

    s.SetAnimationExt("fade", 0);
    s.SetMix("fade", "spin", 0.25f);
    s.drawCollision = true;
    // Posed before the copy, so there is a frame, a position and a flip for CopyFrom to carry
    // over.
    s.Pose({7, 20, 10, -2, 1, 0}, nullptr);
    CSkeletonInstance copy(Sprite());
    copy.CopyFrom(s);
    EXPECT_TRUE(copy.Skeleton()->flipX) << "the copy keeps the flip and the scale";
    EXPECT_EQ(copy.Skeleton()->bones[0].scaleX, 2);
    EXPECT_STREQ(copy.GetAnimationName(0), "fade");
    EXPECT_STREQ(copy.GetSkinName(), "alt");
    EXPECT_STREQ(copy.GetAttachment("empty"), "patch");
    EXPECT_NE(copy.Skeleton()->slots[3].attachment, made) << "the copy owns attachments of its own";
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_EQ(copy.frame, 7);
    EXPECT_EQ(copy.Skeleton()->x, 20);
    // The body sits on the root without an offset, so its world position is the pose's x. The copy
    // was not posed itself, so the value has to come with the copy.
    EXPECT_EQ(copy.Skeleton()->bones[1].worldX, 20);
    // The test built this sprite by hand, so it also takes it apart: the literal name is dropped,
    // the array freed, and the pointer and count cleared before the destructor sees them.
    fromData.name = nullptr;
    MemoryManager_Free(fromData.entries);
    fromData.entries = nullptr;
    fromData.frameCount = 0;
    TexturePage_Free(page);
}

TEST_F(SkeletonSprites, InstancesCountLoopFramesAndCollideByTheirPolygons)
{
    // The boxes reach 4 px to each side: the first covers x 28 to 36, the second 35 to 43 and
    // overlaps it, the third 56 to 64 and does not.
    CInstance a(32, 32, 900001, -1, false), b(39, 32, 900002, -1, false), c(60, 32, 900003, -1, false);
    for (CInstance* i : {&a, &b, &c})
        i->SetSpriteIndex(0);
    ASSERT_NE(a.GetSkeleton(), nullptr);
    EXPECT_EQ(a.GetImageNumber(), 30);
    a.image_index = 12;
    a.SetSpriteIndex(0);
    EXPECT_EQ(a.image_index, 12) << "a skeleton's frame count never wraps the index";
    EXPECT_TRUE(a.ContainsPoint(33, 33, true));
    EXPECT_EQ(a.bbox_left, 28);
    EXPECT_EQ(a.bbox_right, 36);
    // The hand's region is 8 wide around x 42, so 45 falls on its picture; collisions go by the
    // bounding polygon alone.
    EXPECT_FALSE(a.ContainsPoint(45, 33, true)) << "the hand lies outside the bounding polygon";
    EXPECT_TRUE(a.CollidesRectangle(20, 20, 44, 44, true));
    EXPECT_TRUE(a.CollidesLine(0, 30, 64, 30, true));
    EXPECT_TRUE(a.CollidesEllipse(26, 26, 38, 38, true));
    EXPECT_TRUE(Collision_Instance(&a, &b, true));
    EXPECT_FALSE(Collision_Instance(&a, &c, true));
    a.skeleton->SetAnimation("fade");
    CInstance copy(0, 0, 900004, -1, false);
    copy.CopyFrom(a, false);
    ASSERT_NE(copy.skeleton, nullptr);
    EXPECT_NE(copy.skeleton, a.skeleton);
    EXPECT_STREQ(copy.skeleton->GetAnimationName(0), "fade");
    // The copy took over "fade", and half a second at 30 steps a second is 15 frames.
    EXPECT_EQ(copy.GetImageNumber(), 15);
    copy.SetSpriteIndex(-1);
    EXPECT_NE(copy.GetSkeleton(), nullptr) << "a sprite that does not exist keeps the state while its data lives";
}

// Sprite 0's skeleton data freed under instances that show it, or hold a state made from it with no
// sprite shown: their states go at the next use, and only a skeleton sprite shown makes a new one.
TEST_F(SkeletonSprites, StatesOfFreedSkeletonDataAreDropped)
{
    struct Case
    {
        const char* what;
        void (*free)();
        bool skeletonAfter; // sprite 0 is a skeleton sprite again afterwards
    } cases[] = {
        {"deleted", [] { Sprite_Delete(0); }, false},
        {"assigned over", [] { Sprite_Assign(0, Sprite_AddEmpty()); }, false},
        {"loaded again", [] { ASSERT_TRUE(LoadRaw(Container({SkeletonRecord()}))); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Loaded again for each case, because the case before may have left sprite 0 deleted or
        // empty.
        ASSERT_TRUE(LoadRaw(Container({SkeletonRecord()})));
        // The first instance shows the sprite throughout, the second keeps a state while showing
        // no sprite, and the third never has a skeleton and serves as the partner in the collision
        // test.
        CInstance shown(32, 32, 900001, -1, false), held(32, 32, 900002, -1, false), other(39, 32, 900003, -1, false);
        shown.SetSpriteIndex(0);
        held.SetSpriteIndex(0);
        // Taking the sprite away leaves the state in place, as the check of GetSkeleton below
        // confirms before the data is freed.
        held.SetSpriteIndex(-1);
        ASSERT_NE(shown.GetSkeleton(), nullptr);
        ASSERT_NE(held.GetSkeleton(), nullptr);
        c.free();
        CInstance copy(0, 0, 900004, -1, false);
        // Copied before anything else asks the held instance for its skeleton, so that CopyFrom
        // itself meets the stale state.
        copy.CopyFrom(held, false);
        EXPECT_EQ(copy.skeleton, nullptr) << "a state of freed data is not copied";
        EXPECT_EQ(held.GetSkeleton(), nullptr);
        // GetSkeleton does more than answer null: it also drops the instance's own pointer.
        EXPECT_EQ(held.skeleton, nullptr);
        // The collision tests and the frame count reach the state first; under the sanitizers a
        // stale one shows as a read of freed memory.
        shown.ContainsPoint(33, 33, true);
        Collision_Instance(&shown, &other, true);
        shown.GetImageNumber();
        CSkeletonInstance* state = shown.GetSkeleton();
        if (c.skeletonAfter)
        {
            ASSERT_NE(state, nullptr);
            // Data() is looked up now, after the reload, so this compares with the new skeleton
            // data.
            EXPECT_EQ(state->Skeleton()->data, Data()) << "the new state is made from the new data";
            EXPECT_EQ(shown.GetImageNumber(), 30);
        }
        else
            EXPECT_EQ(state, nullptr);
    }
}

// The built-ins as scripts call them, from an instance of the skeleton sprite.
class SkeletonBuiltins : public SkeletonSprites, protected BuiltinCaller
{
  protected:
    void SetUp() override
    {
        // The base comes first because the instance below takes its skeleton from sprite 0. The
        // function table is emptied before registering, so the test starts from a known set of
        // built-ins.
        SkeletonSprites::SetUp();
        Code_Function_Free();
        GraphicsFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        instance = new CInstance(32, 32, 900010, -1, false);
        instance->SetSpriteIndex(0);
        self = instance;
    }
    void TearDown() override
    {
        Value_Release(last);
        // The instance goes while its sprite is still loaded; the base's TearDown clears the
        // sprites last.
        delete instance;
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        SkeletonSprites::TearDown();
    }
    CInstance* instance = nullptr;
};

TEST_F(SkeletonBuiltins, MembersActOnTheCallingInstancesSkeleton)
{
    // A value other than 0 makes the difference visible: skeleton_animation_set_ext keeps the 9,
    // skeleton_animation_set puts it back to 0.
    instance->image_index = 9;
    EXPECT_EQ(Real("skeleton_animation_set_ext", {S("fade"), R(1)}), 1);
    EXPECT_EQ(instance->image_index, 9) << "set_ext leaves image_index";
    EXPECT_EQ(Text("skeleton_animation_get_ext", {R(1)}), "fade");
    EXPECT_EQ(Real("skeleton_animation_set", {S("fade")}), 1);
    EXPECT_EQ(instance->image_index, 0);
    EXPECT_EQ(Text("skeleton_animation_get"), "fade");
    EXPECT_EQ(Real("skeleton_animation_get_duration", {S("spin")}), 1);
    EXPECT_EQ(Real("skeleton_skin_set", {S("alt")}), 1);
    EXPECT_EQ(Text("skeleton_skin_get", {R(0), R(0)}), "alt");
    // The call answers 1 even though no sprite has this number; the effect shows in the slot,
    // which is emptied.
    EXPECT_EQ(Real("skeleton_attachment_set", {S("body"), R(9999)}), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", {S("body"), R(0)}), "") << "a missing sprite empties the slot";
    EXPECT_EQ(Real("skeleton_attachment_set", {S("body"), S("torso")}), 1);
    EXPECT_EQ(Text("skeleton_attachment_get", {S("body"), R(0)}), "torso");
    EXPECT_EQ(Real("skeleton_attachment_create", {S("x"), R(9999), R(0), R(0), R(0), R(1), R(1), R(0)}), 1);
    // 0.6 counts as true. Cut down to a whole number it would be 0 and the outline would stay off.
    EXPECT_EQ(Real("skeleton_collision_draw_set", {R(0.6)}), 1);
    EXPECT_TRUE(instance->skeleton->drawCollision);
    const int32_t map = NewMap();
    EXPECT_EQ(Real("skeleton_bone_data_get", {S("arm"), R(map)}), 1);
    EXPECT_EQ(Real("skeleton_bone_state_get", {S("nope"), R(map)}), 0);
    FreeMap(map);
    EXPECT_EQ(Real("skeleton_animation_clear", {R(0)}), 0);
    EXPECT_EQ(Text("skeleton_animation_get"), "");
    EXPECT_STREQ(Error_LastReportForTest(), "");

    const int32_t list = DsListTable.Add(new CDS_List());
    // These list functions answer -1 on success too, so the list's contents are what tells whether
    // they worked.
    EXPECT_EQ(Real("skeleton_animation_list", {R(0), R(list)}), -1);
    EXPECT_EQ(Real("skeleton_skin_list", {R(0), R(list)}), -1);
    EXPECT_EQ(Real("skeleton_slot_data", {R(0), R(list)}), -1);
    CDS_List* names = DsListTable.Get(list);
    // The three calls append to the same list: animations at 0 and 1, skins at 2 and 3, slots at 4
    // to 7.
    ASSERT_EQ(names->Size(), 2 + 2 + 4);
    EXPECT_STREQ(names->GetItem(0)->str, "spin");
    EXPECT_STREQ(names->GetItem(3)->str, "alt");
    // A slot's entry is the number of a map describing it. Index 7 is 4 + 3, the slot "empty";
    // index 5 is 4 + 1, the hand.
    const int32_t slot = int32_t(names->GetItem(7)->real);
    EXPECT_EQ(MapText(slot, "name"), "empty");
    EXPECT_EQ(MapText(slot, "bone"), "root");
    EXPECT_EQ(MapText(slot, "attachment"), "(none)");
    EXPECT_EQ(MapText(int32_t(names->GetItem(5)->real), "attachment"), "hand");
    // The slot maps live in the map table, so they are destroyed one by one while the list still
    // holds their numbers.
    for (int i = 4; i < 8; ++i)
        DsMap_Destroy(int32_t(names->GetItem(i)->real));
    delete DsListTable.Detach(list);
    // With the list gone the answer is again -1, so the error report is what sets this failure
    // apart from the successful call above.
    EXPECT_EQ(Real("skeleton_slot_data", {R(0), R(list)}), -1);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Data structure with index does not exist."), std::string::npos);
}

TEST_F(SkeletonBuiltins, WithoutASkeletonTheMembersAnswerTheirDefaults)
{
    // With no calling instance there is no skeleton to act on. The calls then answer -1, an empty
    // text or 0, and no error is reported.
    self = nullptr;
    EXPECT_EQ(Real("skeleton_animation_set", {S("spin")}), -1);
    EXPECT_EQ(Text("skeleton_animation_get"), "");
    EXPECT_EQ(Real("skeleton_animation_get_duration", {S("spin")}), 0);
    EXPECT_EQ(Real("skeleton_bone_data_get", {S("arm"), R(0)}), -1);
    // All eleven arguments are 9999, so the sprite asked for does not exist either.
    EXPECT_EQ(Real("draw_skeleton", std::vector<Value>(11, R(9999))), -1);
    EXPECT_STREQ(Error_LastReportForTest(), "");
}
