// IBuffer: a block of raw bytes with a read/write position through which scripts, the file layer
// and other subsystems read and write typed values. Buffer_Standard and Buffer_Fast derive from it.
// The virtual operations keep this slot order; implementations live beside this header.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

enum BufferKind : int32_t
{
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VERTEX = 4,
};

enum BufferDataType : int32_t
{
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

class IBuffer
{
public:
    virtual ~IBuffer() = default;
    // Writes one value of a data type at the position (aligned) and advances; false when refused.
    virtual bool Write(int32_t type, const Value& value) = 0;
    // Reads one value of a data type at the position and advances; false past the end.
    virtual bool Read(int32_t type, Value& out) = 0;

    // Data type 11 text; a null text is written as the one-character marker 0x04.
    bool WriteString(const char* text);
    // A new managed copy of a data type 11 text (the marker reads back as null).
    char* ReadString();
};
