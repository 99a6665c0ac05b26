// Global built-in variables read and written through Variable_Get / Variable_Set by id.
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Runner/GameFixture.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct BuiltinScope
{
    BuiltinScope() { BuiltinVariables_Init(); }
    ~BuiltinScope()
    {
        Variable_BuiltIn_Free();
        WorkingDirectory_Free();
        RunGlobal_Init();
        for (Value& a : ScriptArguments) Value_Release(a);
        ScriptArgumentCount = 0;
    }
};

int32_t Id(const char* name)
{
    int32_t id = Variable_FindBuiltin(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

Value Get(const char* name, int32_t index = ARRAY_INDEX_NONE)
{
    Value out;
    Value_SetUndefined(out);
    EXPECT_TRUE(Variable_Get(nullptr, Id(name), index, out)) << name;
    return out;
}

double GetReal(const char* name, int32_t index = ARRAY_INDEX_NONE)
{
    Value v = Get(name, index);
    double r = v.Kind() == VALUE_REAL ? v.real : -12345.0;
    Value_Release(v);
    return r;
}

bool SetReal(const char* name, double value, int32_t index = ARRAY_INDEX_NONE)
{
    Value in = Value_MakeReal(value);
    return Variable_Set(nullptr, Id(name), index, in);
}
} // namespace

TEST(GlobalVariables, TableOrderAndAliases)
{
    BuiltinScope scope;
    // The order fixes the ids: the arguments come first, argument0..15 right after argument.
    EXPECT_EQ(Id("argument0"), Id("argument") + 1);
    EXPECT_EQ(Id("argument15"), Id("argument") + 16);
    EXPECT_EQ(Id("argument_count"), Id("argument") + 17);
    int32_t color = Id("background_color"), colour = Id("background_colour");
    EXPECT_NE(color, colour);
    EXPECT_EQ(BuiltinVariables[color].getter, BuiltinVariables[colour].getter);
    EXPECT_EQ(BuiltinVariables[color].setter, BuiltinVariables[colour].setter);
    // Read-only variables refuse writes.
    EXPECT_FALSE(SetReal("argument_count", 3));
    EXPECT_FALSE(SetReal("game_id", 3));
}

TEST(GlobalVariables, ArgumentsWithinAndBeyondTheCount)
{
    BuiltinScope scope;
    ErrorCapture capture;
    ScriptArgumentCount = 2;
    Value_SetReal(ScriptArguments[0], 10);
    Value_SetReal(ScriptArguments[1], 11);
    Value_SetReal(ScriptArguments[2], 12); // left over from an earlier call
    EXPECT_EQ(GetReal("argument_count"), 2.0);
    EXPECT_EQ(GetReal("argument", 1), 11.0);
    EXPECT_EQ(GetReal("argument2"), 12.0); // argumentK reads whatever the slot holds
    EXPECT_STREQ(Error_LastReportForTest(), "");

    EXPECT_EQ(GetReal("argument", 2), 12.0); // reported, then read all the same
    EXPECT_NE(std::string(Error_LastReportForTest())
                  .find("illegal access of argument, argument is not provided to script"),
              std::string::npos);
    Error_ResetState();
    Value v = Get("argument", 20);
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("illegal access"), std::string::npos);

    // The setter takes the index as the argument number (outside 0..15: 0) without a count test.
    EXPECT_TRUE(SetReal("argument", 7, 5));
    EXPECT_EQ(ScriptArguments[5].real, 7.0);
    EXPECT_TRUE(SetReal("argument", 8, 99));
    EXPECT_EQ(ScriptArguments[0].real, 8.0);
}

TEST(GlobalVariables, ConversionRules)
{
    BuiltinScope scope;
    struct Case
    {
        const char* name;
        double in, out;
    } cases[] = {
        {"score", 2.5, 2}, {"score", 3.5, 4}, {"score", -0.5, 0}, {"lives", 1.5, 2},
        {"health", 0.25, 0.25}, {"transition_kind", 5, 0}, {"transition_steps", 9, 0},
        {"error_occurred", 0.5, 1}, {"error_occurred", 0.49, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SetReal(c.name, c.in)) << c.name;
        EXPECT_EQ(GetReal(c.name), c.out) << c.name << " = " << c.in;
    }
    Value text;
    Value_SetString(text, "boom");
    EXPECT_TRUE(Variable_Set(nullptr, Id("error_last"), ARRAY_INDEX_NONE, text));
    Value_Release(text);
    Value back = Get("error_last");
    ASSERT_EQ(back.Kind(), VALUE_STRING);
    EXPECT_STREQ(back.str, "boom");
    Value_Release(back);
    Value number = Value_MakeReal(3); // a number stored as a text frees it, never reads it as one
    EXPECT_TRUE(Variable_Set(nullptr, Id("error_last"), ARRAY_INDEX_NONE, number));
    back = Get("error_last");
    EXPECT_EQ(back.str, nullptr);
    Value_Release(back);
    Error_ResetState();

    Value p = Get("pointer_invalid");
    EXPECT_EQ(p.Kind(), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(p.ptr), -1);
    EXPECT_EQ(Get("undefined").Kind(), VALUE_UNDEFINED);
}

TEST(GlobalVariables, LivesAndHealthCrossingZero)
{
    // Crossing from above 0 to 0 or below performs the event for every instance; with no room
    // loaded there is none, so this checks only the stored values and that nothing breaks.
    BuiltinScope scope;
    const double lives[] = {1, 0, -1, 3, 2};
    for (double l : lives)
    {
        EXPECT_TRUE(SetReal("lives", l));
        EXPECT_EQ(GetReal("lives"), l);
    }
    EXPECT_TRUE(SetReal("health", 0.5));
    EXPECT_TRUE(SetReal("health", 0));
    EXPECT_EQ(GetReal("health"), 0.0);
}

TEST(GlobalVariables, WorkingDirectoryFromTheGamePath)
{
    struct Case
    {
        const char* path;
        const char* dir;
    } cases[] = {
        {"C:\\games\\golf\\data.win", "C:\\games\\golf\\"},
        {"/opt/golf/data.win", "/opt/golf/"},
        {"data.win", ""},
        {"/data.win", ""},
    };
    for (const Case& c : cases)
    {
        BuiltinScope scope;
        WorkingDirectory_Init(c.path);
        WorkingDirectory_Init("/other/place/x"); // set once per pass
        Value v = Get("working_directory");
        EXPECT_STREQ(v.str, c.dir) << c.path;
        Value_Release(v);
    }
}

TEST(GlobalVariables, CurrentRoomSpeedPersistenceAndSize)
{
    BuiltinScope scope;
    ErrorCapture capture;
    CRoom room;
    CRoom* saved = Run_Room;
    Run_Room = &room;
    EXPECT_FALSE(SetReal("room_speed", 0.4)); // rounds to 0: refused with the message
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Trying to set the room speed to a value <= 0."),
              std::string::npos);
    EXPECT_EQ(GetReal("room_speed"), 30.0);
    EXPECT_TRUE(SetReal("room_speed", 0.6));
    EXPECT_EQ(GetReal("room_speed"), 1.0);
    struct Case
    {
        double in, out;
    } flags[] = {{0.5, 0}, {1.5, 1}, {-3, 0}, {0.6, 1}};
    for (const Case& c : flags)
    {
        EXPECT_TRUE(SetReal("room_persistent", c.in));
        EXPECT_EQ(GetReal("room_persistent"), c.out) << c.in;
    }
    EXPECT_TRUE(SetReal("room_width", 1023.5));
    EXPECT_EQ(GetReal("room_width"), 1024.0);
    Run_Room = saved;
}
