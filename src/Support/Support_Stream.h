// ByteStream: the engine's in-memory byte buffer with a read/write position. The ds_* text
// formats are built on it (little-endian values turned into upper-case hex text and back), the
// sprite loader inflates zlib blocks through it and loaders read files through it. Every block
// it owns comes from the memory manager. Not thread-safe; one owner at a time.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class ByteStream
{
public:
    explicit ByteStream(int32_t initialSize = 0);
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    // Frees an owned block (data null, size 0); the position stays.
    void FreeData();
    uint8_t* GetData() const { return m_data; }
    int32_t GetSize() const { return static_cast<int32_t>(m_size); }
    int32_t GetPosition() const { return static_cast<int32_t>(m_position); }
    void SetPosition(int32_t pos) { m_position = pos; }
    // Origin 0 from the start, 1 from the position, 2 from the size; others change nothing.
    int32_t Seek(int32_t offset, int16_t origin);

    // Copies up to n bytes from the position; 0 for a null dst or nothing left.
    int32_t ReadBytes(void* dst, int32_t n);
    int32_t ReadChars(char* dst, int32_t n) { return ReadBytes(dst, n); }
    // Writes n bytes at the position, growing the block to max(2 x size, position + n).
    int32_t WriteBytes(const void* src, int32_t n);

    void WriteInt32(int32_t v);
    void WriteDouble(double d);
    void WriteString(const char* text);
    // Fewer bytes than the value left before the size read as zeros for the missing high bytes;
    // at or past the size 0 without moving.
    int32_t ReadInt32();
    double ReadDouble();
    // A new NUL-terminated managed block owned by the caller, or null for length 0.
    void ReadString(char** out);

    // Upper-case hex of data[0 .. position - 1]; *out null and the position returned when empty.
    int32_t ToHex(char** out);
    void FromHex(const char* text);

    int32_t CopyFrom(ByteStream* source, int32_t n, bool byReference);
    // Loads the file (save area first, then program area) from `offset` on; an empty stream when
    // neither has it.
    void LoadFromFile(const char* name, int32_t offset);
    void Descramble(int32_t seed, int32_t start, int32_t count);

    // Reads a 4-byte length N and inflates the next N bytes into a new stream (position 0, caller
    // owns it); null on failure. The stream moves past the N bytes either way.
    ByteStream* ZDecompressStream();

private:
    // Grows the block so that `needed` bytes fit at the position; false when impossible.
    bool EnsureRoom(int64_t needed);
    // The valid window [position, size) clamped to what the block holds.
    int64_t Available() const;

    bool m_external = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// Inflates the zlib stream at the source's position, appending to the destination. 0 on success,
// else a zlib status (-3 for damaged, dictionary-needing or cut-short input; -1 for a short write).
int32_t ByteStream_Inflate(ByteStream* source, ByteStream* destination);
