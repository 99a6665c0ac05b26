// Value copy and release, array records, strings: the core every other Value operation uses.
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

ArrayIndexErrorRecord ArrayIndexError{};
double ValueEpsilon = 1e-10;

char* String_Duplicate(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, "VM_Exec", __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

char* String_Concat(const char* a, const char* b)
{
    if (!a) return String_Duplicate(b);
    if (!b) return String_Duplicate(a);
    size_t na = std::strlen(a), nb = std::strlen(b);
    char* out = static_cast<char*>(MemoryManager_Alloc(na + nb + 1, "VM_Exec", __LINE__, false));
    std::memcpy(out, a, na);
    std::memcpy(out + na, b, nb + 1);
    return out;
}

void Value_SetString(Value& v, const char* text)
{
    v.i64 = 0;
    v.str = String_Duplicate(text);
    v.kind = VALUE_STRING;
}

void Value_TakeString(Value& v, char* text)
{
    v.i64 = 0;
    v.str = text;
    v.kind = VALUE_STRING;
}

double Value_AsReal(const Value& v)
{
    switch (v.Kind())
    {
    case VALUE_REAL: return v.real;
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return static_cast<double>(v.i64);
    default: return 0.0;
    }
}

void Value_Copy(Value& dest, const Value& src)
{
    dest.i64 = 0;
    dest.kind = src.kind;
    switch (src.Kind())
    {
    case VALUE_REAL:
    case VALUE_INT64: dest.i64 = src.i64; break;
    case VALUE_STRING: dest.str = String_Duplicate(src.str); break;
    case VALUE_ARRAY:
        dest.arr = src.arr;
        if (dest.arr) ++dest.arr->refCount;
        break;
    case VALUE_INT32: dest.i32 = src.i32; break;
    case VALUE_PTR: dest.ptr = src.ptr; break;
    default: break;
    }
}

static void ValueArray_Free(ValueArray* a)
{
    for (int32_t r = 0; r < a->rowCount; ++r)
    {
        ValueArrayRow& row = a->rows[r];
        for (int32_t i = 0; i < row.length; ++i) Value_Release(row.items[i]);
        MemoryManager_Free(row.items);
    }
    MemoryManager_Free(a->rows);
    MemoryManager_Free(a);
}

void Value_Release(Value& v)
{
    switch (v.Kind())
    {
    case VALUE_STRING: MemoryManager_Free(v.str); break;
    case VALUE_ARRAY:
        if (ValueArray* a = v.arr)
        {
            --a->refCount;
            if (a->owner == &v) a->owner = nullptr;
            if (a->refCount <= 0) ValueArray_Free(a);
        }
        break;
    default: break;
    }
    v.i64 = 0;
    v.kind = VALUE_UNDEFINED;
}

void Value_Assign(Value& dest, const Value& src)
{
    if (&dest == &src) return;
    Value tmp;
    Value_Copy(tmp, src); // copy first: src may live inside dest's array
    Value_Release(dest);
    dest = tmp;
    if (dest.Kind() == VALUE_ARRAY && dest.arr && dest.arr->owner == &tmp) dest.arr->owner = &dest;
}

ValueArray* ValueArray_Create(Value* owner)
{
    auto* a = static_cast<ValueArray*>(MemoryManager_Alloc(sizeof(ValueArray), "Code_Main", __LINE__, true));
    a->refCount = 1;
    a->owner = owner;
    return a;
}

ValueArray* ValueArray_Clone(const ValueArray* src, Value* owner)
{
    if (!src) return nullptr;
    ValueArray* a = ValueArray_Create(owner);
    a->rowCount = src->rowCount;
    if (src->rowCount > 0)
    {
        a->rows = static_cast<ValueArrayRow*>(MemoryManager_Alloc(sizeof(ValueArrayRow) * src->rowCount,
                                                                  "Code_Main", __LINE__, true));
        for (int32_t r = 0; r < src->rowCount; ++r)
        {
            const ValueArrayRow& from = src->rows[r];
            ValueArrayRow& to = a->rows[r];
            to.length = from.length;
            if (from.length > 0)
            {
                to.items = static_cast<Value*>(
                    MemoryManager_Alloc(sizeof(Value) * from.length, "Code_Main", __LINE__, true));
                for (int32_t i = 0; i < from.length; ++i) Value_Copy(to.items[i], from.items[i]);
            }
        }
    }
    return a;
}
