// Constants: the built-in table, lookups by name, user constants and resource names.
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Value.h"
#include "Path/Path_Main.h"
#include "Path/Path_Readers.h"

#include <gtest/gtest.h>

namespace
{
// Rebuilds the table on entry, so a test sees only the built-ins whatever ran before it. The
// destructor empties it again, also when a failed ASSERT leaves the test early, so user constants
// can't leak into the next test.
struct ConstantScope
{
    ConstantScope()
    {
        Constant_Free();
        Constant_RegisterBuiltins();
    }
    ~ConstantScope() { Constant_Free(); }
};

// Looks a name up through Constant_Resolve and gives its number. The value starts as real -999, so
// that result means the lookup left it untouched, while -12345 means it came back as something
// other than a real. The number is read before the value is released.
double Resolve(const char* name, bool* found = nullptr)
{
    Value v;
    Value_SetReal(v, -999);
    bool ok = Constant_Resolve(name, v);
    if (found) *found = ok;
    double r = v.Kind() == VALUE_REAL ? v.real : -12345;
    Value_Release(v);
    return r;
}
} // namespace

TEST(Constants, BuiltinValuesTable)
{
    ConstantScope scope;
    struct Case
    {
        const char* name;
        double value;
    } cases[] = {
        {"noone", -4},        {"local", -7},           {"pi", 3.1415927410125732}, {"pr_trianglefan", 6},
        {"c_red", 255},       {"c_orange", 4235519},   {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
        {"fa_bottom", 2},     {"fa_archive", 32},      {"vk_f12", 123},            {"vk_numpad9", 105},
        {"vk_ralt", 165},     {"gp_axisrv", 32788},    {"ev_joystick1_down", 19},  {"ev_joystick2_button8", 43},
        {"ev_global_middle_release", 58}, {"ev_user15", 25}, {"ev_gui", 64},       {"cr_size_all", -22},
        {"phy_joint_angle", 8}, {"phy_joint_frequency", 18}, {"ugc_match_ControllerBindings", 11},
        {"timezone_utc", 1},  {"dll_stdcall", 1},
    };
    for (const Case& c : cases)
    {
        bool found = false;
        EXPECT_EQ(Resolve(c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
    }
    bool found = true;
    // Constant_Resolve is case-sensitive: "C_RED" fails here, yet the case-blind lookup below
    // finds c_red and its 255.
    Resolve("C_RED", &found);
    EXPECT_FALSE(found);
    const Value* nc = Constant_FindNoCase("C_RED");
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(nc->real, 255.0);
    EXPECT_EQ(Constant_FindNoCase("no_such_constant"), nullptr);
    EXPECT_FALSE(Constant_FindNoCase("bm_inv_dest_color")); // only the British form exists
}

TEST(Constants, FreeAndRegisterGiveTheSameTable)
{
    ConstantScope scope;
    // Counted before "extra" is added, so the equal count at the end shows both that the user
    // constant is gone and that no built-in was registered twice.
    int32_t count = Constant_Count();
    Constant_Define("extra", "1");
    Constant_Free();
    EXPECT_EQ(Constant_Count(), 0);
    Constant_RegisterBuiltins();
    EXPECT_EQ(Constant_Count(), count);
}

TEST(Constants, NameRules)
{
    const char* valid[] = {"_a1", "x", "A_b_9"};
    // The fourth name ends in the two UTF-8 bytes of an accented letter: letters outside ASCII are
    // refused.
    const char* invalid[] = {"", "1abc", "a-b", "caf\xc3\xa9", "a b"};
    for (const char* n : valid) EXPECT_TRUE(Constant_IsValidName(n)) << n;
    for (const char* n : invalid) EXPECT_FALSE(Constant_IsValidName(n)) << n;
}

TEST(Constants, UserConstantsDefineReadAndHide)
{
    ConstantScope scope;
    // Blanks and tabs around the name are trimmed, so the plain name finds it.
    EXPECT_TRUE(Constant_Define("  speed_max \t", "12.5"));
    EXPECT_EQ(Resolve("speed_max"), 12.5);
    EXPECT_TRUE(Constant_Define("dup", "1"));
    // A repeated name is accepted, and "$10" is read as hexadecimal, giving 16.
    EXPECT_TRUE(Constant_Define("dup", "$10"));
    EXPECT_EQ(Resolve("dup"), 16.0); // the later one wins in both lookups
    EXPECT_EQ(Constant_FindNoCase("DUP")->real, 16.0);
    EXPECT_TRUE(Constant_Define("c_red", "7")); // a user constant hides a built-in
    EXPECT_EQ(Resolve("c_red"), 7.0);

    EXPECT_TRUE(Constant_Define("garbled", "12abc")); // unreadable value: Real 0
    EXPECT_EQ(Resolve("garbled"), 0.0);

    // Quotes inside the text make the value a string, and they are not part of it.
    EXPECT_TRUE(Constant_Define("title", "\"Hole 1\""));
    Value v;
    ASSERT_TRUE(Constant_Resolve("title", v));
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "Hole 1");
    Value_Release(v);

    int32_t before = Constant_Count();
    EXPECT_FALSE(Constant_Define("9lives", "1"));
    EXPECT_EQ(Constant_Count(), before);
}

TEST(Constants, ResourceNamesComeFirst)
{
    ConstantScope scope;
    // Paths left by other tests would shift the number in the default name that the clash below
    // relies on.
    Path_FreeAll();
    Path_Add();
    int32_t second = Path_Add(); // "__newpath1"
    Constant_Define("__newpath1", "99");
    EXPECT_EQ(Resolve("__newpath1"), double(second));
    // With the path gone the same name falls through to the user constant, so the resource only
    // hid it.
    Path_FreeAll();
    EXPECT_EQ(Resolve("__newpath1"), 99.0);
}
