// Writers of the SOND, AUDO and AGRP chunk bodies.
#include "Sound/Audio_Write.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Builds chunk bodies by appending to one growing block and patching in words whose values become
// known later. A body opens with a count and a zeroed offset list; the writers then add entries,
// fill the list through PutU32, and in SOND and AGRP put the strings last. Positions are held as
// indexes, not pointers, because ChunkOut_Append may move the block when it grows. Stored offsets
// are bodyOffset plus the distance from the body's start, so other bodies may already lie in the
// same block.
void ChunkOut_Append(ChunkOut& out, const void* bytes, uint32_t count)
{
    if (count == 0) return;
    size_t need = size_t(out.size) + count;
    if (MemoryManager_GetSize(out.data) < need)
    {
        // Doubling keeps many small appends cheap, and `need` wins when one append outgrows it: a
        // full 256-byte block asked for 10 more bytes gets 512, asked for 1000 more it gets 1256.
        size_t cap = MemoryManager_GetSize(out.data) * 2;
        if (cap < need) cap = need;
        if (cap < 256) cap = 256;
        out.data = static_cast<uint8_t*>(MM_Realloc(out.data, cap));
    }
    if (bytes)
        std::memcpy(out.data + out.size, bytes, count);
    else
        std::memset(out.data + out.size, 0, count);
    out.size += count;
}

void ChunkOut_AppendU32(ChunkOut& out, uint32_t value)
{
    // Shifting fixes the order as little-endian on any host: 0x01020304 goes out as 04 03 02 01.
    const uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    ChunkOut_Append(out, le, 4);
}

void ChunkOut_Free(ChunkOut& out)
{
    MemoryManager_Free(out.data);
    out.data = nullptr;
    out.size = 0;
}

namespace
{
// Overwrites four bytes that were appended earlier; it neither grows the block nor checks `at`.
void PutU32(ChunkOut& out, uint32_t at, uint32_t value)
{
    out.data[at] = uint8_t(value);
    out.data[at + 1] = uint8_t(value >> 8);
    out.data[at + 2] = uint8_t(value >> 16);
    out.data[at + 3] = uint8_t(value >> 24);
}

void Align4(ChunkOut& out)
{
    while (out.size & 3) ChunkOut_Append(out, nullptr, 1);
}

// Appends a string record and returns the game-data offset of its first byte (0 for none).
uint32_t AppendString(ChunkOut& out, uint32_t start, uint32_t bodyOffset, const char* text)
{
    if (!text) return 0;
    Align4(out);
    // The length leaves out the NUL although the NUL is written: "ab" stores length 2, then three
    // bytes.
    uint32_t len = static_cast<uint32_t>(std::strlen(text));
    ChunkOut_AppendU32(out, len);
    uint32_t at = bodyOffset + (out.size - start);
    ChunkOut_Append(out, text, len + 1);
    return at;
}

// Count word and offset list; returns the position of the list in `out`.
uint32_t BeginList(ChunkOut& out, int32_t count)
{
    ChunkOut_AppendU32(out, static_cast<uint32_t>(count));
    uint32_t list = out.size;
    ChunkOut_Append(out, nullptr, 4u * static_cast<uint32_t>(count));
    return list;
}
} // namespace

void Audio_WriteSOND(ChunkOut& out, uint32_t bodyOffset, const SoundEntryDesc* entries, int32_t count)
{
    uint32_t start = out.size;
    uint32_t list = BeginList(out, count);
    uint32_t* at = static_cast<uint32_t*>(MM_Alloc(sizeof(uint32_t) * (count > 0 ? count : 1), true));
    for (int32_t i = 0; i < count; ++i)
    {
        if (!entries[i].present) continue;
        at[i] = out.size;
        PutU32(out, list + 4u * i, bodyOffset + (out.size - start));
        ChunkOut_Append(out, nullptr, 36);
    }
    // The strings wait for a second pass so that the 36-byte entries stay in one run behind the
    // list.
    for (int32_t i = 0; i < count; ++i)
    {
        const SoundEntryDesc& e = entries[i];
        if (!e.present) continue;
        uint32_t name = AppendString(out, start, bodyOffset, e.name);
        uint32_t ext = AppendString(out, start, bodyOffset, e.extension);
        uint32_t file = AppendString(out, start, bodyOffset, e.fileName);
        uint32_t volume, pan;
        std::memcpy(&volume, &e.volume, 4);
        std::memcpy(&pan, &e.pan, 4);
        // Nine words fill the 36 bytes reserved above; audioId lands at byte 32, where
        // CSound::LoadFromEntry reads waveIndex.
        const uint32_t words[9] = {name, uint32_t(e.kind), ext, file, e.effects, volume, pan, uint32_t(e.group),
                                   uint32_t(e.audioId)};
        for (int w = 0; w < 9; ++w) PutU32(out, at[i] + 4u * w, words[w]);
    }
    MemoryManager_Free(at);
}

void Audio_WriteAUDO(ChunkOut& out, uint32_t bodyOffset, const AudioEntryDesc* entries, int32_t count)
{
    uint32_t start = out.size;
    uint32_t list = BeginList(out, count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (!entries[i].data) continue;
        // A 5-byte sound takes 9 bytes with its size word, so the next entry starts at 12.
        Align4(out);
        PutU32(out, list + 4u * i, bodyOffset + (out.size - start));
        ChunkOut_AppendU32(out, entries[i].size);
        ChunkOut_Append(out, entries[i].data, entries[i].size);
    }
    Align4(out);
}

void AudioGroup_WriteAGRP(ChunkOut& out, uint32_t bodyOffset, const char* const* names, int32_t count)
{
    uint32_t start = out.size;
    uint32_t list = BeginList(out, count);
    // With an empty block, bodyOffset 1000 and two names, the list is at 4, the entries at 12 and
    // the first string's bytes at 24, so entry 0 receives 1024.
    uint32_t entriesAt = out.size;
    for (int32_t i = 0; i < count; ++i)
    {
        PutU32(out, list + 4u * i, bodyOffset + (out.size - start));
        ChunkOut_AppendU32(out, 0);
    }
    for (int32_t i = 0; i < count; ++i)
        PutU32(out, entriesAt + 4u * i, AppendString(out, start, bodyOffset, names ? names[i] : nullptr));
}
