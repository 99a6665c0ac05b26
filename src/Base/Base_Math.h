// Base_Math: the maths rules shared by the script built-ins and by compiled game code.
// The built-ins work largely in single precision (arguments rounded to float, results rounded
// to float, trigonometric results below 0.00001 snapped to 0); the direct entries that compiled
// code calls work in double precision. pi is always the single-precision value 3.1415927.
// Depends on Base_Random. Main thread only (the generator is process-wide).
#pragma once
#include <cstdint>

constexpr float kMathPiF = 3.14159265358979323846f;
constexpr double kMathPi = static_cast<double>(kMathPiF); // 3.1415927410125732
constexpr float kMathSnapF = 0.00001f;                     // 9.9999997e-06

// Results whose magnitude is below 0.00001 become exactly 0.
inline float Math_SnapF(float x)
{
    return (x < kMathSnapF && x > -kMathSnapF) ? 0.0f : x;
}

float Math_FloorFloat(float x);

// --- Direct entries of compiled game code (doubles in, double out) -------------------------
double Math_RandomRange(double a, double b);
double Math_Abs(double x);
double Math_Sign(double x);
double Math_Cos(double x);
double Math_DegToRad(double x);
// Direction in degrees from (x1, y1) to (x2, y2) with y pointing down, in [0, 360); the
// coordinates are taken as 32-bit floats and the angle computed in single precision.
double Math_PointDirection(float x1, float y1, float x2, float y2);

// --- Single-precision rules of the built-ins ------------------------------------------------
// Degrees to radians as the built-ins convert: (float)(float(x) * pi / 180), the product in double.
float Math_DegToRadF(double degrees);
float Math_LengthDirX(double length, double direction);
float Math_LengthDirY(double length, double direction);
float Math_AngleDifference(double a, double b);
