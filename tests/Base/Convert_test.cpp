// The one real-to-integer conversion: truncation, rounding with halves to even, the out-of-range
// answer for NaN, infinities and reals beyond the integer range, and the clamped truncation.
#include "Base/Convert.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(Convert, Int32)
{
    struct Case
    {
        double in;
        int32_t trunc, round, clamp;
    } cases[] = {
        {2.7, 2, 3, 2},
        {-2.7, -2, -3, -2},
        {0.5, 0, 0, 0},
        {1.5, 1, 2, 1},
        {2.5, 2, 2, 2},
        {-0.5, 0, 0, 0},
        {-1.5, -1, -2, -1},
        {2147483647.4, 2147483647, 2147483647, INT32_MAX},
        {2147483647.5, 2147483647, INT32_MIN, INT32_MAX}, // rounds to 2^31: out of range
        {2147483648.0, INT32_MIN, INT32_MIN, INT32_MAX},
        {-2147483648.5, INT32_MIN, INT32_MIN, INT32_MIN}, // truncates to -2^31; the tie goes to the even -2^31
        {-2147483649.0, INT32_MIN, INT32_MIN, INT32_MIN},
        {NAN, INT32_MIN, INT32_MIN, 0},
        {INFINITY, INT32_MIN, INT32_MIN, INT32_MAX},
        {-INFINITY, INT32_MIN, INT32_MIN, INT32_MIN},
        {1e300, INT32_MIN, INT32_MIN, INT32_MAX},
        {0.49999999999999994, 0, 0, 0}, // the largest double below a half: adding a half would give 1
        {-3.5, -3, -4, -3},
        {4503599627370497.0, INT32_MIN, INT32_MIN, INT32_MAX}, // 2^52 + 1
        {2147483648.5, INT32_MIN, INT32_MIN, INT32_MAX},
        {-2147483648.4, INT32_MIN, INT32_MIN, INT32_MIN},
        {-0.0, 0, 0, 0},
        {5e-324, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Real_TruncToInt32OrMin(c.in), c.trunc) << c.in;
        EXPECT_EQ(Real_ToInt32Round(c.in), c.round) << c.in;
        EXPECT_EQ(Real_ToInt32Clamp(c.in), c.clamp) << c.in;
    }
}

// The rounding without a call agrees with nearbyint's to nearest, ties to even, wherever it can
// matter: near every half and whole number of a spread of magnitudes up to beyond the range.
TEST(Convert, Int32RoundAgreesWithNearbyint)
{
    auto expected = [](double d)
    {
        const double r = std::nearbyint(d);
        return std::isfinite(d) && r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : INT32_MIN;
    };
    for (double base = 1; base < 1e10; base *= 1.7)
        for (double whole : {std::floor(base), -std::floor(base), 2147483647.0, -2147483648.0})
            for (double offset : {-1.0, -0.5, 0.0, 0.5, 1.0, 1.5})
            {
                const double at = whole + offset;
                for (double d : {std::nextafter(at, -INFINITY), at, std::nextafter(at, INFINITY)})
                    ASSERT_EQ(Real_ToInt32Round(d), expected(d)) << std::hexfloat << d;
            }
}

TEST(Convert, Int64AndFlags)
{
    EXPECT_EQ(Real_ToInt64Trunc(-5e9 - 0.5), -5000000000);
    EXPECT_EQ(Real_ToInt64Round(4.5e9 + 0.5), 4500000000); // tie to even
    EXPECT_EQ(Real_ToInt64Trunc(9.3e18), INT64_MIN);
    EXPECT_EQ(Real_ToInt64Round(NAN), INT64_MIN);
    EXPECT_EQ(Real_ToInt64Trunc(-9223372036854775808.0), INT64_MIN);

    struct Case
    {
        double in;
        bool flag;
    } flags[] = {{0.5, false}, {0.51, true}, {1, true}, {1.5, true}, {-1, false}, {NAN, false}, {INFINITY, false}};
    for (const Case& c : flags) EXPECT_EQ(Real_ToBool(c.in), c.flag) << c.in;
}
