// The script compiler (lexer, resolution, parser, checks) and the tree interpreter: token streams,
// tree shapes, folding, compile errors with their line and position, and programs run from text.
#include "Code/Code_Console.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Listing.h"
#include "Platform/MemoryManager.h"
#include "ScriptHarness.h"
#include "TimeLine/TimeLine_Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<int32_t> Kinds(const char* text)
{
    CCode code(text, 0);
    CodeTokenList tokens;
    std::vector<int32_t> kinds;
    Code_Lex(&code, tokens);
    for (int32_t i = 0; i < tokens.count; ++i)
        kinds.push_back(tokens.items[i].kind);
    Code_FreeTokens(tokens);
    return kinds;
}

// The tree as text: kind(op){children}; constants print their value.
std::string Shape(const CodeTreeNode& n)
{
    std::string s;
    if (n.kind == NODE_CONSTANT)
    {
        AppendValueText(s, n.value);
        return s;
    }
    s = std::to_string(n.kind);
    if (n.op) s += "/" + std::to_string(n.op);
    if (n.kind == NODE_SIMPLE_VARIABLE) s += "@" + std::to_string(n.selector);
    if (n.childCount)
    {
        s += "(";
        for (int32_t i = 0; i < n.childCount; ++i)
            s += (i ? " " : "") + Shape(n.children[i]);
        s += ")";
    }
    return s;
}
} // namespace

namespace
{
std::vector<uint32_t> Words(const char* text, int expression = 0)
{
    CCode code(text, expression);
    std::vector<uint32_t> words;
    if (!code.Compile("words") || !code.m_code) return words;
    for (int32_t at = 0; at + 4 <= code.m_code->m_size; at += 4)
    {
        uint32_t w;
        std::memcpy(&w, code.m_code->m_data + at, 4);
        words.push_back(w);
    }
    return words;
}

bool Has(const std::vector<uint32_t>& words, uint32_t w)
{
    for (uint32_t x : words)
        if (x == w) return true;
    return false;
}
} // namespace

TEST(CodeLexer, TokensOfTheTricksyCases)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> kinds;
    } cases[] = {
        {"a<>b", {0, 207, 0, -2}},
        {"a<<2", {0, 221, 1, -2}},
        {"x=.5", {0, 101, 1, -2}},
        {"x.y", {0, 112, 0, -2}},
        {"1.2.3", {1, 1, -2}},
        {"If begin {", {0, 11, 11, -2}},
        {"a // note\nb", {0, 0, -2}},
        {"a /* x */ b /* open", {0, 0, -2}},
        {"'say \"hi\"\n'", {2, -2}},
        {"n\xC3\xA9m", {0, 0, -2}}, // UTF-8 outside strings is skipped like a blank
        {"$1F mod div xor", {1, 215, 214, 216, -2}},
    };
    ScriptHarness h;
    for (const Case& c : cases)
        EXPECT_EQ(Kinds(c.text), c.kinds) << c.text;
}

TEST(CodeParser, PrecedenceFoldingAndSimpleVariables)
{
    ScriptHarness h;
    int32_t a = Code_Variable_FindOrAdd("a"), b = Code_Variable_FindOrAdd("b");
    (void)a;
    (void)b;
    struct Case
    {
        const char* text;
        std::string shape;
    } cases[] = {
        // a = b + c * d: the product binds tighter.
        // a = b + c * d: the product binds tighter.
        {"a = b + c * d", "1000(101/101(8/100000@-6(-6) 1011/210(8/100001@-6(-6) 1011/212(8/100002@-6(-6) "
                          "8/100003@-6(-6)))))"},
        // a = b = c: the second "=" compares.
        {"a = b = c", "1000(101/101(8/100000@-6(-6) 1011/101(8/100001@-6(-6) 8/100002@-6(-6))))"},
        // q = 2 * 3 + 1 folds to 7; strings fold too.
        {"q = 2 * 3 + 1", "1000(101/101(8/100004@-6(-6) 7))"},
        {"q = 'a' + 'b'", "1000(101/101(8/100004@-6(-6) ab))"},
        // other.q and (1.6).q become simple variables with the rounded selector.
        {"other.q = 1", "1000(101/101(8/100004@-2(-2) 1))"},
        {"(1.6).q = 1", "1000(101/101(8/100004@2(1.6000000000000001) 1))"},
        // var makes names local from the declaration on.
        {"i = 1; var i; i = 2", "1000(101/101(8/100005@-6(-6) 1) 29(i) 101/101(8/100005@-7(-7) 2))"},
        // -a.b negates the member; not a = b negates a before the comparison.
        {"q = -a.b", "1000(101/101(8/100004@-6(-6) 1010/211(7/100001(8/100000@-6(-6)))))"},
        {"q = not a = b",
         "1000(101/101(8/100004@-6(-6) 1011/101(1010/203(8/100000@-6(-6)) 8/100001@-6(-6))))"},
        {"switch (q) { case 1: break; default: }", "1000(26(8/100004@-6(-6) 31(1) 22 28))"},
    };
    for (const Case& c : cases)
    {
        CCode code(c.text, 0);
        CodeTokenList tokens;
        CodeSymbolList symbols;
        CodeTreeNode root{};
        Value_SetReal(root.value, 0);
        ASSERT_TRUE(Code_Lex(&code, tokens) && Code_Resolve(&code, tokens, symbols) &&
                    Code_Parse(&code, symbols, &root) && Code_Check(&code, &root))
            << c.text << ": " << (CodeErrorText ? CodeErrorText : "");
        std::string shape = Shape(root);
        // var children print their id: keep the check readable.
        size_t at = shape.find("29(");
        if (at != std::string::npos) shape.replace(at, shape.find(')', at) - at + 1, "29(i)");
        EXPECT_EQ(shape, c.shape) << c.text;
        CodeTree_Free(&root, false);
        Code_FreeSymbols(symbols);
        Code_FreeTokens(tokens);
    }
}

TEST(CodeCompiler, ErrorsNameTheLineAndPosition)
{
    struct Case
    {
        const char* text;
        const char* message;
        int line;
        int column;
    } cases[] = {
        {"a = 1;\nb = @", "Unexpected symbol.", 2, 5},
        {"a = foo(1)", "Unknown function or script: foo", 1, 5},
        {"{ } a = 1", "Program ends before end of the code.", 1, 5},
        {"a[1,2,3] = 0", "Only 1- and 2-dimensional arrays are supported.", 1, 7},
        {"out(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "Wrong number of arguments to function or script.", 1, 44},
        {"x = twice(1, 2)", "Wrong number of arguments to function or script.", 1, 15},
        {"var x", "Cannot redeclare a builtin variable.", 1, 5},
        {"x = 1 / 0", "Division by 0.", 1, 7},
        {"x = 'a' < 1", "Cannot compare arguments.", 1, 9},
        {"('a').x = 1", "Left hand side must be a real value.", 1, 3},
        {"do x = 1", "Keyword until expected.", 1, 9},
        {"for i = 0", "Symbol ( expected.", 1, 5},
        {"x = (1", "Symbol ) expected.", 1, 7},
        {"{ x = 1", "Symbol  } expected.", 1, 8},
        {"switch x case", "Symbol {  expected.", 1, 10},
        {"x + 1", "Assignment operator expected.", 1, 3},
        {"1 = 2", "Variable name expected.", 1, 1},
        {"x = )", "Unexpected symbol in expression.", 1, 5},
        {"if", "Unexpected symbol in expression.", 1, 3},
    };
    ScriptHarness h;
    for (const Case& c : cases)
    {
        std::string out = h.Run(c.text, true);
        char where[64];
        std::snprintf(where, sizeof where, "line %d:", c.line);
        EXPECT_NE(out.find("compile: Error in code at "), std::string::npos) << c.text << " -> " << out;
        EXPECT_NE(out.find(where), std::string::npos) << c.text << " -> " << out;
        std::string tail = "at position " + std::to_string(c.column) + ": " + c.message;
        EXPECT_NE(out.find(tail), std::string::npos) << c.text << " -> " << out;
    }
}

// A name compiles to the index of the first kind that has it (objects before time lines before
// scripts before rooms), the lowest index among equal names, as the tables stand at that compile.
TEST(CodeCompiler, ResourceNamesTakeTheFirstKindAndTheLowestIndex)
{
    ScriptHarness h;
    FormWriter w = MinimalGame();
    w.AddObject("dup");
    w.AddObject("solo");
    w.AddObject("dup");
    w.timeLines = {FormTimeLine{"t0", {}}, FormTimeLine{"dup", {}}};
    w.scripts = {FormScript{"s0", -1, ""}, FormScript{"s1", -1, ""}, FormScript{"dup", -1, ""}};
    w.AddRoom("dup");
    ASSERT_TRUE(LoadContainer(w.Build()));
    struct Step
    {
        void (*change)();
        const char* dup;
    } steps[] = {
        {[] {}, "0"},
        {[] { Object_Delete(0); }, "2"},
        {[] { Object_Delete(2); }, "1"},   // the time line
        {[] { TimeLine_Delete(1); }, "2"}, // the script
        {[] { Object_Add(); }, "2"},       // "__newobject3" hides nothing
    };
    for (const Step& s : steps)
    {
        s.change();
        for (bool tree : {false, true})
        {
            EXPECT_EQ(h.Eval("dup", tree), s.dup) << (tree ? "tree" : "byte code");
            EXPECT_EQ(h.Eval("solo", tree), "1");
            EXPECT_EQ(h.Eval("room0", tree), "0");
        }
    }
    EXPECT_EQ(h.Eval("__newobject3", false), "3");
}

TEST(CodeCompiler, LimitsAreCompileErrorsNotCrashes)
{
    ScriptHarness h;
    std::string deep = "x = " + std::string(500, '(') + "1" + std::string(500, ')');
    EXPECT_NE(h.Run(deep.c_str(), true).find("nested too deeply"), std::string::npos);
    std::string blocks = std::string(300, '{') + std::string(300, '}');
    EXPECT_NE(h.Run(blocks.c_str(), true).find("nested too deeply"), std::string::npos);
    std::string word = "x = " + std::string(600, 'a');
    EXPECT_NE(h.Run(word.c_str(), true).find("too long"), std::string::npos);
    std::string locals = "var";
    for (int i = 0; i <= COMPILER_LOCALS_MAX; ++i)
        locals += " v" + std::to_string(i);
    EXPECT_NE(h.Run(locals.c_str(), true).find("Too many local variables."), std::string::npos);
}

TEST(CodeCompiler, DeepAndLongTextsCompileOrAreRefusedWithoutCrashing)
{
    ScriptHarness h;
    // 10,000 nested parentheses are refused at the nesting limit.
    std::string parens = "x = " + std::string(10000, '(') + "1" + std::string(10000, ')');
    // A chain of operators or member reads makes a tree as deep as the chain is long: to the
    // depth limit it compiles and runs under both interpreters; past it, as a program or an
    // expression, it is refused.
    constexpr int kFits = COMPILER_TREE_DEPTH_MAX - 10, kPast = COMPILER_TREE_DEPTH_MAX + 10;
    std::string sum = "y = 0; x = y", members = "v = self; w = v";
    for (int i = 0; i < kFits; ++i)
    {
        sum += " + 1";
        members += ".v";
    }
    sum += "; out(x)";
    members += "; out(w)";
    std::string deepSum = "y", deepMembers = "v";
    for (int i = 0; i < kPast; ++i)
    {
        deepSum += " + 1";
        deepMembers += ".v";
    }
    for (bool tree : {false, true})
    {
        EXPECT_NE(h.Run(parens.c_str(), tree).find("nested too deeply"), std::string::npos);
        EXPECT_EQ(h.Run(sum.c_str(), tree), std::to_string(kFits) + ";");
        EXPECT_EQ(h.Run(members.c_str(), tree), "-1;");
        for (const std::string& deep : {deepSum, deepMembers})
        {
            EXPECT_NE(h.Run(("x = " + deep).c_str(), tree).find("Expression is too complex."), std::string::npos);
            EXPECT_NE(h.Eval(deep.c_str(), tree).find("Expression is too complex."), std::string::npos);
        }
    }
}

TEST(CodeCompiler, ALongProgramIsItsStatementsCodeInTurn)
{
    ScriptHarness h;
    // Byte code is made statement by statement as the parser reads them: a program of n copies
    // of some statements is n copies of their code (branches are relative).
    const char* piece = "q = q * 3 + 1; if (q > 9) { q = twice(q) div 3 } else repeat (2) q += 1;\n";
    std::vector<uint32_t> one = Words(piece);
    ASSERT_FALSE(one.empty()) << CodeErrorText;
    constexpr int kCopies = 5000;
    std::string program;
    for (int i = 0; i < kCopies; ++i)
        program += piece;
    std::vector<uint32_t> all = Words(program.c_str());
    ASSERT_EQ(all.size(), one.size() * kCopies);
    for (size_t at = 0; at < all.size(); ++at)
        ASSERT_EQ(all[at], one[at % one.size()]) << at;
}

TEST(CodeCompiler, ByteCodeAndTreeCompilesReportTheSameFirstError)
{
    // The tree path parses the whole program, then checks it; the byte-code path checks and
    // generates each statement as it is parsed. Either way the error is the parse's first, else
    // the checks' first, and a program that fails declares no globalvar name.
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"x = 1 / 0; y = (", "at position 17: Unexpected symbol in expression."},
        {"x = 1 / 0;\ny = 2 mod 0", "at position 7: Division by 0."},
        {"globalvar gv1; x = 'a' < 1; y = (", "at position 34: Unexpected symbol in expression."},
        {"globalvar gv2; { var v; v = 1 } x = 'a' < 1", "at position 41: Cannot compare arguments."},
        {"{ x = 1; y = 2 / 0; } z = (", "at position 23: Program ends before end of the code."},
        {"{ x = 1; y = 2 / 0; z = 3 mod 0 }", "at position 16: Division by 0."},
    };
    ScriptHarness h;
    for (const Case& c : cases)
    {
        std::string tree = h.Run(c.text, true);
        EXPECT_NE(tree.find(c.message), std::string::npos) << c.text << " -> " << tree;
        EXPECT_EQ(h.Run(c.text, false), tree) << c.text;
    }
    for (const char* name : {"gv1", "gv2"})
        EXPECT_FALSE(Variable_IsGlobalDeclared(Code_Variable_FindOrAdd(name))) << name;
}

TEST(CodeCompiler, CompileNamesConstantsAndRecompiling)
{
    ScriptHarness h;
    CCode sum("3 + 4", 1);
    ASSERT_TRUE(sum.Compile("two words\there"));
    EXPECT_STREQ(sum.m_name, "two_words_here");
    EXPECT_EQ(sum.m_kind, CODE_CONSTANT);
    Value result = Value_MakeUndefined();
    EXPECT_TRUE(Code_Execute(h.self, h.other, &sum, result));
    EXPECT_EQ(result.real, 7.0);
    EXPECT_FALSE(sum.Compile("again"));
    EXPECT_NE(std::string(CodeErrorText).find("Internal Error: Recompiling compiled code."), std::string::npos);
    EXPECT_EQ(h.Eval("", true), "0");
    EXPECT_EQ(h.Eval("$FF + 0.25", true), "255.25");
}

namespace
{
// Programs whose transcript is the same under both interpreters.
struct ProgramCase
{
    const char* text;
    const char* expected;
};
const ProgramCase kPrograms[] = {
    {"out(1 + 2 * 3, 7 div 2, -7 mod 3, 1 << 33, 5 & 3 | 8, 6 ^ 3, ~0, 10 / 4)", "7,3,-1,2,9,5,-1,2.5;"},
    {"out(3 * 'ab', 0 * 'ab', 'x' + 'y', 'b' > 'a', 'a' == 'a')", "ababab,,xy,1,1;"},
    {"if 0.5 out('then') else out('else'); i = 0; while (i < 0.5) { i += 0.25; } out(i)", "else;0.5;"},
    {"repeat (-3) out('never'); repeat (2.5) out('r')", "r;r;"},
    {"switch (2) { case 1: out(1); default: out('d'); case 2: out(2); break; case 3: out(3) }", "d;2;"},
    {"switch ('b') { case 'a': out('a') case 'b': out('b') }", "b;"},
    {"for (i = 0; i < 10; i += 1) { if i == 2 continue; if i == 4 break; out(i) }", "0;1;3;"},
    {"i = 0; do { i += 1; } until (i >= 3) out(i)", "3;"},
    {"a[3] = 7; a[1, 2] = 5; out(a[3], a[1, 2], a[0])", "7,5,0;"},
    {"var s; s = ''; for (i = 0; i < 3; i += 1) s += 'ab'; out(s)", "ababab;"},
    {"x = 5; x -= 2; x *= 4; x /= 3; x |= 1; x &= 7; x ^= 2; out(x)", "7;"},
    {"global.g = 3; globalvar h; h = 4; out(global.g, global.h, g)", "3,4,0;"},
    {"other.v = 2; out(other.v); with (other) out(v); exit; out('no')", "2;2;"},
    {"out(twice(21)); out(1 && 0, 1 || 0, 1 xor 1, !0)", "42;0,1,0,1;"},
    // An int (a truth value made a number) beside a constant too large for an int, on either side.
    {"j = 0; out((j < 1) * 3000000000, !j + 3000000000, 3000000000 * !j, (j < 1) - 3000000000)",
     "3000000000,3000000001,3000000000,-2999999999;"},
    // An empty statement in the place of a body or branch.
    {"if 1 ; else out('no'); if 0 out('no') else ; while (0) ; with (other) ; repeat (2) ; "
     "do ; until (1) for (i = 0; i < 3; i += 1) ; { ; } out(i)",
     "3;"},
};
} // namespace

TEST(CodeTree, ProgramsRunFromTextUnderBothInterpreters)
{
    ScriptHarness h;
    for (bool tree : {true, false})
        for (const ProgramCase& c : kPrograms)
            EXPECT_EQ(h.Run(c.text, tree), c.expected) << c.text << (tree ? " (tree)" : " (byte code)");
}

TEST(CodeTree, RuntimeErrorsAreRecordedAtTheirPosition)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"x = 1 / y", "at position 7: Division by 0."},
        {"x = 7 div y", "at position 7: Division by 0."},
        {"x = 1 mod y", "at position 7: Modulo by 0."},
        {"y = 1; x = 'a' + y", "Wrong type of arguments to +."},
        {"y = 1; x = y < 'a'", "Cannot compare arguments."},
        {"if 'a' x = 1", "Expression expected"},
        {"repeat 'a' x = 1", "Repeat count must be a number"},
        {"with ('a') x = 1", "Object id expected"},
        {"with (global) x = 1", "Cannot use global in with statement."},
        {"a[-1] = 1", "Negative array index"},
        {"a[32000] = 1", "Array index >= 32000"},
        {"x = noone.y", "Unknown variable y"},
        {"noone.y = 1", "Cannot assign to the variable"},
        {"case 1: x = 1", "Case statement only allowed inside switch statement."},
    };
    ScriptHarness h;
    for (const Case& c : cases)
    {
        std::string out = h.Run(c.text, true);
        EXPECT_EQ(out.rfind("run: ", 0), 0u) << c.text << " -> " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.text << " -> " << out;
    }
}

// Texts made by + and * stop at STRING_LENGTH_MAX with a script error; shorter results are
// unchanged (the tree rounds a repetition count, halves to even). A count in a variable keeps the
// repetition from being folded at compile time.
TEST(CodeTree, TextsFromPlusAndTimesStopAtTheirBoundOnBothInterpreters)
{
    struct Case
    {
        const char* text;
        const char* expected; // the transcript, or the start of an error report
    } cases[] = {
        {"out(5 * 'abc', 2.5 * 'xy', 3.5 * 'xy', -1 * 'xy', 10000000000000 * '')", "abcabcabcabcabc,xyxy,xyxyxyxy,,;"},
        {"s = 'ab'; repeat (7) s += s; out(s == 128 * 'ab')", "1;"},
        {"s = 33554432 * 'abcdefgh'; s += 'x'; out('no')", "run: "},
        {"n = 67108865; s = n * 'abcd'; out('no')", "run: "},
        {"n = 10000000000000; s = n * 'a'; out('no')", "run: "},
        {"s = 10000000000 * 'a'", "compile: "},
    };
    ScriptHarness h;
    for (bool tree : {true, false})
        for (const Case& c : cases)
        {
            const char* where = tree ? " (tree)" : " (byte code)";
            const std::string out = h.Run(c.text, tree);
            // The byte-code interpreter reports a run error in the error report, not in the run's answer.
            const bool runError = std::strncmp(c.expected, "run: ", 5) == 0;
            const std::string report = runError && !tree ? Error_LastReportForTest() : out;
            if (runError && !tree)
            {
                EXPECT_EQ(out, "") << c.text << where;
            }
            else
            {
                EXPECT_EQ(out.rfind(c.expected, 0), 0u) << c.text << where << " -> " << out.substr(0, 200);
            }
            if (c.expected[std::strlen(c.expected) - 1] == ' ')
            {
                EXPECT_NE(report.find(STRING_TOO_LONG_ERROR), std::string::npos) << c.text << where;
            }
        }
    // A count known only at run time: byte code truncates it, the tree rounds it (the
    // documented difference).
    const char* counted = "n = 2.6; m = 3.5; out(n * 'ab', m * 'ab')";
    EXPECT_EQ(h.Run(counted, false), "abab,ababab;");
    EXPECT_EQ(h.Run(counted, true), "ababab,abababab;");
}

// With a step budget (the fuzz targets set one) endless loops of both interpreters end cleanly.
TEST(CodeTree, AStepBudgetEndsEndlessLoops)
{
    ScriptHarness h;
    for (bool tree : {true, false})
        for (const char* text : {"while (true) {}", "do { n = 1 } until (false)", "repeat (1000000000) { n = 2 }"})
        {
            CodeTreeStepBudget = VMStepBudget = 5000;
            EXPECT_EQ(h.Run(text, tree), "") << text << (tree ? " (tree)" : " (byte code)");
            if (tree)
            {
                EXPECT_EQ(h.Run("out(1)", tree), "") << "a spent budget stays spent";
            }
            CodeTreeStepBudget = VMStepBudget = 0;
        }
    EXPECT_EQ(h.Run("out(1)", true), "1;");
}

TEST(CodeTree, ReadingUnsetVariablesFollowsTheOption)
{
    ScriptHarness h;
    Options.unsetVariableErrors = true;
    EXPECT_EQ(h.Run("out(never_set)", true), "0;");
    Options.unsetVariableErrors = false;
    EXPECT_EQ(h.Run("out(never_set2)", true), "0;");
}

TEST(CodeTree, OldExecRunsNothingForCodeMadeByIndex)
{
    ScriptHarness h;
    CodeUseTreeMode = true;
    CCode byIndex(5, 0);
    Value result = Value_MakeReal(3);
    EXPECT_TRUE(Code_Execute(h.self, h.other, &byIndex, result));
    CCode raw("x = 1", 0);
    EXPECT_FALSE(Code_Execute(h.self, h.other, &raw, result));
    EXPECT_NE(std::string(CodeErrorText).find("Internal Error: Executing non-compiled code->"), std::string::npos);
    CodeUseTreeMode = false;
    Value_Release(result);
}

TEST(CodeTree, LibraryInitCodeRunsOnceAndReportsCompileErrors)
{
    ScriptHarness h;
    EXPECT_FALSE(Library_RunInitCode());
    Library_AddInitCode("out('lib')");
    Library_AddInitCode("");
    EXPECT_TRUE(Library_RunInitCode());
    EXPECT_EQ(ScriptTranscript(), "lib;");
    Library_FreeInitCode();
    Library_AddInitCode("x = @");
    ErrorAborted = false;
    Library_RunInitCode();
    EXPECT_NE(std::string(ErrorLast ? ErrorLast : "").find("COMPILATION ERROR in library initialization code"),
              std::string::npos);
    Library_FreeInitCode();
    Error_ResetState();
    RoomChangeState = -1;
}

TEST(CodeGenerator, EncodingsOfTheInstructionWords)
{
    ScriptHarness h;
    int32_t x = Code_Variable_FindOrAdd("q");
    // q = 5: push.e 5, then pop.v with the value's type .i, selector -6 and the reference word.
    std::vector<uint32_t> w = Words("q = 5");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], 0xC00F0005u);
    EXPECT_EQ(w[1], 0x4125FFFAu);
    EXPECT_EQ(w[2], static_cast<uint32_t>(x) | 0xA0000000u);
    // Wider constants: push.i with an operand, push.d with 8 bytes.
    EXPECT_EQ(Words("q = 70000")[0], 0xC0020000u);
    EXPECT_EQ(Words("q = 0.5")[0], 0xC0000000u);
    // repeat and exit: dup.i, sle(.i,.i), sub, conv.i.b, popz.i and exit.i.
    w = Words("repeat (q) { q = q * q + 1; exit }");
    for (uint32_t word : {0x82020000u, 0x12220000u, 0x03420000u, 0x9F020000u, 0x9E020000u, 0x09220000u})
        EXPECT_TRUE(Has(w, word)) << std::hex << word;
    // A break out of a with leaves it through popenv 0xF0; a call statement drops its Value.
    w = Words("with (other) { break } out(1)");
    EXPECT_TRUE(Has(w, 0xBCF00000u));
    EXPECT_TRUE(Has(w, 0x9F050000u));
    // return: ret.v.
    EXPECT_TRUE(Has(Words("return 1"), 0x9D050000u));
    // An expression that folds becomes a constant without byte code.
    CCode folded("1 + 2", 1);
    ASSERT_TRUE(folded.Compile("e"));
    EXPECT_EQ(folded.m_kind, CODE_CONSTANT);
    EXPECT_EQ(folded.m_code, nullptr);
}

TEST(CodeGenerator, CompoundAssignmentRunsTheIndexOnce)
{
    ScriptHarness h;
    for (bool tree : {false})
        EXPECT_EQ(h.Run("a[out('i')] = 5; a[out('i')] += 2; out(a[1])", tree), "i;i;7;");
}

TEST(CodeGenerator, EveryWayOutLeavesTheStackAsFound)
{
    ScriptHarness h;
    const char* programs[] = {
        "repeat (3) { switch (1) { case 1: with (self) { exit } } }",
        "repeat (3) { switch ('a') { case 'a': with (other) { break } } out('r') }",
        "for (i = 0; i < 3; i += 1) { repeat (2) { switch (i) { case 1: continue; default: break } } }",
        "while (1) { with (self) { with (other) { repeat (4) { switch ('s') { default: return 'v' } } } } }",
        "do { with (self) { continue } } until (1) out('d')",
    };
    for (const char* p : programs)
    {
        std::string out = h.Run(p, false);
        EXPECT_EQ(out.find("run:"), std::string::npos) << p << " -> " << out;
        EXPECT_EQ(VM_LastRunLeftover(), 0) << p;
        // The tree agrees.
        EXPECT_EQ(h.Run(p, true), out) << p;
    }
    // A returned value stays on top as the run's result.
    EXPECT_EQ(h.Eval("'x' + 'y'", false), "xy");
}

TEST(CodeVM, OperationsOnIntegersAndValues)
{
    struct Case
    {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"q + 0.5", "5.5"},           // a Value holding 5 plus a double
        {"q div 2", "2"},             // rem on a Real Value and an int
        {"7.9 div q", "1"},
        {"-7 mod q", "-2"},
        {"7.5 mod 2 + q * 0", "1.5"},
        {"q << 33", "10"},            // a double shifted by a 64-bit count
        {"(0.1 + 0.2 + q * 0) == 0.3", "1"},
        {"'abc' + s", "abc"},
        {"3 * s2", "xyxyxy"},
        {"s2 == 'xy'", "1"},
        {"s2 < 'xz'", "1"},
        {"!q", "0"},
        {"~q", "-6"},
        {"q * 1000003 mod 7", "6"},   // whole Reals: the integer remainder
        {"(0 - q) mod 3", "-2"},      // negative and fractional ones: fmod's sign and value
        {"(0 - q * 2) mod q", "-0"},
        {"(q + 0.5) mod 2", "1.5"},
        {"q < 5.00000000001", "0"},   // comparisons keep the epsilon
        {"q == 5.00000000001", "1"},
        {"q * 2147483647 + q", "10737418240"},
    };
    ScriptHarness h;
    h.Run("q = 5; s = ''; s2 = 'xy'", false);
    for (const Case& c : cases)
        EXPECT_EQ(h.Eval(c.expr, false), c.expected) << c.expr;
    // Stores into variables and elements: a text slot taking a number, a copy of an array that
    // must not write through to the original, an element past the end growing the array.
    EXPECT_EQ(h.Run("var t; t = 'ab'; t = q; r[0] = 1; r2 = r; r2[0] = 9; r[2] = t; out(t + 1, r[0], r2[0], r[2])", false),
              "6,1,9,5;");
    // Division by zero is a fatal interpreter error naming the handler.
    EXPECT_EQ(h.Run("z = 0; q = 1 / z", false), "");
    EXPECT_NE(std::string(Error_LastReportForTest()).find("DoDiv :: Divide by zero"), std::string::npos);
}

TEST(CodeVerifier, AcceptsGeneratedCodeAndRefusesHostileBytes)
{
    ScriptHarness h;
    // Everything the generator makes passes.
    for (const ProgramCase& c : kPrograms)
    {
        CCode code(c.text, 0);
        ASSERT_TRUE(code.Compile("v"));
        char why[160];
        EXPECT_TRUE(VM_Verify(code.m_code->m_data, code.m_code->m_size, code.m_stringCount, why, sizeof why))
            << c.text << ": " << why;
    }
    int32_t q = Code_Variable_FindOrAdd("q");
    uint32_t ref = static_cast<uint32_t>(q) | 0xA0000000u;
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
    } cases[] = {
        {"unknown opcode", {0x20000000u}},
        {"operand past the end", {0xC0020000u}},
        {"underflow", {0x9F020000u}},
        {"wrong type popped", {0xC00F0001u, 0x9F050000u}},
        {"branch into an operand", {0xB7000002u, 0xC0020000u, 7u}},
        {"branch past the end", {0xB7000009u}},
        {"non-Value left at the end", {0xC00F0001u}},
        {"popenv without pushenv", {0xBCF00000u}},
        {"pushenv left open", {0xC00F0001u, 0xBB000002u, 0x9E020000u}},
        {"call of a missing built-in", {0xDA020000u, 999u}},
        {"call with a wrong count", {0xDA020000u, 1u, 0x9F050000u}},
        {"missing variable", {0xC005FFFFu, 0xA0000000u | 150000u, 0x9F050000u}},
        {"string index out of range", {0xC0060000u, 3u, 0x9F060000u}},
        {"paths that disagree", {0xC00F0001u, 0xC00F0001u, 0x03420000u, 0xB8000002u, 0x9F020000u, 0xC00F0001u,
                                  0x03520000u, 0x9F050000u}},
        {"ret of a non-Value", {0xC00F0001u, 0x9D020000u}},
    };
    for (const Case& c : cases)
    {
        char why[160] = "";
        EXPECT_FALSE(VM_Verify(reinterpret_cast<const uint8_t*>(c.words.data()),
                               static_cast<int32_t>(c.words.size() * 4), 0, why, sizeof why))
            << c.what;
        EXPECT_NE(std::string(why).find("position"), std::string::npos) << c.what;
    }
    // A tiny valid program: q = 1; push q; popz.
    std::vector<uint32_t> ok = {0xC00F0001u, 0x4125FFFFu, ref, 0xC005FFFFu, ref, 0x9F050000u};
    EXPECT_TRUE(VM_Verify(reinterpret_cast<const uint8_t*>(ok.data()), 24, 0, nullptr, 0));
}

TEST(CodeListing, InstructionLinesAndSourceLines)
{
    ScriptHarness h;
    int32_t q = Code_Variable_FindOrAdd("q");
    uint32_t ref = static_cast<uint32_t>(q) | 0xA0000000u;
    // push.e -3; call out (built-in 0) with one argument; pop.v.i q; b back two words.
    std::vector<uint32_t> words = {0xC00FFFFDu, 0xDA020001u, 0u, 0x4125FFFFu, ref, 0xB7FFFFFEu};
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    TErrStreamConsole out;
    int32_t at = 0;
    while (at < static_cast<int32_t>(words.size() * 4))
        at = VM_ListInstruction(bytes, at, &out);
    std::string text = out.Text();
    EXPECT_NE(text.find("00000000 : fdff0fc0" + std::string(17, ' ') + "push.e    -3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("call.i    out\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pop.v.i   $q$\n"), std::string::npos) << text;
    EXPECT_NE(text.find("00000014 : feffffb7" + std::string(17, ' ') + "b         0x0000000c\n"), std::string::npos) << text;

    const char* source = "a = 1;\nb = 2;\nc = 3;\n#line main 40\nd = 4;\ne = 5;\n";
    struct Case
    {
        int32_t sourcePos;
        int32_t line;
        const char* text;
    } cases[] = {{15, 3, "c = 3;"}, {36, 40, "d = 4;"}, {43, 41, "e = 5;"}};
    for (const Case& c : cases)
    {
        int32_t table[2] = {0, c.sourcePos};
        VMBuffer debug(reinterpret_cast<uint8_t*>(table), 8, false);
        const int32_t* entry = DebugInfo_FindEntry(&debug, 12);
        char* name = nullptr;
        EXPECT_EQ(Source_GetLine(entry, source, &name), c.line) << c.sourcePos;
        EXPECT_STREQ(Source_GetLineText(entry, source), c.text);
        if (c.line >= 40)
        {
            EXPECT_STREQ(name, "main");
        }
        if (name) MemoryManager_Free(name);
    }
    VMBuffer empty(nullptr, 0, false);
    EXPECT_EQ(DebugInfo_FindEntry(&empty, 0), nullptr);
    EXPECT_EQ(Source_GetLine(nullptr, source, nullptr), -1);
    EXPECT_STREQ(Source_GetLineText(nullptr, source), "<unknown source line>");
}

TEST(CodeVM, RealsAtAndPastTheIntEndsTakeTheDefinedConversions)
{
    // The whole-number operators truncate reals to integers: at the ends of the int ranges, past
    // them, infinite and NaN, both interpreters must take the checked conversions (the test build
    // stops at an out-of-range cast) and answer every operator.
    const char* values[] = {"2147483647.5", "2147483648", "-2147483648.5", "-2147483649", "4294967296.5",
                            "9223372036854775807", "10; repeat (8) q = q * q", "10; repeat (9) q = q * q",
                            "-10; repeat (9) q = q * q", "10; repeat (9) q = q * q; q = q - q"};
    ScriptHarness h;
    for (const char* v : values)
        for (bool tree : {false, true})
        {
            const std::string program = std::string("q = ") + v +
                                        "; out(q div 1, q mod 3, q & 1, q | 0, q ^ 1, q << 1, q >> 1, ~q, !q, 7 div q,"
                                        " 7 mod q, 1 << q)";
            const std::string out = h.Run(program.c_str(), tree);
            EXPECT_EQ(std::count(out.begin(), out.end(), ','), 11) << v << (tree ? " (tree)" : "") << ": " << out;
        }
}
