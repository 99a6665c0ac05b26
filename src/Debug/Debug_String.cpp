// Debug_String: see Debug_String.h.
#include "Debug/Debug_String.h"

#include "Buffer/IBuffer.h"

#include <cstring>

// Writes length, then text; "abc" sends 4, because the length counts the terminating zero.
void Debug_WriteString(IBuffer* buffer, const char* text)
{
    if (!text) text = "<null>";
    buffer->Write(BUFFER_U32, Value_MakeReal(static_cast<double>(std::strlen(text) + 1)));
    buffer->WriteString(text);
}
