// The debugger's string field: length + 1 as u32, then the text and its zero.
#include "Buffer/IBuffer.h"
#include "Debug/Debug_String.h"

#include <gtest/gtest.h>
#include <string>

// Each text goes into a fresh buffer, and both the position and the bytes are compared. Null is
// written as <null>, so its prefix is 7: six characters and the zero.
TEST(DebugString, LengthPrefixedTextWithZero)
{
    struct Case
    {
        const char* text;
        // Built with explicit lengths, since the bytes hold zeros.
        std::string bytes;
    };
    const Case cases[] = {
        {nullptr, std::string("\x07\0\0\0<null>\0", 11)},
        {"", std::string("\x01\0\0\0\0", 5)},
        {"ab", std::string("\x03\0\0\0" "ab\0", 7)},
    };
    for (const Case& c : cases)
    {
        Buffer_Standard buffer(64, BUFFER_GROW, 1);
        Debug_WriteString(&buffer, c.text);
        ASSERT_EQ(buffer.GetPosition(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), c.bytes.size()), c.bytes);
    }
}
