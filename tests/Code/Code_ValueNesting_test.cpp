// Values of any shape in script code on both interpreters: chains of arrays far deeper than the
// machine stack are released wherever they live (a local, an instance, the globals), an array
// that holds itself has a text, and JSON writes nested lists, maps and arrays of any depth while
// refusing one that holds itself.
#include "Code/ScriptHarness.h"
#include "Code/Code_Error.h"
#include "Function/Function_Register.h"
#include "Support/DS_Common.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char* Interpreter(bool tree)
{
    return tree ? "tree" : "byte code";
}

// The text string() gives for a chain of n arrays, each holding the next, the last holding 0.
std::string ChainText(int n)
{
    std::string text = "0";
    for (int k = 0; k < n; ++k)
        text = "{ { " + text + " },  }";
    return text;
}
} // namespace

// A million arrays, each holding the one before: every release frees them one after another (a
// release that recursed per level overflowed the machine stack).
TEST(ValueNesting, MillionDeepChainsAreReleasedWhereverTheyLive)
{
    ScriptHarness h;
    for (bool tree : {false, true})
    {
        // Dropped by the script: an instance variable set to 0, a local at the script's end.
        EXPECT_EQ(h.Run("a = 0; repeat (1000000) { b = 0; b[0] = a; a = b; } b = 0; a = 0;"
                        "var l; l = 0; repeat (1000000) { b = 0; b[0] = l; l = b; } b = 0; out('dropped');",
                        tree),
                  "dropped;")
            << Interpreter(tree);
        // Kept by an instance and by the globals, which go as a room and a game end.
        EXPECT_EQ(h.Run("a = 0; repeat (1000000) { b = 0; b[0] = a; a = b; } b = 0;"
                        "global.g = 0; repeat (1000000) { b = 0; b[0] = global.g; global.g = b; } b = 0; out('kept');",
                        tree),
                  "kept;")
            << Interpreter(tree);
        delete h.self;
        h.self = new CInstance(0.0f, 0.0f, 100001, 0, false);
        Variable_InitGlobals();
    }
}

// string() of arrays that hold themselves, directly or through another, marks where an array meets
// itself again; a deep chain is written whole. The cycles are cut by the script (reference counting
// never frees an array that holds itself) and the arrays released.
TEST(ValueNesting, StringOfSelfHoldingAndDeepArrays)
{
    ScriptHarness h;
    MathFunctions_Register();
    const std::string chain = ChainText(1000);
    struct Case
    {
        const char* program;
        std::string expected;
    } cases[] = {
        {"K = 0; K[0] = 1; K[1] = K; out(string(K)); K[1] = 0;", "{ { 1,... },  };"},
        {"K = 0; K[0] = 1; K[0] = K; K[1] = K; out(string(K)); K[0] = 0; K[1] = 0;", "{ { ...,... },  };"},
        {"a = 0; b = 0; b[0] = 0; a[0] = b; b[0] = a; out(string(a), string(b)); b[0] = 0;",
         "{ { { { ... },  } },  },{ { { { ... },  } },  };"},
        {"a = 0; repeat (1000) { b = 0; b[0] = a; a = b; } out(string(a)); a = 0; b = 0;", chain + ";"},
    };
    for (const Case& c : cases)
        for (bool tree : {false, true})
            EXPECT_EQ(h.Run(c.program, tree), c.expected) << Interpreter(tree) << ": " << c.program;
}

// string() of an array held at several places writes it at each place (a tree holding each level
// twice: 2^levels places); a text that would pass the 256 MiB bound (40 such levels, three places
// of a 100,000,000-byte text) is refused before it is made, with the error of +, and the empty text.
TEST(ValueNesting, StringOfSharedArraysStopsAtTheTextBound)
{
    ScriptHarness h;
    MathFunctions_Register();
    struct Case
    {
        const char* program;
        const char* expected;
        bool refused;
    } cases[] = {
        {"a = 0; a[0] = 1; repeat (12) { b = 0; b[0] = a; b[1] = a; a = b; } out(string_length(string(a)));",
         "90101;", false},
        {"a = 0; a[0] = 1; repeat (40) { b = 0; b[0] = a; b[1] = a; a = b; } s = string(a);"
         "out(string_length(s));",
         "0;", true},
        {"t = string_repeat('x', 100000000); a[0] = t; a[1] = t; a[2] = t; t = 0; s = string(a); a = 0;"
         "out(string_length(s));",
         "0;", true},
    };
    for (const Case& c : cases)
        for (bool tree : {false, true})
        {
            EXPECT_EQ(h.Run(c.program, tree), c.expected) << Interpreter(tree) << ": " << c.program;
            const std::string report = Error_LastReportForTest();
            EXPECT_EQ(report.find(STRING_TOO_LONG_ERROR) != std::string::npos, c.refused)
                << Interpreter(tree) << ": " << c.program;
            Error_ResetState();
        }
}

// json_encode writes nested lists, maps and script arrays of any depth, and refuses a map with a
// container that holds itself (an error, and the failure's empty text) rather than write null in
// its place. json_decode refuses a text nested past the parser's depth with a warning, rather than
// take it as a string. Destroying the top map destroys every marked container under it in turn.
TEST(ValueNesting, JsonOfDeepAndSelfHoldingContainers)
{
    ScriptHarness h;
    DsTables_Reset();
    MathFunctions_Register();
    DSFunctions_Register();
    FileFunctions_Register();
    struct Case
    {
        const char* program;
        const char* expected;
    } cases[] = {
        // 50,000 lists inside one another, then as many script arrays; the texts' lengths.
        {"m = ds_map_create(); l = ds_list_create(); ds_map_add_list(m, 'a', l);"
         "repeat (50000) { k = ds_list_create(); ds_list_add(l, k); ds_list_mark_as_list(l, 0); l = k; }"
         "t = json_encode(m); out(string_length(t), string_copy(t, 1, 12), string_copy(t, string_length(t) - 5, 6));"
         "ds_map_destroy(m); out(ds_exists(l, ds_type_list));",
         "200012,{ \"a\": [ [ [, ] ] };0;"},
        {"a = 0; repeat (50000) { b = 0; b[0] = a; a = b; } b = 0; m = ds_map_create(); ds_map_add(m, 'a', a);"
         "t = json_encode(m); out(string_length(t), string_copy(t, 1, 12)); ds_map_destroy(m); a = 0;",
         "200017,{ \"a\": [ [ [;"},
        // Containers inside themselves: a list, a map through a list, a script array.
        {"m = ds_map_create(); l = ds_list_create(); ds_list_add(l, l); ds_list_mark_as_list(l, 0);"
         "ds_map_add_list(m, 'a', l); out(json_encode(m) == ''); ds_map_destroy(m);",
         "1;"},
        {"m = ds_map_create(); l = ds_list_create(); ds_list_add(l, m); ds_list_mark_as_map(l, 0);"
         "ds_map_add_list(m, 'a', l); out(json_encode(m) == ''); ds_map_destroy(m);",
         "1;"},
        {"K = 0; K[0] = 1; K[1] = K; m = ds_map_create(); ds_map_add(m, 'k', K);"
         "out(json_encode(m) == ''); ds_map_destroy(m); K[1] = 0;",
         "1;"},
        // The same container twice, side by side, is no cycle.
        {"m = ds_map_create(); a[0] = 1; b[0] = a; b[1] = a; ds_map_add(m, 'b', b); out(json_encode(m));"
         "ds_map_destroy(m);",
         "{ \"b\": [ [ 1.000000 ], [ 1.000000 ] ] };"},
        // Past the parser's depth: no map, where a string member used to stand for the text.
        {"t = ''; repeat (200) t += '['; repeat (200) t += ']'; out(json_decode(t));", "-1;"},
        {"t = ''; repeat (100) t += '['; repeat (100) t += ']'; m = json_decode(t); out(m >= 0);"
         "ds_map_destroy(m);",
         "1;"},
    };
    for (const Case& c : cases)
        for (bool tree : {false, true})
        {
            EXPECT_EQ(h.Run(c.program, tree), c.expected) << Interpreter(tree) << ": " << c.program;
            DsTables_Reset();
        }
}

// The ds writers write arrays of any depth in the value layout and the readers bring them back
// whole, through every container kind that holds values: the chain read back has its depth and its
// container writes the same text again. An array that holds itself has no such text: the write is
// refused with an error and the failure's empty text.
TEST(ValueNesting, DsWritersAndReadersTakeArraysOfAnyDepth)
{
    ScriptHarness h;
    DsTables_Reset();
    MathFunctions_Register();
    DSFunctions_Register();
    struct Kind
    {
        const char* name;
        const char* create; // the arguments of its create
        const char* put;    // stores the chain a into d
        const char* get;    // the stored value of e
    } kinds[] = {
        {"list", "", "ds_list_add(d, a)", "ds_list_find_value(e, 0)"},
        {"stack", "", "ds_stack_push(d, a)", "ds_stack_top(e)"},
        {"queue", "", "ds_queue_enqueue(d, a)", "ds_queue_head(e)"},
        {"priority", "", "ds_priority_add(d, a, 1)", "ds_priority_find_max(e)"},
        {"grid", "1, 1", "ds_grid_set(d, 0, 0, a)", "ds_grid_get(e, 0, 0)"},
    };
    for (const Kind& k : kinds)
        for (int depth : {70, 50000})
        {
            const std::string n = std::to_string(depth), ds = std::string("ds_") + k.name;
            const std::string create = "_create(" + std::string(k.create) + "); ";
            const std::string program = "a = 0; repeat (" + n + ") { b = 0; b[0] = a; a = b; } b = 0;"
                                        "d = " + ds + create + k.put + "; t = " + ds + "_write(d);"
                                        "e = " + ds + create + ds + "_read(e, t); c = " + k.get + ";"
                                        "n = 0; while (is_array(c)) { c = c[0]; n += 1; }"
                                        "out(n, c, " + ds + "_write(e) == t); a = 0;";
            for (bool tree : {false, true})
            {
                EXPECT_EQ(h.Run(program.c_str(), tree), n + ",0,1;")
                    << Interpreter(tree) << ": " << ds << " " << n;
                DsTables_Reset();
            }
        }

    const char* cycles[] = {
        "K = 0; K[0] = 1; K[1] = K; l = ds_list_create(); ds_list_add(l, K); out(ds_list_write(l));"
        "K[1] = 0;",
        "a = 0; b = 0; b[0] = 0; a[0] = b; b[0] = a; g = ds_grid_create(2, 1); ds_grid_set(g, 1, 0, a);"
        "out(ds_grid_write(g)); b[0] = 0;",
    };
    for (const char* program : cycles)
        for (bool tree : {false, true})
        {
            EXPECT_EQ(h.Run(program, tree), ";") << Interpreter(tree) << ": " << program;
            EXPECT_NE(std::string(ErrorLast ? ErrorLast : "").find("holds itself"), std::string::npos)
                << Interpreter(tree) << ": " << program;
            DsTables_Reset();
        }
}
