// Buffer_Items: typed items written to and read from a buffer one by one, the form saved games use
// (s32, u32, f32, f64, booleans as s32 0 or 1, and strings with the null marker). Every Get answers
// false, leaving its output alone, when the item cannot be read (past the end, a bad type).
#pragma once
#include "Base/Convert.h"
#include "Buffer/IBuffer.h"

#include <cstdint>

inline void Item_Put(IBuffer* b, int32_t type, double value)
{
    Value v;
    Value_SetReal(v, value);
    b->Write(type, v);
}
inline void Item_PutI(IBuffer* b, int32_t v)
{
    Item_Put(b, BUFFER_S32, v);
}
inline void Item_PutU(IBuffer* b, uint32_t v)
{
    Item_Put(b, BUFFER_U32, v);
}
inline void Item_PutF(IBuffer* b, float v)
{
    Item_Put(b, BUFFER_F32, v);
}
inline void Item_PutD(IBuffer* b, double v)
{
    Item_Put(b, BUFFER_F64, v);
}
inline void Item_PutB(IBuffer* b, bool v)
{
    Item_Put(b, BUFFER_S32, v ? 1.0 : 0.0);
}
inline void Item_PutS(IBuffer* b, const char* text)
{
    b->WriteString(text);
}

inline bool Item_Get(IBuffer* b, int32_t type, double* out)
{
    Value v;
    Value_SetUndefined(v);
    if (!b->Read(type, v) || v.Kind() != VALUE_REAL)
    {
        Value_Release(v);
        return false;
    }
    *out = v.real;
    return true;
}
inline bool Item_GetI(IBuffer* b, int32_t* out)
{
    double d;
    if (!Item_Get(b, BUFFER_S32, &d)) return false;
    *out = Real_TruncToInt32OrMin(d);
    return true;
}
inline bool Item_GetU(IBuffer* b, uint32_t* out)
{
    double d;
    if (!Item_Get(b, BUFFER_U32, &d)) return false;
    *out = static_cast<uint32_t>(Real_ToInt64Trunc(d));
    return true;
}
inline bool Item_GetF(IBuffer* b, float* out)
{
    double d;
    if (!Item_Get(b, BUFFER_F32, &d)) return false;
    *out = static_cast<float>(d);
    return true;
}
inline bool Item_GetD(IBuffer* b, double* out)
{
    return Item_Get(b, BUFFER_F64, out);
}
inline bool Item_GetB(IBuffer* b, bool* out)
{
    int32_t v;
    if (!Item_GetI(b, &v)) return false;
    *out = v != 0;
    return true;
}
// A new managed copy of a string item in *out (null for the null marker; the old text is not
// freed). False when no string could be read.
inline bool Item_GetS(IBuffer* b, char** out)
{
    Value v;
    Value_SetUndefined(v);
    if (!b->Read(BUFFER_STRING, v) || v.Kind() != VALUE_STRING)
    {
        Value_Release(v);
        return false;
    }
    // The caller owns a plain managed text; the Value's shared one is released.
    *out = v.str && !(v.str[0] == 4 && v.str[1] == 0) ? String_Duplicate(v.str) : nullptr;
    Value_Release(v);
    return true;
}
// Bytes between the position and the end of the block: what a count read from the stream may
// at most cover.
inline int64_t Item_BytesLeft(const IBuffer* b)
{
    int64_t left = int64_t(b->GetSize()) - b->GetPosition();
    return left > 0 ? left : 0;
}
