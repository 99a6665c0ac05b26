// Writer of the PATH chunk body: slot count, slot offsets, records, then the names.
#include "Path/Path_Write.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
// Overwrites four bytes already in the buffer, low byte first: 0x01020304 is stored as 04 03 02
// 01.
void PutU32(ChunkOut& out, uint32_t at, uint32_t value)
{
    out.data[at] = uint8_t(value);
    out.data[at + 1] = uint8_t(value >> 8);
    out.data[at + 2] = uint8_t(value >> 16);
    out.data[at + 3] = uint8_t(value >> 24);
}
} // namespace

void Path_WritePATH(ChunkOut& out, uint32_t bodyOffset, const PathEntryDesc* entries, int32_t count)
{
    // The buffer may already hold other data, so positions in the body are measured from here.
    const uint32_t start = out.size;
    ChunkOut_AppendU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) ChunkOut_AppendU32(out, 0);
    // Body positions of the name words, patched once the names are placed after the records.
    uint32_t* nameSlots = static_cast<uint32_t*>(MM_Alloc(sizeof(uint32_t) * size_t(count > 0 ? count : 1), true));
    for (int32_t i = 0; i < count; ++i)
    {
        const PathEntryDesc& e = entries[i];
        if (!e.present) continue;
        // Turns a buffer position into an offset in the game data. With bodyOffset 1000 and two
        // entries the table takes 12 bytes, so the first record is at 1012; if it has two points
        // it fills 44 bytes and the second is at 1056. Absent entries keep their zero.
        PutU32(out, start + 4 + 4 * uint32_t(i), bodyOffset + (out.size - start));
        nameSlots[i] = out.size;
        ChunkOut_AppendU32(out, 0);
        ChunkOut_AppendU32(out, e.kind);
        ChunkOut_AppendU32(out, e.closed ? 1 : 0);
        ChunkOut_AppendU32(out, e.precision);
        ChunkOut_AppendU32(out, uint32_t(e.pointCount));
        for (int32_t p = 0; p < 3 * e.pointCount; ++p)
        {
            uint32_t bits;
            std::memcpy(&bits, &e.points[p], 4);
            ChunkOut_AppendU32(out, bits);
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const PathEntryDesc& e = entries[i];
        if (!e.present || !e.name) continue;
        uint32_t len = uint32_t(std::strlen(e.name));
        ChunkOut_AppendU32(out, len);
        // Set after the length word is written, so the offset points at the first character rather
        // than at the length.
        PutU32(out, nameSlots[i], bodyOffset + (out.size - start));
        // The extra byte is the closing NUL. The loop below then pads to a multiple of four: from
        // an aligned start, a name of four letters takes five bytes and three of padding.
        ChunkOut_Append(out, e.name, len + 1);
        while (out.size & 3) ChunkOut_Append(out, nullptr, 1);
    }
    MemoryManager_Free(nameSlots);
}
