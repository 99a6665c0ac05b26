// The one conversion of script reals to integers for the whole runner. NaN, infinities and
// reals outside the signed 32-bit range become -2147483648 (never an undefined cast), except
// through Real_ToInt32Clamp.
#pragma once
#include <cmath>
#include <cstdint>

constexpr int32_t kIntOutOfRange = INT32_MIN;

// Truncation toward zero; NaN, infinities and reals whose truncation falls outside the signed
// 32-bit range give INT32_MIN (kIntOutOfRange), which callers that take the result as an array
// index must not mistake for the no-index marker.
inline int32_t Real_TruncToInt32OrMin(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0)) return kIntOutOfRange;
    return static_cast<int32_t>(d);
}

// Round to nearest, halves to even (the built-ins' rule), as nearbyint rounds in the default mode
// but without its call (built-ins round every index and id they are given): a real below 2^51
// that 1.5 * 2^52 is added to lands where the doubles are whole numbers, so the sum is rounded
// to one, and taking the constant away again is exact. Beyond 2^31 + 1 (NaN and infinities too)
// nothing rounds into the range.
inline int32_t Real_ToInt32Round(double d)
{
    constexpr double kWhole = 6755399441055744.0; // 1.5 * 2^52
    if (!(std::fabs(d) < 2147483649.0)) return kIntOutOfRange;
    const double r = (d + kWhole) - kWhole;
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return kIntOutOfRange;
    return static_cast<int32_t>(r);
}

// Truncation toward zero, clamped to the signed 32-bit range, NaN 0: for a figure shown, where the
// nearest integer reads better than the out-of-range marker.
inline int32_t Real_ToInt32Clamp(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

inline int64_t Real_ToInt64Trunc(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline int64_t Real_ToInt64Round(double d)
{
    if (!std::isfinite(d)) return INT64_MIN;
    return Real_ToInt64Trunc(std::nearbyint(d));
}

// A flag is true when its rounded value is at least 1.
inline bool Real_ToBool(double d)
{
    return Real_ToInt32Round(d) >= 1;
}
