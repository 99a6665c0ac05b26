// Placeholders for the text helpers of IBuffer until the buffers land: a data type 11 value
// through the buffer's own Write and Read.
#include "Buffer/IBuffer.h"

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
    Value v = Value_MakeUndefined();
    char* text = nullptr;
    if (Read(BUFFER_STRING, v) && v.Kind() == VALUE_STRING && v.str && !(v.str[0] == 4 && v.str[1] == 0))
        text = String_Duplicate(v.str);
    Value_Release(v);
    return text;
}
