// Placeholders of the audio area until their parts are built. The legacy sound table's readers
// skip their chunks and prepare nothing; MP3 music answers as absent (no media player: nothing
// plays, nothing is playing); the play-queue poll and the recording step of the audio tick have
// nothing to do, and a voice of a sound that is no play queue has no pieces to finish.
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Mp3.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"

void Sound_Reset() {}
bool Sound_Init(uint8_t*, uint32_t, uint8_t*)
{
    return true;
}
bool Wave_Init(uint8_t*, uint32_t, uint8_t*)
{
    return true;
}
bool Sound_Prepare()
{
    return true;
}
void Sound_FreeAll() {}

void MP3_Play(const char*, bool) {}
void MP3_Stop() {}
bool MP3_IsActive()
{
    return false;
}
bool MP3_IsPlaying()
{
    return false;
}
void MP3_SetVolume(float) {}
void MP3_Tick() {}

void Audio_ProcessQueue(CAudioVoice*, int32_t, bool) {}
void Audio_PollQueues() {}
void Audio_RecordingTick() {}

// No Sound resources are loaded yet: no name is found.
int32_t Sound_Find(const char*)
{
    return -1;
}
