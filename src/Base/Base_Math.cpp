// Base_Math: the direct maths entries of compiled code and the single-precision rules.
#include "Base/Base_Math.h"

#include "Base/Base_Random.h"

#include <cmath>

// Provides scalar maths for compiled code in double precision and for built-ins in single
// precision. The length-direction pair converts degrees through Math_DegToRadF, then snaps the
// scaled product. Only Math_RandomRange touches shared state, drawing from the Base_Random stream.
float Math_FloorFloat(float x)
{
    return std::floor(x);
}

double Math_RandomRange(double a, double b)
{
    double low = a < b ? a : b;
    // One draw is consumed even when a equals b, so the stream still advances; bounds may come in
    // either order.
    return low + Random_Real(1.0) * std::fabs(b - a);
}

double Math_Abs(double x)
{
    return std::fabs(x);
}

double Math_Sign(double x)
{
    // NaN fails both comparisons and gives 0.
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

double Math_Cos(double x)
{
    double r = std::cos(x);
    return (r < static_cast<double>(kMathSnapF) && r > -static_cast<double>(kMathSnapF)) ? 0.0 : r;
}

double Math_DegToRad(double x)
{
    return x * kMathPi / 180.0;
}

double Math_PointDirection(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1;
    float dy = y2 - y1;
    if (dx == 0.0f)
    {
        if (dy > 0.0f) return 270.0;
        if (dy < 0.0f) return 90.0;
        return 0.0;
    }
    float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    a = a * 180.0f / kMathPiF;
    // Flips atan2's sign because y points down: dx = 1, dy = 1 gives a = 45, hence 315.
    return a > 0.0f ? 360.0f - a : -a;
}

float Math_DegToRadF(double degrees)
{
    double d = static_cast<float>(degrees);
    return static_cast<float>(d * kMathPi / 180.0);
}

namespace
{
// A length-times-direction result within 0.0001 of an integer (in its fraction) is the integer:
// 3.00004 becomes 3 while 2.99996 stays, as the step code expects whole-pixel moves.
float SnapFraction(float v)
{
    float whole = std::trunc(v);
    float fraction = v - whole;
    return (fraction < 0.0001f && fraction > -0.0001f) ? whole : v;
}
} // namespace

float Math_LengthDirX(double length, double direction)
{
    float c = static_cast<float>(std::cos(static_cast<double>(Math_DegToRadF(direction))));
    return SnapFraction(c * static_cast<float>(length));
}

float Math_LengthDirY(double length, double direction)
{
    float s = static_cast<float>(std::sin(static_cast<double>(Math_DegToRadF(direction))));
    // Negated because y points down: length 10 at 90 degrees gives -10.
    return -SnapFraction(s * static_cast<float>(length));
}

float Math_AngleDifference(double a, double b)
{
    float d = static_cast<float>(a) - static_cast<float>(b);
    // The inner fmod leaves (-360, 360), so adding 540 keeps the outer operand positive: 350 and
    // 10 give 340, 880, 160, then -20. Opposite angles give -180.
    return std::fmod(std::fmod(d, 360.0f) + 540.0f, 360.0f) - 180.0f;
}
