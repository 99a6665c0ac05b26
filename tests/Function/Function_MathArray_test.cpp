// Array built-ins: they change the caller's array in place through the shared record, grow it
// on store, and leave their result Undefined when their checks fail.
#include "Function/MathTestSupport.h"

namespace
{
class MathArray : public MathBuiltinTest
{
protected:
    void SetUp() override
    {
        MathBuiltinTest::SetUp();
        array.i64 = 0;
        array.kind = VALUE_ARRAY;
        array.arr = ValueArray_Create(&array);
    }
    void TearDown() override
    {
        Value_Release(array);
        MathBuiltinTest::TearDown();
    }
    // A copy of the caller's array Value, as compiled code passes it (one more reference).
    Value Ref()
    {
        Value v;
        Value_Copy(v, array);
        return v;
    }
    Value array;
};
} // namespace

TEST_F(MathArray, SettersChangeTheCallersArray)
{
    EXPECT_EQ(CallReal("array_length_1d", {Ref()}), 0);
    EXPECT_EQ(Call("array_set", {Ref(), R(2), S("two")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(CallReal("array_length_1d", {Ref()}), 3); // grown to the index; new items Real 0
    EXPECT_EQ(CallReal("array_get", {Ref(), R(0)}), 0);
    EXPECT_EQ(CallText("array_get", {Ref(), R(2)}), "two");
    EXPECT_EQ(CallReal("array_set_pre", {Ref(), R(1), R(7)}), 7);
    EXPECT_EQ(CallReal("array_set_post", {Ref(), R(1), R(8)}), 7); // the old element
    EXPECT_EQ(CallReal("array_get", {Ref(), R(1.9)}), 8);          // indexes truncate
    EXPECT_EQ(array.arr->refCount, 1);                             // no copy was made

    // Two dimensions: (i, j) travels as i * 32000 + j.
    Call("array_set_2D", {Ref(), R(2), R(3), S("x")});
    EXPECT_EQ(CallReal("array_height_2d", {Ref()}), 3);
    EXPECT_EQ(CallReal("array_length_2d", {Ref(), R(2)}), 4);
    EXPECT_EQ(CallReal("array_length_2d", {Ref(), R(1)}), 0);
    EXPECT_EQ(CallReal("array_length_2d", {Ref(), R(3)}), 0);
    EXPECT_EQ(CallReal("array_length_2d", {Ref(), R(-0.5)}), 3); // truncates to row 0
    EXPECT_EQ(CallText("array_get_2D", {Ref(), R(2), R(3)}), "x");
    EXPECT_EQ(CallText("array_set_2D_pre", {Ref(), R(2), R(1), S("y")}), "y");
    EXPECT_EQ(CallText("array_set_2D_post", {Ref(), R(2), R(1), S("z")}), "y");
    EXPECT_EQ(CallText("array_get", {Ref(), R(2 * 32000 + 1)}), "z");
}

TEST_F(MathArray, BadIndexesAndFailedChecks)
{
    Call("array_set", {Ref(), R(0), R(5)});
    ArrayIndexError.set = false;
    EXPECT_EQ(CallReal("array_get", {Ref(), R(9)}), 0); // outside: Real 0 and the record set
    EXPECT_TRUE(ArrayIndexError.set);
    ArrayIndexError.set = false;
    Call("array_set", {Ref(), R(-1), R(5)}); // a negative index stores nothing
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(CallReal("array_length_1d", {Ref()}), 1);

    // Checks that fail leave the result Undefined and the array alone.
    struct Case
    {
        const char* name;
        std::vector<Value> args;
    };
    std::vector<Case> cases;
    cases.push_back({"array_get", {R(1), R(0)}});
    cases.push_back({"array_get", {Ref()}});
    cases.push_back({"array_set", {Ref(), R(3)}});
    cases.push_back({"array_set_pre", {S("a"), R(0), R(1)}});
    cases.push_back({"array_get_2D", {Ref(), R(0)}});
    cases.push_back({"array_set_2D_post", {Ref(), R(0), R(0)}});
    for (Case& c : cases)
    {
        Value r = Call(c.name, std::move(c.args));
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.name;
        Value_Release(r);
    }
    EXPECT_EQ(CallReal("array_length_1d", {Ref()}), 1);
    EXPECT_EQ(CallReal("array_length_1d", {R(3)}), 0);
    EXPECT_EQ(CallReal("array_height_2d", {S("abc")}), 0);
    EXPECT_EQ(CallReal("array_length_2d", {Ref(), S("0")}), 0);
    EXPECT_TRUE(Reported(TakeError(), nullptr));

    // An index of the wrong kind is the argument getter's error.
    EXPECT_EQ(CallReal("array_get", {Ref(), S("0")}), 5);
    EXPECT_TRUE(Reported(TakeError(), "array_get argument 2 incorrect type expecting a Number"));
}
