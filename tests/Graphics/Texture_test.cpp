// Texture records and the render-target stack, on the recording device.
#include "Graphics/FakeDevice.h"

#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

// Exercises texture creation, raw image decoding, partial uploads, texture pages, the
// render-target stack and pixel read-back on a recording device. Tests look at the returned
// records, at the texels the fake device holds and at its call log, which they clear just before
// the step under test. Each test works inside its own FakeDeviceScope, and textures and pages
// belong to the device of that scope. Pixel blocks from the read functions are owned by the caller
// and freed through MemoryManager.
TEST(Texture, SizesRoundToPowersOfTwoUnlessExact)
{
    FakeDeviceScope scope;
    // Without exact, each side rounds up to a power of two, at most 4096: 300 becomes 512, and
    // 5000 stops at 4096 instead of reaching 8192.
    struct Case
    {
        int w, h;
        bool exact;
        int wantW, wantH;
    } cases[] = {
        {300, 200, false, 512, 256},
        {5000, 1, false, 4096, 1},
        {300, 200, true, 300, 200},
        {1, 1, false, 1, 1},
    };
    for (const Case& c : cases)
    {
        Texture* t = Texture_Create(c.w, c.h, false, c.exact, GR_TEXFMT_A8R8G8B8);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Texture_Width(t), c.wantW) << c.w;
        EXPECT_EQ(Texture_Height(t), c.wantH) << c.h;
        EXPECT_EQ(t->pixels, nullptr) << "no CPU copy until one is asked for";
        // The first request makes the CPU copy, aligned to 16 bytes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(Texture_CpuPixels(t)) % 16, 0u);
        Texture_Free(t);
    }
    EXPECT_EQ(Texture_Create(0, 10, false, false, GR_TEXFMT_A8R8G8B8), nullptr);
    scope.device.refuseTextures = true;
    EXPECT_EQ(Texture_Create(16, 16, false, false, GR_TEXFMT_A8R8G8B8), nullptr);
    // The loop freed its textures, so an empty list shows that the two refused creations left no
    // record behind.
    EXPECT_EQ(Texture_GetList(), nullptr);
}

TEST(Texture, RawBlocksAreCheckedAndSwizzled)
{
    FakeDeviceScope scope;
    // Builds a 16-byte header, the tag "RAW " and then width, height and kind as little-endian
    // words, followed by pixelBytes of zeroed pixels. The pixel size is separate so that a header
    // can claim more than the block holds.
    auto block = [](uint32_t w, uint32_t h, uint32_t kind, size_t pixelBytes)
    {
        std::vector<uint8_t> b(16 + pixelBytes, 0);
        std::memcpy(b.data(), "RAW ", 4);
        for (int i = 0; i < 4; ++i)
        {
            b[4 + i] = uint8_t(w >> (8 * i));
            b[8 + i] = uint8_t(h >> (8 * i));
            b[12 + i] = uint8_t(kind >> (8 * i));
        }
        return b;
    };
    TextureImageInfo info = {};
    std::vector<uint8_t> rgba = block(2, 1, 0, 8);
    const uint8_t px[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    std::memcpy(rgba.data() + 16, px, 8);
    Texture* t = Texture_CreateFromData(rgba.data(), rgba.size(), &info, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.formatType, GR_TEXFMT_A8R8G8B8);
    EXPECT_EQ(scope.device.Texel(t, 0, 0), 0x44112233u); // R, G, B, A bytes became an ARGB word
    EXPECT_EQ(scope.device.Texel(t, 1, 0), 0x88556677u);
    // The word 0x44112233 is stored low byte first, so blue now leads where red was. Callers must
    // expect their input buffer to change.
    EXPECT_EQ(rgba[16], 0x33);            // changed in place

    std::vector<uint8_t> sixteen = block(1, 1, 1, 2);
    sixteen[16] = 0x21, sixteen[17] = 0x43; // fields 1, 2, 3, 4 from the low bits
    t = Texture_CreateFromData(sixteen.data(), sixteen.size(), &info, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.formatType, GR_TEXFMT_A4R4G4B4);
    // The four fields are reversed: 0x4321 becomes 0x1234.
    EXPECT_EQ(sixteen[16] | (sixteen[17] << 8), 0x1234);

    // Refused for its kind, since 4 bytes would be enough for one 32-bit pixel.
    std::vector<uint8_t> kind2 = block(1, 1, 2, 4);
    EXPECT_EQ(Texture_CreateFromData(kind2.data(), kind2.size(), &info, 0), nullptr);
    std::vector<uint8_t> shortBlock = block(64, 64, 0, 100); // claims far more than it holds
    EXPECT_EQ(Texture_CreateFromData(shortBlock.data(), shortBlock.size(), &info, 0), nullptr);
    // In 32-bit arithmetic 0xFFFFFFFF * 0xFFFFFFFF * 4 wraps to 4, exactly the pixel bytes
    // supplied, so a size check that overflowed would accept this block.
    std::vector<uint8_t> huge = block(0xFFFFFFFF, 0xFFFFFFFF, 0, 4);
    EXPECT_EQ(Texture_CreateFromData(huge.data(), huge.size(), &info, 0), nullptr);
    std::vector<uint8_t> junk(64, 0x5A);
    EXPECT_EQ(Texture_CreateFromData(junk.data(), junk.size(), &info, 0), nullptr);
}

TEST(Texture, UploadRectClipsToTheTexture)
{
    FakeDeviceScope scope;
    Texture* t = Texture_Create(16, 16, false, false, GR_TEXFMT_A8R8G8B8);
    EXPECT_FALSE(Texture_UploadRect(t, 0, 0, 1, 1)) << "no CPU copy to send";
    Texture_CpuPixels(t)[10 * 16] = 0x12345678u;
    scope.device.calls.clear();
    // Columns -4 to 3 are cut to 0 to 3 and rows 10 to 19 to 10 to 15, which leaves a 4 x 6 upload
    // at (0, 10).
    EXPECT_TRUE(Texture_UploadRect(t, -4, 10, 8, 10));
    EXPECT_EQ(scope.device.Texel(t, 0, 10), 0x12345678u);
    EXPECT_TRUE(Texture_UploadRect(t, 20, 0, 4, 4)); // outside: nothing to do
    const std::vector<std::string> expected = {"Upload 0 10 4 6"};
    EXPECT_EQ(scope.device.calls, expected);
    EXPECT_FALSE(Texture_UploadRect(nullptr, 0, 0, 1, 1));
}

TEST(Texture, PagesEndWithTheDeviceTheyWereMadeOn)
{
    int32_t page = -1;
    {
        FakeDeviceScope first;
        page = TexturePage_Create(8, 8, true);
        ASSERT_GE(page, 0);
        ASSERT_NE(TexturePage_GetTexture(page), nullptr);
    }
    // A new device is live here, so the lookups fail because the page ended with the first one.
    FakeDeviceScope second;
    EXPECT_FALSE(TexturePage_Exists(page));
    EXPECT_EQ(TexturePage_GetTexture(page), nullptr);
}

TEST(RenderTargets, StackHoldsEightSetsAndFreedTargetsLeaveEmptyEntries)
{
    FakeDeviceScope scope;
    Texture* a = Texture_Create(32, 32, true, true, GR_TEXFMT_A8R8G8B8);
    Texture* b = Texture_Create(32, 32, true, true, GR_TEXFMT_A8R8G8B8);
    Texture* plain = Texture_Create(32, 32, false, true, GR_TEXFMT_A8R8G8B8);
    EXPECT_FALSE(RenderTarget_Set(0, plain)); // not a render target
    EXPECT_FALSE(RenderTarget_Set(4, a));     // beyond the limit of 4 slots
    EXPECT_TRUE(RenderTarget_Set(0, a));
    // The current set stays in place after each push, so all eight saved sets hold a in slot 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(RenderTarget_Push()) << i;
    EXPECT_FALSE(RenderTarget_Push());
    EXPECT_EQ(RenderTarget_SavedCount(), 8);

    // With b current, a is referenced by the saved sets alone, and freeing it must leave the
    // current target as it is.
    ASSERT_TRUE(RenderTarget_Set(0, b));
    a->flags &= ~GR_TEXFLAG_RESOLVE;
    Texture_Free(a); // saved in every set
    EXPECT_EQ(RenderTarget_GetCurrent(0), b);
    scope.device.calls.clear();
    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(RenderTarget_GetCurrent(0), nullptr); // the freed target's entry is empty
    // An empty slot 0 means the back buffer, and the device has to be told so.
    EXPECT_EQ(scope.device.Count("Target 0 0"), 1);
    RenderTarget_PopAll();
    EXPECT_EQ(RenderTarget_SavedCount(), 0);
    EXPECT_FALSE(RenderTarget_Pop());

    // Freeing the current target sends the device back to the back buffer.
    ASSERT_TRUE(RenderTarget_Set(0, b));
    scope.device.calls.clear();
    Texture_Free(b);
    EXPECT_EQ(RenderTarget_GetCurrent(0), nullptr);
    EXPECT_EQ(scope.device.Count("Target 0 0"), 1);
}

TEST(RenderTargets, ReadBackClipsToTheSourceAndPadsTextureReads)
{
    FakeDeviceScope scope;
    int w = 100, h = 100;
    uint32_t* px = Graphics_ReadScreenPixels(50, 40, -5, 630, &w, &h);
    EXPECT_EQ(px, nullptr); // below the 480-high back buffer
    // Width and height are both input and output, so they are set again before the next read.
    w = 100, h = 100;
    px = Graphics_ReadScreenPixels(50, 40, 600, 460, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 40); // the limit 50, then the back buffer's right edge
    EXPECT_EQ(h, 20);
    // The fake device makes each pixel from its position, y shifted by 8 and combined with x, so
    // the first pixel proves where the read began.
    EXPECT_EQ(px[0], 0xFF000000u | (460u << 8) | 600u);
    MemoryManager_Free(px);

    Texture* t = Texture_Create(8, 8, false, true, GR_TEXFMT_A8R8G8B8);
    // Only 2 x 2 of the 4 x 4 block lies inside the 8 x 8 texture. The result keeps its full size:
    // px[2] stands for (8, 6) and px[15] for (9, 9).
    px = Graphics_ReadTexturePixels(t, 6, 6, 4, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0xFF000000u | (6u << 8) | 6u);
    EXPECT_EQ(px[2], 0u); // outside the texture: zero
    EXPECT_EQ(px[15], 0u);
    MemoryManager_Free(px);
    // A block that starts past the right edge, or has no width, gives null instead of a zeroed
    // block.
    EXPECT_EQ(Graphics_ReadTexturePixels(t, 8, 0, 4, 4), nullptr);
    EXPECT_EQ(Graphics_ReadTexturePixels(t, 0, 0, 0, 4), nullptr);
}
