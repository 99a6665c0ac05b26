// Games made by script_pack: the same programs as a byte-code game (scripts, recursion, strings
// from STRG) and as a source-text game under both interpreters, loaded as the runner loads them;
// and the runner itself playing packed games to their end.
#include "Code/Code_Pump.h"
#include "Code/Code_Object.h"
#include "Code/Code_Text.h"
#include "Code/VM_Exec.h"
#include "Function/Function_Register.h"
#include "Room/Room_Main.h"
#include "Runner/Runner_FormWriter.h"
#include "ScriptHarness.h"
#include "ScriptPack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* kRoomCode = R"(
var s, i, j, t;
s = '';
for (i = 0; i < 5; i += 1) { s += string_of(i); }
out(s);
for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) grid[i, j] = i * 10 + j;
t = 0;
for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) t += grid[i, j];
out(t, grid[2, 3]);
k = 0; repeat (10) { k += 1; if k mod 2 == 0 continue; if k > 7 break; }
out(k);
switch ('b') { case 'a': out('a'); break; case 'b': out('b'); default: out('d') }
with (self) out('with');
)";

std::string RunRoomCode()
{
    ScriptTranscript().clear();
    CRoom* room = Room_Get(0);
    if (!room || !room->creation_code) return "no room code";
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    Value result = Value_MakeUndefined();
    bool ok = Code_Execute(&self, &self, room->creation_code, result);
    Value_Release(result);
    return ok ? ScriptTranscript() : std::string("run: ") + (CodeErrorText ? CodeErrorText : "");
}

// Loads as the runner does, with the built-in variables in place (argument0 and friends).
bool LoadPacked(const std::vector<uint8_t>& bytes)
{
    ResetGameState();
    BuiltinVariables_Init();
    Variable_InitGlobals();
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
}

void F_StringOf(Value& result, CInstance*, CInstance*, int, Value* args)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", Value_AsReal(args[0]));
    Value_SetString(result, buf);
}
} // namespace

TEST(ScriptPack, ByteCodeAndSourceTextGamesAgree)
{
    ScriptHarness h;
    Code_Function_Add("string_of", F_StringOf, 1);
    const std::string expected = "01234;138,23;9;b;d;with;";

    ScriptPackGame source;
    source.sourceText = true;
    source.roomCode = kRoomCode;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ScriptPack_Build(source, bytes, error)) << error;
    for (bool tree : {false, true})
    {
        CodeUseTreeMode = tree;
        ASSERT_TRUE(LoadPacked(bytes));
        EXPECT_FALSE(GameLoad.byteCodePresent);
        EXPECT_EQ(RunRoomCode(), expected) << (tree ? "tree" : "byte code");
    }
    CodeUseTreeMode = false;

    ScriptPackGame game;
    game.roomCode = std::string(kRoomCode) + "out(fib(15), greet('ab', 3));";
    game.scripts = {{"fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"},
                    {"greet", "var r; r = ''; repeat (argument1) r += argument0 + '-'; return r;"}};
    ASSERT_TRUE(ScriptPack_Build(game, bytes, error)) << error;
    ASSERT_TRUE(LoadPacked(bytes));
    EXPECT_TRUE(GameLoad.byteCodePresent);
    EXPECT_EQ(RunRoomCode(), expected + "610,ab-ab-ab-;");

}

// Script calls nest as deep on the tree as in byte code: 4,000 calls inside each other return; the
// 4,001st passes the limit and the whole run ends there, with the box naming the calling code
// (printed: nobody is there to close it), so that nothing after it runs. The second script calls
// itself from inside a switch, a loop and a with, whose tree frames take the most stack.
TEST(ScriptPack, DeepRecursionStopsCleanlyOnBothInterpreters)
{
    ScriptHarness h;
    const char* const bodies[] = {
        "if argument0 <= 0 return 0; return down(argument0 - 1) + 1;",
        "if argument0 <= 0 return 0; var r;"
        " switch (1) { case 1: repeat (1) with (self) r = down(argument0 - 1) + 1; } return r;",
    };
    ScriptPackGame game;
    game.roomCode = "out(down(3999)); out(down(4000)); out('after');";
    for (const char* body : bodies)
        for (bool tree : {false, true})
        {
            game.scripts = {{"down", body}};
            game.sourceText = tree;
            CodeUseTreeMode = tree;
            std::vector<uint8_t> bytes;
            ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
            testing::internal::CaptureStderr();
            EXPECT_EQ(RunRoomCode(), "3999;") << (tree ? "tree: " : "byte code: ") << body;
            const std::string boxes = testing::internal::GetCapturedStderr();
            EXPECT_NE(boxes.find("[Stack overflow...] down"), std::string::npos) << boxes;
        }
    CodeUseTreeMode = false;
}

namespace
{
// The runner's pump during a quit: both interpreters stop on the answer.
int QuitPump()
{
    return 1;
}
} // namespace

// A quit seen during a loop inside a called script ends the whole run on both interpreters: the
// caller neither goes on with a value the script never returned nor runs its next statements, and
// the next run starts afresh.
TEST(ScriptPack, AQuitDuringALoopEndsTheWholeRun)
{
    ScriptHarness h;
    Code_Function_Add("string_of", F_StringOf, 1);
    ScriptPackGame game;
    game.roomCode = "repeat (2) out('deep=' + string_of(spin())); out('after the call');";
    for (const char* loop : {"while (true) n += 1;", "do { n += 1 } until (false);", "for (n = 0; true; n += 1) {}",
                             "repeat (1000000000) n += 1;"})
        for (bool tree : {false, true})
        {
            game.scripts = {{"spin", std::string("var n; n = 5; ") + loop + " return -1;"}};
            game.sourceText = tree;
            CodeUseTreeMode = tree;
            std::vector<uint8_t> bytes;
            ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
            CodePump_SetHook(QuitPump);
            EXPECT_EQ(RunRoomCode(), "") << (tree ? "tree: " : "byte code: ") << loop;
            CodePump_SetHook(nullptr);
            EXPECT_EQ(h.Run("out(1)", tree), "1;") << loop;
        }
    CodeUseTreeMode = false;
}

namespace
{
// n terms of a sum whose first term is `first`: the parser nests them to the left, so that `first`
// is evaluated at the bottom of n levels of the tree.
std::string DeepSum(const std::string& first, int n)
{
    std::string s = first;
    for (int i = 1; i < n; ++i)
        s += "+1";
    return s;
}
} // namespace

// An expression recurses on the machine stack as deep as the compiler lets it (5,000 levels): a
// script whose every level sums 4,900 terms with its call to itself at the bottom exhausts the
// tree's stack long before 4,000 calls, from whatever depth the code that calls it starts. The
// run stops there with the box and nothing after it runs (the sanitizer build's frames are the
// largest: an unchecked recursion overruns the stack there).
TEST(ScriptPack, DeepExpressionsStopWithTheBoxFromAnyStartingDepth)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.sourceText = true;
    game.scripts = {{"sum", "if argument0 <= 0 return 0; return " + DeepSum("sum(argument0 - 1)", 4900) + ";"}};
    CodeUseTreeMode = true;
    for (int start : {1, 2, 1850, 4900})
    {
        game.roomCode = "out(" + DeepSum("sum(4000)", start) + "); out('after');";
        std::vector<uint8_t> bytes;
        ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunRoomCode(), "") << start;
        const std::string boxes = testing::internal::GetCapturedStderr();
        EXPECT_NE(boxes.find("[Stack overflow...] sum"), std::string::npos) << start << "\n" << boxes;
    }
    EXPECT_EQ(h.Run("out(1)", true), "1;");
    CodeUseTreeMode = false;
}

namespace
{
CCode* g_again = nullptr;
void F_Again(Value& result, CInstance* self, CInstance* other, int, Value*)
{
    Code_Execute(self, other, g_again, result);
}
} // namespace

// Code from text that runs itself again through a built-in nests on the C stack: past the limit
// the box is shown and every run of the nest returns.
TEST(ScriptPack, NestedTreeRunsStopWithTheBox)
{
    ScriptHarness h;
    Code_Function_Add("again", F_Again, 0);
    CodeUseTreeMode = true;
    CCode code("out('in'); again();", 0);
    ASSERT_TRUE(code.Compile("again_code"));
    g_again = &code;
    testing::internal::CaptureStderr();
    Value result = Value_MakeUndefined();
    Code_Execute(h.self, h.self, &code, result);
    Value_Release(result);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Stack overflow...] again_code"), std::string::npos);
    EXPECT_EQ(ScriptTranscript(), [] {
        std::string s;
        for (int i = 0; i <= TREE_RUN_DEPTH_MAX; ++i) s += "in;";
        return s;
    }());
    g_again = nullptr;
    CodeUseTreeMode = false;
}

namespace
{
// Loads a packed game with its side file, as the runner does when both lie side by side.
bool LoadPackedWithSide(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& side)
{
    ResetGameState();
    BuiltinVariables_Init();
    Variable_InitGlobals();
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Game_SetDebugData(side.data(), static_cast<uint32_t>(side.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
}
} // namespace

TEST(ScriptPack, SideFileGivesErrorsTheirSourceLines)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.roomCode = "out('before');\nout(inner(0));\nout('after');";
    game.scripts = {{"inner", "var z;\nz = argument0;\nreturn deeper(z);"},
                    {"deeper", "// nothing\n\nreturn 1 div argument0;"}};
    std::vector<uint8_t> bytes, side;
    std::string error;
    ASSERT_TRUE(ScriptPack_Build(game, bytes, error, &side)) << error;
    ASSERT_FALSE(side.empty());
    ASSERT_TRUE(LoadPackedWithSide(bytes, side));
    // Code by index takes its source from the side file.
    EXPECT_STREQ(Code_GetSourceText(Script_Get(1)->GetCode()), game.scripts[1].second.c_str());
    EXPECT_EQ(RunRoomCode(), "before;");
    std::string report = Error_LastReportForTest();
    for (const char* part :
         {" at deeper (line 3) - return 1 div argument0;\n", "stack frame is\ndeeper (line 3)\n",
          "called from - inner (line 3) - return deeper(z);\n", "called from - room0_creation (line 2) - out(inner(0));\n"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
}

TEST(ScriptPack, SideFileRecordsRoundTripAndBrokenOnesAreIgnored)
{
    ScriptHarness h;
    FormDebugFile file;
    file.code = {{std::string("a = 1;\nb = 2;"), {0, 0, 8, 7}}, {std::nullopt, {}}, {std::string(""), {}}};
    file.instanceNames = {{100001, "inst_one"}, {100002, ""}};
    std::vector<uint8_t> good = file.Build();
    ASSERT_TRUE(Game_SetDebugData(good.data(), static_cast<uint32_t>(good.size())));
    int32_t words = 0;
    const uint8_t* table = Game_DebugLineTable(0, &words);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(words, 4);
    EXPECT_EQ(Form_U32(table + 8), 8u);
    EXPECT_EQ(Form_U32(table + 12), 7u);
    EXPECT_STREQ(Game_DebugSource(0), "a = 1;\nb = 2;");
    EXPECT_EQ(Game_DebugSource(1), nullptr);
    EXPECT_STREQ(Game_DebugSource(2), "");
    EXPECT_EQ(Game_DebugLineTable(1, &words), nullptr);
    EXPECT_EQ(Game_DebugSource(3), nullptr);
    EXPECT_EQ(Game_DebugSource(-1), nullptr);
    EXPECT_STREQ(Game_DebugInstanceName(100001), "inst_one");
    EXPECT_STREQ(Game_DebugInstanceName(100002), "");
    EXPECT_EQ(Game_DebugInstanceName(100003), nullptr);

    // Damaged copies: every lookup answers nothing rather than reading past the file.
    auto chunkBody = [](std::vector<uint8_t>& f, const char* tag) -> uint8_t*
    {
        for (uint32_t at = 8; at + 8 <= f.size(); at += 8 + Form_U32(f.data() + at + 4))
            if (std::memcmp(f.data() + at, tag, 4) == 0) return f.data() + at + 8;
        return nullptr;
    };
    struct Damage
    {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, uint8_t* dbgi, uint8_t* scpt, uint8_t* inst);
    } damages[] = {
        {"length word", [](std::vector<uint8_t>& f, uint8_t*, uint8_t*, uint8_t*) { Form_PutU32(f.data() + 4, 1); }},
        {"table offsets past the end",
         [](std::vector<uint8_t>& f, uint8_t* d, uint8_t* s, uint8_t* i)
         {
             Form_PutU32(d + 4, static_cast<uint32_t>(f.size()) - 2);
             Form_PutU32(s + 4, 0xFFFFFFF0u);
             Form_PutU32(i + 8, static_cast<uint32_t>(f.size()));
         }},
        {"counts past the chunk",
         [](std::vector<uint8_t>&, uint8_t* d, uint8_t* s, uint8_t* i)
         {
             Form_PutU32(d, 0x40000000u);
             Form_PutU32(s, 1000);
             Form_PutU32(i, 0x20000000u);
         }},
        {"sizes inside the records",
         [](std::vector<uint8_t>& f, uint8_t* d, uint8_t* s, uint8_t* i)
         {
             Form_PutU32(f.data() + Form_U32(d + 4), 0x7FFFFFFEu); // line-table words
             Form_PutU32(f.data() + Form_U32(s + 4), 0xFFFFFFFBu); // text lengths
             Form_PutU32(f.data() + Form_U32(i + 8), 0xFFFFFFFFu);
         }},
        {"odd word count and no NUL",
         [](std::vector<uint8_t>& f, uint8_t* d, uint8_t* s, uint8_t* i)
         {
             Form_PutU32(f.data() + Form_U32(d + 4), 3);
             for (uint32_t text : {Form_U32(s + 4), Form_U32(i + 8)})
                 std::memset(f.data() + text + 4, 'x', (Form_U32(f.data() + text) + 4) & ~3u);
         }},
    };
    for (const Damage& damage : damages)
    {
        std::vector<uint8_t> bad = good;
        damage.apply(bad, chunkBody(bad, "DBGI"), chunkBody(bad, "SCPT"), chunkBody(bad, "INST"));
        Game_SetDebugData(bad.data(), static_cast<uint32_t>(bad.size()));
        EXPECT_EQ(Game_DebugLineTable(0, &words), nullptr) << damage.what;
        EXPECT_EQ(Game_DebugSource(0), nullptr) << damage.what;
        EXPECT_EQ(Game_DebugInstanceName(100001), nullptr) << damage.what;
    }
    Game_SetDebugData(nullptr, 0);
}

namespace
{
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command; its exit status (-1 when it did not exit normally).
int Exit(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// The tool and the runner as separate programs: each packed game plays to its end, exits 0 and
// writes what its code computed.
TEST(ScriptPack, RunnerPlaysPackedGamesToTheirEnd)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vantor_pack_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const char* body = R"(var f, s, i;
s = '';
for (i = 0; i < 4; i += 1) s += string(i * 2);
with (self) s += '!';
f = file_text_open_write('result.txt');
file_text_write_string(f, s + ' ' + string(FIB));
file_text_close(f);
game_end();
)";
    std::string byteCode = std::string("@script fib\nif argument0 < 2 return argument0;\n"
                                       "return fib(argument0 - 1) + fib(argument0 - 2);\n@room\n") + body;
    std::string sourceText = std::string("@room\n") + body;
    byteCode.replace(byteCode.find("FIB"), 3, "fib(12)");
    sourceText.replace(sourceText.find("FIB"), 3, "144");
    std::ofstream(dir / "bytecode.txt") << byteCode;
    std::ofstream(dir / "source.txt") << sourceText;
    const std::string bin = VANTOR_BINARY_DIR;
    ASSERT_EQ(Exit(bin + "/script_pack " + (dir / "bytecode.txt").string() + " " + (dir / "bytecode.win").string()), 0);
    ASSERT_EQ(Exit(bin + "/script_pack --source " + (dir / "source.txt").string() + " " + (dir / "source.win").string()),
              0);
    struct Run
    {
        const char* game;
        const char* extra;
    } runs[] = {{"bytecode.win", ""}, {"source.win", ""}, {"source.win", " -oldexec"}};
    for (const Run& r : runs)
    {
        fs::path result = dir / ".local/share/ScriptPack/result.txt";
        fs::remove(result);
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME=" + dir.string() +
                              " VANTOR_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 timeout -k 10 60 " + bin +
                              "/vantor -game " + (dir / r.game).string() + r.extra + " >" + (dir / "run.log").string() +
                              " 2>&1";
        EXPECT_EQ(Exit(command), 0) << r.game << r.extra << "\n" << ReadFile(dir / "run.log");
        EXPECT_EQ(ReadFile(result), "0246! 144") << r.game << r.extra;
    }
    fs::remove_all(dir);
}

// A run stopped by an error gives back the texts and Values on its value stack, in the failing
// script and in its callers (the leak checker watches this test), and the step budget's stop too.
TEST(ScriptPack, StoppedRunsReleaseWhatTheirStacksHold)
{
    ScriptHarness h;
    Code_Function_Add("string_of", F_StringOf, 1);
    ScriptPackGame game;
    game.roomCode = "out('keep' + string_of(inner(0)) + 'tail');";
    game.scripts = {{"inner", "var s; s = 'local'; return 'in' + string_of(3 + 1 div argument0);"},
                    {"spin", "var t; t = 'x'; while (true) { t = t + 'x'; if string_length_of(t) > 8 t = 'x'; }"}};
    Code_Function_Add("string_length_of",
                      [](Value& result, CInstance*, CInstance*, int, Value* args)
                      { Value_SetReal(result, args[0].Kind() == VALUE_STRING ? std::strlen(args[0].str) : 0); },
                      1);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ScriptPack_Build(game, bytes, error)) << error;
    ASSERT_TRUE(LoadPacked(bytes));
    EXPECT_EQ(RunRoomCode(), "");
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Divide by zero"), std::string::npos);
    // A run out of steps, deep in a loop with texts on the stack.
    VMStepBudget = 1000;
    Value result = Value_MakeUndefined();
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    Script_Perform(1, &self, &self, 0, result, nullptr);
    Value_Release(result);
    VMStepBudget = 0;
}

// An error inside a script ends the whole run with a fatal report of its message, where it
// happened, with the callers at their calls; nothing after it runs and every frame is given back.
// Byte code without a side file names the code only; the tree has its code's text, so it names
// lines too (never a value "ERROR" that the caller would go on with).
TEST(ScriptPack, InterpreterErrorsNameTheCodeAndTheCallStack)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.roomCode = "out('before'); out(inner(0)); out('after');";
    game.scripts = {{"inner", "var z; z = argument0;\nreturn deeper(z);"}, {"deeper", "return 1 div argument0;"}};
    const std::vector<const char*> parts[] = {
        {"FATAL ERROR in", "DoRem :: Divide by zero", "at deeper\n", "stack frame is\ndeeper\n",
         "called from - inner\n", "called from - room0_creation\n"},
        {"FATAL ERROR in", "Division by 0.", " at deeper (line 1) - return 1 div argument0;\n",
         "stack frame is\ndeeper (line 1)\n", "called from - inner (line 2) - return deeper(z);\n",
         "called from - Room.room0 (line 1) - out('before'); out(inner(0)); out('after');\n"},
    };
    for (bool tree : {false, true})
    {
        game.sourceText = tree;
        CodeUseTreeMode = tree;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
        RunRoomCode();
        EXPECT_EQ(ScriptTranscript(), "before;") << (tree ? "tree" : "byte code");
        const std::string report = Error_LastReportForTest();
        for (const char* part : parts[tree])
            EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
        EXPECT_EQ(ScriptArgumentCount, 0);
    }
    // After that error, code that cannot start its run still has its failure reported.
    CCode uncompiled("out(1);", 0);
    Value result = Value_MakeUndefined();
    EXPECT_FALSE(Code_ExecuteReport(h.self, h.self, &uncompiled, result));
    EXPECT_NE(std::string(Error_LastReportForTest()).find("non-compiled"), std::string::npos) << Error_LastReportForTest();
    CodeUseTreeMode = false;
}

namespace
{
// Text cases matched from every holder of the switch value (a local, an instance variable, a
// global, an expression, a script's argument): equal bytes in another text, the empty text, a
// prefix, a text of the case's length that differs late, another case of letter.
const char* const kSwitchCode = R"(
var loc, r;
loc = string_copy('xfallx', 2, 4);
inst = 'ju' + 'mp';
global.g = 'run';
r = '';
switch (loc) { case 'fal': r += 'x'; break; case 'fall': r += 'L'; break; default: r += '?'; }
switch (inst) { case 'jumq': r += 'x'; break; case 'jump': r += 'I'; break; default: r += '?'; }
switch (global.g) { case 'ru': r += 'x'; break; case 'run': r += 'G'; break; default: r += '?'; }
switch (loc + inst) { case 'falljump': r += 'E'; break; default: r += '?'; }
switch (self.inst) { case 'jump': r += 'S'; break; default: r += '?'; }
out(r, kind('idle'), kind('id' + 'le'), kind('walk'), kind('wal' + 'k'), kind('walx'), kind('run'), kind(''),
    kind('' + ''), kind('Walk'), kind(string_repeat('idle', 1)));
)";
const char* const kKindScript =
    "switch (argument0) { case 'idle': return 1; case 'walk': return 2; case 'run': return 3; case '': return 6;"
    " default: return 0; }";

// Map keys made at run time: equal bytes in other texts, the empty text, a NUL (which ends a
// text), a key text appended to after its hash was kept, a number beside its text.
const char* const kMapCode = R"(
var m, a, b, e, z, k;
m = ds_map_create();
a = 'ke' + 'y';
b = 'k' + 'ey';
ds_map_add(m, a, 1);
out(ds_map_exists(m, b), ds_map_find_value(m, 'key'), ds_map_add(m, b, 5), ds_map_size(m));
ds_map_replace(m, b, 2);
out(ds_map_find_value(m, a), ds_map_find_value(m, 'k' + 'e' + 'y'));
e = '' + '';
ds_map_add(m, e, 'empty');
out(ds_map_find_value(m, ''), ds_map_exists(m, string_copy('abc', 2, 0)));
z = 'ab' + chr(0);
ds_map_set(m, z, 7);
out(string_length(z), ds_map_find_value(m, 'ab'), ds_map_exists(m, 'ab' + chr(0) + 'c'));
k = 'k' + 'e';
out(ds_map_exists(m, k));
k += 'y';
out(ds_map_exists(m, k), ds_map_find_value(m, k));
ds_map_add(m, 1, 'one');
out(ds_map_exists(m, '1'), ds_map_find_value(m, 1));
ds_map_delete(m, 'k' + 'ey');
out(ds_map_exists(m, a), ds_map_exists(m, k), ds_map_size(m));
ds_map_destroy(m);
)";
} // namespace

// The same answers from the game data's byte code (its texts kept constants of the data file),
// from a source-text game on the tree, and from code compiled at run time on either interpreter.
TEST(ScriptPack, TextSwitchesAndMapKeysAgreeInEveryForm)
{
    ScriptHarness h;
    MathFunctions_Register();
    DSFunctions_Register();
    const struct
    {
        const char* code;
        const char* expected;
    } programs[] = {
        {kSwitchCode, "LIGES,1,1,2,2,0,3,6,6,0,1;"},
        {kMapCode, "1,1,0,1;2,2;empty,1;2,7,0;0;1,2;0,one;0,0,3;"},
    };
    for (const auto& p : programs)
        for (bool tree : {false, true})
        {
            ScriptPackGame game;
            game.roomCode = p.code;
            game.scripts = {{"kind", kKindScript}};
            game.sourceText = tree;
            CodeUseTreeMode = tree;
            std::vector<uint8_t> bytes;
            ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
            EXPECT_EQ(RunRoomCode(), p.expected) << (tree ? "source-text game" : "byte-code game") << p.code;
            EXPECT_EQ(h.Run(p.code, tree), p.expected) << (tree ? "tree" : "byte code") << p.code;
        }
    CodeUseTreeMode = false;
}

// A constant of the data file is one shared text for every code object that pushes it, held by
// its values after the game data went; a later game's constant at the same index is its own.
TEST(ScriptPack, GameDataConstantsAreSharedAcrossCodeAndOutliveTheData)
{
    ScriptHarness h;
    MathFunctions_Register();
    const int32_t ids[] = {Code_Variable_FindOrAdd("ca"), Code_Variable_FindOrAdd("cb"),
                           Code_Variable_FindOrAdd("cc")};
    ScriptPackGame game;
    game.roomCode = "global.ca = 'shared text'; global.cb = same_text(); global.cc = string_copy('shared text', 1, 11);";
    game.scripts = {{"same_text", "return 'shared text';"}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
    ASSERT_EQ(RunRoomCode(), "");
    Value held[3];
    for (int k = 0; k < 3; ++k)
    {
        held[k] = Value_MakeUndefined();
        ASSERT_TRUE(Variable_GetGlobal(ids[k], ARRAY_INDEX_NONE, held[k]));
        ASSERT_EQ(held[k].Kind(), VALUE_STRING);
        EXPECT_STREQ(held[k].str, "shared text");
    }
    EXPECT_EQ(held[0].str, held[1].str); // the room's push and the script's: one text
    EXPECT_NE(held[0].str, held[2].str); // made at run time: a text of its own
    // The table's reference, the two globals' and the two copies here.
    EXPECT_EQ(SharedText_Header(held[0].str)->refCount, 5);

    game.roomCode = "global.ca = 'other'; out(global.ca, same_text());";
    game.scripts = {{"same_text", "return 'text of the second game';"}};
    ASSERT_EQ(Harness_LoadPacked(game, bytes), "");
    EXPECT_EQ(RunRoomCode(), "other,text of the second game;");
    EXPECT_STREQ(held[0].str, "shared text");
    EXPECT_EQ(SharedText_Header(held[0].str)->refCount, 2);
    for (Value& v : held)
        Value_Release(v);
    Game_Unload();
}
