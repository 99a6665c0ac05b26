// Sound: the chunk readers and load steps of the legacy sound system and the audio engine that the game data loader calls
// (Runner_Form). The legacy readers are in Sound_Main.cpp, the audio engine's in Audio_Main.cpp.
#pragma once
#include <cstdint>

void Sound_Reset();
bool Sound_Init(uint8_t* body, uint32_t length, uint8_t* base);
bool Audio_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool AudioGroup_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool Audio_WAVs(uint8_t* body, uint32_t length, uint8_t* base, int32_t group);
bool Wave_Init(uint8_t* body, uint32_t length, uint8_t* base);
bool SoundSystem_Init();
bool Sound_Prepare();
bool Audio_Prepare();

// Index of the first Sound resource with exactly this name (case-sensitive), or -1.
int32_t Sound_Find(const char* name);
