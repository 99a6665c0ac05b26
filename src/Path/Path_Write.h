// Path_Write: the writer of the PATH chunk body for the data-file writer and the tests. Offsets
// count from the start of the game data; `bodyOffset` is where the body's first byte will lie.
// Names are written inside the body after the records, as a 32-bit length, the bytes and a NUL.
#pragma once
#include "Sound/Audio_Write.h"

#include <cstdint>

struct PathEntryDesc
{
    bool present = true; // false writes offset 0 (an empty slot)
    const char* name = nullptr;
    uint32_t kind = 0;
    bool closed = false;
    uint32_t precision = 4;
    const float* points = nullptr; // x, y, speed per point
    int32_t pointCount = 0;
};

void Path_WritePATH(ChunkOut& out, uint32_t bodyOffset, const PathEntryDesc* entries, int32_t count);
