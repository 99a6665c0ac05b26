// Built-in registry: growth, lookups by name and id, calls by index, argument getters.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Run/Run_Global.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
void HandlerA(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, 1);
}
void HandlerB(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, 2);
}

// Scribbles over and releases its argument copies, and reports what it saw.
BuiltinFunctionEntry* g_seenCurrent;
void HandlerVandal(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // CurrentBuiltin is set just for the length of the call, so it has to be noted here to be
    // checked afterwards.
    g_seenCurrent = CurrentBuiltin;
    // Every copy, a number's too, ends holding a text of its own, which the call must free.
    for (int i = 0; i < argc; ++i)
    {
        Value_Release(args[i]);
        Value_SetString(args[i], "changed");
    }
    Value_SetReal(result, argc);
}

// The registry is one global table; freeing it on both sides makes ids start at 0 in each test.
// Capture keeps the reported errors from ending the process.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Code_Function_Free();
        CodeCompiledBuild = false;
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
    }
    void TearDown() override
    {
        Code_Function_Free();
        CodeCompiledBuild = false;
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
    }
};
} // namespace

TEST_F(RegistryTest, TableGrowsBy500AndKeepsEntries)
{
    for (int i = 0; i < 501; ++i)
    {
        std::string name = "fn_" + std::to_string(i);
        // Code_Function_Add returns the new number of entries, so the id is one less. The 501st
        // entry, id 500, raises the capacity from 500 to 1000.
        EXPECT_EQ(Code_Function_Add(name.c_str(), i % 2 ? HandlerB : HandlerA, i % 5 - 1), i + 1);
        EXPECT_EQ(BuiltinFunctionCapacity, i < 500 ? 500 : 1000);
    }
    // This pass runs after the growth, so it covers entries carried over into the larger table.
    // The strings passed as names are gone by now, so the table must hold its own copies.
    for (int i = 0; i < 501; ++i)
    {
        const BuiltinFunctionEntry& e = BuiltinFunctions[i];
        ASSERT_EQ(std::string(e.name), "fn_" + std::to_string(i));
        EXPECT_EQ(e.handler, i % 2 ? HandlerB : HandlerA);
        EXPECT_EQ(e.argCount, i % 5 - 1);
        EXPECT_EQ(e.callCount, -1);
    }
    int32_t id;
    EXPECT_TRUE(Code_Function_Find("fn_500", &id));
    EXPECT_EQ(id, 500);
    Code_Function_Free();
    EXPECT_EQ(BuiltinFunctionCount, 0);
    EXPECT_EQ(BuiltinFunctionCapacity, 0);
}

TEST_F(RegistryTest, FindByNameAndArgCounts)
{
    Code_Function_Add("abs", HandlerA, 1);
    Code_Function_Add("ABS", HandlerB, 2);
    Code_Function_Add("abs", HandlerB, 3); // duplicates: the first wins
    Code_Function_Add("script_execute", HandlerA, -1);

    // Ids follow the order of adding, so the second "abs" has id 2. script_execute has a fixed id
    // unless the build is marked compiled; then it gets its table index, 3.
    struct Case
    {
        const char* name;
        bool compiled;
        bool found;
        int32_t id;
    } cases[] = {
        {"abs", false, true, 0},
        {"ABS", false, true, 1},
        {"Abs", false, false, -1},
        {"", false, false, -1},
        {nullptr, false, false, -1},
        {"script_execute", false, true, FUNCTION_ID_SCRIPT_EXECUTE},
        {"script_execute", true, true, 3},
    };
    for (const Case& c : cases)
    {
        CodeCompiledBuild = c.compiled;
        // The start value shows that a failed find writes -1 and does not leave the id alone.
        int32_t id = 12345;
        EXPECT_EQ(Code_Function_Find(c.name, &id), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(id, c.id) << (c.name ? c.name : "(null)");
    }

    // An id in the table gives the count it was added with; id 2 gives 3 although a find by name
    // stops at id 0. Ids 100000 to 499999 give -1, and others outside the table give -100, so the
    // cases sit on both sides of each edge.
    struct ArgCase
    {
        int32_t id;
        int32_t count;
    } argCases[] = {{0, 1}, {2, 3}, {3, -1}, {4, -100}, {99999, -100}, {-5, -100},
                    {100000, -1}, {150000, -1}, {499999, -1}, {500000, -100}};
    for (const ArgCase& c : argCases) EXPECT_EQ(Code_Function_GetArgCount(c.id), c.count) << c.id;
}

TEST_F(RegistryTest, ReplaceChangesOnlyTheFirstMatch)
{
    Code_Function_Add("ds_grid_set", HandlerA, 4);
    Code_Function_Add("ds_grid_set", HandlerA, 4);
    Code_Function_Replace("ds_grid_set", HandlerB);
    Code_Function_Replace("missing", HandlerB);
    Code_Function_Replace(nullptr, HandlerB);
    EXPECT_EQ(BuiltinFunctions[0].handler, HandlerB);
    EXPECT_EQ(BuiltinFunctions[1].handler, HandlerA);
}

TEST_F(RegistryTest, LongNamesAreCutTo63Characters)
{
    std::string name(80, 'x');
    Code_Function_Add(name.c_str(), HandlerA, 0);
    EXPECT_EQ(std::strlen(BuiltinFunctions[0].name), 63u);
}

TEST_F(RegistryTest, CallByIndexHandsTheHandlerCopies)
{
    Code_Function_Add("first", HandlerA, 0);
    Code_Function_Add("vandal", HandlerVandal, -1);

    // More than the 16 copies kept on the stack, so both paths run.
    for (int argc : {2, 20})
    {
        Value text, arr, number, result;
        Value_SetString(text, "keep me");
        Value_SetReal(number, 2.5);
        arr.i64 = 0;
        arr.kind = VALUE_ARRAY;
        arr.arr = ValueArray_Create(&arr);
        Value_SetString(result, "old result"); // released by the call (ASan sees a leak otherwise)
        Value* args[20];
        // The arguments repeat number, array, text. Two arguments cover the number and the array;
        // with 20 the array is passed seven times and the text six.
        for (int i = 0; i < argc; ++i) args[i] = i % 3 == 0 ? &number : i % 3 == 1 ? &arr : &text;

        g_seenCurrent = nullptr;
        Value& r = Builtin_CallByIndex(nullptr, nullptr, result, argc, 1, args);
        EXPECT_EQ(&r, &result);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.real, argc);
        EXPECT_EQ(g_seenCurrent, &BuiltinFunctions[1]);
        EXPECT_EQ(CurrentBuiltin, nullptr);
        EXPECT_STREQ(text.str, "keep me");
        EXPECT_EQ(number.Kind(), VALUE_REAL);
        EXPECT_EQ(number.real, 2.5);
        // A count of 1 shows that references taken for the copies were given back, though the
        // handler replaced its arguments.
        EXPECT_EQ(arr.arr->refCount, 1);
        Value_Release(text);
        Value_Release(arr);
    }
}

TEST_F(RegistryTest, CallByIndexOutsideTheTableReports)
{
    Code_Function_Add("first", HandlerA, 0);
    Value result;
    // The 9 shows that the call itself sets the result to undefined when the index is past the
    // table's one entry.
    Value_SetReal(result, 9);
    Builtin_CallByIndex(nullptr, nullptr, result, 0, 7, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(std::strstr(Error_LastReportForTest(), "unknown built-in function index 7"), nullptr);
}

TEST_F(RegistryTest, ArgumentGetters)
{
    Code_Function_Add("my_builtin", HandlerA, 2);
    // No call is running, so the entry is set by hand: the getters take the function name in their
    // messages from it. It is cleared at the end because TearDown frees the table it points into.
    CurrentBuiltin = &BuiltinFunctions[0];
    Value args[2];
    Value_SetReal(args[0], -2.7);

    // Reals are cut towards zero, so -2.7 gives -2.
    EXPECT_EQ(Arg_GetInt32(args, 0), -2);
    EXPECT_DOUBLE_EQ(Arg_GetReal(args, 0), -2.7);
    EXPECT_EQ(Arg_GetPointer(args, 0), -2);
    // A real that an int32 cannot hold, such as 3e9 or NaN, gives INT32_MIN. An int64 keeps its
    // low 32 bits instead: 2^32 + 5 gives 5, while Arg_GetPointer returns it whole.
    Value_SetReal(args[0], 3e9);
    EXPECT_EQ(Arg_GetInt32(args, 0), INT32_MIN);
    Value_SetReal(args[0], NAN);
    EXPECT_EQ(Arg_GetInt32(args, 0), INT32_MIN);
    Value_SetInt64(args[0], (int64_t{1} << 32) + 5);
    EXPECT_EQ(Arg_GetInt32(args, 0), 5);
    EXPECT_EQ(Arg_GetPointer(args, 0), (int64_t{1} << 32) + 5);
    int marker;
    Value_SetPtr(args[0], &marker);
    EXPECT_EQ(Arg_GetPointer(args, 0), reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(Arg_GetString(args, 0), nullptr);

    struct Case
    {
        int which; // 0 real, 1 int32, 2 pointer, 3 string
        const char* expect;
    } cases[] = {
        {0, "my_builtin argument 2 incorrect type expecting a Number"},
        {1, "my_builtin argument 2 incorrect type expecting a Number"},
        {2, "my_builtin argument 2 incorrect type expecting a Number or Pointer"},
        {3, "my_builtin argument 2 incorrect type expecting a String"},
    };
    for (const Case& c : cases)
    {
        // Errors after an abort are dropped, so without the reset a later case could fail to leave
        // its own report.
        Error_ResetState();
        // The string getter is given a number and the others a text, so that each meets a kind it
        // refuses.
        if (c.which == 3) Value_SetReal(args[1], 4);
        else Value_SetString(args[1], "text");
        // The getters return even after reporting: 0 for numbers, -1 for a pointer, null for a
        // string. Messages count arguments from 1, so index 1 is "argument 2".
        switch (c.which)
        {
        case 0: EXPECT_EQ(Arg_GetReal(args, 1), 0.0); break;
        case 1: EXPECT_EQ(Arg_GetInt32(args, 1), 0); break;
        case 2: EXPECT_EQ(Arg_GetPointer(args, 1), -1); break;
        case 3: EXPECT_EQ(Arg_GetString(args, 1), nullptr); break;
        }
        EXPECT_NE(std::strstr(Error_LastReportForTest(), c.expect), nullptr) << Error_LastReportForTest();
        Value_Release(args[1]);
    }
    Value_SetString(args[1], "text");
    EXPECT_STREQ(Arg_GetString(args, 1), "text");
    Value_Release(args[1]);
    CurrentBuiltin = nullptr;
}
