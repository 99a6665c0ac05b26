// Values of every kind the container comparison treats differently, drawn at random, for the
// tests that compare a container with the plain algorithm that defines it: a fixture that owns
// the texts it draws and puts the comparison precision back after each test.
#pragma once
#include "Support/DS_Common.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

enum DsDraw
{
    SmallInt,   // 0 .. 5: many exact ties
    NearOne,    // 1 + k * 1e-9: equal in single precision, different doubles
    Tiny,       // k * 3e-9: ties within the default precision that are not transitive
    TinyWide,   // 0 .. 999 times 3e-9: long chains of such ties
    SignedZero, // +0, -0 and the least single-precision magnitudes
    Rising,     // 3e-9 above the previous draw of the fixture: runs of ties in rising order
    Falling,    // 3e-9 below the previous draw
    Quarter,    // multiples of 0.25 (intransitive ties at precision 0.5)
    Spread,     // 0 .. 999: few ties
    Infinite,   // +-inf and beyond single precision
    NotANumber,
    Text,       // "a" .. "f"
    NullText,
    Other,      // Undefined, Int64, a real marked as a nested list
};

class DsDrawTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (Value& v : m_owned) Value_Release(v);
        DsPrecision = 1e-08;
    }

    // Texts are separate copies, so equal texts stay distinguishable by their pointers; reals
    // with equal single-precision keys differ in the double.
    Value Make(DsDraw d, std::mt19937& rng)
    {
        Value v{};
        const int k = static_cast<int>(rng() % 6);
        switch (d)
        {
        case SmallInt: Value_SetReal(v, k); break;
        case NearOne: Value_SetReal(v, 1.0 + k * 1e-9); break;
        case Tiny: Value_SetReal(v, k * 3e-9); break;
        case TinyWide: Value_SetReal(v, static_cast<double>(rng() % 1000) * 3e-9); break;
        case SignedZero:
        {
            const double tiny = std::numeric_limits<float>::denorm_min();
            const double pick[] = {0.0, -0.0, tiny, -tiny, 0.0, -0.0};
            Value_SetReal(v, pick[k]);
            break;
        }
        case Rising: Value_SetReal(v, ++m_ramp * 3e-9); break;
        case Falling: Value_SetReal(v, --m_ramp * 3e-9); break;
        case Quarter: Value_SetReal(v, k * 0.25); break;
        case Spread: Value_SetReal(v, rng() % 1000); break;
        case Infinite:
        {
            const double inf = std::numeric_limits<double>::infinity();
            const double pick[] = {inf, -inf, 1e300, -1e300, 1e39, 3.0};
            Value_SetReal(v, pick[k]);
            break;
        }
        case NotANumber: Value_SetReal(v, std::nan("")); break;
        case Text: v = Owned(std::string(1, static_cast<char>('a' + k))); break;
        case NullText:
            v.kind = VALUE_STRING;
            v.str = nullptr;
            break;
        case Other:
            if (k < 2) Value_SetUndefined(v);
            else if (k < 4) Value_SetInt64(v, k);
            else
            {
                Value_SetReal(v, k);
                v.kind |= ValueFlag_NestedList;
            }
            break;
        }
        return v;
    }

    // A text value released with the fixture.
    Value Owned(const std::string& s)
    {
        Value v{};
        Value_SetString(v, s.c_str());
        m_owned.push_back(v);
        return v;
    }

    std::vector<Value> m_owned;
    int m_ramp = 0;
};
