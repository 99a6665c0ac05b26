// Value: the 16-byte script value, and ValueArray, its two-dimensional reference-counted array.
// Layout: 8-byte payload, 4 spare bytes, kind word at offset 12 (low 24 bits the ValueKind,
// high 8 bits flags: bit 31 nested map, bit 30 nested list). Every kind test masks the flags
// off except where a function says it compares the whole word.
// Ownership: a Value holds one reference to its String text (an immutable shared text, see
// Code_Text.h: set it through Value_SetString, Value_TakeString or Value_TakeShared, never by
// writing str) and one to its ValueArray. Copy (Value_Copy) never releases the destination:
// callers release first.
//
// Array copy-on-write: one Value, the array's owner, may write into a shared array in place
// (after b = a, a[0] = 7 changes b too, since a made the array); any other holder copies the
// array before writing while it is shared. Values move in memory (rows and stacks are
// reallocated, records are moved with memcpy), so the owner is not remembered by address, which
// would go stale and let an unrelated Value at the old address write into a shared array.
// Instead the array holds an owner token and the owning Value carries the same token in its
// spare word: the token moves with the Value's bytes, and Value_Copy never passes it on (a
// copy is never the owner). Rule for every area: duplicate a Value only through Value_Copy /
// Value_Assign; moving one with memcpy or assignment (and abandoning the source) is fine.
#pragma once
#include <cstddef>
#include <cstdint>

class IBuffer;
class CInstance;

enum ValueKind : uint32_t
{
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_PTR = 6,
    VALUE_VEC3 = 7,
    VALUE_MATRIX = 8,
};

constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFFu;
constexpr uint32_t VALUE_FLAG_NESTED_MAP = 0x80000000u;
constexpr uint32_t VALUE_FLAG_NESTED_LIST = 0x40000000u;
// The encoded array index meaning "the whole Value".
constexpr int32_t ARRAY_INDEX_NONE = static_cast<int32_t>(0x80000000u);
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// A 2-D element's index is row * ARRAY_ROW_STRIDE + column: a row or column outside
// 0 .. ARRAY_ROW_STRIDE - 1 would name another element (a column past the stride runs into the
// next row, a large row wraps the 32-bit index), so both are checked before they are combined.
inline bool ArrayIndex_InRange(int64_t k)
{
    return k >= 0 && k < ARRAY_ROW_STRIDE;
}
// The index of (row, column) made in 64 bits; false, index unchanged, when either is outside.
inline bool ArrayIndex_Make2(int64_t row, int64_t column, int32_t& index)
{
    if (!ArrayIndex_InRange(row) || !ArrayIndex_InRange(column)) return false;
    index = static_cast<int32_t>(row * ARRAY_ROW_STRIDE + column);
    return true;
}
// A 1-D index runs on into later rows (32005 is row 1, element 5), but no further than a 2-D
// index reaches: one at or past this end would make a row of 32000 or more, which the 2-D check
// refuses, so it is refused too.
constexpr int32_t ARRAY_INDEX_END = ARRAY_ROW_STRIDE * ARRAY_ROW_STRIDE;
// An index a script gave for an element: the no-index marker (what an index too large for 32 bits
// becomes) and an index at or past ARRAY_INDEX_END name no element. A negative one is left to the
// element's own bounds check.
inline bool ArrayIndex_NamesElement(int32_t index)
{
    return index != ARRAY_INDEX_NONE && index < ARRAY_INDEX_END;
}
// A script's Real as one index (a 1-D index, a row or a column), truncated toward zero; false when
// that does not fit 32 bits or is the no-index marker, which would name the whole variable.
inline bool ArrayIndex_FromReal(double d, int32_t& index)
{
    if (!(d > -2147483648.0 && d < 2147483648.0)) return false;
    index = static_cast<int32_t>(d);
    return true;
}
// The error of a 2-D index outside the bounds, as both interpreters report it, naming the
// indices as the code gave them: a failing row alone (its column is not evaluated yet), else the
// row and the failing column. Written into text (cut at size bytes).
void ArrayIndex_BoundsText(char* text, size_t size, double row, double column);
// The error of a 1-D index that names no element (see ArrayIndex_NamesElement), as both
// interpreters report it, naming the index as the code gave it.
void ArrayIndex_Bounds1Text(char* text, size_t size, double index);

struct ValueArray;

struct Value
{
    union
    {
        double real;
        int64_t i64;
        int32_t i32;
        char* str;
        ValueArray* arr;
        void* ptr;
    };
    uint32_t spare; // Array: the owner token when this Value owns its array, else 0
    uint32_t kind; // low 24 bits ValueKind, high 8 bits flags

    ValueKind Kind() const { return static_cast<ValueKind>(kind & VALUE_KIND_MASK); }
};
static_assert(sizeof(Value) == 16, "Value must stay 16 bytes");
static_assert(__builtin_offsetof(Value, kind) == 12, "the kind word sits at offset 12");

struct ValueArrayRow
{
    int32_t length;
    Value* items;
};

struct ValueArray
{
    int32_t refCount;
    ValueArrayRow* rows;
    uint32_t ownerToken; // 0: no owner; else the spare word of the owning Value
    int32_t rowCount;
};

// The record of the last failed indexed access (read by the interpreter's error wording).
struct ArrayIndexErrorRecord
{
    bool set;
    int32_t first;
    int32_t second;
    int32_t rowCount;
    int32_t rowLength;
};
extern ArrayIndexErrorRecord ArrayIndexError;

// The comparison epsilon (1e-10 at start; math_set_epsilon changes it).
extern double ValueEpsilon;

// --- Construction helpers (the destination is overwritten, never released) -----------------
inline void Value_SetReal(Value& v, double d)
{
    v.i64 = 0;
    v.real = d;
    v.kind = VALUE_REAL;
}
inline void Value_SetUndefined(Value& v)
{
    v.i64 = 0;
    v.kind = VALUE_UNDEFINED;
}
inline void Value_SetInt32(Value& v, int32_t i)
{
    v.i64 = 0;
    v.i32 = i;
    v.kind = VALUE_INT32;
}
inline void Value_SetInt64(Value& v, int64_t i)
{
    v.i64 = i;
    v.kind = VALUE_INT64;
}
inline void Value_SetPtr(Value& v, void* p)
{
    v.i64 = 0;
    v.ptr = p;
    v.kind = VALUE_PTR;
}
// Stores a managed copy of text (null stays null).
void Value_SetString(Value& v, const char* text);
// Takes ownership of a text allocated through the memory manager.
void Value_TakeString(Value& v, char* text);
inline Value Value_MakeReal(double d)
{
    Value v;
    Value_SetReal(v, d);
    return v;
}
inline Value Value_MakeUndefined()
{
    Value v;
    Value_SetUndefined(v);
    return v;
}

inline bool Value_IsReal(const Value& v) { return v.Kind() == VALUE_REAL; }
inline bool Value_IsString(const Value& v) { return v.Kind() == VALUE_STRING; }
inline bool Value_IsArray(const Value& v) { return v.Kind() == VALUE_ARRAY; }
// Real, Int32 and Int64 count as numbers; other kinds give 0. A plain Real (nearly every number a
// built-in is given) is read in line.
double Value_AsRealOther(const Value& v);
inline double Value_AsReal(const Value& v)
{
    return v.kind == VALUE_REAL ? v.real : Value_AsRealOther(v);
}

// --- Core operations ------------------------------------------------------------------------
void Value_Copy(Value& dest, const Value& src); // copy without releasing dest
void Value_Release(Value& v);                   // leaves v Undefined
void Value_AssignOther(Value& dest, const Value& src);
// Releases dest, then copies. A Real over a Value that holds nothing to release (the common store
// of a number, a built-in's answer) is what the copy and the release would leave, made in line.
inline void Value_Assign(Value& dest, const Value& src)
{
    if (src.Kind() == VALUE_REAL && dest.Kind() != VALUE_STRING && dest.Kind() != VALUE_ARRAY && &dest != &src)
    {
        dest.i64 = src.i64;
        dest.spare = 0;
        dest.kind = src.kind;
        return;
    }
    Value_AssignOther(dest, src);
}

// New records with count 1; a non-null owner becomes the record's owner (the caller then stores
// the record in that Value).
ValueArray* ValueArray_Create(Value* owner);
ValueArray* ValueArray_Clone(const ValueArray* array, Value* owner);
// True when v holds an array record and is its owner.
inline bool Value_IsArrayOwner(const Value& v)
{
    return v.Kind() == VALUE_ARRAY && v.arr && v.arr->ownerToken != 0 && v.spare == v.arr->ownerToken;
}
// Makes v the owner of the array it holds when that array has no owner, as reading v or one of
// its elements does first (see Value_GetElement); nothing for anything else.
void Value_AdoptUnownedArray(Value& v);
inline void Value_AdoptArray(Value& v)
{
    if (v.Kind() == VALUE_ARRAY && v.arr && v.arr->ownerToken == 0) Value_AdoptUnownedArray(v);
}
void Value_DeepCopy(Value& dest, const Value& src);
bool Value_GetElement(Value& out, Value& src, int32_t index);
// src is written too: a whole-value store makes src the owner of an array that has none.
void Value_SetElement(Value& dest, Value& src, int32_t index);
void ValueArray_StoreItem(Value& dest, const Value& src, int32_t index);
Value* Array_ElementForRead(Value& v, int32_t index);
Value* Array_ElementForWrite(Value& v, int32_t index);

void TextBuffer_Append(char** position, char** start, int32_t* capacity, const char* text);
// The text form of an Int32, an Int64 or a whole Real (-0 gives "0") in decimal, written to out
// (TEXT_INT64_BYTES of Base_Text); answers its length. 0 for any other Value: a fractional or
// non-finite Real, whose "%.2f" form depends on the locale, a text, an array.
size_t Value_WholeNumberText(const Value& v, char* out);
// What Value_ToText did.
enum class ValueTextMade
{
    Whole,   // the whole text was appended
    TooLong, // nothing appended: the text would pass STRING_LENGTH_MAX (see STRING_TOO_LONG_ERROR)
    Quit,    // nothing appended: a quit signal stopped the walk (the running script is being left)
};
// Appends the value text of v (string()'s) to a growing text buffer: an array is written whole at
// every place it appears, with "..." where it meets itself again. The text is measured first and
// the buffer grown once. Nothing is appended but the whole text: a text cut by the bound or by a
// quit signal is never passed on as if it were whole.
ValueTextMade Value_ToText(char** position, char** start, int32_t* capacity, const Value& v);
bool Value_Equal(const Value& a, const Value& b);
// The saved-game encoding, arrays to any depth. An array that holds itself (K[1] = K, or through
// other arrays) has no encoding: where it meets itself again Undefined is written, the walk goes
// on and the answer is SERIALISE_CYCLE, so a writer of a whole stream (a saved game) can refuse
// the stream rather than keep a cut one. A write the buffer refuses (a fixed buffer full, a saved
// game at its bound) ends the walk at once with SERIALISE_NO_ROOM, the value cut there: shared
// sub-arrays are written at every place they appear, so a small value can stand for gigabytes,
// and the walk must cost no more than the room it has. Writers of records that hold values pass
// the first answer other than SERIALISE_OK up and write nothing more. Deserialise answers false
// for a broken stream (short data, negative counts) after a debug console message; v is then
// Undefined.
enum SerialiseResult : int32_t
{
    SERIALISE_OK = 0,
    SERIALISE_CYCLE = 1,
    SERIALISE_NO_ROOM = 2,
};
SerialiseResult Value_Serialise(const Value& v, IBuffer* buffer);
bool Value_Deserialise(Value& v, IBuffer* buffer);

char* String_Duplicate(const char* text);
char* String_Concat(const char* a, const char* b);
// The longest text a script's + or * makes (256 MiB). A longer result is a script error with
// STRING_TOO_LONG_ERROR, so a script cannot take the runner's memory with one repetition or a
// few doublings. These two answer null for such a result; the caller reports the error.
constexpr size_t STRING_LENGTH_MAX = size_t(256) << 20;
extern const char* const STRING_TOO_LONG_ERROR;
// a followed by b (null reads as empty); null when longer than STRING_LENGTH_MAX.
char* String_ConcatBounded(const char* a, const char* b);
// The text times times over; the empty text for a count of 0 or less or an empty text; null when
// longer than STRING_LENGTH_MAX.
char* String_Repeat(const char* text, int64_t times);

// --- Operators for compiled code: result is passed empty and returned ----------------------
// Compiled code nearly always meets Real operands, so each operator is inline for that case and
// goes out of line (the ...General form, which handles every kind) otherwise. The inline test is
// the general form's own kind test, whole kind word where it compares the whole word (+, -, the
// right operand of real - value) and the low 24 bits elsewhere, and the arithmetic is the same
// IEEE operation in the same order, so the result is bit for bit the general form's.
Value& Value_AddGeneral(Value& result, const Value& a, const Value& b);
Value& Value_AddRealGeneral(Value& result, const Value& a, double c);
Value& Value_AddIntGeneral(Value& result, const Value& a, int32_t c);
Value& Value_RealAddGeneral(Value& result, double c, const Value& v);
Value& Value_SubGeneral(Value& result, const Value& a, const Value& b);
Value& Value_SubIntGeneral(Value& result, const Value& a, int32_t c);
Value& Value_RealSubGeneral(Value& result, double c, const Value& v);
Value& Value_MulGeneral(Value& result, const Value& a, const Value& b);
Value& Value_RealMulGeneral(Value& result, double c, const Value& v);
Value& Value_DivGeneral(Value& result, const Value& a, const Value& b);
Value& Value_DivRealGeneral(Value& result, const Value& a, double c);

// The result the general forms make from a Real left operand: its kind word, flags included,
// over the new double, and no owner token.
inline Value& Value_LeftRealResult(Value& result, double d, uint32_t kind)
{
    result.real = d;
    result.spare = 0;
    result.kind = kind;
    return result;
}
inline Value& Value_RealResult(Value& result, double d)
{
    Value_SetReal(result, d);
    return result;
}

inline Value& Value_Add(Value& result, const Value& a, const Value& b)
{
    if (a.kind == VALUE_REAL && b.Kind() == VALUE_REAL)
        return Value_LeftRealResult(result, a.real + b.real, a.kind);
    return Value_AddGeneral(result, a, b);
}
inline Value& Value_AddReal(Value& result, const Value& a, double c)
{
    if (a.kind == VALUE_REAL) return Value_LeftRealResult(result, a.real + c, a.kind);
    return Value_AddRealGeneral(result, a, c);
}
inline Value& Value_AddInt(Value& result, const Value& a, int32_t c)
{
    if (a.kind == VALUE_REAL) return Value_LeftRealResult(result, a.real + c, a.kind);
    return Value_AddIntGeneral(result, a, c);
}
inline Value& Value_RealAdd(Value& result, double c, const Value& v)
{
    if (v.Kind() == VALUE_REAL) return Value_RealResult(result, c + v.real);
    return Value_RealAddGeneral(result, c, v);
}
inline Value& Value_Sub(Value& result, const Value& a, const Value& b)
{
    if (a.kind == VALUE_REAL && b.kind == VALUE_REAL)
        return Value_LeftRealResult(result, a.real - b.real, a.kind);
    return Value_SubGeneral(result, a, b);
}
inline Value& Value_SubInt(Value& result, const Value& a, int32_t c)
{
    if (a.kind == VALUE_REAL) return Value_LeftRealResult(result, a.real - c, a.kind);
    return Value_SubIntGeneral(result, a, c);
}
inline Value& Value_RealSub(Value& result, double c, const Value& v)
{
    if (v.kind == VALUE_REAL) return Value_RealResult(result, c - v.real);
    return Value_RealSubGeneral(result, c, v);
}
inline Value& Value_Mul(Value& result, const Value& a, const Value& b)
{
    if (a.Kind() == VALUE_REAL && b.Kind() == VALUE_REAL)
        return Value_LeftRealResult(result, a.real * b.real, a.kind);
    return Value_MulGeneral(result, a, b);
}
inline Value& Value_RealMul(Value& result, double c, const Value& v)
{
    if (v.Kind() == VALUE_REAL) return Value_RealResult(result, c * v.real);
    return Value_RealMulGeneral(result, c, v);
}
inline Value& Value_Div(Value& result, const Value& a, const Value& b)
{
    if (a.Kind() == VALUE_REAL && b.Kind() == VALUE_REAL)
        return Value_LeftRealResult(result, a.real / b.real, a.kind);
    return Value_DivGeneral(result, a, b);
}
inline Value& Value_DivReal(Value& result, const Value& a, double c)
{
    if (a.Kind() == VALUE_REAL) return Value_LeftRealResult(result, a.real / c, a.kind);
    return Value_DivRealGeneral(result, a, c);
}
