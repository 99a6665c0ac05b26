// The font table: the FONT writer and reader round trip, broken and short chunks, the
// character table, sprite fonts and fonts added at run time.
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "FontTestKit.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Sprite/Sprite_Main.h"

#include <gtest/gtest.h>

namespace
{
// Fields not set here keep the defaults of FontRecordDesc, so a test names just what it checks.
// The glyph list is taken by value and moved in, which leaves the caller nothing to keep alive.
FontRecordDesc Record(const char* name, std::vector<FontGlyph> glyphs)
{
    FontRecordDesc f;
    f.name = name;
    f.faceName = "Face";
    f.glyphs = std::move(glyphs);
    return f;
}

// A sprite of `frames` frames, each `w` x `h` with opaque columns from `left` to `right`.
int32_t AddSprite(int frames, int w, int h, int left, int right)
{
    CSprite* s = new CSprite();
    // The pointer array and its bitmaps are not freed in this helper, since AdoptBitmaps receives
    // both.
    auto** bitmaps = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*) * size_t(frames), true));
    // Both colours are white and differ in the top byte alone. With w 8, left 2 and right 5, each
    // row has two clear columns, four opaque ones and two clear ones.
    std::vector<uint32_t> px(size_t(w) * h, 0x00FFFFFFu);
    for (int y = 0; y < h; ++y)
        for (int x = left; x <= right; ++x)
            px[size_t(y) * w + x] = 0xFFFFFFFFu;
    // Every frame gets the same pixels, so proportional glyphs made from one sprite share their
    // offset and advance. SpriteFonts relies on this when it compares the space with 'A'.
    for (int f = 0; f < frames; ++f)
        bitmaps[f] = CBitmap32::FromPixels(px.data(), w, h);
    s->AdoptBitmaps(bitmaps, frames);
    return Sprite_Append(s);
}

std::vector<uint16_t> Characters(const CFontVN* f)
{
    // The codes are listed in table order without sorting, so a comparison also checks where the
    // space was put.
    std::vector<uint16_t> c;
    for (int32_t i = 0; i < f->glyphCount; ++i)
        c.push_back(f->glyphs[i]->character);
    return c;
}

class FontTable : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // The font and sprite tables are global and outlive a test. Expected counts and indexes,
        // such as Font_Data(0), hold only when the table starts empty.
        Font_Quit();
        Sprite_DeleteAll();
    }
};
} // namespace

TEST_F(FontTable, WriterAndReaderRoundTrip)
{
    // The glyph numbers are chosen to be told apart below: 'A' has x 3 and advance 8, 'B' has
    // height 14, advance 7 and offset 1.
    FontRecordDesc a =
        Record("fnt_a", {FontKit_Glyph(' ', 0, 0, 0, 0, 4), FontKit_Glyph('A', 3, 4, 7, 12, 8, -1),
                         FontKit_Glyph('B', 11, 4, 6, 14, 7, 1)});
    a.size = 16;
    a.bold = true;
    a.first = 32;
    a.last = 127;
    a.charset = 2;
    a.antialias = 0;
    a.scaleX = 2.0f;
    FontRecordDesc empty;
    empty.present = false;
    // The absent record in the middle still takes a slot, so the count is 3 and "fnt_b" has index
    // 2 rather than 1.
    ASSERT_TRUE(FontKit_Load({a, empty, Record("fnt_b", {})}));

    ASSERT_EQ(Font_Count(), 3);
    CFontVN* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFontName(), "Face");
    EXPECT_EQ(f->GetSize(), 16);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->charset, 2);
    EXPECT_EQ(f->antialias, 0) << "stored as level + 1, so that 0 means not given";
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 127);
    EXPECT_EQ(f->scaleX, 2.0f);
    EXPECT_EQ(f->scaleY, 1.0f);
    EXPECT_EQ(f->GetHeight(), 14) << "the tallest glyph";
    EXPECT_EQ(int(f->FindGlyph('A')->x), 3);
    EXPECT_EQ(int(f->FindGlyph('B')->offset), 1);
    EXPECT_EQ(f->FindGlyph('C'), nullptr);
    const uint16_t text[] = {'A', 'B', 'C', ' ', 0};
    // 'C' has no glyph and adds nothing: 8 for 'A', 7 for 'B' and 4 for the space make 19.
    EXPECT_EQ(f->StringWidth(text), 8 + 7 + 4);

    EXPECT_FALSE(Font_Exists(1));
    EXPECT_EQ(Font_Data(1), nullptr);
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_Data(2)->antialias, 3) << "not given: the default";
    EXPECT_EQ(Font_Data(2)->GetHeight(), 0);
    EXPECT_EQ(Font_Find("fnt_b"), 2);
    // Names are matched with their case.
    EXPECT_EQ(Font_Find("FNT_B"), -1);
    EXPECT_EQ(Font_Data(-1), nullptr);
    EXPECT_EQ(Font_Data(3), nullptr);

    EXPECT_TRUE(Font_Delete(2));
    // The slot is already empty, so a second deletion reports failure instead of succeeding again.
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_EQ(Font_Find("fnt_b"), -1);
}

TEST_F(FontTable, CharacterTableAndItsShortForm)
{
    ASSERT_TRUE(FontKit_Load({Record("fnt", {})}));
    EXPECT_EQ(Font_MapChar(65), 65);
    EXPECT_EQ(Font_MapChar(200), 63) << "the game's table maps 128-255 to '?'";
    EXPECT_EQ(Font_MapChar(300), 300) << "outside the table: the character itself";
    // A negative code is no table index either, and the result is cut to 16 bits: -5 comes back as
    // 65531.
    EXPECT_EQ(Font_MapChar(-5), uint16_t(-5));

    uint16_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uint16_t(i + 1000);
    ASSERT_TRUE(FontKit_Load({Record("fnt", {})}, {}, table));
    // The last entry is read on purpose, because a bound that is one too small would return 255
    // here.
    EXPECT_EQ(Font_MapChar(255), 1255);

    // A chunk too short to hold its table maps every character to itself.
    ASSERT_TRUE(FontKit_Load({}, {}, nullptr, 400));
    EXPECT_EQ(Font_Count(), 0);
    // With the table of the load before, 200 would give 1200, so a failed table read must not
    // leave the old one in use.
    EXPECT_EQ(Font_MapChar(200), 200);
}

TEST_F(FontTable, BrokenEntriesAreRefused)
{
    FontRecordDesc good = Record("fnt", {FontKit_Glyph('A', 0, 0, 1, 1, 1)});
    ChunkOut data;
    ChunkOut_Append(data, "HEAD", 4);
    // Four bytes come before the chunk, so offsets counted from the start of the data differ from
    // those counted from the chunk. Mixing the two up would make the good chunk fail.
    const uint32_t at = data.size;
    Font_WriteFONT(data, at, &good, 1);
    const std::vector<uint8_t> clean(data.data, data.data + data.size);
    ChunkOut_Free(data);
    // The chunk opens with the font count, and the word after it is the offset of the first entry,
    // counted from the start of the data.
    const uint32_t entry = Form_U32(clean.data() + at + 4);

    // Each call patches one 32-bit word in a fresh copy, so damage from one case cannot carry over
    // into the next.
    auto loads = [&](uint32_t where, uint32_t value)
    {
        std::vector<uint8_t> d = clean;
        Form_PutU32(d.data() + where, value);
        Game_SetData(d.data(), uint32_t(d.size()));
        return Font_Load(GameLoad.base + at, uint32_t(d.size() - at), GameLoad.base);
    };
    // This writes the count the chunk already has. It proves that the unpatched data loads, so
    // each refusal below comes from its patched word.
    EXPECT_TRUE(loads(at, 1));
    EXPECT_FALSE(loads(at, 99)) << "more fonts than the offset table holds";
    // Only 8 bytes are left at that offset, while an entry has fields at least up to byte 48, as
    // the patch at entry + 44 shows.
    EXPECT_FALSE(loads(at + 4, uint32_t(clean.size() - 8))) << "an entry running off the end";
    EXPECT_FALSE(loads(entry + 4, 0x7FFFFFF0)) << "a face name outside the data";
    EXPECT_FALSE(loads(entry + 28, uint32_t(clean.size() - 4))) << "a texture-page entry running off the end";
    EXPECT_FALSE(loads(entry + 40, 0x40000000)) << "a glyph count beyond the data";
    EXPECT_FALSE(loads(entry + 44, uint32_t(clean.size() - 8))) << "a glyph running off the end";
}

TEST_F(FontTable, SpriteFonts)
{
    const int32_t tenFrames = AddSprite(10, 8, 12, 2, 5);
    // Three characters on ten frames: a space is appended with the widest advance.
    const int32_t abc = Font_AddSpriteExt(tenFrames, "ABC", true, 1);
    CFontVN* f = Font_Data(abc);
    EXPECT_STREQ(Font_GetName(abc), "__newfont0");
    ASSERT_EQ(Characters(f), (std::vector<uint16_t>{' ', 'A', 'B', 'C'}));
    EXPECT_EQ(int(f->FindGlyph('A')->offset), -2) << "proportional: from the frame's opaque columns";
    const int shift = f->FindGlyph('A')->shift;
    EXPECT_GT(shift, 1);
    // The widest advance equals that of 'A' because all ten frames have the same opaque columns.
    EXPECT_EQ(int(f->FindGlyph(' ')->shift), shift);
    EXPECT_EQ(int(f->FindGlyph('C')->width), 2) << "the width field holds the frame";
    EXPECT_EQ(f->GetHeight(), 12);
    EXPECT_EQ(f->GetFirst(), 32);
    // The range does not come from the character codes, which are 65 to 67 for the letters: it is
    // 32 plus the four glyphs.
    EXPECT_EQ(f->GetLast(), 36);

    // More characters than frames: only the first frame-count are kept, yet a space given
    // beyond them still suppresses the appended one.
    const int32_t threeFrames = AddSprite(3, 8, 12, 2, 5);
    f = Font_Data(Font_AddSpriteExt(threeFrames, "XYZW V", false, 2));
    EXPECT_EQ(Characters(f), (std::vector<uint16_t>{'X', 'Y', 'Z'}));
    EXPECT_EQ(int(f->FindGlyph('X')->shift), 8 + 2) << "not proportional: sprite width + separation";
    EXPECT_EQ(int(f->FindGlyph('X')->offset), 0);

    // Through the character table, or (replacing) with consecutive codes.
    const int32_t mapped = Font_AddSprite(threeFrames, 65, false, 0);
    EXPECT_EQ(Characters(Font_Data(mapped)), (std::vector<uint16_t>{' ', 'A', 'B', 'C'}));
    const int32_t high = Font_AddSprite(threeFrames, 199, false, 0);
    EXPECT_EQ(Characters(Font_Data(high)), (std::vector<uint16_t>{' ', 199, 200, 201}))
        << "no FONT chunk read: every character maps to itself";
    EXPECT_TRUE(Font_ReplaceSprite(high, threeFrames, 254, false, 0));
    // The codes run on past 255 to 256, so they are not wrapped to a byte.
    EXPECT_EQ(Characters(Font_Data(high)), (std::vector<uint16_t>{' ', 254, 255, 256}));
    EXPECT_STREQ(Font_GetName(high), "__newfont3") << "replacing keeps the name";
    EXPECT_FALSE(Font_ReplaceSprite(99, threeFrames, 65, false, 0));

    // A sprite that does not exist gives an empty font that still takes a slot.
    const int32_t none = Font_AddSpriteExt(77, "AB", true, 0);
    EXPECT_TRUE(Font_Exists(none));
    EXPECT_EQ(Font_Data(none)->glyphCount, 0);
    EXPECT_EQ(Font_Data(none)->spriteIndex, -1);
    // Five fonts were added, the empty one included; the replacement reused its slot and the
    // refused one added none.
    EXPECT_EQ(Font_Count(), 5);
}

TEST_F(FontTable, OutlineFontFromAMissingFileIsEmpty)
{
    const int32_t i = Font_Add("no_such_font.ttf", 12, false, false, 32, 127);
    EXPECT_TRUE(Font_Exists(i));
    EXPECT_EQ(Font_Data(i)->glyphCount, 0);
    EXPECT_STREQ(Font_Data(i)->GetFontName(), "no_such_font.ttf");
    const uint16_t text[] = {'A', 0};
    EXPECT_EQ(Font_Data(i)->StringWidth(text), 0);
    EXPECT_TRUE(Font_Replace(i, "also_missing.ttf", 10, true, false, -4, 900));
    // The range is clamped to 0 to 255, from the -4 and 900 passed in.
    EXPECT_EQ(Font_Data(i)->GetFirst(), 0);
    EXPECT_EQ(Font_Data(i)->GetLast(), 255);
    EXPECT_FALSE(Font_Replace(i + 1, "x.ttf", 10, false, false, 0, 1));
}
