// Scripts: loading from SCPT, lookup, and calls of compiled functions with their arguments.
#include "Runner/GameFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
struct Seen
{
    int argc = -1;
    int argumentCount = -1;
    double first = 0;
    std::string text;
    double unused = -1;
};
Seen g_outer, g_inner;

// result = argument0 * 2; also calls script 1 with one argument and checks its own are intact.
Value& Outer(CInstance* self, CInstance* other, Value& result, int argc, Value** args)
{
    g_outer.argc = argc;
    g_outer.argumentCount = ScriptArgumentCount;
    g_outer.first = args[0]->real;
    g_outer.text = args[1]->Kind() == VALUE_STRING ? args[1]->str : "";
    g_outer.unused = args[2]->real;
    // The callee may overwrite its slots; the caller's copies must not change.
    Value_Release(*args[1]);
    Value_SetString(*args[1], "changed");
    Value inner = Value_MakeUndefined();
    Value arg = Value_MakeReal(9);
    Script_Perform(1, self, other, 1, inner, &arg);
    Value_Release(inner);
    g_outer.argumentCount = ScriptArgumentCount; // restored after the nested call
    Value_SetReal(result, ScriptArguments[0].real * 2);
    return result;
}

Value& Inner(CInstance*, CInstance*, Value& result, int argc, Value** args)
{
    g_inner.argc = argc;
    g_inner.argumentCount = ScriptArgumentCount;
    g_inner.first = args[0]->real;
    Value_SetReal(result, 1);
    return result;
}

class ScriptTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Code_FreeArguments();
        ResetGameState();
    }
};
} // namespace

TEST_F(ScriptTest, ScriptsCallCompiledFunctionsWithTheirArguments)
{
    FormWriter w = MinimalGame();
    w.scripts = {FormScript{"outer", 0}, FormScript{"inner", 1}, std::nullopt};
    ScriptTableEntry table[] = {{"s0", nullptr, Outer}, {"s1", nullptr, Inner}};
    CompiledGameDescriptor d{nullptr, 0, 0, 0, 2, nullptr, nullptr, table};
    ASSERT_TRUE(LoadContainer(w.Build(), &d));
    EXPECT_EQ(Script_Find("inner"), 1);
    EXPECT_EQ(Script_Find("missing"), -1);
    EXPECT_STREQ(Script_GetName(2), "<undefined>");
    EXPECT_STREQ(Script_GetName(5), "<undefined>");

    // The caller's own arguments (a script calling a script) come back afterwards.
    Value_SetReal(ScriptArguments[0], 42);
    ScriptArgumentCount = 1;
    Value args[2];
    Value_SetReal(args[0], 3.5);
    Value_SetString(args[1], "ball");
    Value result = Value_MakeUndefined();
    ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, 2, result, args));
    EXPECT_EQ(result.real, 7.0);
    EXPECT_EQ(g_outer.argc, 2);
    EXPECT_EQ(g_outer.argumentCount, 2);
    EXPECT_EQ(g_outer.first, 3.5);
    EXPECT_EQ(g_outer.text, "ball");
    EXPECT_EQ(g_outer.unused, 0.0);
    EXPECT_EQ(g_inner.argc, 1);
    EXPECT_EQ(g_inner.argumentCount, 1);
    EXPECT_EQ(g_inner.first, 9.0);
    EXPECT_STREQ(args[1].str, "ball");
    EXPECT_EQ(ScriptArguments[0].real, 42.0);
    EXPECT_EQ(ScriptArgumentCount, 1);
    Value_Release(args[1]);

    EXPECT_FALSE(Script_Perform(2, nullptr, nullptr, 0, result, nullptr));
    EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 0, result, nullptr));
}
