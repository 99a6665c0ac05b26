// Values of the shapes the walks over nested arrays must keep bounded, for tests and benchmarks.
#pragma once
#include "Code/Code_Text.h"
#include "Code/Code_Value.h"

#include <cstdint>
#include <cstring>

// a = [1]; then `levels` times b = [a, a]; a = b: 2^levels places, levels + 1 arrays. The caller
// releases the result.
inline Value SharedTree(int64_t levels)
{
    Value a = Value_MakeUndefined(), one = Value_MakeReal(1);
    Value_SetElement(a, one, 0);
    for (int64_t k = 0; k < levels; ++k)
    {
        Value b = Value_MakeUndefined();
        Value_SetElement(b, a, 0);
        Value_SetElement(b, a, 1);
        Value_Release(a);
        a = b;
    }
    return a;
}

// A text of `bytes` copies of `fill`, made in place (no second copy of a long text). The caller
// releases the result.
inline Value FilledText(size_t bytes, char fill)
{
    char* text = SharedText_Unique(nullptr, bytes);
    std::memset(text, fill, bytes);
    SharedText_SetLength(text, bytes);
    Value v;
    Value_TakeShared(v, text);
    return v;
}
