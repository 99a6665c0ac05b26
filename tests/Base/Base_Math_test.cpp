// The direct maths entries of compiled code: double precision, unlike the built-ins of the same
// names, with the cosine snap and the single-precision pi.
#include "Base/Base_Math.h"
#include "Base/Base_Random.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(BaseMath, DirectEntries)
{
    EXPECT_EQ(Math_Abs(16777217.0), 16777217.0); // the built-in abs gives 16777216
    EXPECT_EQ(Math_Abs(-2.5), 2.5);
    EXPECT_EQ(Math_Sign(-0.1), -1.0);
    EXPECT_EQ(Math_Sign(0.0), 0.0);
    EXPECT_EQ(Math_Sign(7.0), 1.0);
    EXPECT_EQ(Math_Cos(0.0), 1.0);
    EXPECT_EQ(Math_Cos(Math_DegToRad(90.0)), 0.0); // -4.4e-8 snapped
    EXPECT_EQ(Math_Cos(1.0), std::cos(1.0));        // double, not rounded to float
    EXPECT_EQ(Math_DegToRad(180.0), 180.0 * 3.1415927410125732 / 180.0);
    EXPECT_EQ(Math_FloorFloat(-0.5f), -1.0f);
    EXPECT_EQ(Math_PointDirection(0, 0, 0, 10), 270.0);
    EXPECT_EQ(Math_PointDirection(0, 0, -3, 0), 180.0);
    EXPECT_EQ(Math_PointDirection(2, 2, 2, 2), 0.0);

    // The bounds in either order; the draw is Random_Real(1) scaled to the distance.
    Random_SetSeed(0);
    double r = Math_RandomRange(5.0, 2.0);
    EXPECT_EQ(r, 2.0 + 0x27c5f82d / 4294967296.0 * 3.0);
    for (int i = 0; i < 100; ++i)
    {
        double v = Math_RandomRange(-1.0, 1.0);
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
    }
}
