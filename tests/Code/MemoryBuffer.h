// A minimal in-memory IBuffer for tests of the saved-value encoding: s32, f64 and text only,
// little-endian, no alignment. Read fails past the end.
#pragma once
#include "Buffer/IBuffer.h"

#include <cstring>
#include <vector>

class MemoryBuffer : public IBuffer
{
public:
    std::vector<unsigned char> bytes;
    size_t position = 0;

    bool Write(int32_t type, const Value& value) override
    {
        switch (type)
        {
        case BUFFER_S32:
        {
            int32_t n = static_cast<int32_t>(Value_AsReal(value));
            Put(&n, 4);
            return true;
        }
        case BUFFER_F64:
        {
            double d = Value_AsReal(value);
            Put(&d, 8);
            return true;
        }
        case BUFFER_STRING:
            if (value.Kind() != VALUE_STRING || !value.str) return false;
            Put(value.str, std::strlen(value.str) + 1);
            return true;
        default: return false;
        }
    }

    bool Read(int32_t type, Value& out) override
    {
        Value_Release(out);
        switch (type)
        {
        case BUFFER_S32:
        {
            int32_t n;
            if (!Get(&n, 4)) return false;
            Value_SetReal(out, n);
            return true;
        }
        case BUFFER_F64:
        {
            double d;
            if (!Get(&d, 8)) return false;
            Value_SetReal(out, d);
            return true;
        }
        case BUFFER_STRING:
        {
            size_t end = position;
            while (end < bytes.size() && bytes[end]) ++end;
            if (end >= bytes.size()) return false;
            Value_SetString(out, reinterpret_cast<const char*>(bytes.data() + position));
            position = end + 1;
            return true;
        }
        default: return false;
        }
    }

    void PutS32(int32_t n) { Put(&n, 4); }

private:
    void Put(const void* p, size_t n)
    {
        auto* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    bool Get(void* p, size_t n)
    {
        if (bytes.size() - position < n) return false;
        std::memcpy(p, bytes.data() + position, n);
        position += n;
        return true;
    }
};
