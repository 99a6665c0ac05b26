// Backgrounds: the BGND writer and reader round trip (sizes from the texture-page entry, empty
// slots, name lookups) and broken entries.
#include "Background/Background_Main.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Builds a small game-data image in memory and loads it back through the real reader. One
// texture-page entry sits at offset 8, and the chunk body written by Background_WriteBGND follows
// at 64. The broken cases overwrite single words of a good image and expect the load to fail.
constexpr uint32_t kEntry = 8, kBody = 64;

std::vector<uint8_t> Container(const std::vector<BackgroundRecordDesc>& records)
{
    // The 22-byte entry at offset 8 ends at 30, well inside these 64 bytes.
    std::vector<uint8_t> data(kBody, 0);
    // A texture-page entry: 11 int16 fields, full frame 320 x 200 in the ninth and tenth.
    const int16_t entry[11] = {0, 0, 300, 180, 10, 10, 300, 180, 320, 200, 0};
    std::memcpy(data.data() + kEntry, entry, sizeof entry);
    ChunkOut out;
    // The writer is told where the body will sit because the offsets it stores count from the
    // start of the whole image, not from the chunk.
    Background_WriteBGND(out, kBody, records.data(), int32_t(records.size()));
    data.insert(data.end(), out.data, out.data + out.size);
    ChunkOut_Free(out);
    return data;
}

bool Load(const std::vector<uint8_t>& data)
{
    Game_SetData(data.data(), uint32_t(data.size()));
    return Background_Load(GameLoad.base + kBody, uint32_t(data.size() - kBody), GameLoad.base);
}
} // namespace

TEST(BackgroundData, WriterAndReaderRoundTrip)
{
    BackgroundRecordDesc a;
    a.name = "bg_sky";
    a.transparent = true;
    a.entryOffset = kEntry;
    BackgroundRecordDesc none;
    // Written as an empty slot, which still takes index 1, so "bg_bare" lands at 2.
    none.present = false;
    BackgroundRecordDesc bare;
    bare.name = "bg_bare";
    ASSERT_TRUE(Load(Container({a, none, bare})));
    ASSERT_EQ(Background_Count(), 3);
    CBackground* b = Background_Data(0);
    ASSERT_NE(b, nullptr);
    // The size comes from the 320 x 200 frame, not from the trimmed 300 x 180 area.
    EXPECT_EQ(b->GetWidth(), 320);
    EXPECT_EQ(b->GetHeight(), 200);
    EXPECT_TRUE(b->GetTransparent());
    EXPECT_FALSE(b->GetSmooth());
    EXPECT_TRUE(b->GetPreload());
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_EQ(Background_Data(2)->GetWidth(), 0); // no entry: 0 x 0, stretching draws nothing
    Background_Data(2)->DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);
    EXPECT_EQ(Background_Find("bg_bare"), 2);
    EXPECT_EQ(Background_Find("BG_BARE"), -1);
    EXPECT_TRUE(Background_Delete(2));
    EXPECT_FALSE(Background_Delete(2));
    EXPECT_EQ(Background_Find("bg_bare"), -1);
    EXPECT_EQ(Background_Count(), 3); // slots are never reused or compacted
    Background_Clear();
}

TEST(BackgroundData, BrokenEntriesFailTheLoad)
{
    BackgroundRecordDesc a;
    a.name = "bg";
    a.entryOffset = kEntry;
    const std::vector<uint8_t> good = Container({a});
    // The body starts with the record count, followed by the record offsets, so this is where the
    // first record begins.
    const uint32_t record = Form_U32(good.data() + kBody + 4);
    // Takes the image by value, so the good one stays intact for the next case.
    auto put = [](std::vector<uint8_t> d, size_t at, uint32_t v) {
        Form_PutU32(d.data() + at, v);
        return d;
    };
    // Claims 99 records where one was written.
    EXPECT_FALSE(Load(put(good, kBody, 99)));
    // Moves the record to the last four bytes, too few to hold it.
    EXPECT_FALSE(Load(put(good, kBody + 4, uint32_t(good.size() - 4))));
    EXPECT_FALSE(Load(put(good, record, 0x7FFFFFF0)));
    // Leaves two bytes for a 22-byte texture-page entry.
    EXPECT_FALSE(Load(put(good, record + 16, uint32_t(good.size() - 2))));
    Background_Clear();
}
