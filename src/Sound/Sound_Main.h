// The legacy sound table: one CSound record per sound index with a parallel table of names, built
// from the game data's SOND and AUDO chunks or from sound files added at run time. A record turns
// into a device sound (a slot of Sound_Hardware's slot table) when it is first needed. Sound
// indexes are never reused: a deleted index stays empty and new sounds are appended.
// Main thread only.
#pragma once
#include <cstdint>

class ByteStream;

class CSound
{
public:
    int32_t kind = -1; // 0 .. 3 from the data or sound_add; -1 for an empty record
    char* extension = nullptr; // with its dot, e.g. ".mp3"
    char* fileName = nullptr; // without folder
    ByteStream* stream = nullptr; // the whole file, for sounds loaded from files
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t hardwareSound = -1; // slot index, or -1
    const uint8_t* waveData = nullptr; // AUDO entry: a u32 byte count, then the file image
    int32_t waveIndex = 0;

    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void Clear();
    // `entry` must hold 36 bytes; its text offsets are resolved against the game data's first
    // `baseSize` bytes (an offset whose text leaves the data reads as none).
    bool LoadFromEntry(const uint8_t* entry, const uint8_t* base, uint32_t baseSize);
    bool LoadFromFile(const char* path, int32_t kind, bool preload);
    void Prepare();
    int32_t CreateHardwareSound();
    int32_t GetHardwareSound();
    void FreeHardwareSound();
};

// Chunk readers with the game data's size given, so that every offset is checked against it.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);

int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
bool Sound_Exists(int32_t index);
CSound* Sound_Data(int32_t index);
// A new memory-manager copy owned by the caller: the name, null when the index has none, or
// "<undefined>" for an index without a record.
char* Sound_GetName(int32_t index);
int32_t Sound_Count();
