// Placeholders until the buffer layer lands: the string helpers of IBuffer over its Write/Read.
#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

bool IBuffer::WriteString(const char* text)
{
    Value v;
    Value_SetString(v, text ? text : "\x04");
    bool ok = Write(BUFFER_STRING, v);
    Value_Release(v);
    return ok;
}

char* IBuffer::ReadString()
{
    Value v;
    Value_SetUndefined(v);
    if (!Read(BUFFER_STRING, v) || v.Kind() != VALUE_STRING || !v.str || (v.str[0] == 0x04 && v.str[1] == 0))
    {
        Value_Release(v);
        return nullptr;
    }
    char* text = v.str;
    v.str = nullptr;
    v.kind = VALUE_UNDEFINED;
    return text;
}
