// Maths built-ins: registration order, type tests, random numbers, arithmetic, trigonometry,
// aggregates, vectors and the epsilon, each family as a table of calls with the reports they
// must (or must not) make.
#include "Base/Base_Random.h"
#include "Function/MathTestSupport.h"

#include <cmath>
#include <limits>
#include <set>

namespace
{
// One row of a call table: the built-in's name, its arguments and what must come back. RunTable
// moves the arguments out of the row, so a row serves for one run.
struct RealCase
{
    const char* name;
    std::vector<Value> args;
    double expected;
    double tolerance; // 0: exact
    const char* error; // a message the call must report; null: no report at all
};

// Shared by all the tests of this file. The tests that use RunTable fill a vector of RealCase
// through a local add helper and hand it over at the end, so their rows run in the order they were
// added.
class MathNumbers : public MathBuiltinTest
{
protected:
    // Takes the table by non-const reference because each row's arguments are moved into the call.
    // Running the same table twice would pass moved-from vectors the second time.
    void RunTable(std::vector<RealCase>& cases)
    {
        for (RealCase& c : cases)
        {
            // The address difference gives the row's index, which works because c refers to an
            // element inside the vector's contiguous storage. The third row of a table starting
            // with round is labelled "round#2", which tells apart rows that call the same
            // function.
            std::string label = c.name + std::string("#") + std::to_string(&c - cases.data());
            double got = CallReal(c.name, std::move(c.args));
            if (c.tolerance == 0) EXPECT_EQ(got, c.expected) << label;
            else EXPECT_NEAR(got, c.expected, c.tolerance) << label;
            // Fetched inside the loop, straight after the call, so that a report is checked
            // against the row that caused it. Rows that expect silence go through the same check,
            // with a null message.
            std::string report = TakeError();
            EXPECT_TRUE(Reported(report, c.error)) << label << " reported: " << report;
        }
    }
};
} // namespace

TEST_F(MathNumbers, RegistrationOrderAndCounts)
{
    // An ASSERT, since the entries below index the table up to 102 and a shorter table must stop
    // the test first.
    ASSERT_EQ(BuiltinFunctionCount, 103);
    struct Entry
    {
        int index;
        const char* name;
        int argCount;
    };
    // The first and last member of every family pins the order of the whole table.
    const Entry entries[] = {
        {0, "is_real", 1},          {9, "is_matrix", 1},       {10, "array_length_1d", 1},
        {20, "array_set_2D_post", 4}, {21, "random", 1},       {27, "randomize", 0},
        {28, "abs", 1},             {39, "log10", 1},          {40, "sin", 1},
        {53, "darctan2", 2},        {54, "degtorad", 1},       {57, "logn", 2},
        {58, "min", -1},            {66, "lerp", 3},           {67, "real", 1},
        {72, "ord", 1},             {73, "string_length", 1},  {91, "string_count", 2},
        {92, "point_distance", 4},  {102, "angle_difference", 2},
    };
    for (const Entry& e : entries)
    {
        // An argCount of -1 marks a function that takes a varying number of arguments: min is
        // called with none, two and three of them in the aggregates test.
        EXPECT_STREQ(BuiltinFunctions[e.index].name, e.name);
        EXPECT_EQ(BuiltinFunctions[e.index].argCount, e.argCount) << e.name;
    }
    // The set drops duplicates, so a name registered twice would leave fewer than 103 names even
    // though the table's count still matched.
    std::set<std::string> names;
    for (int i = 0; i < BuiltinFunctionCount; ++i) names.insert(BuiltinFunctions[i].name);
    EXPECT_EQ(names.size(), 103u);
}

TEST_F(MathNumbers, TypeTestsCompareTheWholeKindWord)
{
    // A Real with one extra flag bit set in its kind word. The table expects is_real to answer 0
    // for it, so the test must compare the full word and not mask the flags away first.
    Value flagged = R(1);
    flagged.kind |= VALUE_FLAG_NESTED_MAP;
    // Only the kind is of interest here, so the payload is just zeroed. The same value is expected
    // to pass both is_vec3 and is_vec4, while is_matrix rejects it.
    Value vec;
    vec.i64 = 0;
    vec.kind = VALUE_VEC3;
    Value i32;
    Value_SetInt32(i32, 3);
    struct Case
    {
        const char* name;
        Value arg;
        double expected;
    };
    // Each type test is strict about its own kind: a String holding "1" is not a Real, an int32 is
    // not an int64, and a Real 0 is not a pointer.
    std::vector<Case> cases = {
        {"is_real", R(1), 1},          {"is_real", S("1"), 0},       {"is_real", flagged, 0},
        {"is_string", S("x"), 1},      {"is_undefined", Value_MakeUndefined(), 1},
        {"is_int32", i32, 1},          {"is_int64", i32, 0},         {"is_vec3", vec, 1},
        {"is_vec4", vec, 1},           {"is_matrix", vec, 0},        {"is_ptr", R(0), 0},
    };
    for (Case& c : cases) EXPECT_EQ(CallReal(c.name, {c.arg}), c.expected) << c.name;
    EXPECT_EQ(CallReal("is_real", {}), 0); // no argument: nothing to be a Real
}

TEST_F(MathNumbers, ArithmeticAndTrigonometry)
{
    // Narrowed to single precision this becomes about 3.14159274, whose sine is roughly
    // -0.000000087 and not 0. The exact zero expected from sin below therefore depends on the
    // snapping of small results.
    const double pi = 3.141592653589793;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<RealCase> cases;
    // Tolerance and error default to 0 and null, so a row that names neither demands an exact
    // result and no report.
    auto add = [&](const char* name, std::vector<Value> args, double expected, double tolerance = 0,
                   const char* error = nullptr) { cases.push_back({name, std::move(args), expected, tolerance, error}); };
    // Rounding, halves to even, through 32 bits.
    add("round", {R(0.5)}, 0);
    add("round", {R(1.5)}, 2);
    add("round", {R(-0.5)}, 0);
    add("round", {R(2.5)}, 2);
    add("round", {R(-2.5)}, -2);
    // 3e9 is beyond 2147483647, the largest 32-bit integer, and the answer is then the lowest one.
    // The NaN row expects the same value.
    add("round", {R(3e9)}, -2147483648.0);
    add("round", {R(nan)}, -2147483648.0);
    add("floor", {R(-0.5)}, -1);
    add("ceil", {R(1.2)}, 2);
    add("frac", {R(2.75)}, 0.75);
    // The fraction keeps the sign of its argument: -1.25 loses -1 and leaves -0.25. Subtracting
    // the floor, -2, would have given 0.75.
    add("frac", {R(-1.25)}, -0.25);
    add("sign", {R(-3)}, -1);
    add("sign", {R(0)}, 0);
    add("sign", {R(0.001)}, 1);
    // abs works in single precision, the compiled-code entry in double.
    add("abs", {R(16777217)}, 16777216);
    // -2.5 fits a float exactly and survives unchanged, unlike 16777217 in the row above: that is
    // 2^24 + 1, which a float cannot hold, so it becomes 16777216.
    add("abs", {R(-2.5)}, 2.5);
    add("sqrt", {R(16)}, 4);
    // A refused argument still yields a result, 0, next to the report, so the row checks both.
    add("sqrt", {R(-1)}, 0, 0, "Cannot apply sqrt to negative number.");
    add("sqr", {R(-3)}, 9);
    add("exp", {R(0)}, 1);
    add("ln", {R(1)}, 0);
    add("log2", {R(8)}, 3, 1e-12);
    add("log10", {R(1000)}, 3);
    add("power", {R(2), R(10)}, 1024);
    add("logn", {R(2), R(8)}, 3, 1e-12); // the base comes first
    // The expected value is pi as a float, widened to double. It differs from the double pi by
    // about 0.000000087, far more than the tolerance, so a conversion done with the double
    // constant would fail here.
    add("degtorad", {R(180)}, 3.1415927410125732, 1e-15);
    add("radtodeg", {R(3.1415927410125732)}, 180, 1e-12);
    // Missing and non-number arguments read as 0, silently.
    add("sqr", {}, 0);
    // The text is not parsed: "7" gives 0 and not 7.
    add("floor", {S("7")}, 0);
    // Trigonometry: single precision, results below 0.00001 snapped to 0.
    add("sin", {R(pi)}, 0);
    add("cos", {R(0)}, 1);
    // The cosine of the float nearest pi / 2 is about -0.00000004, small enough to be snapped to
    // an exact 0.
    add("cos", {R(pi / 2)}, 0);
    // Computed in double and then narrowed, because the built-in's answer carries only float
    // precision and the comparison is exact.
    add("tan", {R(0.5)}, static_cast<float>(std::tan(0.5)), 0);
    add("dcos", {R(90)}, 0);
    add("dsin", {R(90)}, 1);
    add("dsin", {R(180)}, 0);
    add("dtan", {R(45)}, 1, 1e-6);
    add("arcsin", {R(1)}, static_cast<float>(pi / 2));
    add("arcsin", {R(1.5)}, 0, 0, "Error in function arcsin().");
    // The degree forms report under the name of the radian forms, so the expected text says
    // arcsin() for darcsin and arccos() for darccos.
    add("darcsin", {R(-2)}, 0, 0, "Error in function arcsin().");
    add("arccos", {R(2)}, 0, 0, "Error in function arccos().");
    // Floats just above 1 are about 0.00000012 apart. An excess of 0.0000001 is past the halfway
    // point and rounds up to the next float, while 0.00000001 rounds back to 1. The pair shows
    // that the range check comes after the narrowing.
    add("darccos", {R(1.0000001)}, 0, 0, "Error in function arccos()."); // still above 1 as a float
    add("darccos", {R(1.00000001)}, 0);  // 1 once rounded to a float: allowed, and acos(1) is 0
    add("darccos", {R(0)}, 90, 1e-5);
    add("arctan", {R(1)}, static_cast<float>(pi / 4));
    add("darctan", {R(1)}, 45, 1e-5);
    // y = 1 and x = -1 lie in the second quadrant, at 135 degrees. With the arguments swapped the
    // answer would be -45 degrees, so the row fixes their order.
    add("arctan2", {R(1), R(-1)}, static_cast<float>(3 * pi / 4)); // (y, x)
    add("darctan2", {R(-1), R(0)}, -90, 1e-5);
    RunTable(cases);
}

TEST_F(MathNumbers, RandomBuiltins)
{
    // irandom draws a 63-bit number: the first value gives the low 32 bits, the second the high.
    Random_SetSeed(0);
    // Masking the high word with 0x7FFFFFFF clears the top bit and leaves 63 bits. For this seed
    // the bit is already clear, so the mask only spells out the rule.
    uint64_t draw = (uint64_t(0x15b1730fu & 0x7FFFFFFFu) << 32) | 0x27c5f82du;
    // The upper bound is included, hence the remainder by 101: irandom(100) can return 0 to 100.
    EXPECT_EQ(CallReal("irandom", {R(100)}), static_cast<double>(draw % 101));
    // choose takes Random_Int of the argument count.
    Random_SetSeed(0);
    // Proves at compile time which argument the first draw selects: remainder 1 out of three is
    // the second one, "b". The seed is set again beforehand because the irandom call has already
    // used up draws.
    static_assert(0x27c5f82du % 3 == 1);
    EXPECT_EQ(CallText("choose", {R(10), S("b"), R(30)}), "b"); // a String comes back duplicated
    EXPECT_EQ(CallText("choose", {S("a")}), "a");
    EXPECT_EQ(CallReal("choose", {}), 0);

    struct RangeCase
    {
        // Both limits are inclusive. When integral is set, the draws must also be whole numbers
        // and must cover the entire range from low to high.
        const char* name;
        std::vector<double> args;
        double low, high;
        bool integral;
    };
    // Bounds may come in either order, 6 and 1 giving the same range as 1 and 6, and a negative
    // irandom argument counts from it up to 0. A fraction is dropped, so 2.7 allows 0 to 2. With
    // 1.5 and 3 only 1 and 2 may appear. The non-integral functions stay below their upper bound,
    // which is why their limits end in .999999.
    const RangeCase ranges[] = {
        {"irandom", {0}, 0, 0, true},        {"irandom", {1}, 0, 1, true},
        {"irandom", {2.7}, 0, 2, true},      {"irandom", {-3}, -3, 0, true},
        {"irandom_range", {1, 6}, 1, 6, true}, {"irandom_range", {6, 1}, 1, 6, true},
        {"irandom_range", {1.5, 3}, 1, 2, true}, {"random", {10}, 0, 9.999999, false},
        {"random_range", {5, 2}, 2, 4.999999, false},
    };
    // A fixed seed makes the draws the same on every run, so the coverage check below cannot fail
    // by chance.
    Random_SetSeed(77);
    for (const RangeCase& r : ranges)
    {
        std::set<double> seen;
        for (int i = 0; i < 400; ++i)
        {
            // Built afresh for each draw because the vector is moved into the call.
            std::vector<Value> args;
            for (double a : r.args) args.push_back(R(a));
            double v = CallReal(r.name, std::move(args));
            ASSERT_GE(v, r.low) << r.name << " " << r.args[0];
            ASSERT_LE(v, r.high) << r.name << " " << r.args[0];
            if (r.integral)
            {
                ASSERT_EQ(v, std::trunc(v)) << r.name;
            }
            seen.insert(v);
        }
        if (r.integral)
        {
            // The widest integral range has six values, so 400 draws are plenty to hit them all.
            // As each draw is already known to be whole and within the limits, a matching count
            // means that no value was skipped: 1 to 6 needs 6 distinct results.
            EXPECT_EQ(seen.size(), static_cast<size_t>(r.high - r.low + 1)) << r.name << " " << r.args[0];
        }
    }
    EXPECT_EQ(CallReal("irandom", {R(std::numeric_limits<double>::quiet_NaN())}), 0);

    // Seeding replays the same draws; the seed reads back unsigned.
    auto draws = [&] {
        // Five fractional draws and one whole one, so a replay is compared through both kinds of
        // function. Each call advances the generator, and the seed must be set again before the
        // next comparison.
        std::vector<double> out;
        for (int i = 0; i < 5; ++i) out.push_back(CallReal("random", {R(1)}));
        out.push_back(CallReal("irandom_range", {R(-1000), R(1000)}));
        return out;
    };
    EXPECT_EQ(CallReal("random_set_seed", {R(5)}), 0);
    std::vector<double> first = draws();
    CallReal("random_set_seed", {R(5.9)}); // truncated
    EXPECT_EQ(draws(), first);
    CallReal("random_set_seed", {R(-1)});
    // -1 has all 32 bits set, which read as unsigned is 4294967295.
    EXPECT_EQ(CallReal("random_get_seed", {}), 4294967295.0);
    CallReal("random_set_seed", {R(4294967296.0 + 7)}); // the low 32 bits
    EXPECT_EQ(CallReal("random_get_seed", {}), 7);
    double seed = CallReal("randomize", {});
    // randomize hands back the new seed as a signed number, while Random_GetSeed is compared
    // unsigned. The step through int32_t matters: converting a negative double straight to an
    // unsigned type is undefined in C++.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(seed)), Random_GetSeed());
}

TEST_F(MathNumbers, Aggregates)
{
    std::vector<RealCase> cases;
    // There is no tolerance parameter here, so each row of this table must match exactly.
    auto add = [&](const char* name, std::vector<Value> args, double expected, const char* error = nullptr) {
        cases.push_back({name, std::move(args), expected, 0, error});
    };
    const char* minError = "Error min(): illegal argument; strings not permitted";
    const char* maxError = "Error max(): illegal argument; strings not permitted";
    add("min", {R(3), R(1), R(2)}, 1);
    add("max", {R(3), R(1), R(7), R(2)}, 7);
    add("min", {}, 0);
    // One String among the arguments spoils the whole call: the result is 0 with a report, and the
    // valid 1 is not returned.
    add("min", {R(1), S("0")}, 0, minError);
    add("max", {S("9")}, 0, maxError);
    add("min3", {R(4), R(-2), R(9)}, -2);
    // The three-argument forms use the message of the general ones, so max3 reports as max().
    add("max3", {R(4), R(-2), S("x")}, 0, maxError);
    add("mean", {}, 0);
    add("mean", {R(1), R(2), R(3), R(4)}, 2.5);
    add("median", {R(3), R(1), R(2)}, 2);
    // With an even count the upper of the two middle values is taken, not their average: sorted, 1
    // 2 3 4 gives 3 and not 2.5.
    add("median", {R(4), R(1), R(3), R(2)}, 3);
    add("median", {R(5)}, 5);
    add("median", {}, 0);
    add("clamp", {R(5), R(10), R(0)}, 0); // a lower bound above the upper yields the upper
    add("clamp", {R(-1), R(0), R(10)}, 0);
    add("clamp", {R(4), R(0), R(10)}, 4);
    add("lerp", {R(0), R(10), R(0.25)}, 2.5);
    add("lerp", {R(0), R(10)}, 0);
    RunTable(cases);
}

TEST_F(MathNumbers, VectorsAnglesAndEpsilon)
{
    std::vector<RealCase> cases;
    // Takes plain doubles, as this table has no other kind of argument, and expects silence from
    // each row by passing a null message.
    auto add = [&](const char* name, std::vector<double> args, double expected, double tolerance = 0) {
        std::vector<Value> values;
        for (double a : args) values.push_back(R(a));
        cases.push_back({name, std::move(values), expected, tolerance, nullptr});
    };
    add("point_distance", {0, 0, 3, 4}, 5);
    add("point_distance_3d", {0, 0, 0, 1, 2, 2}, 3);
    add("point_direction", {0, 0, 10, 0}, 0);
    // Angles run anticlockwise while y grows downwards, so a target below the start, at (0, 10),
    // lies at 270 and one above at 90. The lengthdir_y rows follow the same convention: length 10
    // at 90 degrees gives -10.
    add("point_direction", {0, 0, 0, 10}, 270);
    add("point_direction", {0, 0, 0, -10}, 90);
    add("point_direction", {0, 0, -1, 0}, 180);
    // Two equal points have no direction, and the answer is 0 without a report.
    add("point_direction", {5, 5, 5, 5}, 0);
    add("point_direction", {0, 0, 1, -1}, 45, 1e-5);
    add("point_direction", {0, 0, 1, 1}, 315, 1e-4);
    add("lengthdir_x", {10, 90}, 0);
    add("lengthdir_y", {10, 90}, -10);
    add("lengthdir_x", {10, 0}, 10);
    add("lengthdir_y", {10, 270}, 10);
    add("lengthdir_x", {3.00004, 0}, 3);                          // fraction below 0.0001: whole
    add("lengthdir_x", {2.99996, 0}, static_cast<float>(2.99996)); // stays
    add("dot_product", {1, 2, 3, 4}, 11);
    add("dot_product_3d", {1, 2, 3, 4, 5, 6}, 32);
    // The plain product, 6, is divided by both lengths, 2 and 3, which leaves 1 for parallel
    // vectors.
    add("dot_product_normalised", {2, 0, 3, 0}, 1);
    add("dot_product_normalised", {1, 0, 0, 5}, 0);
    add("dot_product_3d_normalised", {0, 0, 2, 0, 0, -3}, -1);
    // First minus second, wrapped to at least -180 and below 180: 10 - 350 is -340, and one full
    // turn more gives 20.
    add("angle_difference", {10, 350}, 20);
    add("angle_difference", {350, 10}, -20);
    add("angle_difference", {0, 180}, -180);
    // 180 itself falls outside the range and wraps to -180, so a half turn has the same answer in
    // both directions.
    add("angle_difference", {180, 0}, -180);
    add("angle_difference", {720, -45}, 45);
    RunTable(cases);

    const char* angleError = "angle_difference: illegal argument or argument count";
    // A String and a missing argument are answered with one and the same message. Other functions
    // read such arguments silently as 0.
    CallReal("angle_difference", {S("1"), R(2)});
    std::string report = TakeError();
    EXPECT_TRUE(Reported(report, angleError)) << report;
    EXPECT_NE(report.find("FATAL"), std::string::npos);
    CallReal("angle_difference", {R(1)});
    EXPECT_TRUE(Reported(TakeError(), angleError));

    // The epsilon: 0 <= e < 1 is taken; a Real outside is fatal; anything else is ignored.
    Value r = Call("math_set_epsilon", {R(0.5)});
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    // The values differ by 0.4, which is within the new epsilon of 0.5, so they now compare equal.
    EXPECT_TRUE(Value_Equal(R(1), R(1.4)));
    EXPECT_TRUE(Reported(TakeError(), nullptr));
    Call("math_set_epsilon", {R(1)});
    report = TakeError();
    EXPECT_TRUE(Reported(report, "math_set_epsilon :: value should be greater than or equal to 0 and less than 1"));
    EXPECT_NE(report.find("FATAL"), std::string::npos);
    Call("math_set_epsilon", {S("0.2")});
    Call("math_set_epsilon", {R(0.2), R(0.3)});
    EXPECT_TRUE(Reported(TakeError(), nullptr));
    // Still the first value: neither the rejected 1 nor the ignored String and two-argument calls
    // have changed it.
    EXPECT_EQ(ValueEpsilon, 0.5);
}
