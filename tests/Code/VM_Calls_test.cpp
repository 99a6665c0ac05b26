// Script calls in the byte-code interpreter: what a script sees of its arguments (the ones passed,
// Real 0 past them, its own writes) and what its caller finds again afterwards, whatever the
// counts of the calls in between; texts and arrays left in argument slots are released (the leak
// checker watches).
#include "Code/VM_Debug.h"
#include "Code/VM_Decode.h"
#include "Code/VM_Exec.h"
#include "Function/BuiltinTestSupport.h"
#include "ScriptHarness.h"
#include "Room/Room_Main.h"
#include "ScriptPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Loads the game from bytes (which must outlive its code) and runs its room's creation code.
std::string RunGame(const ScriptPackGame& game, std::vector<uint8_t>& bytes)
{
    const std::string loaded = Harness_LoadPacked(game, bytes);
    if (!loaded.empty()) return loaded;
    ScriptTranscript().clear();
    CRoom* room = Room_Get(0);
    if (!room || !room->creation_code) return "no room code";
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    Value result = Value_MakeUndefined();
    const bool ok = Code_Execute(&self, &self, room->creation_code, result);
    Value_Release(result);
    return ok ? ScriptTranscript() : std::string("run: ") + (CodeErrorText ? CodeErrorText : "");
}

std::string RunGame(const ScriptPackGame& game)
{
    std::vector<uint8_t> bytes;
    return RunGame(game, bytes);
}

// Runs the game's room code on byte code, on byte code with a step budget (every record through its
// general routine) and on the tree; check sees each run's transcript and which way it ran (0..2).
template <typename Check> void RunEveryWay(ScriptPackGame& game, Check check)
{
    for (int how = 0; how < 3; ++how)
    {
        game.sourceText = how == 2;
        CodeUseTreeMode = how == 2;
        VMStepBudget = how == 1 ? 1000000 : 0;
        const std::string ran = RunGame(game);
        VMStepBudget = 0;
        CodeUseTreeMode = false;
        check(ran, how);
    }
}

// A room's code and what it prints.
struct RoomCase
{
    const char* room;
    const char* transcript;
};

// Each case prints its transcript every way it runs (see RunEveryWay) and reports no error.
template <size_t N> void ExpectEveryWay(ScriptPackGame& game, const RoomCase (&cases)[N])
{
    for (const RoomCase& k : cases)
    {
        game.roomCode = k.room;
        RunEveryWay(game, [&](const std::string& ran, int how) {
            EXPECT_EQ(ran, k.transcript) << k.room << " (" << how << ")";
            EXPECT_EQ(std::string(Error_LastReportForTest()), "") << k.room << " (" << how << ")";
        });
    }
}

// A list of locals as "name=value" items, sorted.
std::string LocalsText(const CVariableList* list)
{
    std::vector<std::string> items;
    if (list)
        list->ForEachInBucketOrder([&](const VariableNode* n) {
            std::string item = std::string(Code_Variable_GetName(n->id)) + "=";
            AppendValueText(item, n->value);
            items.push_back(item);
        });
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

// What the debugger reads while it holds the game: the running frame's locals in [] (and what an
// error report would list) and its self, each caller's locals in <> and its self at the call; then a watch runs in the running frame, reading two locals (w never made by the
// frame's code) and setting them.
void F_Peek(Value& result, CInstance*, CInstance*, int, Value*)
{
    std::string& t = ScriptTranscript();
    VMDebugFrame now;
    VMErrorContext error;
    if (VM_DebugCurrent(now) && VM_GetErrorContext(error))
        t += "[" + LocalsText(now.locals) + "|" + LocalsText(error.locals) + "]" + std::to_string(now.self->id);
    for (const VMDebugFrame& f : VM_DebugCallFrames())
        t += "<" + LocalsText(f.locals) + ">" + std::to_string(f.self->id);
    CCode watch("var u, w; out(u, w); w = 20; u = 'set';", 0);
    Value watched = Value_MakeUndefined();
    if (!watch.Compile("watch") ||
        !VM_EvaluateWatch(watch.m_code->m_data, watch.m_code->m_size, watch.m_strings, watch.m_stringCount, watched))
        t += "watch failed;";
    Value_Release(watched);
    Value_SetReal(result, 0);
}

// The arguments of the running script and of each caller as the debugger reads them: {running}
// then <caller>, innermost first.
void F_PeekArguments(Value& result, CInstance*, CInstance*, int, Value*)
{
    std::string& t = ScriptTranscript();
    auto list = [&](const VMDebugFrame& f) {
        for (int32_t k = 0; k < f.argumentCount; ++k)
        {
            if (k) t += ',';
            AppendValueText(t, f.arguments[k]);
        }
    };
    VMDebugFrame now;
    if (VM_DebugCurrent(now))
    {
        t += "{";
        list(now);
        t += "}";
    }
    for (const VMDebugFrame& f : VM_DebugCallFrames())
    {
        t += "<";
        list(f);
        t += ">";
    }
    Value_SetReal(result, 0);
}

// A built-in that treats its arguments as its own: it lists them (marking an array whose ownership
// it holds, which a built-in never should), then releases each and leaves a new text in its place; in between it runs and drops a code of its own, so the code generation
// moves under the caller. Answers how many it got.
void F_Scribble(Value& result, CInstance* self, CInstance* other, int argc, Value* args)
{
    std::string& t = ScriptTranscript();
    for (int k = 0; k < argc; ++k)
    {
        AppendValueText(t, args[k]);
        if (Value_IsArrayOwner(args[k])) t += "(owner)";
        t += k + 1 < argc ? "," : ";";
        Value_Release(args[k]);
        Value_SetString(args[k], "scribbled");
    }
    {
        CCode inner("out('inner');", 0);
        Value ignored = Value_MakeUndefined();
        if (inner.Compile("inner")) Code_Execute(self, other, &inner, ignored);
        Value_Release(ignored);
    }
    Value_SetReal(result, argc);
}

// Lists its arguments and leaves a text in each, running no code: what a call passed as plain
// numbers must still be released after it. Answers their sum (texts count 100).
void F_Rewrite(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    std::string& t = ScriptTranscript();
    double sum = 0;
    t += "(";
    for (int k = 0; k < argc; ++k)
    {
        AppendValueText(t, args[k]);
        t += k + 1 < argc ? "," : "";
        sum += args[k].Kind() == VALUE_REAL ? args[k].real : 100;
        Value_Release(args[k]);
        Value_SetString(args[k], "rewritten");
    }
    t += ")";
    Value_SetReal(result, sum);
}

// Asks the running code to stop as the script pump does for a quit: at its next instruction.
void F_AskStop(Value& result, CInstance*, CInstance*, int, Value*)
{
    VMStepBudget = 1;
    Value_SetReal(result, 0);
}

// Runs code that calls other built-ins, then reads its first argument as a number.
void F_RunThenRead(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    CCode inner("out(twice(1));", 0);
    Value ignored = Value_MakeUndefined();
    if (inner.Compile("inner")) Code_Execute(self, other, &inner, ignored);
    Value_Release(ignored);
    Value_SetReal(result, Arg_GetReal(args, 0));
}
// A program's transcript on byte code (form 0), on its general routines (1: a step budget too large
// to stop it) or on the tree (2).
std::string RunInForm(ScriptHarness& h, const char* program, int form)
{
    VMStepBudget = form == 1 ? 1000000 : 0;
    std::string transcript = h.Run(program, form == 2);
    VMStepBudget = 0;
    return transcript;
}
} // namespace

// A call's arguments stay where it pushed them while its script reads them only by the fast
// records, and move into the slots when anything else runs: callers in both states read theirs
// again after deep calls that grow the stack, the debugger sees every frame's, and an error stops
// calls whose texts never left the stack (the leak checker watches).
TEST(VMCalls, ArgumentsLeftOnTheStackAreReadReportedAndReleased)
{
    ScriptHarness h;
    Code_Function_Add("peekargs", F_PeekArguments, 0);
    ScriptPackGame game;
    game.scripts = {
        // a's arguments move to the slots (out runs first), b's never do, c's do for the peek.
        {"a", "out('a'); return b(argument0 + 'b', argument1 + 1);"},
        {"b", "return c(argument1 * 10, argument1 + 1);"},
        {"c", "peekargs(); return argument0 + argument1;"},
        // argument1 is read after a call 2,000 deep: the stack has grown under it many times.
        {"deep", "if argument0 <= 0 return argument1; return deep(argument0 - 1, argument1 + 1) + argument1;"},
        {"fail", "if argument1 <= 0 return 1 div argument1; return fail(argument1 - 1, argument1 - 1);"},
    };
    game.roomCode = "out(a('t', 2)); out(deep(2000, 0), deep(3, 0.5)); out(fail('x' + 'y', 2));";
    EXPECT_EQ(RunGame(game), "a;{30,4}<tb,3><t,2><>34;2001000,8;");
    EXPECT_NE(std::string(Error_LastReportForTest()).find("DoRem :: Divide by zero"), std::string::npos)
        << Error_LastReportForTest();
}

// The records that read an argument by its number meet what they do not handle (texts, arrays,
// arguments not passed) and give what the general routines give, errors included; with a step
// budget every record runs its general routine, to the same transcript.
TEST(VMCalls, ArgumentRecordsFallBackToTheGeneralRoutines)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.scripts = {
        {"lt", "if argument0 < 2 return 'small'; return argument0 * 2;"},
        {"sub", "return argument1 - argument0;"},
        {"dec", "return argument0 - 1;"},
        {"at", "return r[argument0];"},
        {"el", "return argument0[1] + argument1;"},
        // Returns of an argument and of an operation on two Values.
        {"ret", "return argument0;"},
        {"quot", "return (argument0 + 0) / (argument1 + 0);"},
        {"rep", "return (argument0 + 0) * argument1;"},
    };
    const struct
    {
        const char* room;
        const char* transcript;
        const char* error;
    } cases[] = {
        {"r[0] = 1; r[1] = 2; out(lt(1), lt(5), lt(2.5), lt(), sub(3, 10), dec(0.5), at(1.75), at('ab'), el(r, 4));",
         "small,10,5,small,7,-0.5,2,1,6;", ""},
        {"r[0] = 'x'; out(ret('t'), ret(2), ret(), ret(r), quot(1, 4), rep(2, 3), rep(3, 'ab'));", "t,2,0,?,0.25,6,ababab;", ""},
        {"out(quot(1, 0));", "", "DoDiv :: Divide by zero"},
        {"out(lt('ab'));", "", "DoSet :: Invalid comparison type"},
        {"out(sub('a', 'b'));", "", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"out(dec('a'));", "", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"r[0] = 1; out(sub(r));", "", "DoSub:: Execution Error"}, // 0 - an array
    };
    for (const auto& k : cases)
    {
        game.roomCode = k.room;
        for (int64_t budget : {int64_t{0}, int64_t{1000000}})
        {
            VMStepBudget = budget;
            EXPECT_EQ(RunGame(game), k.transcript) << k.room << budget;
            VMStepBudget = 0;
            const std::string report = Error_LastReportForTest();
            if (*k.error) EXPECT_NE(report.find(std::string("\n") + k.error + "\n"), std::string::npos) << k.room << report;
            else EXPECT_EQ(report, "") << k.room;
        }
    }
}

TEST(VMCalls, ArgumentsPastTheCountReadZeroAndCallersGetTheirsBack)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.scripts = {
        // Three arguments, then a call with one and one with none in between; its own slots after.
        {"three", "argument5 = 'kept'; out(argument_count, argument0, argument2, argument3); one(argument1); none(); "
                  "out(argument_count, argument0, argument1, argument2, argument3, argument5); return argument2;"},
        // Fills slots past its count with a text and an array, then calls deeper.
        {"one", "out(argument_count, argument0, argument1, argument4); argument4 = 'x' + 'y'; argument7[2] = 1; "
                "none(); out(argument4, argument1); return 0;"},
        {"none", "out(argument_count, argument0, argument3, argument4, argument5, argument7); argument3 = 'z';"},
        {"deep", "if argument0 <= 0 return argument1; return deep(argument0 - 1, argument1 + 'd');"},
    };
    game.roomCode = "out(three('a', 'b', 3)); out(deep(5, '')); out(three(1, 2, 'c')); argument6 = 'top'; one(9); "
                    "out(argument6, argument_count);";
    EXPECT_EQ(RunGame(game), "3,a,3,0;1,b,0,0;0,0,0,0,0,0;xy,0;0,0,0,0,0,0;3,a,b,3,0,kept;3;ddddd;"
                             "3,1,c,0;1,2,0,0;0,0,0,0,0,0;xy,0;0,0,0,0,0,0;3,1,2,c,0,kept;c;"
                             "1,9,0,0;0,0,0,0,0,0;xy,0;top,0;");
}

// A call record keeps the script it found: once the game's scripts are loaded again (the callee's
// code object and byte code replaced), the same caller runs the new code (the address checker
// watches for the old one).
TEST(VMCalls, ACallRunsTheNewCodeOnceItsScriptIsLoadedAgain)
{
    ScriptHarness h;
    std::vector<uint8_t> first, second;
    ScriptPackGame game;
    game.scripts = {{"f", "return argument0 + 1;"}};
    game.roomCode = "out(f(1));";
    ASSERT_EQ(RunGame(game, first), "2;");
    CCode caller("out(f(10), f(20));", 0);
    ASSERT_TRUE(caller.Compile("caller"));
    auto run = [&] {
        ScriptTranscript().clear();
        Value result = Value_MakeUndefined();
        Code_Execute(h.self, h.self, &caller, result);
        Value_Release(result);
        return ScriptTranscript();
    };
    EXPECT_EQ(run(), "11,21;");
    game.scripts = {{"f", "return argument0 * 3;"}};
    ASSERT_EQ(RunGame(game, second), "3;");
    EXPECT_EQ(run(), "30,60;");
}

// Both interpreters count the calls of a built-in.
TEST(VMCalls, BuiltinCallsAreCountedAsByTheTree)
{
    ScriptHarness h;
    BuiltinFunctionEntry* out = nullptr;
    for (int32_t id = 0; id < BuiltinFunctionCount; ++id)
        if (std::strcmp(BuiltinFunctions[id].name, "out") == 0) out = &BuiltinFunctions[id];
    ASSERT_NE(out, nullptr);
    for (bool tree : {false, true})
    {
        const int32_t before = out->callCount;
        h.Run("var i; for (i = 0; i < 3; i += 1) out(i);", tree);
        EXPECT_EQ(out->callCount - before, 3) << tree;
    }
}

// "-trace" names every built-in a call runs on byte code, inside loops too, on its fast records
// and on its general routines (a step budget).
TEST(VMCalls, TracedBuiltinCallsAreNamedEveryTime)
{
    ScriptHarness h;
    for (int64_t budget : {int64_t{0}, int64_t{1000000}})
    {
        ConsoleCapture console;
        VMTrace = true;
        VMStepBudget = budget;
        const std::string transcript = h.Run("var i; for (i = 0; i < 3; i += 1) out(i, 'a' + 'b');", false);
        VMStepBudget = 0;
        VMTrace = false;
        EXPECT_EQ(transcript, "0,ab;1,ab;2,ab;") << budget;
        size_t named = 0;
        for (size_t at = console.text.find("func call = out\n"); at != std::string::npos;
             at = console.text.find("func call = out\n", at + 1))
            ++named;
        EXPECT_EQ(named, 3u) << budget << console.text;
    }
}

// A built-in may change or release what it is given: numbers and texts are handed over where the
// call pushed them, arrays (and the other kinds) as copies. Either way the caller's variables keep
// their values, the run goes on after a built-in that ran and dropped code of its own, on byte
// code, on its general routines (a step budget) and on the tree (the leak checker watches).
TEST(VMCalls, BuiltinsOwnTheirArgumentsWhateverTheyHold)
{
    ScriptHarness h;
    Code_Function_Add("scribble", F_Scribble, -1);
    const char* program = "var t, a, n, r; t = 'ab' + 'cd'; a[0] = 5; n = 2.5; g = 'glob' + 'al';"
                          "r = scribble(t, n, t + '!', 7);"
                          "r += scribble(a, 3, g, t);"
                          "out(t, n, a[0], g, r, scribble());";
    const std::string expected = "abcd,2.5,abcd!,7;inner;?,3,global,abcd;inner;inner;abcd,2.5,5,global,8,0;";
    for (int form = 0; form < 3; ++form)
        EXPECT_EQ(RunInForm(h, program, form), expected) << form;
}

// Calls of every argument count, their arguments numbers (a record of the call's own count, or the
// record for any count), texts or both: the handler gets them in order, its result stands where
// they stood, inside expressions and as another call's argument, and what it leaves in them is
// released (the leak checker watches), on byte code, its general routines and the tree.
TEST(VMCalls, BuiltinsGetEveryCountOfArgumentsAndAnswerInTheirPlace)
{
    ScriptHarness h;
    Code_Function_Add("rewrite", F_Rewrite, -1);
    const char* program = "var n, t, a, b, c, d; n = 2; t = 'x' + 'y';"
                          "a = rewrite() + rewrite(n) * 10 + rewrite(n, 3); out(a);"
                          "a = rewrite(1, n, 3); b = rewrite(n, n, n, n); c = rewrite(1, 2, 3, 4, n);"
                          "d = rewrite(1, 2, 3, 4, 5, 6); out(a, b, c, d);"
                          "a = rewrite(t); b = rewrite(n, t); c = rewrite(t, 1, t, 2, t); out(a, b, c, n, t);"
                          "out(rewrite(n, rewrite(rewrite(1) + 2)));";
    const std::string expected = "()(2)(2,3)25;(1,2,3)(2,2,2,2)(1,2,3,4,2)(1,2,3,4,5,6)6,8,12,21;"
                                 "(xy)(2,xy)(xy,1,xy,2,xy)100,102,303,2,xy;(1)(3)(2,3)5;";
    for (int form = 0; form < 3; ++form)
        EXPECT_EQ(RunInForm(h, program, form), expected) << form;
}

// Built-ins called on locals pushed just before the call (one record for the pushes and the call
// when they hold plain numbers): the handler gets them in order and what it leaves in them goes;
// a text, an array, an int or a local not made among them, a push before the call's own (c + f(i))
// and a call inside another's arguments give what the plain records give, on byte code, its
// general routines and the tree.
TEST(VMCalls, CallsOnLocalsAgreeWithThePlainRecords)
{
    ScriptHarness h;
    Code_Function_Add("rewrite", F_Rewrite, -1);
    const RoomCase cases[] = {
        {"var a, b, c, d, r; a = 1; b = 2.5; c = -3; d = 4; r = rewrite(a); r += rewrite(a, b) * 10;"
         "r += rewrite(a, b, c) * 100; r += rewrite(a, b, c, d) * 1000; out(r, a, b, c, d);",
         "(1)(1,2.5)(1,2.5,-3)(1,2.5,-3,4)4586,1,2.5,-3,4;"},
        {"var a, t, r; a = 2; t = 'x' + 'y'; r = rewrite(a, t); r += rewrite(t, a); out(r, t);", "(2,xy)(xy,2)204,xy;"},
        {"var a, g; a = 1; g[0] = 5; out(rewrite(a, g)); out(g[0]);", "(1,?)101;5;"},
        {"var a, b, r; a = 1; b = 3 div 2; r = rewrite(b, a); out(r);", "(1,1)2;"},
        {"var a, u; a = 1; out(rewrite(a, u));", "(1,0)1;"},
        {"var a, i, c; a = 10; c = 0; for (i = 0; i < 4; i += 1) c += a + rewrite(i); out(c);", "(0)(1)(2)(3)46;"},
        {"var a, b; a = 1; b = 2; out(rewrite(rewrite(a, b), b));", "(1,2)(3,2)5;"},
    };
    for (const RoomCase& c : cases)
        for (int form = 0; form < 3; ++form)
            EXPECT_EQ(RunInForm(h, c.room, form), c.transcript) << c.room << " (" << form << ")";
    // The first program's calls are each one record, by their count (the test above takes them).
    CCode code(cases[0].room, 0);
    ASSERT_TRUE(code.Compile("calls"));
    Value result = Value_MakeUndefined();
    Code_Execute(h.self, h.other, &code, result);
    Value_Release(result);
    ASSERT_NE(code.m_code->m_side, nullptr);
    std::vector<uint16_t> kinds;
    for (const VMRecord& r : code.m_code->m_side->records)
        kinds.push_back(r.kind);
    for (uint16_t kind : {VK_CALL_LOCALS1, VK_CALL_LOCALS2, VK_CALL_LOCALS3, VK_CALL_LOCALS4})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << VM_KindName(kind);
}

// A built-in that asks the run to stop (the pump's quit) is heeded at the next instruction, from
// each form of call record and from the general routine.
TEST(VMCalls, ARunStopsAtTheInstructionAfterABuiltinAsksIt)
{
    ScriptHarness h;
    Code_Function_Add("ask_stop", F_AskStop, -1);
    for (const char* program : {"var a; a = 1; out(1); ask_stop(); out(2); out(3);",
                                "var a; a = 1; out(1); ask_stop(a); out(2); out(3);",
                                "var a; a = 1; out(1); ask_stop(a, 2, 3, 4, 5); out(2); out(3);",
                                "var a; a = 'x' + 'y'; out(1); ask_stop(a); out(2); out(3);",
                                "var a; a[0] = 1; out(1); ask_stop(a); out(2); out(3);"})
    {
        EXPECT_EQ(h.Run(program, false), "1;") << program;
        VMStepBudget = 0;
    }
}

// A built-in's argument error names it even after it ran code that called other built-ins; once
// the run is over no built-in is the running one.
TEST(VMCalls, AnArgumentErrorNamesItsBuiltinAfterTheCodeItRan)
{
    ScriptHarness h;
    Code_Function_Add("run_then_read", F_RunThenRead, 1);
    for (int form = 0; form < 3; ++form)
    {
        VMStepBudget = form == 1 ? 1000000 : 0;
        Error_ResetState();
        h.Run("var i; for (i = 0; i < 2; i += 1) out(twice(i)); out(run_then_read('text'));", form == 2);
        VMStepBudget = 0;
        EXPECT_NE(std::strstr(Error_LastReportForTest(), "run_then_read argument 1 incorrect type expecting a Number"),
                  nullptr)
            << form << ": " << Error_LastReportForTest();
        EXPECT_EQ(CurrentBuiltin, nullptr) << form;
    }
}

// Locals and selves as the debugger, error reports and watches see them: the made locals of each
// frame (not those only declared), a caller's self at its call (a with around the call, another
// in the callee), a watch's reads and writes landing in the frame it interrupted (one the frame's code
// never names included), and the locals of deep recursion, texts among them, each kept apart (the
// leak checker watches the texts).
TEST(VMCalls, FramesKeepTheirOwnLocalsForCallsWatchesAndTheDebugger)
{
    ScriptHarness h;
    Code_Function_Add("peek", F_Peek, 0);
    CInstance first(0.0f, 0.0f, 100077, 0, false), second(0.0f, 0.0f, 100078, 0, false);
    InstanceHash_Add(&first);
    InstanceHash_Add(&second);
    ScriptPackGame game;
    game.scripts = {
        {"inner", "var u, t; u = 2; peek(); out(u); with (100078) peek();"},
        {"rec", "var a, b, c, t; a = argument0; t = 'r' + 'x'; if (a <= 0) return 0; b = a * 2; c = rec(a - 1); "
                "return b + c;"},
    };
    game.roomCode = "var k; k = 'caller'; with (100077) inner(); out(k, rec(1500));";
    EXPECT_EQ(RunGame(game), "[u=2|u=2]100077<k=caller>100077" "2,0;set;"
                             "[u=set w=20|u=set w=20]100078<k=caller>100077" "set,20;caller,2251500;");
}

// Arrays made by scripts and handed back: stored once or twice, passed on, nested in other arrays,
// replaced and dropped while another variable still holds them. Each program prints what the
// language's copy rules give (a copy writes its own array; the variable that holds an array first
// writes it in place, where its copies see it), the same on byte code, byte code with a step
// budget (every record through its general routine) and the tree; the leak checker watches the
// arrays dropped.
TEST(VMCalls, ReturnedAndNestedArraysKeepTheirCopyRules)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.scripts = {
        {"mk", "var r; r[0] = argument0; r[1] = argument1; return r;"},
        {"outer", "return mk(argument0, argument0 + 1);"},
        {"pass", "var t; t = argument0; return t;"},
        {"poke", "argument0[0] = 99; return argument0;"},
        {"clamp", "var c; c = argument0; if (c[0] > 1) c[0] = 1; return c;"},
        {"grid", "var g; g[1, 2] = argument0; g[0, 0] = 1; return g;"},
        {"pair", "var t; t[0] = mk(argument0, argument1); t[1] = mk(argument1, argument0); return t;"},
        {"second", "var t, u; t = argument0; u = t[1]; return u[argument1];"},
    };
    const RoomCase cases[] = {
        // Stored twice: a write through the copy is its own; one through the first holder is seen by both.
        {"var a, b; a = mk(1, 2); b = a; b[0] = 9; a[1] = 7; out(a[0], a[1], b[0], b[1]);", "1,7,9,2;"},
        {"var a, b; a = mk(1, 2); b = a; a[0] = 9; out(a[0], b[0]);", "9,9;"},
        {"a = mk(1, 2); b = a; b[0] = 9; a[1] = 7; out(a[0], a[1], b[0], b[1]);", "1,7,9,2;"},
        // From a nested call, through a script's copy, and written by the callee in its own copy.
        {"var a, b; a = outer(3); out(a[0], a[1]); b = pass(a); b[0] = 5; out(a[0], b[0]);", "3,4;3,5;"},
        {"var a, b; a = mk(1, 2); b = pass(a); a[0] = 8; out(b[0]);", "8;"},
        {"var a, b; a = mk(1, 2); b = poke(a); out(a[0], b[0]); b = clamp(mk(5, 6)); out(b[0], b[1]);", "1,99;1,6;"},
        // Nested: read out of the parent, written through a copy (the parent keeps its own), replaced
        // by another array and by a number, and passed whole to a script that reads into it.
        {"var g, t, u; g = pair(1, 2); t = g[1]; t[0] = 30; u = g[1]; out(t[0], u[0], second(g, 1));"
         "g[0] = mk(5, 6); t = g[0]; out(t[1]); g[0] = 7; out(g[0]); g[1] = mk(8, 9); t = g[1]; out(t[0]);",
         "30,2,1;6;7;8;"},
        {"var g, k, t; for (k = 0; k < 3; k += 1) g[k] = mk(k, 'x'); t = g[2]; out(t[0], t[1]);", "2,x;"},
        // Dropped while another variable holds them.
        {"var a, b; a = mk(1, 2); b = a; a = 0; out(b[0], b[1]); a = mk(3, 4); b = a; a = mk(5, 6); out(b[0], a[0]);",
         "1,2;3,5;"},
        // 2-D: returned, copied, the copy written.
        {"var m, n; m = grid(5); n = m; n[1, 2] = 9; out(m[1, 2], m[0, 0], n[1, 2], m[1, 0]);", "5,1,9,0;"},
    };
    ExpectEveryWay(game, cases);
}

// Arrays made by a called script and handed back: returned while an instance variable still holds
// them, passed on and returned again, changed through another holder after the return, taken out
// of a nested array, made and dropped many times while an older copy is still read (the blocks of
// the dropped ones are used again), begun at any element of the first row, and a call that fails
// halfway with an array made. Byte code, byte code through its general routines and the tree give
// the same; the leak checker watches the arrays dropped.
TEST(VMCalls, ArraysMadeByCallsKeepTheirValuesAfterTheReturn)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.scripts = {
        {"mk", "var r; r[0] = argument0; r[1] = argument1; return r;"},
        {"hold", "kept = mk(argument0, argument0 * 2); return kept;"},
        {"pass", "return argument0;"},
        {"first", "var t; t = argument0; return t[0];"},
        {"nest", "var t; t[0] = mk(argument0, argument1); return t;"},
        {"perp", "var r; r[0] = -argument1; r[1] = argument0; r[2] = ~argument0; return r;"},
        {"at", "var r; r[argument0] = 7; return r;"},
        {"bad", "var r, s; r[0] = argument0; s = mk(1, 2); r[1] = s[5]; return r;"},
    };
    const RoomCase cases[] = {
        // The instance variable made the array: its writes are seen by the caller's copy; the copy's
        // own write is not seen by it.
        {"var a; a = hold(1); kept[1] = 8; out(a[0], a[1]); a[0] = 5; out(kept[0], a[0], a[1]);", "1,8;1,5,8;"},
        // Returned twice over: the first holder writes in place, the later copy writes its own.
        {"var a, b; a = mk(1, 2); b = pass(pass(a)); b[0] = 7; a[1] = 6; out(a[0], a[1], b[0], b[1]);", "1,6,7,2;"},
        {"var a, b; b = pass(pass(mk(3, 4))); a = b; b[0] = 9; out(a[0], b[0]);", "9,9;"},
        // An element of a nested array outlives its parent; the parent's copy keeps its own.
        {"var a, g; a = first(nest(1, 2)); a[1] = 5; out(a[0], a[1]); g = nest(3, 4); a = first(g); a[0] = 0;"
         "a = g[0]; out(a[0]);",
         "1,5;3;"},
        // Made and dropped while an older one is held and read.
        {"var a, b, k; for (k = 0; k < 40; k += 1) { a = mk(k, -k); if (k == 2) b = a; } a[0] = 1; out(b[0], b[1], a[0]);",
         "2,-2,1;"},
        {"var b, k; b = mk(5, 6); for (k = 0; k < 40; k += 1) mk(k, k); out(b[0], b[1]);", "5,6;"},
        // Negated and inverted arguments of every number form.
        {"var p; p = perp(5, 2.5); out(p[0], p[1], p[2]); p = perp(-0.5, -3); out(p[0], p[2]);", "-2.5,5,-6;3,-1;"},
        // The first store at any element: the elements before it read 0; a later one past the first
        // row's room and a second row grow the array.
        {"var r; r = at(3); out(r[0], r[2], r[3]); r[9] = 1; out(r[3], r[8], r[9]); r = at(0); out(r[0]);", "0,0,7;7,0,1;7;"},
        {"var r; r = at(5); out(r[4], r[5]); r = at(2); r[1, 1] = 3; out(r[0, 2], r[1, 0], r[1, 1]);", "0,7;7,0,3;"},
    };
    ExpectEveryWay(game, cases);
    // A call that fails after making arrays (a read past the end, a text negated) stops the run
    // with a report on every side; what it made goes.
    for (const char* room : {"var a; a = mk(1, 2); a = bad(a); out('after');", "var a; a = mk(1, 2); a = perp(a, 'x');"})
    {
        game.roomCode = room;
        RunEveryWay(game, [&](const std::string& ran, int how) {
            EXPECT_EQ(ran.find("after"), std::string::npos) << room << " (" << how << "): " << ran;
            EXPECT_NE(std::string(Error_LastReportForTest()), "") << room << " (" << how << ")";
        });
    }
}
