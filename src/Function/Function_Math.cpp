// Function_Math: handlers of the maths, string and array built-ins and their registration.
// Arguments are read as reals without kind checks unless a built-in checks them (Value_AsReal:
// Real, Int32 and Int64 give their number, other kinds 0); arguments a call leaves out read as
// Real 0 (or as an absent text), never past the caller's array.
#include "Function/Function_Math.h"

#include "Base/Base_Math.h"
#include "Base/Base_Random.h"
#include "Base/Base_Text.h"
#include "Base/Base_UTF8.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Text.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Locale.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// --- Argument access ------------------------------------------------------------------------

inline double ArgReal(int argc, const Value* args, int k)
{
    // The bound check comes first, so args[k] is not read for a missing argument. This lets
    // handlers ask for a fixed position without testing argc themselves.
    return k < argc ? Value_AsReal(args[k]) : 0.0;
}

// Narrows to single precision before the caller computes. The handlers built on it therefore work
// on the rounded argument, not on the script's full double.
inline float ArgFloat(int argc, const Value* args, int k)
{
    return static_cast<float>(ArgReal(argc, args, k));
}

// Whole kind word compared, flag bits included.
inline bool ArgIs(int argc, const Value* args, int k, ValueKind kind)
{
    // Stricter than ArgText: a String with flag bits set in its kind word passes the Kind() test
    // there but fails here. Swapping one for the other changes which values a built-in accepts.
    return k < argc && args[k].kind == static_cast<uint32_t>(kind);
}

// The text of a String argument; null (an absent text) for any other kind or a missing argument.
inline const char* ArgText(int argc, const Value* args, int k)
{
    return k < argc && args[k].Kind() == VALUE_STRING ? args[k].str : nullptr;
}

// A missing argument rounds to 0, which callers then treat as a position before the first
// character or as a count of nothing.
inline int32_t ArgRound(int argc, const Value* args, int k)
{
    return Real_ToInt32Round(ArgReal(argc, args, k));
}

// The result takes over the text, so the caller must neither free it nor go on using it.
inline void SetText(Value& result, char* managedText)
{
    Value_TakeString(result, managedText);
}

inline void SetEmptyText(Value& result)
{
    Value_TakeShared(result, SharedText_Char(0));
}

// A text the Base_Text answer made, or, for one past the text bound (null), the runtime error of
// + and *, which ends the run, and the empty text for a run that goes on (a game that returns to
// the game that started it).
void SetBoundedText(Value& result, char* managedText)
{
    // Null is the only sign of a text past the bound, so a maker whose null means something else
    // must be sorted out by the caller first, as F_String does for a quit.
    if (managedText)
    {
        SetText(result, managedText);
        return;
    }
    // The message goes in as an argument of "%s", so a percent sign in it would not be read as a
    // format.
    Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    SetEmptyText(result);
}

// The result shares a String argument's text (a null text gives the empty one).
inline void SetSameText(Value& result, const Value& text)
{
    Value_TakeShared(result, text.str ? SharedText_Retain(text.str) : SharedText_Char(0));
}

// The characters from `from` to `to` of a text as a new text; one ASCII character (a walk's
// usual step) is a static text, made without allocating.
inline void SetSubText(Value& result, const char* from, const char* to)
{
    // The first byte is read even when n is 0, so `from` must point at readable text, the
    // terminator included. The test on 0x80 keeps a lone byte of a longer sequence out of the
    // static ASCII texts; a character such as é has n = 2 and gets a new text.
    const size_t n = static_cast<size_t>(to - from);
    const auto first = static_cast<unsigned char>(*from);
    Value_TakeShared(result, n == 1 && first < 0x80 ? SharedText_Char(first) : SharedText_New(from, n));
}

// Widening adds no precision: the script sees the float's own rounding, so 0.1f is stored as about
// 0.100000001.
inline void SetFloat(Value& result, float f)
{
    Value_SetReal(result, static_cast<double>(f));
}

// Used where the handler carries on and leaves a usable result, such as 0 or the empty text,
// beside the report.
void ReportNonFatal(const char* message)
{
    Error_ReportRuntime(message, false);
}

// The same report with the fatal flag set. Callers still set their result before it and return
// straight after it.
void ReportFatal(const char* message)
{
    Error_ReportRuntime(message, true);
}

// Gives the handlers the one signature that Registration::handler expects. The two instance
// parameters are unnamed, so no body can use them, and the unused marks silence warnings in
// handlers that ignore their arguments. A template header can stand in front of the macro, which
// is how one body serves several built-ins.
#define BUILTIN(name) void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// --- Type tests -----------------------------------------------------------------------------

template <ValueKind Kind> BUILTIN(F_IsKind)
{
    // A missing argument answers 0 for whichever kind is asked, because ArgIs fails on the count
    // before it looks at a kind.
    Value_SetReal(result, ArgIs(argc, args, 0, Kind) ? 1.0 : 0.0);
}

// --- Arrays ---------------------------------------------------------------------------------

inline int32_t Index2D(int32_t i, int32_t j)
{
    // The encoding of the runtime, in 32-bit arithmetic that wraps as the stored index does.
    return static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(ARRAY_ROW_STRIDE) +
                                static_cast<uint32_t>(j));
}

BUILTIN(F_ArrayLength1D)
{
    // The length is that of row 0, since a one-dimensional array is kept as the first row. A null
    // record and an array without rows both give 0.
    const ValueArray* a = ArgIs(argc, args, 0, VALUE_ARRAY) ? args[0].arr : nullptr;
    Value_SetReal(result, a && a->rowCount > 0 ? a->rows[0].length : 0);
}

BUILTIN(F_ArrayLength2D)
{
    double length = 0;
    // A wrong count, a row number that is not a Real or a null record leaves the length at 0
    // without a report.
    if (argc == 2 && ArgIs(argc, args, 0, VALUE_ARRAY) && ArgIs(argc, args, 1, VALUE_REAL) && args[0].arr)
    {
        const ValueArray* a = args[0].arr;
        double index = args[1].real;
        // The row is the truncated index, while the upper bound is tested on the untruncated one.
        // With 2 rows, 1.9 reads row 1, 2.0 gives 0, and -0.5 truncates to 0 and reads row 0.
        int32_t row = Real_TruncToInt32OrMin(index);
        if (row >= 0 && index < a->rowCount) length = a->rows[row].length;
    }
    Value_SetReal(result, length);
}

BUILTIN(F_ArrayHeight2D)
{
    // A count other than 1 is treated like a value that is not an array and gives height 0.
    const ValueArray* a = argc == 1 && ArgIs(argc, args, 0, VALUE_ARRAY) ? args[0].arr : nullptr;
    Value_SetReal(result, a ? a->rowCount : 0);
}

// The array members answer Undefined when their arguments are wrong, and array_set always does:
// each sets it first, since the interpreters hand a handler a Real 0 result.
BUILTIN(F_ArrayGet)
{
    Value_SetUndefined(result);
    if (argc != 2 || !ArgIs(argc, args, 0, VALUE_ARRAY)) return;
    Value_GetElement(result, args[0], Arg_GetInt32(args, 1));
}

// Stores the last argument at the index, in the caller's array (the copy shares its record).
// The result per `mode`: 0 stays Undefined, 1 a copy of the stored value, 2 the old element.
void ArraySetCommon(Value& result, Value* args, int argc, int32_t index, int mode)
{
    // A reference into the caller's arguments, not a local copy. The value is taken from the last
    // place, so callers must have checked argc first: args[2] for the one-index form, args[3] for
    // the two-index form.
    Value& array = args[0];
    const Value& value = args[argc - 1];
    // The old element has to be fetched before the store below replaces it.
    if (mode == 2) Value_GetElement(result, array, index);
    ValueArray_StoreItem(array, value, index);
    // Copies the argument itself instead of reading the element back, so the answer does not
    // depend on where the store put it.
    if (mode == 1) Value_Copy(result, value);
}

// One body for three built-ins: Mode 0 is array_set, 1 is array_set_pre (answers the new value)
// and 2 is array_set_post (answers the old one).
template <int Mode> BUILTIN(F_ArraySet)
{
    Value_SetUndefined(result);
    if (argc != 3 || !ArgIs(argc, args, 0, VALUE_ARRAY)) return;
    ArraySetCommon(result, args, argc, Arg_GetInt32(args, 1), Mode);
}

BUILTIN(F_ArrayGet2D)
{
    Value_SetUndefined(result);
    if (argc != 3 || !ArgIs(argc, args, 0, VALUE_ARRAY)) return;
    int32_t i = Arg_GetInt32(args, 1);
    int32_t j = Arg_GetInt32(args, 2);
    // Both indices are packed into the single number the element access takes. Row i begins at i *
    // ARRAY_ROW_STRIDE, so the pair (0, ARRAY_ROW_STRIDE) names the same element as (1, 0).
    Value_GetElement(result, args[0], Index2D(i, j));
}

template <int Mode> BUILTIN(F_ArraySet2D)
{
    Value_SetUndefined(result);
    if (argc != 4 || !ArgIs(argc, args, 0, VALUE_ARRAY)) return;
    int32_t i = Arg_GetInt32(args, 1);
    int32_t j = Arg_GetInt32(args, 2);
    // Must use the same packing as F_ArrayGet2D, or a stored element would not be found again
    // under the same pair.
    ArraySetCommon(result, args, argc, Index2D(i, j), Mode);
}

// --- Random numbers -------------------------------------------------------------------------

// Truncation to a 64-bit bound, kept inside the range where its magnitude is representable.
int64_t TruncBound(double x)
{
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(x)) return 0;
    // 9.2e18 lies a little below 2^63 (about 9.223e18), so the clamped bound fits in an int64_t
    // and can be negated without overflow.
    if (x >= 9.2e18) return INT64_C(9200000000000000000);
    if (x <= -9.2e18) return -INT64_C(9200000000000000000);
    return static_cast<int64_t>(x);
}

// A random integer between 0 and |n| - 1 with the sign of n, from a 63-bit draw: the first
// generator value gives the low 32 bits, the second one's low 31 bits the high bits.
int64_t RandomBelow(int64_t n)
{
    // Both draws are made before n is looked at, so a range of 0 moves the generator on as far as
    // another one does. They are separate statements because their order decides which value
    // becomes the low half.
    uint64_t low = Random_Next();
    uint64_t high = Random_Next() & 0x7FFFFFFFu;
    uint64_t draw = (high << 32) | low;
    if (n == 0) return 0;
    // Negating in unsigned arithmetic is defined even for the lowest int64_t. For n = -5 the
    // magnitude is 5; a draw of 13 leaves 13 % 5 = 3, and the answer is -3.
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    int64_t r = static_cast<int64_t>(draw % magnitude);
    return n < 0 ? -r : r;
}

BUILTIN(F_Random)
{
    double x = ArgReal(argc, args, 0);
    // The draw is made on a unit scale and multiplied afterwards, so the argument affects only the
    // size and sign of the answer, not the call to the generator.
    Value_SetReal(result, Random_Real(1.0) * x);
}

BUILTIN(F_RandomRange)
{
    Value_SetReal(result, Math_RandomRange(ArgReal(argc, args, 0), ArgReal(argc, args, 1)));
}

BUILTIN(F_IRandom)
{
    double x = ArgReal(argc, args, 0);
    // Stepping one away from zero makes the bound itself reachable: 5 gives n = 6 and answers 0 to
    // 5, -3 gives n = -4 and answers 0 to -3. A fraction is dropped after the step, so 2.7 gives n
    // = 3 and answers 0 to 2. NaN takes the second branch and ends as 0.
    int64_t n = x >= 0 ? TruncBound(x + 1.0) : TruncBound(x - 1.0);
    Value_SetReal(result, static_cast<double>(RandomBelow(n)));
}

BUILTIN(F_IRandomRange)
{
    double a = ArgReal(argc, args, 0);
    double b = ArgReal(argc, args, 1);
    // The smaller bound is the base, so the arguments may come in either order: 3 and 7, or 7 and
    // 3, give low = 3 and n = 5, hence 3 to 7. Fractions are cut separately: 1.5 and 3.2 give low
    // = 1 and n = 2, hence 1 or 2.
    int64_t low = TruncBound(a < b ? a : b);
    int64_t n = TruncBound(std::fabs(b - a) + 1.0);
    // The sum is taken in doubles, since adding two large 64-bit integers could overflow.
    Value_SetReal(result, static_cast<double>(low) + static_cast<double>(RandomBelow(n)));
}

BUILTIN(F_RandomSetSeed)
{
    int64_t seed = Real_ToInt64Trunc(ArgReal(argc, args, 0));
    // Only the low 32 bits of the truncated number become the seed, so -1 and 4294967295 start the
    // same sequence.
    Random_SetSeed(static_cast<uint32_t>(seed));
    Value_SetReal(result, 0);
}

BUILTIN(F_RandomGetSeed)
{
    Value_SetReal(result, static_cast<double>(Random_GetSeed()));
}

BUILTIN(F_Randomize)
{
    // The monotonic clock's raw reading: microseconds since an arbitrary start, as the sum of the
    // time since the clock started and its start reading would be.
    uint64_t t = static_cast<uint64_t>(Platform_MonotonicMicros());
    // Folds the 64-bit reading into 32 bits. The shift of `low` by 16 puts its fast-changing bits
    // in the upper half too, so readings close together still differ there. For t =
    // 0x0000000100020003 the sum is 0x00020004, the middle bits are 0x0002 and the shifted part is
    // 0x00030000, which makes the seed 0x00010006.
    uint32_t high = static_cast<uint32_t>(t >> 32);
    uint32_t low = static_cast<uint32_t>(t);
    uint32_t seed = (high + low) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ (low << 16);
    Random_SetSeed(seed);
    // The seed is answered as a signed number, so one with its top bit set reads as negative.
    // Handing that number to random_set_seed restores the same 32 bits.
    Value_SetReal(result, static_cast<double>(static_cast<int32_t>(seed)));
}

// --- Arithmetic -----------------------------------------------------------------------------

BUILTIN(F_Abs)
{
    // Goes through a float, so large whole numbers lose digits: 16777217 comes back as 16777216.
    SetFloat(result, std::fabs(ArgFloat(argc, args, 0)));
}

BUILTIN(F_Round)
{
    // The result passes through a 32-bit integer, unlike floor and ceil, which stay in doubles.
    Value_SetReal(result, Real_ToInt32Round(ArgReal(argc, args, 0)));
}

BUILTIN(F_Floor)
{
    Value_SetReal(result, std::floor(ArgReal(argc, args, 0)));
}

BUILTIN(F_Ceil)
{
    Value_SetReal(result, std::ceil(ArgReal(argc, args, 0)));
}

BUILTIN(F_Sign)
{
    Value_SetReal(result, Math_Sign(ArgReal(argc, args, 0)));
}

BUILTIN(F_Frac)
{
    // Truncation goes towards zero, so the fraction keeps the sign of x: -1.25 gives -0.25, not
    // 0.75.
    double x = ArgReal(argc, args, 0);
    Value_SetReal(result, x - std::trunc(x));
}

BUILTIN(F_Sqrt)
{
    double x = ArgReal(argc, args, 0);
    // Set first so that the refused case below leaves 0 behind. NaN is not below 0, so it passes
    // the test and comes out as NaN.
    Value_SetReal(result, 0);
    if (x < 0)
    {
        ReportNonFatal("Cannot apply sqrt to negative number.");
        return;
    }
    Value_SetReal(result, std::sqrt(x));
}

BUILTIN(F_Sqr)
{
    double x = ArgReal(argc, args, 0);
    Value_SetReal(result, x * x);
}

BUILTIN(F_Exp)
{
    Value_SetReal(result, std::exp(ArgReal(argc, args, 0)));
}

BUILTIN(F_Ln)
{
    // No range check or report here, unlike sqrt: 0 gives minus infinity and a negative number
    // gives NaN, as std::log defines them.
    Value_SetReal(result, std::log(ArgReal(argc, args, 0)));
}

BUILTIN(F_Log2)
{
    // A quotient of two natural logarithms, so its last digits can differ from those of std::log2.
    Value_SetReal(result, std::log(ArgReal(argc, args, 0)) / std::log(2.0));
}

BUILTIN(F_Log10)
{
    Value_SetReal(result, std::log10(ArgReal(argc, args, 0)));
}

BUILTIN(F_DegToRad)
{
    Value_SetReal(result, ArgReal(argc, args, 0) * kMathPi / 180.0);
}

BUILTIN(F_RadToDeg)
{
    Value_SetReal(result, ArgReal(argc, args, 0) * 180.0 / kMathPi);
}

BUILTIN(F_Power)
{
    Value_SetReal(result, std::pow(ArgReal(argc, args, 0), ArgReal(argc, args, 1)));
}

BUILTIN(F_LogN)
{
    // The base comes first and the number second, so logn(2, 8) is ln 8 / ln 2, or about 3.
    double n = ArgReal(argc, args, 0);
    double x = ArgReal(argc, args, 1);
    Value_SetReal(result, std::log(x) / std::log(n));
}

// --- Trigonometry (single precision, small results snapped to 0) -----------------------------

using DoubleFunction = double (*)(double);

// The function itself runs in double precision; its result is rounded to a float once and snapped
// after that, so the snap judges the value the script will get.
inline float TrigF(DoubleFunction f, float radians)
{
    return Math_SnapF(static_cast<float>(f(static_cast<double>(radians))));
}

// Multiplies before dividing, all in float. Changing the order could change the last digit of the
// results.
inline float ToDegreesF(float radians)
{
    return radians * 180.0f / kMathPiF;
}

template <int Which> BUILTIN(F_TrigRadians)
{
    // The array's element type picks the double overloads of std::sin, std::cos and std::tan.
    // Which indexes this list, so its order must match the registered 0, 1 and 2.
    static constexpr DoubleFunction kFunctions[] = {std::sin, std::cos, std::tan};
    SetFloat(result, TrigF(kFunctions[Which], ArgFloat(argc, args, 0)));
}

template <int Which> BUILTIN(F_TrigDegrees)
{
    static constexpr DoubleFunction kFunctions[] = {std::sin, std::cos, std::tan};
    // The angle reaches the conversion as a double and becomes a float only as radians, whereas
    // F_TrigRadians narrows its argument at the start.
    SetFloat(result, TrigF(kFunctions[Which], Math_DegToRadF(ArgReal(argc, args, 0))));
}

// arcsin (Which 0) and arccos (1) accept [-1, 1] after rounding to a float.
template <int Which, bool Degrees> BUILTIN(F_ArcSinCos)
{
    Value_SetReal(result, 0);
    float x = ArgFloat(argc, args, 0);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. As x
    // is already a float, 1.00000001 has become exactly 1 and passes, while 1.0001 is reported and
    // answers 0.
    if (!(x >= -1.0f && x <= 1.0f))
    {
        ReportNonFatal(Which == 0 ? "Error in function arcsin()." : "Error in function arccos().");
        return;
    }
    float r = static_cast<float>(Which == 0 ? std::asin(static_cast<double>(x)) : std::acos(static_cast<double>(x)));
    // Conversion comes before the snap, so in the degree forms the snap is applied to degrees, not
    // radians.
    if (Degrees) r = ToDegreesF(r);
    SetFloat(result, Math_SnapF(r));
}

template <bool Degrees> BUILTIN(F_ArcTan)
{
    float r = static_cast<float>(std::atan(static_cast<double>(ArgFloat(argc, args, 0))));
    if (Degrees) r = ToDegreesF(r);
    SetFloat(result, Math_SnapF(r));
}

template <bool Degrees> BUILTIN(F_ArcTan2)
{
    // The vertical part is the first argument, as in std::atan2: darctan2(1, 0) gives 90.
    float y = ArgFloat(argc, args, 0);
    float x = ArgFloat(argc, args, 1);
    float r = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    if (Degrees) r = ToDegreesF(r);
    SetFloat(result, Math_SnapF(r));
}

// --- Aggregates -----------------------------------------------------------------------------

template <bool Max> BUILTIN(F_MinMax)
{
    Value_SetReal(result, 0);
    for (int i = 0; i < argc; ++i)
    {
        // The kinds are checked in a pass of their own, so one bad argument anywhere leaves the
        // result at 0 with no partial answer. The test wants exactly Real: an Int32 or Int64 is
        // refused as well as a String.
        if (args[i].kind != VALUE_REAL)
        {
            ReportNonFatal(Max ? "Error max(): illegal argument; strings not permitted"
                               : "Error min(): illegal argument; strings not permitted");
            return;
        }
    }
    if (argc == 0) return;
    // Only a strictly better value replaces the best. As comparisons with NaN are false, a NaN in
    // first place stays the answer and one further on is passed over.
    double best = args[0].real;
    for (int i = 1; i < argc; ++i)
        if (Max ? args[i].real > best : args[i].real < best) best = args[i].real;
    Value_SetReal(result, best);
}

BUILTIN(F_Mean)
{
    if (argc <= 0)
    {
        Value_SetReal(result, 0);
        return;
    }
    // A value that is not a number adds 0 but still counts in the divisor, so mean("a", 4) is 2.
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += Value_AsReal(args[i]);
    Value_SetReal(result, sum / argc);
}

BUILTIN(F_Median)
{
    Value_SetReal(result, 0);
    if (argc <= 0) return;
    // Repeated selection of the smallest remaining value (the earliest of equal ones), as far as
    // position n / 2: well defined for every input, NaN included.
    auto* values = static_cast<double*>(MM_Alloc(sizeof(double) * argc, false));
    for (int i = 0; i < argc; ++i) values[i] = Value_AsReal(args[i]);
    // For an even count this is the upper of the two middle positions, with no averaging: the
    // median of 1, 2, 3, 4 is at position 2, which is 3.
    int target = argc / 2;
    // Places 0 to k are final after each round, so the loop can stop at the target. For 5, 1, 4
    // the target is 1: round 0 gives 1, 5, 4, round 1 gives 1, 4, 5, and the answer is 4.
    for (int k = 0; k <= target; ++k)
    {
        int smallest = k;
        for (int i = k + 1; i < argc; ++i)
            if (values[i] < values[smallest]) smallest = i;
        // Saved before the shift below overwrites its place.
        double v = values[smallest];
        for (int i = smallest; i > k; --i) values[i] = values[i - 1]; // keeps the rest in order
        values[k] = v;
    }
    Value_SetReal(result, values[target]);
    MemoryManager_Free(values);
}

BUILTIN(F_Choose)
{
    if (argc <= 0)
    {
        Value_SetReal(result, 0);
        return;
    }
    // Copies the whole value, so the choice may be of a kind other than Real. The check above
    // keeps Random_Int from being asked for a range of 0.
    Value_Copy(result, args[Random_Int(argc)]);
}

BUILTIN(F_Clamp)
{
    double v = ArgReal(argc, args, 0);
    double low = ArgReal(argc, args, 1);
    double high = ArgReal(argc, args, 2);
    // The low bound is applied first, so the high one wins when they are crossed: clamp(5, 10, 3)
    // goes to 10 and then to 3.
    if (v < low) v = low;
    if (v > high) v = high;
    Value_SetReal(result, v);
}

BUILTIN(F_Lerp)
{
    if (argc != 3)
    {
        Value_SetReal(result, 0);
        return;
    }
    double a = Value_AsReal(args[0]);
    double b = Value_AsReal(args[1]);
    double t = Value_AsReal(args[2]);
    // t is not limited to 0 to 1: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25.
    Value_SetReal(result, a + (b - a) * t);
}

// --- Conversions ----------------------------------------------------------------------------

BUILTIN(F_Real)
{
    // Only a String is parsed; a missing argument falls through to the other branch and gives 0.
    if (argc >= 1 && args[0].Kind() == VALUE_STRING) Value_SetReal(result, Text_ParseReal(args[0].str));
    else Value_SetReal(result, ArgReal(argc, args, 0));
}

BUILTIN(F_String)
{
    if (argc < 1)
    {
        SetEmptyText(result);
        return;
    }
    // A text is shared and a whole number written straight into its text; others take the
    // general text form.
    char digits[TEXT_INT64_BYTES];
    if (args[0].Kind() == VALUE_STRING) SetSameText(result, args[0]);
    else if (size_t n = Value_WholeNumberText(args[0], digits))
        Value_TakeShared(result, SharedText_New(digits, n));
    else
    {
        // Value_ToString answers null both for a quit and for a text past the bound. `made` has to
        // be tested first, or a quit would be reported as a text that is too long.
        ValueTextMade made;
        char* text = Value_ToString(args[0], &made);
        // Stopped by a quit signal: no text at all (the script is left after this call).
        if (made == ValueTextMade::Quit) Value_SetUndefined(result);
        else SetBoundedText(result, text);
    }
}

BUILTIN(F_StringFormat)
{
    // A String comes back unchanged, whatever the width and decimals say and even when they are
    // left out.
    if (argc >= 1 && args[0].Kind() == VALUE_STRING)
    {
        SetSameText(result, args[0]);
        return;
    }
    if (argc < 3)
    {
        SetEmptyText(result);
        return;
    }
    double v = Arg_GetReal(args, 0);
    int32_t total = Arg_GetInt32(args, 1);
    int32_t decimals = Arg_GetInt32(args, 2);
    SetText(result, Text_FormatFixed(v, total, decimals));
}

BUILTIN(F_Chr)
{
    int32_t x = Real_TruncToInt32OrMin(ArgReal(argc, args, 0));
    // Negative codes take this path too and keep their low 7 bits, so chr(-1) gives character 127.
    if (x <= 127)
    {
        // A static text; chr(0) gives the empty text.
        Value_TakeShared(result, SharedText_Char(static_cast<uint32_t>(x) & 0x7F));
        return;
    }
    // The code is cut to 16 bits below, which takes at most 3 bytes in UTF-8 and leaves the fourth
    // for the terminator. A code such as 0x1F600 is encoded as 0xF600.
    char bytes[4] = {};
    char* o = bytes;
    UTF8_Encode(&o, static_cast<uint32_t>(x) & 0xFFFF);
    *o = '\0';
    Value_SetString(result, bytes);
}

BUILTIN(F_AnsiChar)
{
    // Makes one raw byte, not an encoded character: 200 gives the single byte 0xC8, where chr(200)
    // gives two bytes. Codes wrap at 256, so 321 gives "A", and 0 gives the empty text.
    char bytes[2] = {static_cast<char>(ArgRound(argc, args, 0) & 0xFF), '\0'};
    Value_SetString(result, bytes);
}

BUILTIN(F_Ord)
{
    const char* text = ArgText(argc, args, 0);
    // Decoding moves only the local pointer, so the argument's text is untouched. An empty text
    // and a value that is not a String both answer 0.
    Value_SetReal(result, text && *text ? UTF8_Decode(&text) : 0);
}

// --- Strings --------------------------------------------------------------------------------

BUILTIN(F_StringLength)
{
    Value_SetReal(result, static_cast<double>(SharedText_Chars(ArgText(argc, args, 0))));
}

BUILTIN(F_StringPos)
{
    Value_SetReal(result, Text_Pos(ArgText(argc, args, 0), ArgText(argc, args, 1)));
}

BUILTIN(F_StringCopy)
{
    if (argc != 3 || !ArgIs(argc, args, 0, VALUE_STRING) || !ArgIs(argc, args, 1, VALUE_REAL) ||
        !ArgIs(argc, args, 2, VALUE_REAL) || !args[0].str)
    {
        SetEmptyText(result);
        return;
    }
    const char* text = args[0].str;
    int32_t index = Real_ToInt32Round(args[1].real);
    int32_t count = Real_ToInt32Round(args[2].real);
    // An index below 1 is read as 1, then made zero-based. The sums are in 64 bits, so two large
    // 32-bit arguments cannot overflow.
    int64_t start = (index > 1 ? index : 1) - 1;
    int64_t n = count > 0 ? count : 0;
    int64_t length = SharedText_Chars(text);
    // Cuts the count to what is left after start. For "hello", index 4 and count 10 give start 3
    // and n = 2, hence "lo". Index 6 gives n = 0 and an empty text without a report; index 8 gives
    // n = -2, which is refused below, even for a count of 0.
    if (start + n > length) n = length - start;
    if (n < 0)
    {
        // The message shows the index and count as rounded, before they are limited.
        std::string message = "string_copy(" + std::string(text) + ", " + std::to_string(index) + ", " +
                              std::to_string(count) + "): Index is out of bounds";
        ReportNonFatal(message.c_str());
        SetEmptyText(result);
        return;
    }
    // Turns character positions into byte positions, because characters can differ in width. With
    // n = 0 both ends are the same pointer, and SetSubText then makes an empty text.
    const char* from = SharedText_Seek(text, start);
    SetSubText(result, from, n > 0 ? SharedText_Seek(text, start + n) : from);
}

// The checks of string_char_at, string_ord_at and string_byte_at: 2 arguments, String and Real.
inline bool CharAtArgs(int argc, const Value* args)
{
    return argc == 2 && ArgIs(argc, args, 0, VALUE_STRING) && ArgIs(argc, args, 1, VALUE_REAL);
}

// One-based position, with anything below 1 read as 1. It reads args[1].real directly, so
// CharAtArgs must have passed first. The upper end is left to the callers.
inline int64_t CharAtPosition(const Value* args)
{
    int32_t index = Real_ToInt32Round(args[1].real);
    return index > 1 ? index : 1;
}

BUILTIN(F_StringCharAt)
{
    if (!CharAtArgs(argc, args))
    {
        SetEmptyText(result);
        return;
    }
    const char* at = SharedText_Seek(args[0].str, CharAtPosition(args) - 1);
    // The end is found from the width of the character at `at`, so a multi-byte character is
    // returned whole.
    SetSubText(result, at, at + UTF8_CharBytes(at));
}

BUILTIN(F_StringOrdAt)
{
    if (!CharAtArgs(argc, args))
    {
        Value_SetReal(result, -1);
        return;
    }
    const char* at = SharedText_Seek(args[0].str, CharAtPosition(args) - 1);
    // A zero byte here means the end of the text, answered as -1. The same -1 stands for wrong
    // arguments, whereas ord answers 0 for an empty text.
    Value_SetReal(result, *at ? static_cast<double>(UTF8_Decode(&at)) : -1.0);
}

BUILTIN(F_StringByteLength)
{
    const char* text = ArgText(argc, args, 0);
    // Counts bytes, not characters: "é" is 2 here and 1 in string_length.
    Value_SetReal(result, static_cast<double>(SharedText_Bytes(text)));
}

BUILTIN(F_StringByteAt)
{
    Value_SetReal(result, 0);
    if (!CharAtArgs(argc, args) || !args[0].str) return;
    const char* text = args[0].str;
    const auto length = static_cast<int64_t>(SharedText_Bytes(text));
    if (length == 0) return; // nothing to read: never the byte before the text
    int64_t position = CharAtPosition(args);
    // A position past the end reads the last byte, unlike string_ord_at, which answers -1 there.
    if (position > length) position = length;
    // The byte is read as signed, so values from 0x80 up come out negative: 0xC3 gives -61.
    Value_SetReal(result, static_cast<int8_t>(text[position - 1]));
}

BUILTIN(F_StringSetByteAt)
{
    if (argc != 3 || !ArgIs(argc, args, 0, VALUE_STRING) || !ArgIs(argc, args, 1, VALUE_REAL) ||
        !ArgIs(argc, args, 2, VALUE_REAL))
    {
        SetEmptyText(result);
        return;
    }
    // A null text is handled as an empty one, for which no position is valid.
    const char* text = args[0].str ? args[0].str : "";
    size_t length = std::strlen(text);
    // The edit is made in a fresh copy, because the argument's text may be shared with other
    // values. The copy becomes the result even when the position is refused, so the script then
    // gets its text unchanged.
    char* copy = Text_New(text, length);
    int32_t position = Real_ToInt32Round(args[1].real);
    // Position length + 1 is the terminator and is refused, so the write below cannot remove it.
    // The first test also makes the cast to size_t sound, since a negative number would turn into
    // a huge one.
    if (position < 1 || static_cast<size_t>(position) > length)
        ReportNonFatal("string_set_byte_at : index beyond end of string");
    else
        copy[position - 1] = static_cast<char>(Real_TruncToInt32OrMin(args[2].real) & 0xFF);
    SetText(result, copy);
}

BUILTIN(F_StringDelete)
{
    const char* text = ArgText(argc, args, 0);
    int32_t index = ArgRound(argc, args, 1);
    int32_t count = ArgRound(argc, args, 2);
    // The index is widened before the 1 is taken off, so the lowest 32-bit index does not
    // overflow. Deleting cannot lengthen a text, so no check for the length bound is needed.
    SetText(result, Text_Delete(text, static_cast<int64_t>(index) - 1, count));
}

BUILTIN(F_StringInsert)
{
    const char* sub = ArgText(argc, args, 0);
    const char* text = ArgText(argc, args, 1);
    // If either text is absent the result is empty; the other one is not returned in its place.
    if (!sub || !text)
    {
        SetEmptyText(result);
        return;
    }
    int32_t index = ArgRound(argc, args, 2);
    // The joined text can pass the length bound, so this goes through SetBoundedText, unlike
    // string_delete.
    SetBoundedText(result, Text_Insert(sub, text, static_cast<int64_t>(index) - 1));
}

template <bool Upper> BUILTIN(F_StringCase)
{
    if (!ArgIs(argc, args, 0, VALUE_STRING))
    {
        SetEmptyText(result);
        return;
    }
    SetBoundedText(result, Text_ChangeCase(args[0].str, Upper));
}

BUILTIN(F_StringRepeat)
{
    // The count is rounded to 64 bits as *'s is: a count past 32 bits is refused for its length,
    // not read as a count below 1.
    SetBoundedText(result, Text_Repeat(ArgText(argc, args, 0), Real_ToInt64Round(ArgReal(argc, args, 1))));
}

BUILTIN(F_StringLetters)
{
    // The two flags choose what is kept: letters, then digits. A filter can only shorten a text,
    // so the plain SetText is enough.
    SetText(result, Text_Filter(ArgText(argc, args, 0), true, false));
}

BUILTIN(F_StringDigits)
{
    // Stricter than its two neighbours: it wants exactly one argument and a kind word without flag
    // bits.
    if (argc != 1 || !ArgIs(argc, args, 0, VALUE_STRING))
    {
        SetEmptyText(result);
        return;
    }
    SetText(result, Text_Filter(args[0].str, false, true));
}

BUILTIN(F_StringLettersDigits)
{
    SetText(result, Text_Filter(ArgText(argc, args, 0), true, true));
}

template <bool All> BUILTIN(F_StringReplace)
{
    const char* text = ArgText(argc, args, 0);
    // Only the searched text is checked here; an absent search or replacement text is passed on as
    // null for Text_Replace to deal with.
    if (!text)
    {
        SetEmptyText(result);
        return;
    }
    SetBoundedText(result, Text_Replace(text, ArgText(argc, args, 1), ArgText(argc, args, 2), All));
}

BUILTIN(F_StringCount)
{
    Value_SetReal(result, Text_Count(ArgText(argc, args, 0), ArgText(argc, args, 1)));
}

// --- Vectors, angles and the epsilon --------------------------------------------------------

// The float root of a float sum of squares.
inline float LengthF(float sumOfSquares)
{
    // The sum is already rounded to a float by the caller; the root is taken in double and rounded
    // once more.
    return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares)));
}

BUILTIN(F_PointDistance)
{
    // The coordinates are narrowed before the subtraction, so a small gap between large
    // coordinates can be lost. The points (0, 0) and (3, 4) give 9 + 16 = 25 and a distance of 5.
    float dx = ArgFloat(argc, args, 2) - ArgFloat(argc, args, 0);
    float dy = ArgFloat(argc, args, 3) - ArgFloat(argc, args, 1);
    SetFloat(result, LengthF(dx * dx + dy * dy));
}

BUILTIN(F_PointDirection)
{
    Value_SetReal(result, Math_PointDirection(ArgFloat(argc, args, 0), ArgFloat(argc, args, 1),
                                              ArgFloat(argc, args, 2), ArgFloat(argc, args, 3)));
}

BUILTIN(F_LengthDirX)
{
    SetFloat(result, Math_LengthDirX(ArgReal(argc, args, 0), ArgReal(argc, args, 1)));
}

BUILTIN(F_LengthDirY)
{
    SetFloat(result, Math_LengthDirY(ArgReal(argc, args, 0), ArgReal(argc, args, 1)));
}

BUILTIN(F_PointDistance3D)
{
    // The arguments are x, y, z of the first point and then of the second, hence the step of 3
    // between partners.
    float dx = ArgFloat(argc, args, 3) - ArgFloat(argc, args, 0);
    float dy = ArgFloat(argc, args, 4) - ArgFloat(argc, args, 1);
    float dz = ArgFloat(argc, args, 5) - ArgFloat(argc, args, 2);
    SetFloat(result, LengthF(dx * dx + dy * dy + dz * dz));
}

BUILTIN(F_DotProduct)
{
    // Kept in doubles, unlike the normalised form. For (1, 2) and (3, 4) it is 3 + 8 = 11.
    Value_SetReal(result, ArgReal(argc, args, 0) * ArgReal(argc, args, 2) +
                              ArgReal(argc, args, 1) * ArgReal(argc, args, 3));
}

BUILTIN(F_DotProductNormalised)
{
    float x1 = ArgFloat(argc, args, 0), y1 = ArgFloat(argc, args, 1);
    float x2 = ArgFloat(argc, args, 2), y2 = ArgFloat(argc, args, 3);
    float dot = x1 * x2 + y1 * y2;
    // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) with
    // itself gives 25 / (5 * 5) = 1.
    SetFloat(result, dot / (LengthF(x1 * x1 + y1 * y1) * LengthF(x2 * x2 + y2 * y2)));
}

BUILTIN(F_DotProduct3D)
{
    Value_SetReal(result, ArgReal(argc, args, 0) * ArgReal(argc, args, 3) +
                              ArgReal(argc, args, 1) * ArgReal(argc, args, 4) +
                              ArgReal(argc, args, 2) * ArgReal(argc, args, 5));
}

BUILTIN(F_DotProduct3DNormalised)
{
    float x1 = ArgFloat(argc, args, 0), y1 = ArgFloat(argc, args, 1), z1 = ArgFloat(argc, args, 2);
    float x2 = ArgFloat(argc, args, 3), y2 = ArgFloat(argc, args, 4), z2 = ArgFloat(argc, args, 5);
    float dot = x1 * x2 + y1 * y2 + z1 * z2;
    SetFloat(result, dot / (LengthF(x1 * x1 + y1 * y1 + z1 * z1) * LengthF(x2 * x2 + y2 * y2 + z2 * z2)));
}

BUILTIN(F_MathSetEpsilon)
{
    Value_SetUndefined(result); // its answer, also when the argument is refused
    if (argc != 1 || !ArgIs(argc, args, 0, VALUE_REAL)) return;
    double e = args[0].real;
    // The negated form also refuses NaN, which would fail a plain check for values outside the
    // range. 0 is accepted and 1 is not.
    if (!(e >= 0.0 && e < 1.0))
    {
        ReportFatal("math_set_epsilon :: value should be greater than or equal to 0 and less than 1");
        return;
    }
    // State shared beyond this handler: the new value stays in force until another accepted call.
    // A refused argument leaves the old one in place.
    ValueEpsilon = e;
}

BUILTIN(F_AngleDifference)
{
    Value_SetReal(result, 0);
    // Unlike built-ins that read a missing or wrong argument as 0, this one ends in a fatal
    // report. Int32 and Int64 values are refused as well, since the kind must be Real.
    if (argc != 2 || !ArgIs(argc, args, 0, VALUE_REAL) || !ArgIs(argc, args, 1, VALUE_REAL))
    {
        ReportFatal("angle_difference: illegal argument or argument count");
        return;
    }
    SetFloat(result, Math_AngleDifference(args[0].real, args[1].real));
}

#undef BUILTIN

// One row of the table below, passed field by field to Code_Function_Add.
struct Registration
{
    const char* name;
    BuiltinHandler handler;
    // The number of arguments a call takes; -1 marks built-ins such as min and choose that take a
    // varying number. Handlers still guard against other counts themselves.
    int32_t argCount;
};

// The registration order is fixed: built-in ids are positions in the table.
const Registration kMathBuiltins[] = {
    // Type tests
    {"is_real", F_IsKind<VALUE_REAL>, 1},
    {"is_string", F_IsKind<VALUE_STRING>, 1},
    {"is_array", F_IsKind<VALUE_ARRAY>, 1},
    {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1},
    {"is_int32", F_IsKind<VALUE_INT32>, 1},
    {"is_int64", F_IsKind<VALUE_INT64>, 1},
    {"is_ptr", F_IsKind<VALUE_PTR>, 1},
    {"is_vec3", F_IsKind<VALUE_VEC3>, 1},
    {"is_vec4", F_IsKind<VALUE_VEC3>, 1}, // there is no separate four-component kind
    {"is_matrix", F_IsKind<VALUE_MATRIX>, 1},
    // Arrays
    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet<0>, 3},
    {"array_set_pre", F_ArraySet<1>, 3},
    {"array_set_post", F_ArraySet<2>, 3},
    {"array_get_2D", F_ArrayGet2D, 3},
    {"array_set_2D", F_ArraySet2D<0>, 4},
    {"array_set_2D_pre", F_ArraySet2D<1>, 4},
    {"array_set_2D_post", F_ArraySet2D<2>, 4},
    // Random numbers
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    // Arithmetic
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    // Trigonometry
    {"sin", F_TrigRadians<0>, 1},
    {"cos", F_TrigRadians<1>, 1},
    {"tan", F_TrigRadians<2>, 1},
    {"arcsin", F_ArcSinCos<0, false>, 1},
    {"arccos", F_ArcSinCos<1, false>, 1},
    {"arctan", F_ArcTan<false>, 1},
    {"arctan2", F_ArcTan2<false>, 2},
    {"dsin", F_TrigDegrees<0>, 1},
    {"dcos", F_TrigDegrees<1>, 1},
    {"dtan", F_TrigDegrees<2>, 1},
    {"darcsin", F_ArcSinCos<0, true>, 1},
    {"darccos", F_ArcSinCos<1, true>, 1},
    {"darctan", F_ArcTan<true>, 1},
    {"darctan2", F_ArcTan2<true>, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_LogN, 2},
    // Aggregates
    {"min", F_MinMax<false>, -1},
    {"max", F_MinMax<true>, -1},
    {"min3", F_MinMax<false>, 3},
    {"max3", F_MinMax<true>, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    // Conversions
    {"real", F_Real, 1},
    {"string", F_String, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    // Strings
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringCase<false>, 1},
    {"string_upper", F_StringCase<true>, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace<false>, 3},
    {"string_replace_all", F_StringReplace<true>, 3},
    {"string_count", F_StringCount, 2},
    // Vectors, angles and the epsilon
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"angle_difference", F_AngleDifference, 2},
};
// Stops the build when a row is added or lost without this count being changed too, since a lost
// row would shift the ids of those after it.
static_assert(sizeof kMathBuiltins / sizeof kMathBuiltins[0] == 103, "the maths library has 103 built-ins");
} // namespace

void MathFunctions_Register()
{
    // Walks the table from the top, so the order of its rows is the order of registration. Calling
    // this twice would add the rows twice.
    for (const Registration& r : kMathBuiltins) Code_Function_Add(r.name, r.handler, r.argCount);
}

// Makes a new text that the caller owns, or answers null when the conversion did not end as Whole.
// `made` may be null; a caller that passes it can tell a quit from a text past the bound.
char* Value_ToString(const Value& value, ValueTextMade* made)
{
    ValueTextMade scratch;
    made = made ? made : &scratch;
    *made = ValueTextMade::Whole;
    // Texts and whole numbers, the common cases, need neither the growing buffer nor the locale.
    if (value.Kind() == VALUE_STRING) return value.str ? Text_New(value.str, std::strlen(value.str)) : Text_Empty();
    char digits[TEXT_INT64_BYTES];
    // A length of 0 means the value is not a whole number and needs the general form below.
    if (size_t n = Value_WholeNumberText(value, digits)) return Text_New(digits, n);
    int32_t capacity = 256;
    // A starting size only: Value_ToText gets the addresses of the buffer, the write position and
    // the capacity, so it can move the buffer and update all three.
    char* start = static_cast<char*>(MM_Alloc(static_cast<size_t>(capacity), false));
    char* position = start;
    *position = '\0';
    {
        // The inner block limits how long the C locale is held: it ends as soon as the text is
        // written.
        CLocaleScope cLocale; // "%.2f" must never print a decimal comma
        *made = Value_ToText(&position, &start, &capacity, value);
    }
    if (*made != ValueTextMade::Whole)
    {
        // An unfinished text is dropped here, so null leaves the caller nothing to free. `start`
        // is used because the buffer may have moved since it was allocated.
        MemoryManager_Free(start);
        return nullptr;
    }
    // The buffer was grown once, to the measured text: trimmed, it is the result.
    MemoryManager_Resize(&start, static_cast<size_t>(position - start) + 1, "Function_Math", __LINE__);
    // Read after the resize, which takes the pointer's address and may have moved the block. The
    // kept size is the text plus its terminator, so a text of 5 bytes keeps 6.
    return start;
}
