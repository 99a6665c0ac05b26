// A buffer for tests of the saved-value encoding: a grow buffer of alignment 1 (s32, f64 and texts
// back to back, little-endian), written from its start and then read back from its start over
// exactly the bytes written (Rewind), so a read past them fails as at the end of a saved game.
#pragma once
#include "Buffer/Buffer_Items.h"
#include "Buffer/IBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class MemoryBuffer : public Buffer_Standard
{
  public:
    MemoryBuffer() : Buffer_Standard(0, BUFFER_GROW, 1) {}
    // Holds these bytes, ready to be read.
    MemoryBuffer(const uint8_t* data, size_t size)
        : Buffer_Standard(static_cast<int32_t>(size), BUFFER_GROW, 1)
    {
        if (size > 0) std::memcpy(GetData(), data, size);
    }

    void PutS32(int32_t n) { Item_PutI(this, n); }
    // The bytes written become the whole buffer, the position its start.
    void Rewind()
    {
        Resize(GetUsedSize());
        Seek(0, 0);
    }
    std::vector<unsigned char> Bytes() const { return {GetData(), GetData() + GetUsedSize()}; }
};
