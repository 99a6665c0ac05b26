// Value: the 16-byte script value, and ValueArray, its two-dimensional reference-counted array.
// Layout: 8-byte payload, 4 spare bytes, kind word at offset 12 (low 24 bits the ValueKind,
// high 8 bits flags: bit 31 nested map, bit 30 nested list). Every kind test masks the flags
// off except where a function says it compares the whole word.
// Ownership: a Value owns its String text and holds one reference to its ValueArray. Copy
// (Value_Copy) never releases the destination: callers release first.
#pragma once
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
    uint32_t spare;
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
    Value* owner;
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
// Real, Int32 and Int64 count as numbers; other kinds give 0.
double Value_AsReal(const Value& v);

// --- Core operations ------------------------------------------------------------------------
void Value_Copy(Value& dest, const Value& src); // copy without releasing dest
void Value_Release(Value& v);                   // leaves v Undefined
void Value_Assign(Value& dest, const Value& src); // release dest, then copy

ValueArray* ValueArray_Create(Value* owner);
ValueArray* ValueArray_Clone(const ValueArray* array, Value* owner);
void Value_DeepCopy(Value& dest, const Value& src);
bool Value_GetElement(Value& out, Value& src, int32_t index);
void Value_SetElement(Value& dest, const Value& src, int32_t index);
void ValueArray_StoreItem(Value& dest, const Value& src, int32_t index);
Value* Array_ElementForRead(Value& v, int32_t index);
Value* Array_ElementForWrite(Value& v, int32_t index);

void TextBuffer_Append(char** position, char** start, int32_t* capacity, const char* text);
void Value_ToText(char** position, char** start, int32_t* capacity, const Value& v);
bool Value_Equal(const Value& a, const Value& b);
void Value_Serialise(const Value& v, IBuffer* buffer);
void Value_Deserialise(Value& v, IBuffer* buffer);

char* String_Duplicate(const char* text);
char* String_Concat(const char* a, const char* b);

// --- Operators for compiled code: result is passed empty and returned ----------------------
Value& Value_Add(Value& result, const Value& a, const Value& b);
Value& Value_AddReal(Value& result, const Value& a, double c);
Value& Value_AddInt(Value& result, const Value& a, int32_t c);
Value& Value_RealAdd(Value& result, double c, const Value& v);
Value& Value_Sub(Value& result, const Value& a, const Value& b);
Value& Value_SubInt(Value& result, const Value& a, int32_t c);
Value& Value_RealSub(Value& result, double c, const Value& v);
Value& Value_Mul(Value& result, const Value& a, const Value& b);
Value& Value_RealMul(Value& result, double c, const Value& v);
Value& Value_Div(Value& result, const Value& a, const Value& b);
Value& Value_DivReal(Value& result, const Value& a, double c);
