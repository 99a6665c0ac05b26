// The miscellaneous module's registrar, variables reached by name, debug output, and the platform
// constants and read-only variables.
#include "BuiltinTestSupport.h"
#include "Runner/GameFixture.h"

#include "Code/Code_Constant.h"
#include "Code/Code_Variable.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Run/Run_Flags.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Main.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The storage behind the built-in variable "x". It sits at file scope because the getter and
// setter are plain functions, which can carry no state of their own.
double g_X = 0;
// Pays no attention to the instance or the index, so a read gives the same number whoever asks.
// The tests can thus set g_X directly and look for it through the by-name functions.
bool GetX(CInstance*, int32_t, Value& out)
{
    Value_SetReal(out, g_X);
    return true;
}
bool SetX(CInstance*, int32_t, const Value& in)
{
    g_X = Value_AsReal(in);
    return true;
}

// Gives each test one known built-in variable, "x", an empty global scope and the functions of the
// miscellaneous module. Errors are captured, so a test can check their text or that there were
// none.
class MiscTest : public BuiltinTest
{
protected:
    // The base sets up first. The built-in variables are then cleared before "x" is added, so that
    // no entry left by another test can answer a lookup by name.
    void SetUp() override
    {
        BuiltinTest::SetUp();
        ResetGameState();
        Error_SetTestCapture(true);
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("x", GetX, SetX, true);
        Variable_InitGlobals();
        Use(MiscFunctions_Register);
    }
    // Works back from the setup: the instance goes first, while the game state it was made in
    // still stands, and the base comes last. Deleting a null pointer is harmless, so tests that
    // never asked for an instance need no check.
    void TearDown() override
    {
        delete m_instance;
        Variable_BuiltIn_Free();
        ResetGameState();
        BuiltinTest::TearDown();
    }
    // Created on first use and then reused, so repeated calls within a test see the same
    // variables. The fixture owns it, and callers must not delete it.
    CInstance* Instance()
    {
        if (!m_instance) m_instance = new CInstance(0, 0, 100001, 0, true);
        return m_instance;
    }
    CInstance* m_instance = nullptr;
};

// Lists the registered functions from index from to the end of the table. The argument counts are
// appended to counts, which must not be null. Starting with an empty vector keeps both lists in
// step, so one index finds a name and its count.
std::vector<std::string> TableNames(int from, std::vector<int>* counts)
{
    std::vector<std::string> names;
    for (int i = from; i < BuiltinFunctionCount; ++i)
    {
        names.push_back(BuiltinFunctions[i].name);
        counts->push_back(BuiltinFunctions[i].argCount);
    }
    return names;
}
} // namespace

TEST_F(MiscTest, RegistrarOrderAndTheExternalCallSwitch)
{
    // The switch is a global that outlives this test, so its value is kept here and put back after
    // the loop.
    const uint8_t saved = ExternalCallsDisabled;
    for (bool disabled : {false, true})
    {
        ExternalCallsDisabled = disabled;
        // The setup has already registered the module under the old setting. The table depends on
        // the switch, so it has to be built again for each value.
        Use(MiscFunctions_Register);
        std::vector<int> counts;
        const std::vector<std::string> names = TableNames(0, &counts);
        // The difference of 21 is the block of external functions, the same distance as between
        // the two values of after below: 25 - 4.
        ASSERT_EQ(names.size(), disabled ? 76u : 97u);
        EXPECT_EQ(names[0], "event_inherited");
        const size_t after = disabled ? 4 : 25; // first entry after the external calls
        if (!disabled)
        {
            EXPECT_EQ(names[4], "external_define");
        }
        // Only that one block comes or goes, so the later functions keep their distance from its
        // end. Positions relative to after hold for both settings.
        EXPECT_EQ(names[after], "window_handle");
        EXPECT_EQ(names[after + 6], "variable_global_exists");
        EXPECT_EQ(names[after + 12], "variable_global_array2_set");
        EXPECT_EQ(counts[after + 12], 4);
        EXPECT_EQ(names[after + 20], "clipboard_has_text");
        EXPECT_EQ(names[after + 23], "date_current_datetime");
        EXPECT_EQ(names.back(), "date_get_timezone");
        EXPECT_EQ(counts.back(), 0);
        EXPECT_EQ(counts[after + 26], 6); // date_create_datetime
    }
    ExternalCallsDisabled = saved;
}

TEST_F(MiscTest, GlobalVariablesByName)
{
    CallReal("variable_global_set", {S("fresh"), R(5)});
    Value v = Call("variable_global_get", {S("fresh")});
    // Compares the raw kind word, so a value with additional flag bits would not pass as a plain
    // Real.
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.real, 5);
    Value_Release(v);
    EXPECT_EQ(CallReal("variable_global_exists", {S("fresh")}), 1);
    EXPECT_EQ(CallReal("variable_global_exists", {S("never_set")}), 0);

    // No variable of this name exists yet: writing one element creates the array.
    CallReal("variable_global_array_set", {S("list"), R(2), R(7)});
    Value whole = Call("variable_global_get", {S("list")});
    EXPECT_EQ(whole.Kind(), VALUE_ARRAY);
    Value_Release(whole);
    // A one-dimensional index is a column of row 0, so element 2 written above is found at (0, 2).
    EXPECT_EQ(CallReal("variable_global_array2_get", {S("list"), R(0), R(2)}), 7);
    CallReal("variable_global_array2_set", {S("grid"), R(1), R(3), R(9)});
    EXPECT_EQ(CallReal("variable_global_array2_get", {S("grid"), R(1), R(3)}), 9);
    // 31999 is the highest index allowed. Reading an element that was never written gives 0 and
    // reports nothing.
    EXPECT_EQ(CallReal("variable_global_array_get", {S("list"), R(31999)}), 0);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(MiscTest, BadIndexesAndNamesTouchNothing)
{
    // The array has to exist beforehand, so that the failing calls have something they could
    // damage.
    CallReal("variable_global_array2_set", {S("grid"), R(0), R(0), R(1)});
    struct Case
    {
        const char* name;
        // Only the indexes. The loop puts the variable's name in front of them and, for setters, a
        // value behind them.
        std::vector<double> indexes;
        const char* message;
    };
    // Both dimensions are checked, each on its own. A row is 32000 elements long, so for (1, -5)
    // the position would be 32000 - 5 = 31995, a valid place in row 0, and only the separate check
    // of the column catches it. NaN counts as negative.
    const Case cases[] = {
        {"variable_global_array_get", {32000}, "Array index >= 32000"},
        {"variable_global_array_set", {32000}, "Array index >= 32000"},
        {"variable_global_array2_get", {0, 32000}, "Array index >= 32000"},
        {"variable_global_array2_set", {1, -5}, "Negative array index"}, // would reach (0, 31995)
        {"variable_local_array_set", {-1}, "Negative array index"},
        // Past 32 bits an index is still too large, not negative.
        {"variable_global_array_get", {1e10}, "Array index >= 32000"},
        {"variable_global_array_set", {2147483648.0}, "Array index >= 32000"},
        {"variable_local_array_get", {2147483647.5}, "Array index >= 32000"},
        {"variable_global_array2_get", {1e10, 0}, "Array index >= 32000"},
        {"variable_local_array2_set", {0, 1e300}, "Array index >= 32000"},
        {"variable_global_array_get", {-1e10}, "Negative array index"},
        {"variable_global_array_get", {std::nan("")}, "Negative array index"},
    };
    for (const Case& c : cases)
    {
        std::vector<Value> args{S("grid")};
        for (double i : c.indexes) args.push_back(R(i));
        // Setters need one more argument, and 4 is easy to recognise should it ever be written
        // somewhere.
        if (std::string(c.name).find("_set") != std::string::npos) args.push_back(R(4));
        // An instance is passed for each row, since the table mixes local and global forms and the
        // local ones work on it.
        Value r = Call(c.name, args, Instance());
        if (std::string(c.name).find("_get") != std::string::npos)
        {
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.name;
        }
        Value_Release(r);
        EXPECT_NE(TakeError().find(c.message), std::string::npos) << c.name;
    }
    // The element that the (1, -5) write would have hit still reads 0, not 4.
    EXPECT_EQ(CallReal("variable_global_array2_get", {S("grid"), R(0), R(31995)}), 0);
    // A number in place of the name is an error of its own, apart from the index checks.
    Value r = Call("variable_global_get", {R(3)});
    Value_Release(r);
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
}

TEST_F(MiscTest, LocalFormsReachBuiltinsAndInstanceVariables)
{
    g_X = 12;
    CInstance* self = Instance();
    // "x" is a built-in, so the read goes through GetX and returns what g_X holds. The write
    // further down arrives there through SetX.
    EXPECT_EQ(CallReal("variable_local_get", {S("x")}, self), 12);
    EXPECT_EQ(CallReal("variable_local_exists", {S("x")}, self), 1);
    // Asked before and after the array write: the name is unknown at first, and storing a single
    // element is enough to make it exist on the instance.
    EXPECT_EQ(CallReal("variable_local_exists", {S("path")}, self), 0);
    CallReal("variable_local_set", {S("x"), R(30)}, self);
    EXPECT_EQ(g_X, 30);
    CallReal("variable_local_array_set", {S("path"), R(1), R(8)}, self);
    EXPECT_EQ(CallReal("variable_local_array_get", {S("path"), R(1)}, self), 8);
    EXPECT_EQ(CallReal("variable_local_exists", {S("path")}, self), 1);
    EXPECT_EQ(CallReal("variable_global_exists", {S("path")}), 0);
    // The global scope is a separate place.
    EXPECT_EQ(CallReal("variable_global_array_get", {S("path"), R(1)}), 0);
}

TEST_F(MiscTest, DebugMessageAndOverlay)
{
    // Has to be in place before the first message, as the expected text covers all three.
    ConsoleCapture console;
    CallReal("show_debug_message", {R(3)});
    CallReal("show_debug_message", {R(2.5)});
    CallReal("show_debug_message", {S("plain %s text")});
    // A whole number prints without decimals and others with two, so 2.5 becomes 2.50. The %s
    // comes out unchanged, which shows that the message is not used as a format string.
    EXPECT_EQ(console.Take(), "3\n2.50\nplain %s text\n");

    const uint32_t saved = DebugOverlay_GetFlags();
    // Starts from the banner flag alone, so the checks also show that switching the FPS flag on
    // and off leaves the other flag as it was.
    DebugOverlay_SetFlags(OVERLAY_BANNER);
    CallReal("show_debug_overlay", {R(0.51)});
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_BANNER | OVERLAY_FPS);
    CallReal("show_debug_overlay", {S("1")}); // not a Real: nothing
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_BANNER | OVERLAY_FPS);
    // Exactly one half means off here, and 0.51 above means on: the value has to be greater than
    // 0.5.
    CallReal("show_debug_overlay", {R(0.5)});
    EXPECT_EQ(DebugOverlay_GetFlags(), OVERLAY_BANNER);
    DebugOverlay_SetFlags(saved);
}

TEST_F(MiscTest, HandlesArePointersAndClipboardRefusesEmptyText)
{
    // Only the kind is checked, as the pointer itself depends on the system the test runs on.
    Value h = Call("window_handle", {});
    EXPECT_EQ(h.Kind(), VALUE_PTR);
    Value d = Call("window_device", {});
    EXPECT_EQ(d.Kind(), VALUE_PTR);
    EXPECT_EQ(CallReal("clipboard_set_text", {S("")}), 0);
    // A value that is no String is turned down just like the empty text: the answer is 0 and no
    // error is reported.
    EXPECT_EQ(CallReal("clipboard_set_text", {R(4)}), 0);
    EXPECT_EQ(TakeError(), "");
}

// A plain TEST without the fixture, so it clears the table of built-in variables itself, both
// before registering and at the end.
TEST(PlatformConstants, TableAndReadOnlyVariables)
{
    // Constants may already be registered when this test starts, so it measures the growth and not
    // the total.
    const int32_t before = Constant_Count();
    PlatformConstants_Register();
    EXPECT_EQ(Constant_Count() - before, 82);
    struct Case
    {
        const char* name;
        double value;
    };
    const Case cases[] = {{"os_linux", 6},          {"os_windows", 0},          {"os_llvm_winphone", 65543},
                          {"device_tablet", 2},     {"browser_not_a_browser", -1}, {"achievement_challenge_launched", 1011},
                          {"asset_timeline", 8},    {"ds_type_priority", 6},    {"fb_login_forcing_safari", 5}};
    for (const Case& c : cases)
    {
        const Value* v = Constant_FindNoCase(c.name);
        // Stops the test if the name is missing, because the next line reads through the pointer.
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->real, c.value) << c.name;
    }

    // Emptied first so that the six platform variables land at indexes 0 to 5, where the loop
    // looks for them.
    Variable_BuiltIn_Free();
    PlatformVariables_Register();
    const char* names[] = {"os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(BuiltinVariables[i].name, names[i]);
        EXPECT_FALSE(BuiltinVariables[i].canSet) << names[i];
        // Starts out undefined, so the check of the kind below proves that the getter really
        // stored a number.
        Value v = Value_MakeUndefined();
        // Neither an instance nor an array index is supplied: these variables belong to the whole
        // program.
        EXPECT_TRUE(BuiltinVariables[i].getter(nullptr, ARRAY_INDEX_NONE, v));
        EXPECT_EQ(v.kind, VALUE_REAL);
    }
    Value os = Value_MakeUndefined();
    BuiltinVariables[0].getter(nullptr, ARRAY_INDEX_NONE, os);
    EXPECT_EQ(os.real, 6); // os_linux: the system this runner runs on
    Variable_BuiltIn_Free();
}
