// The text layer without a device: line splitting (the "#" convention, CR/LF pairs, word wrap),
// widths and heights, and the text state.
#include "Font/Font_Class.h"
#include "Font/Font_Text.h"
#include "FontTestKit.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Letters advance 5, the space 3, "W" 30; every glyph is 10 high. No glyph for CR or LF.
FontRecordDesc LayoutFont()
{
    FontRecordDesc f;
    f.name = "fnt_layout";
    f.faceName = "Layout";
    f.glyphs.push_back(FontKit_Glyph(' ', 0, 0, 0, 10, 3));
    f.glyphs.push_back(FontKit_Glyph('#', 0, 0, 5, 10, 5));
    for (char c = 'A'; c <= 'Z'; ++c)
        f.glyphs.push_back(FontKit_Glyph(uint16_t(c), 0, 0, 5, 10, c == 'W' ? 30 : 5));
    for (char c = 'a'; c <= 'z'; ++c)
        f.glyphs.push_back(FontKit_Glyph(uint16_t(c), 0, 0, 5, 10, 5));
    return f;
}

class TextLayout : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontKit_Load({LayoutFont()}));
        Text_SetFont(0);
    }
    void TearDown() override
    {
        Text_Quit();
        Font_Quit();
    }

    static std::vector<std::u16string> Split(const char* text, int32_t wrap)
    {
        TextLines lines;
        Text_SplitLines(text, wrap, &lines, Font_Data(0));
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < lines.count; ++i)
            out.emplace_back(reinterpret_cast<const char16_t*>(lines.starts[i]));
        Text_FreeLines(&lines);
        return out;
    }
};
} // namespace

TEST_F(TextLayout, SplitsLines)
{
    struct Case
    {
        const char* text;
        int32_t wrap;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"A#B", -1, {u"A", u"B"}},
        {"A\\#B", -1, {u"A#B"}},
        {"A\r\nB", -1, {u"A", u"\nB"}}, // the LF of the pair starts the next line
        {"A\n\rB", -1, {u"A", u"\rB"}},
        {"A\r\n", -1, {u"A", u"\n"}}, // a final CR LF leaves a line holding the LF
        {"A\n", -1, {u"A"}},
        {"A\n\nB", -1, {u"A", u"", u"B"}},
        {"", -1, {}},
        {"A\nB", 100, {u"A\nB"}}, // wrapping: LF is an ordinary character
        {"A#B", 100, {u"A", u"B"}},
        {"A\r\rB", 100, {u"A", u"", u"B"}},
        {"abc", 0, {}}, // wrap width 0 ends the layout at the first letter
        {"  abc", 0, {}},
        {"ab abcdefghij cd", 20, {u"ab", u"abcdefghij", u"cd"}}, // a long word stays whole
        {"ab W cd", 20, {u"ab"}},          // a first character wider than the line ends the layout
        {"ab   cd", 12, {u"ab", u"  cd"}}, // trailing spaces go, leading ones stay
        {"ab cd ef", 25, {u"ab cd", u"ef"}},
        {"ab cd", 1000, {u"ab cd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text, c.wrap), c.lines) << "text \"" << c.text << "\" wrap " << c.wrap;
    EXPECT_TRUE(Split(nullptr, -1).empty());
}

TEST_F(TextLayout, MeasuresWidthAndHeight)
{
    EXPECT_EQ(Text_Width("ab#abcd", -1, -1), 20);
    EXPECT_EQ(Text_Width("a b", -1, -1), 13);
    EXPECT_EQ(Text_Width("a\x01z", -1, -1), 10) << "a character without a glyph adds nothing";
    EXPECT_EQ(Text_Width(nullptr, -1, -1), 0);

    EXPECT_EQ(Text_Height("ab", -1, -1), 10) << "one line: the line height";
    EXPECT_EQ(Text_Height("a#b#c", 20, -1), 10 + 40);
    EXPECT_EQ(Text_Height("a#b#c", -1, -1), 30);
    EXPECT_EQ(Text_Height("A\r\n", -1, -1), 20) << "the extra line after a final CR LF counts";
    EXPECT_EQ(Text_Height("A\n", -1, -1), 10);
    EXPECT_EQ(Text_Height("abc", -1, 0), 0) << "wrap width 0 lays out nothing";
    EXPECT_EQ(Text_Height(nullptr, -1, -1), 0);
}

TEST_F(TextLayout, StateFallsBackToTheBuiltinFont)
{
    EXPECT_EQ(Text_GetFont(), 0);
    Text_SetFont(7); // no such font
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_EQ(Text_GetOperationFont(), Text_GetBuiltinFont());
    EXPECT_STREQ(Text_GetBuiltinFont()->GetFontName(), "debug");
    EXPECT_EQ(Text_GetBuiltinFont()->glyphCount, 105);
    EXPECT_GT(Text_Width("A", -1, -1), 0);

    // A font deleted after it was chosen falls back at the next operation.
    Text_SetFont(0);
    ASSERT_TRUE(Font_Delete(0));
    EXPECT_EQ(Text_GetOperationFont(), Text_GetBuiltinFont());

    for (int32_t v : {-1, 0, 1, 2, 3})
    {
        Text_SetHAlign(v);
        Text_SetVAlign(v);
        const int32_t want = (v == 1 || v == 2) ? v : 0;
        EXPECT_EQ(Text_GetHAlign(), want);
        EXPECT_EQ(Text_GetVAlign(), want);
    }
    Text_Quit();
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetVAlign(), 0);
    EXPECT_EQ(Text_GetFont(), -1);
}
