// The text bound of the built-ins that make a text from a count, a width or a region: a result of
// TEXT_LENGTH_MAX bytes is made, one byte more is refused with the runtime error + and * give, on
// both interpreters (a real run ends there; the test harness goes on with the empty text). Short
// texts with large counts keep most cases cheap; the cases at the bound itself hold one or two
// large texts at a time.
#include "Buffer/Buffer_Table.h"
#include "Code/ScriptHarness.h"
#include "Function/Function_Register.h"

#include <gtest/gtest.h>


TEST(TextBound, BuiltinsMakeTextsUpToTheBoundAndRefuseLongerOnes)
{
    ScriptHarness h;
    MathFunctions_Register();
    BufferFunctions_Register();
    PlatformBuiltins_Register();
    struct Case
    {
        const char* program;
        const char* expected; // the transcript: a refused text reads as the empty one in a run that goes on
        bool refused;         // whether the text bound's error is reported
    } cases[] = {
        // string_repeat: the count is checked against bound / length before it multiplies.
        {"out(string_length(string_repeat('abcdefgh', 33554432)))", "268435456;", false},
        {"out(string_length(string_repeat('abcdefgh', 33554433)))", "0;", true},
        {"out(string_length(string_repeat('ab', 200000000)))", "0;", true},
        {"out(string_length(string_repeat('a', 2000000000)))", "0;", true},
        {"out(string_length(string_repeat('a', 10000000000)))", "0;", true},
        {"out(string_length(string_repeat('abc', 4611686018427387904)))", "0;", true},
        {"out(string_repeat('', 10000000000), string_repeat('ab', -3), string_repeat('ab', 2.5), string_repeat('xy', 3))",
         ",,abab,xyxyxy;", false},
        // string_insert and string_replace_all: the result grows past both texts.
        {"h = string_repeat('ab', 67108864); out(string_length(string_insert(h, h, 1)))", "268435456;", false},
        {"h = string_repeat('ab', 67108864); out(string_length(string_insert(h + 'c', h, 1)))", "0;", true},
        {"r = string_repeat('x', 67108864); out(string_length(string_replace_all('aaaa', 'a', r)))", "268435456;",
         false},
        {"r = string_repeat('x', 67108864); out(string_length(string_replace_all('aaaaa', 'a', r)))", "0;", true},
        {"r = string_repeat('x', 67108864); out(string_length(string_replace_all('abababab', 'b', r)))", "0;", true},
        {"r = string_repeat('x', 67108864); out(string_length(string_replace('aaaaa', 'a', r)))", "67108868;", false},
        // A formatted number stays within its own 255 characters whatever the width.
        {"out(string_length(string_format(1, 2000000000, 0)), string_length(string_format(1, -2000000000, 0)))",
         "255,255;", false},
        // base64 of a region or a text: four characters for every three bytes. (Buffers by number:
        // kind 0 is fixed, type 1 u8, type 11 a string.)
        {"out(string_length(buffer_base64_encode(buffer_create(12, 0, 1), 0, -1)))", "16;", false},
        {"b = buffer_create(201326593, 0, 1); out(buffer_base64_encode(b, 0, -1))", "-1;", true},
        {"out(string_length(base64_encode(string_repeat('abc', 67108865))))", "0;", true},
        // A string read from a buffer stops at its zero byte; a longer one than the bound is refused.
        {"b = buffer_create(8, 0, 1); buffer_fill(b, 0, 1, 65, 4);"
         "s = buffer_read(b, 11); out(s, buffer_tell(b))",
         "AAAA,5;", false},
        {"b = buffer_create(268435457, 0, 1); buffer_fill(b, 0, 1, 65, 268435456);"
         "s = buffer_read(b, 11); out(string_length(s), buffer_tell(b))",
         "268435456,268435457;", false},
        {"b = buffer_create(268435458, 0, 1); buffer_fill(b, 0, 1, 65, 268435457);"
         "s = buffer_read(b, 11); out(string_length(s), buffer_tell(b))",
         "0,268435458;", true},
    };
    for (bool tree : {false, true})
        for (const Case& c : cases)
        {
            const char* where = tree ? " (tree)" : " (byte code)";
            EXPECT_EQ(h.Run(c.program, tree), c.expected) << c.program << where;
            Buffer_FreeAll();
            const char* report = Error_LastReportForTest();
            const bool reported = std::string(report ? report : "").find(STRING_TOO_LONG_ERROR) != std::string::npos;
            EXPECT_EQ(reported, c.refused) << c.program << where;
        }
}
