// Sprites: the SPRT writer and reader round trip, broken records, bounding boxes of every mode,
// masks built from known images, and the precise collision tests with scaling and rotation.
#include "Graphics/Graphics_Bitmap32.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Vector.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
constexpr uint32_t kBody = 64; // where the SPRT body lies in the test container

// Loads the records through the writer and the reader, over a container of its own.
bool LoadSprites(const std::vector<SpriteRecordDesc>& records, std::vector<uint8_t>* patch = nullptr)
{
    ChunkOut out;
    // The record offsets the writer emits count from the start of the container, not from the
    // chunk, so it has to be told that the body will begin at kBody.
    Sprite_WriteSPRT(out, kBody, records.data(), int32_t(records.size()));
    std::vector<uint8_t> data(kBody, 0);
    data.insert(data.end(), out.data, out.data + out.size);
    // The bytes have been copied into data by now; nothing may read out after this.
    ChunkOut_Free(out);
    // Copied before the load, so the caller gets the written bytes whatever Sprite_Load answers.
    if (patch) *patch = data;
    Game_SetData(data.data(), uint32_t(data.size()));
    return Sprite_Load(GameLoad.base + kBody, uint32_t(data.size() - kBody), GameLoad.base);
}

// Skips the writer so that a test can hand in a damaged container. The data must hold at least
// kBody bytes, or the unsigned size passed to the reader would wrap around.
bool LoadRaw(const std::vector<uint8_t>& data)
{
    Game_SetData(data.data(), uint32_t(data.size()));
    return Sprite_Load(GameLoad.base + kBody, uint32_t(data.size() - kBody), GameLoad.base);
}

// A sprite made from frames of '#' (opaque) and '.' (clear) rows.
CSprite* FromArt(const std::vector<std::vector<const char*>>& frames)
{
    CSprite* s = new CSprite();
    // Neither this function nor the tests free this array or its bitmaps after AdoptBitmaps;
    // callers only delete the sprite.
    CBitmap32** bitmaps = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*) * frames.size(), true));
    for (size_t f = 0; f < frames.size(); ++f)
    {
        // The first row sets the width for the whole frame. Each frame needs at least one row, and
        // later rows must be as long as the first, or the pixel loop reads past the end of a
        // string.
        const int h = int(frames[f].size()), w = int(strlen(frames[f][0]));
        std::vector<uint32_t> px(size_t(w) * h);
        // Both colours are white and differ in the top byte alone, so only alpha can separate
        // solid from clear.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y) * w + x] = frames[f][y][x] == '#' ? 0xFFFFFFFFu : 0x00FFFFFFu;
        bitmaps[f] = CBitmap32::FromPixels(px.data(), w, h);
    }
    s->AdoptBitmaps(bitmaps, int32_t(frames.size()));
    // Comes after AdoptBitmaps because the mask is built from the frames.
    s->CreateMask();
    return s;
}

// Fills in only the name and the size. Everything else keeps the defaults of SpriteRecordDesc,
// such as the origin at (0, 0).
SpriteRecordDesc Record(const char* name, int w, int h)
{
    SpriteRecordDesc r;
    r.name = name;
    r.width = w;
    r.height = h;
    return r;
}

// Passed as the instance's bounding box. It contains all the points and shapes tested with it, so
// the box rejects nothing and the mask decides the result.
const SpriteRect kWide = {-1000, -1000, 1000, 1000};
} // namespace

TEST(SpriteData, WriterAndReaderRoundTrip)
{
    SpriteRecordDesc a = Record("spr_ball", 16, 16);
    a.bboxLeft = 1, a.bboxRight = 14, a.bboxBottom = 13, a.bboxTop = 2;
    a.xOrigin = a.yOrigin = 8;
    a.bboxMode = 2;
    a.transparent = false;
    // A zero entry must load as a null pointer and 40 as GameLoad.base + 40. Since 40 is below
    // kBody, it lands in the zeroed lead of the container, which is still inside the data.
    a.frameEntries = {0, 40, 0};
    a.masks = {std::vector<uint8_t>(256, 0)};
    // These cells are (0, 0), (15, 0), (1, 1) and (15, 15). The pattern is not symmetric, so a
    // mirrored, transposed or shifted mask would fail the comparison below.
    a.masks[0][0] = a.masks[0][15] = a.masks[0][17] = a.masks[0][255] = 1;
    SpriteRecordDesc empty;
    // An absent record still uses up its index: vec loads as sprite 2 and twin as sprite 3.
    empty.present = false;
    SpriteRecordDesc vec = Record("spr_vector", 4, 4);
    vec.kind = 1;
    VectorDataDesc shapes;
    shapes.frames.resize(1);
    vec.kindData = Sprite_WriteVectorData(shapes);
    SpriteRecordDesc twin = Record("spr_ball", 16, 16); // same name: Find answers the lower index
    ASSERT_TRUE(LoadSprites({a, empty, vec, twin}));

    ASSERT_EQ(Sprite_Count(), 4);
    CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "spr_ball");
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->bbox.left, 1);
    EXPECT_EQ(s->bbox.top, 2);
    EXPECT_EQ(s->bbox.right, 14);
    EXPECT_EQ(s->bbox.bottom, 13);
    EXPECT_EQ(s->bboxMode, 2);
    EXPECT_FALSE(s->transparent);
    EXPECT_EQ(s->frameCount, 3);
    // With the origin at (8, 8) every corner is 8 away on both axes, and sqrt(64 + 64) = 11.31 is
    // rounded up so that the circle covers the corners.
    EXPECT_EQ(s->boundingRadius, 12); // ceil(11.31)
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s->entries[1]), GameLoad.base + 40);
    EXPECT_EQ(s->entries[0], nullptr);
    ASSERT_TRUE(s->hasMasks);
    // The mask count does not follow the frame count: three frames come with a single mask here.
    ASSERT_EQ(s->maskCount, 1);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(s->masks[0].data[i], a.masks[0][i]) << i;

    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(99), "<undefined>");
    EXPECT_EQ(Sprite_Data(-1), nullptr);
    EXPECT_EQ(Sprite_Data(2)->kind, 1);
    EXPECT_EQ(Sprite_Data(2)->frameCount, 1);
    EXPECT_EQ(Sprite_Data(3)->boundingRadius, 23); // origin (0, 0): ceil(22.63), even without masks
    EXPECT_EQ(Sprite_Find("spr_ball"), 0);
    EXPECT_EQ(Sprite_Find("SPR_BALL"), -1);
    // Negative frames wrap from the end: -1 + 3 frames = 2.
    EXPECT_EQ(Sprite_Data(0)->WrapFrame(-1), 2);
    Sprite_Clear();
}

// Starts from a container that is proven to load and damages one spot per case, so a refusal can
// only come from that damage.
TEST(SpriteData, BrokenRecordsFailTheLoadCleanly)
{
    std::vector<uint8_t> good;
    SpriteRecordDesc r = Record("s", 8, 8);
    r.frameEntries = {0};
    r.masks = {std::vector<uint8_t>(64, 1)};
    ASSERT_TRUE(LoadSprites({r}, &good));
    // The body opens with the sprite count, followed by the offset of record 0. That offset counts
    // from the container start and can index good directly.
    const uint32_t record = Form_U32(good.data() + kBody + 4);
    // Takes the vector by value, so good stays intact between cases and calls can be nested when a
    // case needs two changes.
    auto put = [](std::vector<uint8_t> d, size_t at, uint32_t v) {
        Form_PutU32(d.data() + at, v);
        return d;
    };
    // Offsets within the record: name offset at 0, width at 4, frame count at 56, its single frame
    // entry at 60 and, right after it, the mask count at 64. A frame count of -1 switches the
    // layout, and 64 then holds the kind. In "record past the data" the offset itself is still
    // inside the data, but only 8 bytes follow it, too few for a record.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"count past the chunk", put(good, kBody, 1000)},
        {"record past the data", put(good, kBody + 4, uint32_t(good.size() - 8))},
        {"name past the data", put(good, record, 0xFFFFFF)},
        {"negative width", put(good, record + 4, 0xFFFFFFF0u)},
        {"huge frame count", put(good, record + 56, 0x7FFFFFFF)},
        {"unknown kind", put(put(good, record + 56, 0xFFFFFFFFu), record + 64, 7)},
        {"frame entry past the data", put(good, record + 60, 0xFFFFFF00u)},
        {"masks past the data", put(good, record + 64, 50)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(LoadRaw(c.data)) << c.what;
    Sprite_Clear();
}

TEST(SpriteBox, EveryModeAndItsGuards)
{
    std::vector<const char*> art(32, "....############################....");
    for (const char*& row : art)
        row = "....########################....";
    // Each row is solid from x = 4 to 27, and all 32 rows are alike. Box edges are inclusive,
    // hence right 27 and bottom 31.
    CSprite* s = FromArt({art});
    EXPECT_EQ(s->bbox.left, 4);
    EXPECT_EQ(s->bbox.top, 0);
    EXPECT_EQ(s->bbox.right, 27);
    EXPECT_EQ(s->bbox.bottom, 31);
    s->SetBBoxMode(1);
    EXPECT_EQ(s->bbox.left, 0);
    EXPECT_EQ(s->bbox.right, 31);
    // Modes outside 0 to 2 are ignored, leaving the full-frame mode 1 in force.
    s->SetBBoxMode(-1);
    s->SetBBoxMode(3);
    EXPECT_EQ(s->bboxMode, 1);
    s->SetBBoxMode(2); // manual keeps the current box and takes a set one unclamped
    EXPECT_EQ(s->bbox.right, 31);
    s->SetBBox({-5, 1, 40, 2});
    EXPECT_EQ(s->bbox.left, -5);
    // Returning to the automatic mode measures the pixels again and drops the manual box.
    s->SetBBoxMode(0);
    EXPECT_EQ(s->bbox.left, 4);
    s->transparent = false; // an opaque sprite has the full box in the automatic mode too
    s->ComputeBoundingBox();
    EXPECT_EQ(s->bbox.left, 0);
    // SetOrigin also refreshes the radius: sqrt(16 * 16 + 16 * 16) = 22.63, rounded up to 23.
    s->SetOrigin(16, 16);
    EXPECT_EQ(s->boundingRadius, 23);
    delete s;
}

TEST(SpriteMask, ShapesToleranceAndSharedFrames)
{
    // With no opaque pixel in the frame, solid mask cells can only come from the shape: an ellipse
    // for kind 2, a diamond for kind 3.
    std::vector<const char*> clear(9, ".........");
    CSprite* s = FromArt({clear});
    // Mode 1 takes the full frame as the box, so the empty rectangle passed here has no effect.
    s->CreateCollisionMask(true, 1, {}, 2, 0);
    // Captures s by reference, so the same helper reads whichever sprite s points to later in the
    // test.
    auto row = [&](int frame, int y) {
        std::string r;
        for (int x = 0; x < s->width; ++x)
            r += s->masks[frame].data[y * s->width + x] ? '#' : '.';
        return r;
    };
    EXPECT_EQ(row(0, 0), "..#####..");
    EXPECT_EQ(row(0, 4), "#########");
    s->CreateCollisionMask(true, 1, {}, 3, 0);
    EXPECT_EQ(row(0, 0), "....#....");
    EXPECT_EQ(row(0, 4), "#########");
    delete s;

    // Alpha 1 counts with tolerance 200 (the alpha is compared in place, unshifted).
    uint32_t faint[1] = {0x01000000u};
    // Built by hand because FromArt can only produce alpha 0 or 255.
    CBitmap32** one = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
    one[0] = CBitmap32::FromPixels(faint, 1, 1);
    s = new CSprite();
    s->AdoptBitmaps(one, 1);
    // The masked word 0x01000000 is 16777216, far above 200; an alpha shifted down to 1 would not
    // pass.
    s->CreateCollisionMask(true, 1, {}, 0, 200);
    EXPECT_EQ(s->masks[0].data[0], 1);
    delete s;

    s = FromArt({{"#..", "..."}, {".#.", "..."}, {"..#", "..."}});
    // With false as the first argument, frame 2 ends up with its own pixel plus that of frame 0,
    // but not that of frame 1, while frame 0 keeps only its own.
    s->CreateCollisionMask(false, 0, {}, 0, 0);
    EXPECT_EQ(row(0, 0), "#..");
    EXPECT_EQ(row(2, 0), "#.#");
    delete s;
}

TEST(SpriteCollision, PointRectangleEllipseAndLineWithScaleAndRotation)
{
    // Only pixel (0, 0) of a 4 x 4 frame is solid.
    CSprite* dot = FromArt({{"#...", "....", "....", "...."}});
    // The sprite stands at (10, 10). At scale 2 its solid pixel covers 10 to 11 on both axes, so
    // 11 hits and 12 misses. At x scale -1, room x 10 maps to column 0, and 9 maps to (9 - 10) /
    // -1 = column 1, which is clear.
    struct PointCase
    {
        float xs, ys, angle;
        int px, py;
        bool hit;
    } points[] = {
        {2, 2, 0, 11, 11, true},  {2, 2, 0, 12, 10, false}, {-1, 1, 0, 10, 10, true},
        {-1, 1, 0, 9, 10, false}, {1, 1, 0, 11, 10, false}, {0, 1, 0, 10, 10, false}, // a zero scale maps nothing
    };
    for (const PointCase& c : points)
        EXPECT_EQ(dot->CollidePoint(0, kWide, 10, 10, c.xs, c.ys, c.angle, c.px, c.py), c.hit)
            << c.xs << " " << c.angle << " " << c.px << "," << c.py;

    // A 4 x 1 bar turned 90 degrees stands up from its origin: room column 10, rows 7..10.
    CSprite* bar = FromArt({{"####"}});
    // The misses lie just beyond the bar on each side: rows 6 and 11, columns 9 and 11.
    struct BarCase
    {
        int px, py;
        bool hit;
    } bars[] = {{10, 7, true}, {10, 10, true}, {10, 6, false}, {11, 8, false}, {10, 11, false}, {9, 9, false}};
    for (const BarCase& c : bars)
        EXPECT_EQ(bar->CollidePoint(0, kWide, 10, 10, 1, 1, 90, c.px, c.py), c.hit) << c.px << "," << c.py;
    // The rectangle meets the bar only at (10, 7), its own bottom right corner, so its edges must
    // count as inside.
    EXPECT_TRUE(bar->CollideRectangle(0, kWide, 10, 10, 1, 1, 90, {8, 5, 10, 7}));
    EXPECT_FALSE(bar->CollideRectangle(0, kWide, 10, 10, 1, 1, 90, {11, 0, 20, 20}));

    // Only (9, 9) of a 10 x 10 frame is solid.
    std::vector<const char*> corner(10, "..........");
    corner[9] = ".........#";
    CSprite* c = FromArt({corner});
    // Centre (5, 5), radius 5: the pixel gives 0.64 + 0.64 = 1.28, above 1, so it is outside the
    // ellipse although inside its rectangle.
    EXPECT_FALSE(c->CollideEllipse(0, kWide, 0, 0, 1, 1, 0, {0, 0, 10, 10}));
    EXPECT_TRUE(c->CollideEllipse(0, kWide, 0, 0, 1, 1, 0, {6, 6, 12, 12}));
    EXPECT_FALSE(c->CollideEllipse(0, kWide, 0, 0, 1, 1, 0, {9, 5, 9, 12})); // radius 0
    EXPECT_TRUE(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 0, 0, 9, 9));
    EXPECT_TRUE(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 9, 9, 0, 0));
    // Runs parallel to the diagonal and ends at x = 8, one column short of the pixel.
    EXPECT_FALSE(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 0, 1, 8, 9));
    // Swapping the end points must not change the answer.
    EXPECT_EQ(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 10, 9, 2, 9), c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 2, 9, 10, 9));
    EXPECT_TRUE(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 2, 9, 10, 9));
    // At y = 9 the line is at x = 7 + 4 * 9 / 18 = 9. The next one is at 5 + 4 * 9 / 20 = 6.8
    // there and misses.
    EXPECT_TRUE(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 7, 0, 11, 18)); // y-major through (9, 9)
    EXPECT_FALSE(c->CollideLine(0, kWide, 0, 0, 1, 1, 0, 5, 0, 9, 20)); // y-major past it
    delete c;

    // Without masks the four tests answer true at once; without frames false.
    CSprite plain;
    plain.frameCount = 1;
    EXPECT_TRUE(plain.CollidePoint(0, kWide, 0, 0, 1, 1, 0, 500, 500));
    delete dot;
    delete bar;
}

// The final check places both sprites at (10, 10), where their solid pixels coincide, so its false
// can only come from the separate boxes.
TEST(SpriteCollision, PreciseBetweenScaledAndRotatedInstances)
{
    CSprite* bar = FromArt({{"####"}});
    CSprite* pixel = FromArt({{"#"}});
    CSprite* quad = FromArt({{"..", ".#"}}); // only (1, 1)
    // At scale 3 the quad's pixel (1, 1) covers 3 to 5, so 5 hits while 2 and 6 miss. The bar at x
    // scale 2 reaches from 10 to 17, and turned by 180 degrees it runs left from 10 to 7. A zero
    // scale never hits.
    struct Case
    {
        CSprite* a;
        int ax, ay;
        float axs, ays, aangle;
        CSprite* b;
        int bx, by;
        bool hit;
    } cases[] = {
        {bar, 10, 10, 1, 1, 90, pixel, 10, 8, true},  {bar, 10, 10, 1, 1, 90, pixel, 11, 8, false},
        {bar, 10, 10, 1, 1, 0, pixel, 13, 10, true},  {bar, 10, 10, 1, 1, 0, pixel, 14, 10, false},
        {quad, 0, 0, 3, 3, 0, pixel, 5, 5, true},     {quad, 0, 0, 3, 3, 0, pixel, 6, 6, false},
        {quad, 0, 0, 3, 3, 0, pixel, 2, 2, false},    {bar, 10, 10, 2, 1, 0, pixel, 17, 10, true},
        {bar, 10, 10, 0, 1, 0, pixel, 10, 10, false}, {bar, 10, 10, 1, 1, 180, pixel, 8, 10, true},
    };
    for (const Case& k : cases)
    {
        // The second sprite is one unscaled pixel, so its exact box is a single cell, and the
        // overlap with kWide leaves just that cell to test.
        const SpriteRect boxB = {k.bx, k.by, k.bx, k.by};
        EXPECT_EQ(k.a->PreciseCollision(0, kWide, k.ax, k.ay, k.axs, k.ays, k.aangle, k.b, 0, boxB, k.bx, k.by, 1, 1,
                                        0),
                  k.hit)
            << k.bx << "," << k.by << " scale " << k.axs << " angle " << k.aangle;
    }
    // Boxes that do not meet test nothing.
    EXPECT_FALSE(bar->PreciseCollision(0, {10, 10, 13, 10}, 10, 10, 1, 1, 0, pixel, 0, {20, 20, 20, 20}, 10, 10, 1,
                                       1, 0));
    delete bar;
    delete pixel;
    delete quad;
}

#include "Graphics/Graphics_Transform.h"

TEST(SpriteDraw, CullingByBoundingRadiusAtTheViewEdge)
{
    // The transform is global, so its bounds and flag are put back at the end for the tests that
    // follow.
    const GR_IntRect saved = g_Transform.bounds;
    const bool savedFlag = g_Transform.boundsOutOfDate;
    g_Transform.bounds = {0, 0, 640, 360};
    // Marks the bounds set by hand as current.
    g_Transform.boundsOutOfDate = false;
    CSprite s;
    s.width = s.height = 32;
    // The radius needs only size and origin, no frames: sqrt(32 * 32 + 32 * 32) = 45.25, rounded
    // up to 46.
    s.ComputeBoundingRadius();
    ASSERT_EQ(s.boundingRadius, 46);
    // The right edge of the square is at -40 + 46 = 6, inside the view. From -50 it ends at -4 and
    // is culled, while the doubled radius reaches 42.
    EXPECT_TRUE(Sprite_Visible(46, 46, -40, 100));
    EXPECT_FALSE(Sprite_Visible(46, 46, -50, 100));
    EXPECT_TRUE(Sprite_Visible(92, 92, -50, 100)); // x scale 2
    // Here the top edge, 410 - 46 = 364, lies below the view's bottom at 360.
    EXPECT_FALSE(Sprite_Visible(46, 46, 300, 410));
    EXPECT_TRUE(Sprite_Visible(46, 46, 686, 406)); // the corner square still touches
    g_Transform.bounds = saved;
    g_Transform.boundsOutOfDate = savedFlag;
}

TEST(SpriteBoxes, OriginsAtTheEndsOfTheirRangeGiveTheLargestRadius)
{
    // Origins come from the game data as any int32: the corner distances must not overflow.
    CSprite s;
    s.width = s.height = 32;
    for (int32_t origin : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        // For the minimum, the far corner is 32 + 2147483648 away on each axis, already more than
        // an int32 holds, and the diagonal is longer still. The radius must therefore stop at the
        // int32 maximum instead of wrapping.
        s.SetOrigin(origin, origin);
        EXPECT_EQ(s.boundingRadius, std::numeric_limits<int32_t>::max()) << origin;
    }
}
