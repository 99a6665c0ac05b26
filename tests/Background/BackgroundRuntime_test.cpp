// Backgrounds made and changed while the game runs: added from files and URLs, replaced,
// duplicated, assigned, made from colours and oversized images; and the six draw forms read back
// pixel by pixel on the OpenGL device.
#include "Linux/GLTestDevice.h"
#include "Support/FileTestRoot.h"

#include "Background/Background_Main.h"
#include "Function/Function_DS.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Networking/Networking_Async.h"
#include "Support/DS_Map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
// Exercises backgrounds through the global table and through the drawing calls. The
// BackgroundRuntime tests go through files, the log and the request list, so their fixture empties
// that shared state around them. The BackgroundPixels tests need an OpenGL device and draw an 8 x
// 8 image whose quadrants differ, so a wrong offset, flip or tint shows up in the pixels read
// back. Expected colours are 0xRRGGBB, while colours passed to the drawing calls have red in the
// low byte.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// 8 x 8 in quadrants red, green / blue, white (ARGB words).
std::vector<uint32_t> Quadrants()
{
    std::vector<uint32_t> px(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px[size_t(y) * 8 + x] =
                0xFF000000u | (y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite));
    return px;
}

std::vector<uint8_t> Fixture(const char* name)
{
    // A file that can't be opened gives an empty vector, so a missing fixture only shows later, as
    // a failed add.
    std::ifstream f(std::string(VANTOR_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the caller reads the file back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Answers -999 when the map, the key or a real value is missing. The tests expect 0 and -1, so a
// lookup that failed can't pass for a result.
double MapReal(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_GetById(map);
    if (!m) return -999;
    Value k;
    Value_SetString(k, key);
    DsMapEntry* e = m->Find(k);
    // Only the lookup key is released; the entry belongs to the map and is still read below.
    Value_Release(k);
    return e && e->value.Kind() == VALUE_REAL ? e->value.real : -999;
}

class BackgroundRuntime : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        Console_SetLogFile(true, log.c_str());
        // The table is global, and the tests expect their first background at index 0.
        Background_Clear();
    }
    void TearDown() override
    {
        Console_SetLogFile(true, nullptr);
        // Drops the requests that the URL test leaves in the list, since it never runs a transfer.
        Async_Clear();
        Background_Clear();
        FileTestRoot::TearDown();
    }
};
} // namespace

TEST_F(BackgroundRuntime, AddAndReplaceFromFilesKeepWhatWasThereOnFailure)
{
    Write(save + "/pic.png", Fixture("rgba8.png"));
    Write(prog + "/photo.jpg", Fixture("baseline.jpg"));
    // Starts with the first four bytes of the PNG signature and then breaks off, so the file is
    // found but can't be decoded.
    Write(save + "/junk.png", {0x89, 'P', 'N', 'G', 1, 2, 3});

    const int32_t a = Background_Add("pic.png", false, false, true);
    ASSERT_EQ(a, 0);
    EXPECT_STREQ(Background_GetName(a), "__newbackground0");
    // This pointer is read again after four more adds, so it relies on the table keeping existing
    // backgrounds in place as it grows.
    const CBackground* bg = Background_Data(a);
    EXPECT_GT(bg->GetWidth(), 0);
    EXPECT_NE(bg->bitmap, nullptr);
    EXPECT_EQ(Background_Add("photo.jpg", false, false, true), 1) << "the program area is read too";
    EXPECT_EQ(Background_Add("missing.png", false, false, true), -1);
    EXPECT_EQ(Background_Add("junk.png", false, false, true), -1);
    EXPECT_EQ(Background_Count(), 2) << "a failed add leaves no slot behind";
    EXPECT_NE(ReadText(log).find("Failed to decode background data in junk.png"), std::string::npos);
    EXPECT_EQ(Background_AddEmpty(), 2) << "the next add takes the dropped index";

    const int32_t w = bg->GetWidth(), h = bg->GetHeight();
    EXPECT_FALSE(Background_Replace(a, "junk.png", false, false, true));
    EXPECT_FALSE(Background_Replace(a, "missing.png", false, false, true));
    // The table holds slots 0 to 2 here, so 7 lies outside it.
    EXPECT_FALSE(Background_Replace(7, "pic.png", false, false, true));
    EXPECT_EQ(bg->GetWidth(), w);
    EXPECT_EQ(bg->GetHeight(), h);
    ASSERT_NE(bg->bitmap, nullptr) << "a failed replace leaves the background as it was";
    EXPECT_TRUE(Background_Replace(a, "photo.jpg", true, false, false));
    // Background 1 was added from the same photo.jpg, so equal widths show that the new image is
    // in place.
    EXPECT_EQ(Background_Data(a)->GetWidth(), Background_Data(1)->GetWidth());
    EXPECT_TRUE(Background_Data(a)->GetTransparent());
    EXPECT_STREQ(Background_GetName(a), "__newbackground0") << "a replace keeps the name";
    EXPECT_EQ(Background_AddAlpha("pic.png", true), 3);
    EXPECT_TRUE(Background_ReplaceAlpha(2, "pic.png", false));
}

TEST_F(BackgroundRuntime, DuplicateAssignAndMadeFromColours)
{
    const int32_t a = Background_AddEmpty();
    Background_Data(a)->CreateColour(3, 2, 0x0000FF, true); // script red
    ASSERT_NE(Background_Data(a)->bitmap, nullptr);
    // Script colours have red in the low byte and bitmap words are ARGB, so 0x0000FF becomes
    // 0xFFFF0000.
    EXPECT_EQ(Background_Data(a)->bitmap->GetPixels()[0], 0xFFFF0000u);
    EXPECT_EQ(Background_Data(a)->GetWidth(), 3);

    const int32_t copy = Background_Duplicate(a);
    ASSERT_EQ(copy, 1);
    EXPECT_EQ(Background_Data(copy)->GetHeight(), 2);
    EXPECT_NE(Background_Data(copy)->bitmap, Background_Data(a)->bitmap) << "a bitmap of its own";
    Background_Data(copy)->CreateGradient(0, -4, 0, 0xFFFFFF, 0, false);
    EXPECT_EQ(Background_Data(copy)->GetWidth(), 1) << "at least 1 x 1";

    // Assign: from an empty slot or to an index outside the table fails and changes nothing.
    ASSERT_TRUE(Background_Delete(copy));
    EXPECT_FALSE(Background_Assign(a, copy));
    EXPECT_FALSE(Background_Assign(5, a));
    EXPECT_EQ(Background_Duplicate(copy), -1);
    EXPECT_TRUE(Background_Assign(copy, a)) << "an emptied slot in the table can be assigned to";
    EXPECT_EQ(Background_Data(copy)->GetWidth(), 3);
    EXPECT_STREQ(Background_GetName(copy), "<undefined>") << "its name stays as it was";

    // An image wider than a texture becomes opaque blue, clamped, with a console line.
    std::vector<uint32_t> wide(5000, 0xFF00FF00u);
    Background_Data(a)->CreateFromPixels(wide.data(), 5000, 1, false, false, false, true);
    EXPECT_EQ(Background_Data(a)->GetWidth(), 4096);
    // The picture is one row high, so index 4095 is the last pixel of the clamped width.
    EXPECT_EQ(Background_Data(a)->bitmap->GetPixels()[4095], 0xFF0000FFu);
    EXPECT_NE(ReadText(log).find("exceeds maximum texture size of 4096"), std::string::npos);
}

TEST_F(BackgroundRuntime, UrlAddReturnsAtOnceAndReportsTheFailedTransfer)
{
    const int32_t a = Background_Add("https://example.invalid/pic.png", false, false, true);
    ASSERT_EQ(a, 0);
    // The slot is taken before any image data exists, so the script gets a usable index with a
    // width of 0.
    EXPECT_TRUE(Background_Exists(a));
    EXPECT_EQ(Background_Data(a)->GetWidth(), 0);
    HTTP_REQ_CONTEXT* request = Async_ListHead();
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->onComplete, &Background_OnImageLoaded);
    int32_t map = -1;
    // Calls the completion by hand on a request that has received nothing, which takes the failure
    // path without a network.
    EXPECT_EQ(request->onComplete(request, request->userData, &map), 60);
    EXPECT_EQ(MapReal(map, "id"), 0.0);
    EXPECT_EQ(MapReal(map, "status"), -1.0) << "nothing arrived";
    EXPECT_EQ(Background_Data(a)->GetWidth(), 0);
    // The map made by the callback is left to its caller, here the test, to destroy.
    DsMap_Destroy(map);
    EXPECT_FALSE(Background_Replace(a, "http://example.invalid/b.png", false, false, true))
        << "a URL replace answers false: the image comes later";
}

// ---- Drawing --------------------------------------------------------------------------------------

namespace
{
uint32_t Rgb(int x, int y)
{
    // Drops the alpha byte, so a pixel cleared to opaque black compares equal to 0.
    return GLTest_Pixel(x, y) & 0xFFFFFF;
}

class BackgroundPixels : public ::testing::Test
{
  protected:
    CBackground bg;
    void SetUp() override
    {
        // The skip leaves SetUp here, but TearDown still runs; that is why it checks g_GRDevice
        // before ending the device.
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        // Without interpolation the quadrant edges stay sharp when scaled, so probes right beside
        // an edge read a pure colour.
        GR_SetTextureInterpolation(false);
        const std::vector<uint32_t> px = Quadrants();
        bg.CreateFromPixels(px.data(), 8, 8, false, false, true, true);
    }
    void TearDown() override
    {
        // The texture has to go while the device still exists.
        bg.ReleaseTexture();
        if (g_GRDevice) GLTest_End();
    }
};
} // namespace

TEST_F(BackgroundPixels, EveryFormDrawsFromItsOwnPage)
{
    ASSERT_TRUE(TexturePage_Exists(bg.textureId));
    EXPECT_EQ(bg.GetTexture(), bg.textureId);
    struct Probe
    {
        int x, y;
        uint32_t rgb;
    };
    struct Case
    {
        const char* form;
        std::function<void(CBackground&)> draw;
        std::vector<Probe> probes;
    };
    // Tinting multiplies: under red, white turns red and green turns black, hence the 0 at (28,
    // 20). The quarter turn is anticlockwise about (40, 50), so source (x, y) lands near (40 + y,
    // 50 - x), and the green quadrant near (41, 44) reads 0. Tiles repeat every 8 pixels from 2,
    // so one starts at -6 and (0, 0) shows its pixel (6, 6), which is white.
    const std::vector<Case> cases = {
        {"draw",
         [](CBackground& b) { b.Draw(10, 10); },
         {{10, 10, kRed}, {17, 10, kGreen}, {10, 17, kBlue}, {17, 17, kWhite}, {18, 18, 0}}},
        {"ext: scale 2, tinted red",
         [](CBackground& b) { b.DrawExt(20, 20, 2, 2, 0, 0x0000FF, 1); },
         {{20, 20, kRed}, {35, 35, kRed}, {28, 20, 0}, {36, 36, 0}}},
        {"stretched to 16 x 4",
         [](CBackground& b) { b.DrawStretched(0, 0, 16, 4, 0xFFFFFF, 1); },
         {{0, 0, kRed}, {8, 0, kGreen}, {0, 2, kBlue}, {15, 3, kWhite}, {0, 4, 0}}},
        {"stretched to width 0 draws nothing",
         [](CBackground& b) { b.DrawStretched(0, 0, 0, 4, 0xFFFFFF, 1); },
         {{0, 0, 0}}},
        {"part: the blue quadrant",
         [](CBackground& b) { b.DrawPart(0, 4, 4, 4, 30, 30, 1, 1, 0xFFFFFF, 1); },
         {{30, 30, kBlue}, {33, 33, kBlue}, {34, 34, 0}}},
        {"general: a quarter turn with corner colours",
         [](CBackground& b) { b.DrawGeneral(0, 0, 8, 8, 40, 50, 1, 1, 90, 0xFF, 0xFF, 0xFF, 0xFF, 1); },
         {{41, 48, kRed}, {46, 44, kRed}, {41, 44, 0}, {41, 51, 0}}},
        {"tiled over the view",
         [](CBackground& b) { b.DrawTiled(2, 2, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); },
         {{0, 0, kWhite}, {2, 2, kRed}, {10, 58, kRed}, {63, 60, kGreen}}},
        {"tiled across only",
         [](CBackground& b) { b.DrawTiled(2, 2, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1); },
         {{2, 2, kRed}, {58, 2, kRed}, {2, 10, 0}, {2, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        // Starts from black so that nothing from the previous form can satisfy a probe, and 0
        // means not drawn.
        GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
        c.draw(bg);
        // Pending drawing has to reach the target before the pixels are read.
        GraphicsFlush();
        for (const Probe& p : c.probes)
            EXPECT_EQ(Rgb(p.x, p.y), p.rgb) << c.form << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(BackgroundPixels, DuplicateOfATrimmedEntryKeepsItsFullFrame)
{
    // A game-data style background: an entry whose 8 x 8 source sits at (2, 3) of a 12 x 12 frame.
    TexturePageEntry entry = {0, 0, 8, 8, 2, 3, 8, 8, 12, 12, int16_t(bg.textureId)};
    Background_Clear();
    const int32_t index = Background_AddEmpty();
    CBackground* source = Background_Data(index);
    // Points at a local variable, so it must be detached before this test returns.
    source->entry = &entry;
    source->width = source->height = 12;
    const int32_t copy = Background_Duplicate(index);
    ASSERT_GE(copy, 0);
    const CBackground* d = Background_Data(copy);
    ASSERT_NE(d->bitmap, nullptr);
    // The copy owns a full-frame bitmap instead of sharing the entry.
    EXPECT_EQ(d->entry, nullptr);
    EXPECT_EQ(d->GetWidth(), 12);
    EXPECT_EQ(d->bitmap->GetWidth(), 12);
    const uint32_t* px = d->bitmap->GetPixels();
    EXPECT_EQ(px[0] >> 24, 0u) << "the trimmed margin is clear";
    // The source's first pixel sits at (2, 3) of the frame, which is index 3 * 12 + 2 = 38.
    EXPECT_EQ(px[3 * 12 + 2], 0xFF000000u | kRed);
    // The last source pixel is at (2 + 7, 3 + 7) = (9, 10), index 129.
    EXPECT_EQ(px[10 * 12 + 9], 0xFF000000u | kWhite);

    // Both draw the same pixels.
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    Background_Data(copy)->Draw(20, 20);
    GraphicsFlush();
    // Drawn at (20, 20), the image starts at (22, 23) and ends at (29, 30); (21, 23) is in the
    // margin and stays black.
    EXPECT_EQ(Rgb(22, 23), kRed);
    EXPECT_EQ(Rgb(29, 30), kWhite);
    EXPECT_EQ(Rgb(21, 23), 0u);
    GR_Clear(0xFF000000u, 1.0f, 0, GR_CLEAR_TARGET);
    source->Draw(20, 20);
    GraphicsFlush();
    EXPECT_EQ(Rgb(22, 23), kRed);
    EXPECT_EQ(Rgb(21, 23), 0u);
    // Detached before the table is cleared, since the entry isn't the background's to keep.
    source->entry = nullptr;
    Background_Clear();
}
