// The text bound of the built-ins that make a text from a count, a width or a region: a result of
// TEXT_LENGTH_MAX bytes is made, one byte more stops the run with the error + and * give, on both
// interpreters. Short texts with large counts keep most cases cheap; the few cases at the bound
// itself make one 256 MiB text at a time.
#include "Buffer/Buffer_Table.h"
#include "Code/ScriptHarness.h"
#include "Function/Function_Register.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TextBound, BuiltinsMakeTextsUpToTheBoundAndRefuseLongerOnes)
{
    ScriptHarness h;
    MathFunctions_Register();
    BufferFunctions_Register();
    PlatformBuiltins_Register();
    struct Case
    {
        const char* program;
        const char* expected; // the transcript; "run: " for the text bound's error
    } cases[] = {
        // string_repeat: the count is checked against bound / length before it multiplies.
        {"out(string_length(string_repeat('abcdefgh', 33554432)))", "268435456;"},
        {"s = string_repeat('abcdefgh', 33554433); out('no')", "run: "},
        {"s = string_repeat('ab', 200000000); out('no')", "run: "},
        {"s = string_repeat('a', 2000000000); out('no')", "run: "},
        {"s = string_repeat('a', 10000000000); out('no')", "run: "},
        {"s = string_repeat('abc', 4611686018427387904); out('no')", "run: "},
        {"out(string_repeat('', 10000000000), string_repeat('ab', -3), string_repeat('ab', 2.5), string_repeat('xy', 3))",
         ",,abab,xyxyxy;"},
        // string_insert and string_replace_all: the result grows past both texts.
        {"h = string_repeat('ab', 67108864); out(string_length(string_insert(h, h, 1)))", "268435456;"},
        {"h = string_repeat('ab', 67108864); s = string_insert(h + 'c', h, 1); out('no')", "run: "},
        {"r = string_repeat('x', 67108864); s = string_replace_all('abababab', 'b', r); out('no')", "run: "},
        {"r = string_repeat('x', 67108864); out(string_length(string_replace_all('aaaa', 'a', r)))", "268435456;"},
        {"r = string_repeat('x', 67108864); s = string_replace_all('aaaaa', 'a', r); out('no')", "run: "},
        {"r = string_repeat('x', 67108864); out(string_length(string_replace('aaaaa', 'a', r)))", "67108868;"},
        // A formatted number stays within its own 255 characters whatever the width.
        {"out(string_length(string_format(1, 2000000000, 0)), string_length(string_format(1, -2000000000, 0)))", "255,255;"},
        // base64 of a region or a text: four characters for every three bytes.
        {"b = buffer_create(201326593, buffer_fixed, 1); s = buffer_base64_encode(b, 0, -1); out('no')", "run: "},
        {"out(string_length(buffer_base64_encode(buffer_create(12, buffer_fixed, 1), 0, -1)))", "16;"},
        {"s = base64_encode(string_repeat('abc', 67108865)); out('no')", "run: "},
        // A string read from a buffer stops at its zero byte; a longer one than the bound is refused.
        {"b = buffer_create(268435457, buffer_fixed, 1); buffer_fill(b, 0, buffer_u8, 65, 268435456);"
         "out(string_length(buffer_read(b, buffer_string)))",
         "268435456;"},
        {"b = buffer_create(268435458, buffer_fixed, 1); buffer_fill(b, 0, buffer_u8, 65, 268435457);"
         "s = buffer_read(b, buffer_string); out('no')",
         "run: "},
    };
    for (bool tree : {false, true})
        for (const Case& c : cases)
        {
            const char* where = tree ? " (tree)" : " (byte code)";
            const std::string out = h.Run(c.program, tree);
            Buffer_FreeAll();
            if (std::strcmp(c.expected, "run: ") != 0)
            {
                EXPECT_EQ(out, c.expected) << c.program << where;
                continue;
            }
            // The built-in's fatal error ends the run before the next statement on both interpreters.
            EXPECT_EQ(out.find("no"), std::string::npos) << c.program << where << " -> " << out.substr(0, 200);
            const char* report = Error_LastReportForTest();
            EXPECT_NE(std::string(report ? report : "").find(STRING_TOO_LONG_ERROR), std::string::npos)
                << c.program << where;
        }
}
