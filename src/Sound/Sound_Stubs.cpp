// Placeholders for the the legacy sound system and the audio engine readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"

void Sound_Reset() {}
bool Sound_Init(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Audio_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool AudioGroup_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Audio_WAVs(uint8_t*, uint32_t, uint8_t*, int32_t) { return true; }
bool Wave_Init(uint8_t*, uint32_t, uint8_t*) { return true; }
bool SoundSystem_Init() { return true; }
bool Sound_Prepare() { return true; }
bool Audio_Prepare() { return true; }

void SoundSystem_InitStub() {}

bool SoundSystem_Quit()
{
    return true;
}

void Sound_FreeAll() {}
