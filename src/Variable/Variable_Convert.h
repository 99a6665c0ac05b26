// Variable_Convert: the conversions every built-in variable getter and setter shares. Getters fill
// an empty Value; setters read a number only from a numeric Value and a text only from a String,
// so no payload is ever read as a kind it is not. Private to the Variable area.
#pragma once
#include "Base/Convert.h"
#include "Code/Code_Value.h"

#include <cstdint>

namespace VariableConvert
{
inline bool Real(Value& out, double v)
{
    Value_SetReal(out, v);
    return true;
}

inline bool Text(Value& out, const char* text)
{
    Value_SetString(out, text);
    return true;
}

// Any kind other than a number counts as 0.
inline double RealOf(const Value& in)
{
    switch (in.Kind())
    {
    case VALUE_REAL: return in.real;
    case VALUE_INT32: return double(in.i32);
    case VALUE_INT64: return double(in.i64);
    default: return 0.0;
    }
}

// The text of a String; null for every other kind.
inline const char* TextOf(const Value& in)
{
    return in.Kind() == VALUE_STRING ? in.str : nullptr;
}

// "float": the value in single precision.
inline float FloatOf(const Value& in)
{
    return static_cast<float>(RealOf(in));
}

// "rounded": halves to even into a signed 32-bit integer.
inline int32_t RoundOf(const Value& in)
{
    return Real_ToInt32Round(RealOf(in));
}

// The float value rounded (fields that keep an integer but came through single precision).
inline int32_t FloatRoundOf(const Value& in)
{
    return Real_ToInt32Round(double(FloatOf(in)));
}

// "flag": 1 when the rounded value is at least 1.
inline bool FlagOf(const Value& in)
{
    return RoundOf(in) >= 1;
}

// Fixed-range arrays take an index outside their range, the missing one included, as element 0.
inline int32_t Element(int32_t index, int32_t count)
{
    return (index < 0 || index >= count) ? 0 : index;
}
} // namespace VariableConvert
