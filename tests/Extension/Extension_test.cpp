// Extension packages written by the EXTN writer and loaded by the game loader: the round trip of
// every field, names and ids, the three file kinds, the ignored maker folder, initialisation and
// finalisation in package and file order (native functions of the test library, and a script of
// the same name first), and chunks that break the container's bounds.
#include "Code/Code_Function.h"
#include "Extension/Extension_Main.h"
#include "Platform/MemoryManager.h"
#include "Runner/GameFixture.h"
#include "Support/DllTestKit.h"

namespace
{
// Tells a test that the script body ran. It stays set once raised, so a test clears it before the
// walk it checks.
bool g_scriptRan = false;
Value& InitScript(CInstance*, CInstance*, Value& result, int, Value**)
{
    g_scriptRan = true;
    return result;
}
ScriptTableEntry g_table[] = {{"ext_init_a", nullptr, InitScript}};

// Leaves argKinds empty, so a caller that needs typed arguments fills them in afterwards. Kind 2
// is a real and 1 a text, as the calls to ext_sum and ext_log bear out.
FormExtensionFunction Function(const char* name, int32_t id, const char* external, int32_t argCount = 0,
                               int32_t resultKind = 2)
{
    FormExtensionFunction f;
    f.name = name;
    f.id = id;
    f.externalName = external;
    f.argCount = argCount;
    f.resultKind = resultKind;
    return f;
}

// Package "one" (two native files, the first with an empty function slot) and package "two" (a
// native file with the logging functions and a file of another kind).
FormWriter TwoPackages()
{
    FormWriter w = MinimalGame();
    FormExtensionFile a{"vt.so", "ext_final_a", "ext_init_a", 1, {}};
    // The nullopt is the empty slot. It comes last, so index 2 below is still ext_sum.
    a.functions = {Function("ext_init_a", 0, "vt_init_a"), Function("ext_final_a", 1, "vt_final_a"),
                   Function("ext_sum", 2, "vt_rs_r", 2), std::nullopt};
    a.functions[2]->argKinds = {2, 1};
    // Empty start and end names: the walks pass this file over without an error.
    FormExtensionFile b{"vt.so", "", "", 1, {Function("ext_twice", 6, "vt_rr_r", 2)}};
    FormExtensionFile c{"vt.so", "ext_final_b", "ext_init_b", 1, {}};
    // Ids are unique over both packages, but the name ext_sum is used twice, as id 2 and here as
    // id 10, so a lookup shows which package answered.
    c.functions = {Function("ext_init_b", 4, "vt_init_b"), Function("ext_final_b", 5, "vt_final_b"),
                   Function("ext_log", 3, "vt_log", 0, 1), Function("ext_clear", 7, "vt_log_clear"),
                   Function("ext_sum", 10, "vt_rr_r", 2)};
    FormExtensionFile other{"readme.txt", "", "", 4, {Function("ext_other", 8, "anything")}};
    // The empty package slot in the middle puts "two" at index 2, which the tests below rely on.
    w.extensions = {FormExtensionPackage{"folder", "one", "third", {a, b}}, std::nullopt,
                    FormExtensionPackage{"", "two", "", {c, other}}};
    return w;
}

class Extensions : public DllTest
{
  protected:
    void TearDown() override
    {
        Extension_Clear();
        ResetGameState();
        DllTest::TearDown();
    }
    // Reads the library's log through ext_log (id 3), so package "two" must be loaded. Reading
    // does not empty the log; the text is copied out before the value is released.
    static std::string Log()
    {
        Value result{};
        Extension_Call(3, 0, nullptr, result);
        std::string text = result.Kind() == VALUE_STRING ? result.str : "?";
        Value_Release(result);
        return text;
    }
    // Releases the arguments after the call, so a caller must not release them again. The result
    // starts at -1, which is what comes back when a call leaves it untouched; -12345 marks a
    // result that is not a real.
    static double CallReal(int32_t id, std::vector<Value> args)
    {
        Value result = Value_MakeReal(-1);
        EXPECT_TRUE(Extension_Call(id, int32_t(args.size()), args.data(), result));
        for (Value& v : args)
            Value_Release(v);
        return result.Kind() == VALUE_REAL ? result.real : -12345;
    }
};
} // namespace

TEST_F(Extensions, PackagesRoundTripAndBindByName)
{
    FormWriter w = TwoPackages();
    FormExtensionFunction many = Function("ext_many", 9, "vt_r16_r", 17);
    many.argKinds.assign(17, 2);
    many.argKinds[16] = 1; // past the sixteen that are kept
    w.extensions[2]->files[0]->functions.push_back(many);
    ASSERT_TRUE(LoadContainer(w.Build()));

    EXPECT_EQ(Extension_FindFunction("ext_sum"), 2) << "the first package's function wins";
    EXPECT_EQ(Extension_FindFunction("EXT_SUM"), -1) << "names match exactly";
    EXPECT_EQ(Extension_FindFunction("ext_other"), 8);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("ext_log", &id));
    // Code sees an extension function as 500000 plus its id, so ext_log, id 3, becomes 500003.
    EXPECT_EQ(id, 500003);
    EXPECT_EQ(Code_Function_GetArgCount(500002), 2);
    // The full count of 17 survives loading, even though the last kind is not kept.
    EXPECT_EQ(Extension_GetFunctionArgCount(9), 17);
    // No function has id 11, the first above the highest in use, and -100 is the answer for an
    // unknown id.
    EXPECT_EQ(Extension_GetFunctionArgCount(11), -100);
    // The returned name belongs to the caller, who frees it.
    char* name = Extension_FunctionName(6);
    EXPECT_STREQ(name, "ext_twice");
    MemoryManager_Free(name);

    Value text{};
    Value_SetString(text, "A");
    EXPECT_EQ(CallReal(2, {Value_MakeReal(3), text}), 3 + 2 * 65) << "(real, text) from the kinds";
    // 3 + 2 * 4 = 11; swapped arguments would give 10, so the order is checked too.
    EXPECT_EQ(CallReal(6, {Value_MakeReal(3), Value_MakeReal(4)}), 11);
    EXPECT_EQ(CallReal(8, {}), -1) << "a file of another kind: the call is made and does nothing";
    // Unlike id 8, this sets the result to 0 instead of leaving the initial -1.
    EXPECT_EQ(CallReal(9, {}), 0) << "seventeen arguments cannot be defined: nothing to call";
    Value result{};
    EXPECT_FALSE(Extension_Call(11, 0, nullptr, result));
    EXPECT_FALSE(Extension_CallFromCode(-1, nullptr, nullptr, 0, nullptr, result));
}

TEST_F(Extensions, StartAndEndFunctionsRunInPackageAndFileOrder)
{
    ASSERT_TRUE(LoadContainer(TwoPackages().Build()));
    Value result{};
    // Empties the log through ext_clear (id 7), so text from an earlier run cannot reach the
    // comparison.
    Extension_Call(7, 0, nullptr, result);
    ASSERT_TRUE(Extension_RunInitFunctions());
    EXPECT_EQ(Log(), "init a;init b;");
    ASSERT_TRUE(Extension_RunFinalFunctions());
    // The log grows across both walks, so the start entries still stand before the end ones.
    EXPECT_EQ(Log(), "init a;init b;final a;final b;");
}

TEST_F(Extensions, AScriptOfTheSameNameRunsFirstAndAMissingFunctionStops)
{
    FormWriter w = TwoPackages();
    w.scripts = {FormScript{"ext_init_a", 0}};
    CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
    ASSERT_TRUE(LoadContainer(w.Build(), &d));
    Value result{};
    Extension_Call(7, 0, nullptr, result);
    g_scriptRan = false;
    ASSERT_TRUE(Extension_RunInitFunctions());
    EXPECT_TRUE(g_scriptRan);
    // The script took the place of the native ext_init_a, so "init a;" is absent, while package
    // "two" still starts natively.
    EXPECT_EQ(Log(), "init b;");

    ErrorCapture capture;
    w = TwoPackages();
    // The bad name sits in the very first file, so an empty log proves that package "two" was
    // never reached.
    w.extensions[0]->files[0]->initName = "ext_nowhere";
    ASSERT_TRUE(LoadContainer(w.Build()));
    Extension_Call(7, 0, nullptr, result);
    EXPECT_FALSE(Extension_RunInitFunctions());
    EXPECT_STREQ(ErrorLast, "Could not locate initialization function ext_nowhere");
    EXPECT_EQ(Log(), "") << "the walk stops at the first missing function";
}

TEST_F(Extensions, TheMakersFolderIsIgnored)
{
    FormWriter w = TwoPackages();
    w.extensions[0]->folder = "TilboGames";
    // Binding this record looks its name up before the package goes.
    w.functions = {FormNameRecord{"ext_init_a", {}}};
    ASSERT_TRUE(LoadContainer(w.Build()));
    EXPECT_EQ(Extension_FindFunction("ext_init_a"), -1);
    // With package "one" gone, the name falls to the second ext_sum, id 10 instead of 2.
    EXPECT_EQ(Extension_FindFunction("ext_sum"), 10);
    Value result{};
    Extension_Call(7, 0, nullptr, result);
    ASSERT_TRUE(Extension_RunInitFunctions());
    EXPECT_EQ(Log(), "init b;");
}

TEST_F(Extensions, BrokenChunksStopTheLoad)
{
    // One id below zero and one far too large, 1048576; either must fail the whole load.
    for (int32_t id : {-1, 1 << 20})
    {
        FormWriter w = TwoPackages();
        w.extensions[2]->files[0]->functions[0]->id = id;
        EXPECT_FALSE(LoadContainer(w.Build())) << id;
    }
    FormWriter w = TwoPackages();
    // The count claims about two billion kinds while only one is written, so reading them would
    // run off the data.
    w.extensions[0]->files[0]->functions[0]->argCount = 0x7FFFFFFF;
    w.extensions[0]->files[0]->functions[0]->argKinds = {2};
    EXPECT_FALSE(LoadContainer(w.Build())) << "argument kinds beyond the container";
    // A package offset past the end.
    FormWriter raw = MinimalGame();
    // Little-endian: a count of 1, then the offset 0x7FFFFFF0.
    raw.AddRawChunk("EXTN", {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F});
    EXPECT_FALSE(LoadContainer(raw.Build()));
    ASSERT_TRUE(LoadContainer(MinimalGame().Build())) << "and a later game loads cleanly";
    // Nothing from the failed loads may linger, so the name must be unknown again.
    EXPECT_EQ(Extension_FindFunction("ext_sum"), -1);
}
