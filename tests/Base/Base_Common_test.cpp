// Shared string routines: joining, trimming, narrowing and the "#" line breaks.
#include "Base/Base_Common.h"

#include "Platform/MemoryManager.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(BaseCommon, HashToNewline)
{
    struct Case
    {
        const char* in;
        const char* out;
        int32_t chars;
    };
    const Case cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"\\##", "#\r", 2},     // the second "#" follows a "#", not a backslash
        {"\\\\#", "\\#", 2},    // only the backslash right before the "#" goes
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},
        {"#", "\r", 1},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        std::string text = c.in;
        EXPECT_EQ(String_HashToNewline(text.data()), c.chars) << c.in;
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
}

TEST(BaseCommon, Join)
{
    char* joined = String_Join(nullptr, {"ab", "", nullptr, "cd"});
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "abcd");
    // The destination may be one of the texts, in any place.
    joined = String_Join(joined, {"<", joined, ">", joined});
    EXPECT_STREQ(joined, "<abcd>abcd");
    // Nothing to join: null, and the destination is untouched.
    EXPECT_EQ(String_Join(joined, {"", nullptr}), nullptr);
    EXPECT_STREQ(joined, "<abcd>abcd");
    MemoryManager_Free(joined);
}

TEST(BaseCommon, Trim)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  inner text\t", "inner text"},
        {"\xC3\xA9t\xC3\xA9", "t"}, // bytes from 0x80 up count as blanks too
        {" \t\r\n", ""},
        {"", ""},
        {"x", "x"},
    };
    char* holder = nullptr;
    for (const Case& c : cases)
    {
        String_Trim(&holder, c.in);
        ASSERT_NE(holder, nullptr) << c.in;
        EXPECT_STREQ(holder, c.out) << c.in;
    }
    String_Trim(&holder, " self ");
    String_Trim(&holder, holder); // trimming the holder's own text
    EXPECT_STREQ(holder, "self");
    String_Trim(&holder, nullptr);
    EXPECT_EQ(holder, nullptr);
}

TEST(BaseCommon, FromWideAndLengthMax)
{
    const uint16_t wide[] = {'a', 0x00E9, 0x20AC, 0};
    char* narrow = String_FromWide(wide);
    EXPECT_EQ(std::strlen(narrow), 3u);
    EXPECT_EQ(static_cast<unsigned char>(narrow[1]), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(narrow[2]), 0xAC);
    MemoryManager_Free(narrow);

    EXPECT_EQ(String_LengthMax("abc\0def", 7), 3u);
    EXPECT_EQ(String_LengthMax("abcdef", 4), 4u);
    EXPECT_FALSE(Platform_IsBigEndian());
}
