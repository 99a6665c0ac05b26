// The character model of script text: decoding, encoding, counting and comparing, and never
// reading past the terminator of a text cut inside a character.
#include "Base/Base_UTF8.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// An exact-size heap copy: reading one byte past the NUL trips AddressSanitizer.
std::unique_ptr<char[]> Exact(const char* bytes)
{
    size_t n = std::strlen(bytes) + 1;
    std::unique_ptr<char[]> p(new char[n]);
    std::memcpy(p.get(), bytes, n);
    return p;
}
} // namespace

TEST(BaseUTF8, DecodeEncodeRoundTrip)
{
    struct Case
    {
        uint32_t codePoint;
        const char* bytes;
    };
    const Case cases[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases)
    {
        const char* p = c.bytes;
        EXPECT_EQ(UTF8_Decode(&p), c.codePoint);
        EXPECT_EQ(p, c.bytes + std::strlen(c.bytes));
        char out[4] = {};
        char* o = out;
        UTF8_Encode(&o, c.codePoint);
        EXPECT_STREQ(out, c.bytes);
        EXPECT_EQ(o - out, UTF8_EncodedBytes(c.codePoint));
    }
    // Above 16 bits only the low 16 are encoded; code point 0 writes the terminator.
    char out[4] = {'x', 'x', 'x', 'x'};
    char* o = out;
    UTF8_Encode(&o, 0x120AC);
    EXPECT_EQ(std::memcmp(out, "\xE2\x82\xAC", 3), 0);
    o = out;
    UTF8_Encode(&o, 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(o, out + 1);
}

TEST(BaseUTF8, LengthAndCompare)
{
    EXPECT_EQ(UTF8_Length(nullptr), 0);
    EXPECT_EQ(UTF8_Length(""), 0);
    EXPECT_EQ(UTF8_Length("a\xC3\xA9\xE2\x82\xAC"), 3);
    // A four-byte sequence is one character, so what follows it is still read correctly.
    EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80z"), 2);
    const char* p = "\xF0\x9F\x98\x80z";
    EXPECT_EQ(UTF8_Decode(&p), UTF8_REPLACEMENT);
    EXPECT_EQ(UTF8_Decode(&p), uint32_t('z'));

    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 3), -'c'); // the ended text reads as 0
    EXPECT_EQ(UTF8_CompareN("ab", "ab", 10), 0);
    EXPECT_EQ(UTF8_CompareN("x", "y", 0), 0);
    EXPECT_EQ(UTF8_CompareN("\xC3\xA9", "e", 1), 0xE9 - 'e');
}

TEST(BaseUTF8, TruncatedSequencesStopAtTheTerminator)
{
    // Leads whose sequences the NUL cuts short: each is one character and the walk ends there.
    const char* texts[] = {"\xC3", "a\xE2\x82", "\xE2", "\xF0\x9F", "\xF0\x9F\x98"};
    for (const char* t : texts)
    {
        auto text = Exact(t);
        EXPECT_EQ(UTF8_Length(text.get()), t[0] == 'a' ? 2 : 1) << t;
        EXPECT_EQ(*UTF8_Skip(text.get(), 100), '\0');
        const char* p = text.get();
        while (*p) UTF8_Decode(&p);
        EXPECT_EQ(p, text.get() + std::strlen(t));
        EXPECT_NE(UTF8_CompareN(text.get(), "zzzz", 4), 0);
    }
    auto cut = Exact("\xC3");
    const char* p = cut.get();
    EXPECT_EQ(UTF8_Decode(&p), 0xC0u); // the missing continuation bits read as 0
}

TEST(BaseUTF8, AsciiRunsAroundACharacterOfSeveralBytes)
{
    // The ASCII before and after a multi-byte character, at lengths around the block the counting
    // takes at a time: every position lands on the right byte, and the walk never passes the NUL.
    for (size_t before : {0, 1, 31, 32, 33, 64, 70})
        for (size_t after : {0, 1, 40})
        {
            const std::string s = std::string(before, 'a') + "\xE2\x82\xAC" + std::string(after, 'b');
            auto text = Exact(s.c_str());
            const auto chars = static_cast<int64_t>(before + 1 + after);
            EXPECT_EQ(UTF8_Length(text.get()), chars) << before << " " << after;
            EXPECT_EQ(UTF8_Skip(text.get(), static_cast<int64_t>(before)), text.get() + before);
            EXPECT_EQ(UTF8_Skip(text.get(), static_cast<int64_t>(before) + 1), text.get() + before + 3);
            EXPECT_EQ(UTF8_Skip(text.get(), chars + 5), text.get() + s.size());
        }
}
