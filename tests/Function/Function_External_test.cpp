// The external-call built-ins: registered only while external calls are allowed (with the
// calling-convention constants), their messages as one table, the fixed-size pairs and the calls
// that call nothing.
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"
#include "Function/Function_Register.h"
#include "Run/Run_Flags.h"
#include "Runner/GameFixture.h"
#include "Support/BuiltinCaller.h"
#include "Support/DllTestKit.h"

namespace
{
class ExternalBuiltins : public DllTest, protected BuiltinCaller
{
  protected:
    // The function table is emptied before registering, so the counts and indices in the tests
    // start from zero and reflect the flag's current value.
    void SetUp() override
    {
        DllTest::SetUp();
        Code_Function_Free();
        MiscFunctions_Register();
    }
    void TearDown() override
    {
        // The last result may own a text and is released before the base class takes its state
        // down.
        Value_Release(last);
        Code_Function_Free();
        DllTest::TearDown();
    }
    // Searches the registered names directly, without calling the built-in.
    bool Registered(const char* name) const
    {
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (std::strcmp(BuiltinFunctions[i].name, name) == 0) return true;
        return false;
    }
};

bool ConstantKnown(const char* name)
{
    // Starts zeroed because it is released whether or not the name resolves.
    Value v{};
    const bool found = Constant_Resolve(name, v);
    Value_Release(v);
    return found;
}
} // namespace

TEST_F(ExternalBuiltins, TheFlagLeavesOutTheNamesAndTheConventionConstants)
{
    // The full count is checked against 76 below. The difference of 21 is the length of the run
    // from index 4 to index 24.
    EXPECT_EQ(BuiltinFunctionCount, 97);
    EXPECT_STREQ(BuiltinFunctions[4].name, "external_define");
    EXPECT_STREQ(BuiltinFunctions[24].name, "external_call8");
    // Eight arguments for the library function plus the id in front.
    EXPECT_EQ(BuiltinFunctions[24].argCount, 9);

    // The flag takes effect while the tables are filled, so functions and constants are both freed
    // and registered again.
    ExternalCallsDisabled = 1;
    Code_Function_Free();
    MiscFunctions_Register();
    Constant_Free();
    Constant_RegisterBuiltins();
    EXPECT_EQ(BuiltinFunctionCount, 76);
    EXPECT_FALSE(Registered("external_call"));
    EXPECT_FALSE(ConstantKnown("dll_cdecl") || ConstantKnown("dll_stdcall"));
    // The type constants do not depend on the flag; only the two convention names disappear.
    EXPECT_TRUE(ConstantKnown("ty_real") && ConstantKnown("ty_string"));
    // Put back before the second registration; the flag is global and would otherwise reach later
    // tests.
    ExternalCallsDisabled = 0;
    Constant_Free();
    Constant_RegisterBuiltins();
    EXPECT_TRUE(ConstantKnown("dll_cdecl"));
    Constant_Free();
}

TEST_F(ExternalBuiltins, DefinitionErrors)
{
    struct Case
    {
        std::vector<double> counts; // n, then the argument types; the library and names come first
        const char* message;
        // Wrong arguments leave the result undefined, while a well-formed definition whose
        // function cannot be found returns -1. A script can test only the second kind.
        bool resultSet;
    } cases[] = {
        {{2, 0, 0, 0}, "Wrong number of arguments to external_define()", false},
        {{}, "Wrong number of arguments to external_define()", false},
        {{5, 0, 0, 1, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments", false},
        {{17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "DLL functions can have at most 16 arguments",
         false},
        {{0}, "Error defining an external function.", true},
    };
    for (const Case& c : cases)
    {
        // One capture per case, made before the call whose report is read.
        ErrorCapture capture;
        // These four values are the same in each case. The first row then claims two arguments but
        // lists three types, and the empty row lacks the count itself.
        std::vector<Value> args = {S("vt.so"), S("vt_missing"), R(0), R(0)};
        for (double v : c.counts)
            args.push_back(R(v));
        Value& result = Call("external_define", std::move(args));
        EXPECT_NE(std::string(Error_LastReportForTest()).find(c.message), std::string::npos) << c.message;
        if (c.resultSet)
            EXPECT_EQ(result.real, -1);
        else
            EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.message;
    }
}

TEST_F(ExternalBuiltins, FixedSizePairsAndCallsThatCallNothing)
{
    const double id = Real("external_define3", {S("vt.so"), S("vt_srs_r"), R(1), R(0), R(1), R(0)});
    ASSERT_GE(id, 0);
    const DllFunctionRecord* r = DllTable_Get(int32_t(id));
    // The pair's type arguments come first and its result type last: 1, 0, 1 for text, real, text,
    // then 0 for a real result.
    EXPECT_TRUE(r->argKinds[0] == 1 && r->argKinds[1] == 0 && r->argKinds[2] == 1 && r->textResult == 0);
    // The weights 1, 2 and 3 make the order of arguments visible: 97 + 4 + 3 * 197 = 692, where
    // 97, 98 and 99 are the codes of a, b and c.
    EXPECT_EQ(Real("external_call3", {R(id), S("a"), R(2), S("bc")}), 97 + 2 * 2 + 3 * (98 + 99));
    EXPECT_EQ(Real("external_call", {R(id), S("a"), R(2), S("bc")}), 97 + 2 * 2 + 3 * (98 + 99));
    // The count given must match the definition; otherwise the result is 0.
    EXPECT_EQ(Real("external_call2", {R(id), S("a"), R(2)}), 0) << "defined with three";
    EXPECT_EQ(Real("external_call", {R(-1)}), 0) << "the id of a failed definition";

    // With eight arguments only the result type is passed, 1 for text.
    const double reals = Real("external_define8", {S("vt.so"), S("vt_r8_t"), R(1)});
    std::vector<Value> eight = {R(reals)};
    for (int i = 1; i <= 8; ++i)
        eight.push_back(R(i));
    // The squares of 1 to 8 add up to 204, so swapped or lost arguments would change the sum.
    EXPECT_EQ(Text("external_call8", std::move(eight)), "204");
    std::vector<Value> tooMany = {R(reals)};
    for (int i = 0; i < 17; ++i)
        tooMany.push_back(R(i));
    // Seventeen arguments are one above the limit of 16.
    EXPECT_EQ(Real("external_call", std::move(tooMany)), 0);

    Call("external_free", {S("vt.so")});
    // The id outlives its library as a number, and using it afterwards gives 0.
    EXPECT_EQ(Real("external_call3", {R(id), S("a"), R(2), S("bc")}), 0) << "freed";
}
