// Bitmaps: BMP reading with packed rows and the checks on broken files, the CBitmap32 forms and
// edits whose results are easy to get subtly wrong.
#include "Graphics/Graphics_Bitmap32.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// A BMP file: 14-byte file header, 40-byte info header, the palette, then rows bottom first.
std::vector<uint8_t> Bmp(int w, int h, int bits, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& rows)
{
    std::vector<uint8_t> f(54, 0);
    auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i)); };
    f[0] = 'B';
    f[1] = 'M';
    put(10, uint32_t(54 + palette.size()));
    put(14, 40);
    put(18, uint32_t(w));
    put(22, uint32_t(h));
    f[26] = 1;
    f[28] = uint8_t(bits);
    f.insert(f.end(), palette.begin(), palette.end());
    f.insert(f.end(), rows.begin(), rows.end());
    put(2, uint32_t(f.size()));
    return f;
}
} // namespace

TEST(Bitmap, BmpRowsArePackedAndFlippedAndPalettesExpand)
{
    // 3 x 2 at 24 bits: 9 bytes a row, no padding. Bottom row first in the file.
    TBitmap b;
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::vector<uint8_t> file = Bmp(3, 2, 24, {}, rows);
    b.LoadFromMemory(file.data(), file.size());
    ASSERT_EQ(b.GetFormat(), 6);
    ASSERT_EQ(b.Stride(), 9);
    EXPECT_EQ(b.Pixels()[0], 10); // the top row is the file's second
    CBitmap32* c = CBitmap32::FromTBitmap(&b, false, false);
    ASSERT_TRUE(c->IsValid());
    EXPECT_EQ(c->GetPixels()[0], 0xFF0C0B0Au);
    EXPECT_EQ(c->GetPixels()[5], 0xFF090807u);
    delete c;

    // 8 bits through a two-entry palette into 32 bits.
    file = Bmp(2, 1, 8, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}, {1, 0});
    b.LoadFromMemory(file.data(), file.size());
    ASSERT_EQ(b.GetFormat(), 7);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(b.Pixels());
    EXPECT_EQ(px[0], 0xFF605040u);
    EXPECT_EQ(px[1], 0xFF302010u);
}

TEST(Bitmap, BrokenBmpFilesLeaveAnEmptyBitmap)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"negative height", Bmp(2, -2, 24, {}, std::vector<uint8_t>(12))},
        {"zero width", Bmp(0, 2, 24, {}, {})},
        {"oversized", Bmp(1 << 20, 1, 24, {}, std::vector<uint8_t>(16))},
        {"truncated pixels", Bmp(4, 4, 32, {}, std::vector<uint8_t>(60))},
        {"index past the palette", Bmp(2, 1, 8, {1, 2, 3, 0}, {0, 5})},
        {"not a BMP", {'P', 'K', 3, 4}},
    };
    for (const Case& c : cases)
    {
        TBitmap b;
        b.LoadFromMemory(c.file.data(), c.file.size());
        EXPECT_EQ(b.Pixels(), nullptr) << c.what;
        CBitmap32* v = CBitmap32::FromTBitmap(&b, false, false);
        EXPECT_FALSE(v->IsValid()) << c.what;
        delete v;
    }
}

TEST(Bitmap, FormsAndEdits)
{
    CBitmap32 red(1, 1, 0x0000FF);
    EXPECT_EQ(red.GetPixels()[0], 0xFFFF0000u);

    CBitmap32 src(4, 3, 0x000000);
    EXPECT_TRUE(CBitmap32(src, 1, 1, 3, 2).IsValid());
    EXPECT_FALSE(CBitmap32(src, 1, 1, 4, 2).IsValid()); // one pixel past the source

    // Horizontal gradient black to white over 4 columns: t = 0, .25, .5, .75.
    CBitmap32 g(4, 1, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(g.GetPixels()[0] & 0xFF, 0u);
    EXPECT_EQ(g.GetPixels()[2] & 0xFF, 128u);
    EXPECT_LT(g.GetPixels()[3] & 0xFF, 255u);

    uint32_t four[4] = {1u | 0xFF000000u, 2u | 0xFF000000u, 3u | 0xFF000000u, 4u | 0xFF000000u};
    CBitmap32* r = CBitmap32::FromPixels(four, 2, 2);
    r->Resize(4, 4);
    const uint32_t expect[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r->GetPixels()[i] & 0xFF, expect[i]) << i;
    delete r;

    // Background removal keys on the bottom-left colour and bleeds neighbours into the holes.
    uint32_t key[6] = {0xFF00FF00u, 0xFF123456u, 0xFF00FF00u, 0xFF00FF00u, 0xFFABCDEFu, 0xFF00FF00u};
    CBitmap32* k = CBitmap32::FromPixels(key, 3, 2);
    k->RemoveBackground();
    EXPECT_EQ(k->GetPixels()[0], 0x00123456u);
    EXPECT_EQ(k->GetPixels()[1], 0xFF123456u);
    EXPECT_EQ(k->GetPixels()[3], 0x00ABCDEFu);
    BitmapRect* box = k->GetOpaqueBounds();
    EXPECT_EQ(box->left, 1);
    EXPECT_EQ(box->top, 0);
    EXPECT_EQ(box->right, 1);
    EXPECT_EQ(box->bottom, 1);
    MemoryManager_Free(box);
    TBitmap* t = k->ToTBitmap();
    EXPECT_EQ(t->Pixels()[4], 0x12); // red, green, blue, alpha
    EXPECT_EQ(t->Pixels()[6], 0x56);
    EXPECT_EQ(t->Pixels()[7], 0xFF);
    delete t;
    delete k;
}
