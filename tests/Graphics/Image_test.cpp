// Image decoding against the reference decodes of tools/make_image_fixtures.py (Pillow), broken
// inputs, the held PNG state, and PNG writing checked by pngcheck and by decoding back.
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "Support/FileTestRoot.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream f(std::string(VANTOR_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

enum class Codec { Png, Jpeg, Gif };

// Decodes with the codec; the pixels in a plain vector (empty on failure).
std::vector<uint32_t> Decode(Codec codec, const std::vector<uint8_t>& data, int* w, int* h)
{
    std::vector<uint32_t> out;
    *w = *h = 0;
    if (codec == Codec::Png)
    {
        const uint32_t* p = PNG_Load(data.data(), data.size(), w, h, false);
        if (p) out.assign(p, p + size_t(*w) * *h);
        PNG_Free();
        return out;
    }
    uint32_t* p = codec == Codec::Jpeg ? JPEG_Load(data.data(), data.size(), w, h)
                                       : GIF_Load(data.data(), data.size(), w, h);
    if (p) out.assign(p, p + size_t(*w) * *h);
    MemoryManager_Free(p);
    return out;
}

Codec CodecOf(const std::string& name)
{
    if (name.ends_with(".png")) return Codec::Png;
    return name.ends_with(".jpg") ? Codec::Jpeg : Codec::Gif;
}

const char* const kFixtures[] = {
    "grey1.png", "grey2.png", "grey4.png", "grey8.png", "grey16.png", "grey8_trns.png", "rgb8.png", "rgb16.png",
    "rgb8_trns.png", "greyalpha8.png", "greyalpha16.png", "rgba8.png", "rgba16.png", "palette1.png", "palette2.png",
    "palette4.png", "palette8.png", "palette2_trns.png", "rgba8_interlaced.png", "grey1_interlaced.png",
    "palette4_interlaced.png", "baseline.jpg", "progressive.jpg", "grey.jpg", "transparent.gif", "opaque.gif",
    "small_frame.gif"};
} // namespace

TEST(ImageDecode, EveryFixtureMatchesTheReferenceDecodePixelForPixel)
{
    for (const char* name : kFixtures)
    {
        SCOPED_TRACE(name);
        std::vector<uint8_t> data = ReadFixture(name), ref = ReadFixture(std::string(name) + ".ref");
        ASSERT_FALSE(data.empty());
        ASSERT_GE(ref.size(), 8u);
        uint32_t rw, rh;
        std::memcpy(&rw, ref.data(), 4);
        std::memcpy(&rh, ref.data() + 4, 4);
        int w, h;
        std::vector<uint32_t> px = Decode(CodecOf(name), data, &w, &h);
        ASSERT_EQ(w, int(rw));
        ASSERT_EQ(h, int(rh));
        ASSERT_EQ(ref.size(), 8 + px.size() * 4);
        int mismatches = 0;
        for (size_t i = 0; i < px.size(); ++i)
        {
            uint32_t expect;
            std::memcpy(&expect, ref.data() + 8 + i * 4, 4);
            if (px[i] != expect && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << px[i] << " != " << expect;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(ImageDecode, TransparencyAndOpacityWhereTheFormatsSayIt)
{
    int w, h;
    // Index 2 of the transparent GIF is see-through; the same picture without the flag is opaque.
    std::vector<uint32_t> t = Decode(Codec::Gif, ReadFixture("transparent.gif"), &w, &h);
    std::vector<uint32_t> o = Decode(Codec::Gif, ReadFixture("opaque.gif"), &w, &h);
    ASSERT_EQ(t.size(), o.size());
    for (size_t i = 0; i < t.size(); ++i)
    {
        const bool index2 = (i % 13 + i / 13) % 4 == 2;
        EXPECT_EQ(t[i] >> 24, index2 ? 0u : 255u) << i;
        EXPECT_EQ(o[i] >> 24, 255u) << i;
    }
    // Low-depth grey comes back opaque (never the 1- or 4-bit filler) with equal channels.
    for (const char* name : {"grey1.png", "grey4.png", "grey16.png"})
    {
        for (uint32_t p : Decode(Codec::Png, ReadFixture(name), &w, &h))
        {
            ASSERT_EQ(p >> 24, 255u) << name;
            ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF) << name;
            ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF) << name;
        }
    }
}

TEST(ImageDecode, TruncatedAndCorruptedInputsFailCleanly)
{
    for (const char* name : kFixtures)
    {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = ReadFixture(name);
        const Codec codec = CodecOf(name);
        int w, h;
        // Cut at several points: a clean failure, or a picture of the size it claims where the
        // format lets the end go (JPEG pads it; a GIF whose raster is whole needs no trailer).
        for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(20), data.size() / 2, data.size() - 1})
        {
            std::vector<uint8_t> part(data.begin(), data.begin() + std::min(cut, data.size()));
            std::vector<uint32_t> px = Decode(codec, part, &w, &h);
            if (codec == Codec::Png || (codec == Codec::Gif && cut < data.size() - 1))
            {
                EXPECT_TRUE(px.empty()) << "cut " << cut;
            }
            EXPECT_EQ(px.size(), px.empty() ? 0u : size_t(w) * h);
        }
        // Flipped bytes all through: whatever comes back has the size it claims.
        for (size_t at = 0; at < data.size(); at += 3)
        {
            std::vector<uint8_t> bad = data;
            bad[at] ^= 0x5A;
            std::vector<uint32_t> px = Decode(codec, bad, &w, &h);
            EXPECT_EQ(px.size(), px.empty() ? 0u : size_t(w) * h);
        }
    }
    int w = 0, h = 0;
    EXPECT_EQ(PNG_Load(nullptr, 0, &w, &h, false), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    const uint8_t notPng[16] = {'G', 'I', 'F'};
    EXPECT_EQ(PNG_Load(notPng, sizeof notPng, &w, &h, false), nullptr);
    EXPECT_EQ(JPEG_Load(notPng, sizeof notPng, &w, &h), nullptr);
    EXPECT_EQ(GIF_Load(notPng, sizeof notPng, &w, &h), nullptr);
}

TEST(ImageDecode, ScreenSizeClaimedByAFewBytesIsRefused)
{
    // The screen size words of a valid GIF rewritten to 15872 x 5130 (81 million pixels): refused
    // before any pixel block is made.
    std::vector<uint8_t> data = ReadFixture("opaque.gif");
    ASSERT_GT(data.size(), 10u);
    data[6] = 15872 & 0xFF, data[7] = 15872 >> 8, data[8] = 5130 & 0xFF, data[9] = 5130 >> 8;
    int w = 0, h = 0;
    uint32_t* pixels = GIF_Load(data.data(), data.size(), &w, &h);
    EXPECT_EQ(pixels, nullptr);
    MemoryManager_Free(pixels);
    EXPECT_TRUE(Image_SizeAllowed(8192, 8192));
    EXPECT_FALSE(Image_SizeAllowed(15872, 5130));
    EXPECT_FALSE(Image_SizeAllowed(16385, 1));
}

TEST(ImageDecode, PngStateIsHeldUntilFreed)
{
    const std::vector<uint8_t> a = ReadFixture("rgb8.png"), b = ReadFixture("grey1.png");
    int w, h;
    const uint32_t* first = PNG_Load(a.data(), a.size(), &w, &h, false);
    ASSERT_NE(first, nullptr);
    const uint32_t firstPixel = first[5];
    // A second load before the free answers the first image again.
    EXPECT_EQ(PNG_Load(b.data(), b.size(), &w, &h, false), first);
    EXPECT_EQ(first[5], firstPixel);
    PNG_Free();
    const uint32_t* second = PNG_Load(b.data(), b.size(), &w, &h, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[1] >> 24, 255u);
    PNG_Free();
}

using PngWriter = FileTestRoot;

TEST_F(PngWriter, WrittenFilePassesPngcheckAndDecodesBackIdentically)
{
    const int w = 17, h = 5;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 37 + (i >> 3));
    ASSERT_TRUE(write_png_file("shots/out.png", rgba.data(), w, h));
    const std::string path = save + "/shots/out.png";
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);

    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), {});
    int rw, rh;
    std::vector<uint32_t> back = Decode(Codec::Png, file, &rw, &rh);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (size_t i = 0; i < back.size(); ++i)
    {
        const uint8_t* s = &rgba[i * 4];
        const uint32_t expect = (uint32_t(s[3]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
        ASSERT_EQ(back[i], expect) << i;
    }
    // Refused names and empty images fail without a file.
    EXPECT_FALSE(write_png_file("/etc/vantor_never.png", rgba.data(), w, h));
    EXPECT_FALSE(write_png_file("empty.png", rgba.data(), 0, h));
}

TEST(ImageDecode, HostileSizeFieldsAreRefusedWithoutHugeBlocks)
{
    // A PNG whose text chunk, right after the header, claims almost 2 GB that the file does not
    // hold: refused without a block of that size. The memory manager ends the process on a block
    // above the threshold, so the decode runs in a child.
    std::vector<uint8_t> png = ReadFixture("rgb8.png");
    ASSERT_GT(png.size(), 33u);
    const uint8_t text[] = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};
    png.insert(png.begin() + 33, std::begin(text), std::end(text));
    EXPECT_EXIT(
        {
            MemoryManager_SetFailureThreshold(size_t(64) << 20);
            int w = 0;
            int h = 0;
            std::vector<uint32_t> px = Decode(Codec::Png, png, &w, &h);
            std::exit(px.empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");

    // A JPEG header claiming 8000 x 8000 pixels over a few kilobytes of data: a cut stream that the
    // end-of-data padding would decode at full size, taking minutes. Refused at the header.
    std::vector<uint8_t> jpeg = ReadFixture("baseline.jpg");
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && (jpeg[sof + 1] == 0xC0 || jpeg[sof + 1] == 0xC2)))
        sof += 2 + (size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3]);
    ASSERT_LT(sof + 9, jpeg.size());
    jpeg[sof + 5] = 8000 >> 8, jpeg[sof + 6] = 8000 & 0xFF, jpeg[sof + 7] = 8000 >> 8, jpeg[sof + 8] = 8000 & 0xFF;
    ASSERT_LT(jpeg.size(), size_t(16384));
    int jw = 0, jh = 0;
    EXPECT_EQ(JPEG_Load(jpeg.data(), jpeg.size(), &jw, &jh), nullptr);

    // A BMP of height -2^31 (top-down rows of a height that has no positive int32) and its
    // neighbours: refused, never negated.
    for (uint32_t height : {0x80000000u, 0x80000001u, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(height);
        std::vector<uint8_t> bmp(58, 0);
        bmp[0] = 'B', bmp[1] = 'M';
        auto put = [&](size_t at, uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
        put(10, 54), put(14, 40), put(18, 1), put(22, height);
        bmp[26] = 1, bmp[28] = 24;
        uint32_t* pixels = nullptr;
        int w = 0, h = 0, format = -1;
        EXPECT_FALSE(Image_Decode(bmp.data(), bmp.size(), &pixels, &w, &h, &format));
        EXPECT_EQ(pixels, nullptr);
    }
}
