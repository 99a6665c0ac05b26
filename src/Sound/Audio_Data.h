// Checked reading of the audio chunks: little-endian words and strings resolved against the game
// data (or an audio group's file), never reading outside it.
#pragma once
#include <cstdint>
#include <cstring>

inline uint32_t AudioData_U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The count word of a chunk body and whether its offset list fits in the body.
inline bool AudioData_ReadCount(const uint8_t* body, uint32_t length, uint32_t* count)
{
    *count = 0;
    if (!body || length < 4) return false;
    uint32_t n = AudioData_U32(body);
    if (uint64_t(n) * 4 + 4 > length) return false;
    *count = n;
    return true;
}

// The size of the data a chunk body lies in: for the game data, the container's size as read from
// disk (its byte code is patched in place after the checks, so its own length word is not to be
// trusted any more); for an audio group's file, its FORM length word plus the tag and the word.
uint32_t AudioData_ContainerSize(const uint8_t* base);

struct AudioData
{
    const uint8_t* base;
    uint32_t size;

    bool Holds(uint32_t offset, uint32_t bytes) const { return uint64_t(offset) + bytes <= size; }
    // The 36-byte record that entry `i` of a SOND offset list names: null for an empty slot, and
    // null with `*ok` cleared (and a console line under `who`) for one outside the data.
    const uint8_t* SoundEntry(const uint8_t* body, uint32_t i, const char* who, bool* ok) const;
    // The NUL-terminated text at the offset, or null when it does not end inside the data.
    const char* String(uint32_t offset) const
    {
        if (offset >= size) return nullptr;
        const void* nul = std::memchr(base + offset, 0, size - offset);
        return nul ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
};
