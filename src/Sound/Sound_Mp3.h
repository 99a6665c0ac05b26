// MP3 music through the platform's media player, as the legacy sound device calls it.
#pragma once
#include <cstdint>

void MP3_Play(const char* fileName, bool loop);
void MP3_Stop();
bool MP3_IsActive();
bool MP3_IsPlaying();
void MP3_SetVolume(float volume);
void MP3_Tick();
// The number of the open alias MediaFile<n>, 0 when none.
int32_t MP3_AliasNumber();
