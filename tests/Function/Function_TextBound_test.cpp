// The text bound of the built-ins that make a text from a count, a width, a region, a container or
// a file: a result of TEXT_LENGTH_MAX bytes is made, one byte more is refused with the runtime
// error + and * give, on both interpreters (a real run ends there; the test harness goes on with
// the empty text). Short texts with large counts keep most cases cheap; the cases at the bound
// itself hold one or two large texts at a time.
#include "Buffer/Buffer_Table.h"
#include "Code/ScriptHarness.h"
#include "Function/Function_Register.h"
#include "Support/DS_Common.h"
#include "Support/FileTestRoot.h"
#include "Support/Support_BufferedFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace
{
struct BoundCase
{
    const char* program;
    const char* expected; // the transcript: a refused text reads as the empty one in a run that goes on
    bool refused;         // whether the text bound's error is reported
};

// Runs each case on both interpreters, the variables, containers and buffers of one case gone
// before the next.
void RunBoundCases(ScriptHarness& h, const BoundCase* cases, size_t count)
{
    for (bool tree : {false, true})
        for (size_t k = 0; k < count; ++k)
        {
            const BoundCase& c = cases[k];
            const char* where = tree ? " (tree)" : " (byte code)";
            EXPECT_EQ(h.Run(c.program, tree), c.expected) << c.program << where;
            Buffer_FreeAll();
            DsTables_Reset();
            delete h.self; // and the large texts its variables hold
            h.self = new CInstance(0.0f, 0.0f, 100001, 0, false);
            const char* report = Error_LastReportForTest();
            const bool reported =
                std::string(report ? report : "").find(STRING_TOO_LONG_ERROR) != std::string::npos;
            EXPECT_EQ(reported, c.refused) << c.program << where;
        }
}
} // namespace


TEST(TextBound, BuiltinsMakeTextsUpToTheBoundAndRefuseLongerOnes)
{
    ScriptHarness h;
    MathFunctions_Register();
    BufferFunctions_Register();
    PlatformBuiltins_Register();
    const BoundCase cases[] = {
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
    RunBoundCases(h, cases, std::size(cases));
}

// The ds_* writers (two hex digits a byte): each text at the bound is made and one a byte longer
// refused, before the writer builds past the bound; a shared sub-array, written at each place it
// appears, counts at each.
TEST(TextBound, DsWritersStopAtTheBound)
{
    ScriptHarness h;
    MathFunctions_Register();
    DSFunctions_Register();
    const BoundCase cases[] = {
        // A list of one text of n bytes is 16 + n bytes; a 1 x 1 grid's 20 + n.
        {"l = ds_list_create(); ds_list_add(l, string_repeat('a', 134217712));"
         "out(string_length(ds_list_write(l)))",
         "268435456;", false},
        {"l = ds_list_create(); ds_list_add(l, string_repeat('a', 134217713));"
         "out(string_length(ds_list_write(l)))",
         "0;", true},
        {"g = ds_grid_create(1, 1); ds_grid_set(g, 0, 0, string_repeat('a', 134217708));"
         "out(string_length(ds_grid_write(g)))",
         "268435456;", false},
        {"g = ds_grid_create(1, 1); ds_grid_set(g, 0, 0, string_repeat('a', 134217709));"
         "out(string_length(ds_grid_write(g)))",
         "0;", true},
        // Two copies of a 64 MiB text pass the bound in the other writers.
        {"s = string_repeat('a', 67108864); d = ds_stack_create(); ds_stack_push(d, s, s);"
         "out(string_length(ds_stack_write(d)))",
         "0;", true},
        {"s = string_repeat('a', 67108864); d = ds_queue_create(); ds_queue_enqueue(d, s, s);"
         "out(string_length(ds_queue_write(d)))",
         "0;", true},
        {"s = string_repeat('a', 67108864); d = ds_priority_create(); ds_priority_add(d, s, 1);"
         "ds_priority_add(d, s, 2); out(string_length(ds_priority_write(d)))",
         "0;", true},
        // A 1 MB text at 256 places through a chain of shared arrays.
        {"a = string_repeat('a', 1000000); repeat (8) { b = 0; b[0] = a; b[1] = a; a = b; }"
         "l = ds_list_create(); ds_list_add(l, a); out(string_length(ds_list_write(l)))",
         "0;", true},
        // A map entry of key 'a' and a text of n bytes is 5 + 2 n characters (a map text's length
        // is odd).
        {"m = ds_map_create(); ds_map_add(m, 'a', string_repeat('a', 134217725));"
         "out(string_length(ds_map_write(m)))",
         "268435455;", false},
        {"m = ds_map_create(); ds_map_add(m, 'a', string_repeat('a', 134217726));"
         "out(string_length(ds_map_write(m)))",
         "0;", true},
    };
    RunBoundCases(h, cases, std::size(cases));
}

// The other texts made from what a script put into something: the JSON of a map, an ini's text and
// a changed file name.
TEST(TextBound, JsonIniAndFileNamesStopAtTheBound)
{
    ScriptHarness h;
    MathFunctions_Register();
    DSFunctions_Register();
    FileFunctions_Register();
    const BoundCase cases[] = {
        // JSON: a control character is written as six; the member of key 'abcdef' is 16 + 6 n.
        {"m = ds_map_create(); ds_map_add(m, 'abcdef', string_repeat(chr(1), 44739240));"
         "out(string_length(json_encode(m)))",
         "268435456;", false},
        {"m = ds_map_create(); ds_map_add(m, 'abcdefg', string_repeat(chr(1), 44739240));"
         "out(string_length(json_encode(m)))",
         "0;", true},
        {"m = ds_map_create(); s = string_repeat('a', 134217728); ds_map_add(m, 'a', s);"
         "ds_map_add(m, 'b', s); out(string_length(json_encode(m)))",
         "0;", true},
        {"s = string_repeat('a', 134217728); ini_open_from_string(''); ini_write_string('s', 'a', s);"
         "ini_write_string('s', 'b', s); out(string_length(ini_close()))",
         "0;", true},
        {"s = string_repeat('a', 134217728); out(string_length(filename_change_ext(s, s)))", "0;", true},
    };
    RunBoundCases(h, cases, std::size(cases));
}

// A line read from a text file is a text too: the file may be longer than the bound. A line of the
// bound's length is read, one a byte longer refused (its read still moves past it, so a loop that
// reads to the end ends).
class TextBoundFiles : public FileTestRoot
{
};

TEST_F(TextBoundFiles, LinesReadFromFilesStopAtTheBound)
{
    ScriptHarness h;
    MathFunctions_Register();
    FileFunctions_Register();
    auto writeLine = [this](const char* name, size_t bytes, const char* end)
    {
        std::ofstream f(prog + "/" + name, std::ios::binary);
        const std::string block(size_t(1) << 20, 'a');
        for (size_t done = 0; done < bytes; done += block.size())
            f.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
        f << end;
    };
    const BoundCase cases[] = {
        {"f = file_text_open_read('line.txt'); s = file_text_read_string(f);"
         "out(string_length(s), file_text_eoln(f)); file_text_close(f)",
         "268435456,1;", false},
        {"f = file_text_open_read('line.txt'); s = file_text_readln(f);"
         "out(string_length(s), file_text_eof(f)); file_text_close(f)",
         "0,1;", true},
        {"f = file_text_open_read('long.txt'); s = file_text_read_string(f);"
         "out(string_length(s), file_text_eof(f)); file_text_close(f)",
         "0,1;", true},
        {"f = file_text_open_read('short.txt'); s = file_text_readln(f);"
         "out(string_length(s), file_text_eof(f)); file_text_close(f)",
         "268435456,1;", false},
    };
    writeLine("line.txt", 268435456, "\n");
    RunBoundCases(h, cases, 2);
    std::remove((prog + "/line.txt").c_str());
    writeLine("long.txt", 268435457, "");
    RunBoundCases(h, cases + 2, 1);
    std::remove((prog + "/long.txt").c_str());
    writeLine("short.txt", 268435455, "\n");
    RunBoundCases(h, cases + 3, 1);
    FileSlots_Reset();
}
