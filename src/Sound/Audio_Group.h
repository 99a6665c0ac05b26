// Audio groups as the rest of the engine asks about them, and the AGRP chunk. Until groups load
// from their own files the list answers "no groups": every sound belongs to the built-in group 0,
// which is always loaded. The AGRP reader checks and walks the chunk all the same, so a broken
// chunk is reported at load time.
#pragma once
#include "Sound/Audio_Array.h"
#include "Sound/Sound_Readers.h"

#include <cstdint>

struct CSoundAsset;

class CAudioGroupList
{
public:
    int32_t Length() const { return 0; }
    bool HasGroups() const { return Length() > 0; }
    bool IsLoaded(int32_t id) const { return id == 0; }
    void AssignSounds(AudioArray<CSoundAsset>&) {}
    void Tick() {}
    void Destroy() {}
};

CAudioGroupList& Audio_GroupList();

// The AGRP reader: `body`/`length` the chunk body, offsets from `base` (`baseSize` bytes).
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);

// Walks an AGRP body: calls `visit` with each group index and its name (null for none). False,
// with a console line, when a count, offset or name lies outside the data.
bool AudioGroup_ReadChunk(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                          void (*visit)(int32_t index, const char* name, void* user), void* user);
