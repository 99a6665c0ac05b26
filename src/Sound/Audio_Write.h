// Writers of the audio chunks of the game data (SOND, AUDO, AGRP): each appends one chunk body
// to a growing byte block, with every offset counted from the start of the game data. They are
// standalone so that the data-file writer can place the bodies, and tests can build data.
// The strings a body needs are written inside it, after its fixed part, each as a 32-bit length,
// the bytes and a NUL, with the string offset pointing at the first byte.
#pragma once
#include <cstddef>
#include <cstdint>

// A growing byte block owned by the memory manager. Free with ChunkOut_Free.
struct ChunkOut
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
};
void ChunkOut_Append(ChunkOut& out, const void* bytes, uint32_t count);
void ChunkOut_AppendU32(ChunkOut& out, uint32_t value);
void ChunkOut_Free(ChunkOut& out);

struct SoundEntryDesc
{
    bool present = true; // false writes offset 0 (no entry)
    const char* name = nullptr;
    int32_t kind = 101;
    const char* extension = ".wav";
    const char* fileName = nullptr;
    uint32_t effects = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    int32_t audioId = -1;
};

struct AudioEntryDesc
{
    const void* data = nullptr; // null writes offset 0 (no entry)
    uint32_t size = 0;
};

// `bodyOffset`: where the body's first byte will lie, from the start of the game data.
void Audio_WriteSOND(ChunkOut& out, uint32_t bodyOffset, const SoundEntryDesc* entries, int32_t count);
void Audio_WriteAUDO(ChunkOut& out, uint32_t bodyOffset, const AudioEntryDesc* entries, int32_t count);
void AudioGroup_WriteAGRP(ChunkOut& out, uint32_t bodyOffset, const char* const* names, int32_t count);
