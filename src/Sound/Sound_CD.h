// Audio CD operations: short command sequences sent to the "cdaudio" device of the media control
// interface. Results of the sends are never examined; only the answer text counts, so a machine
// without a drive or a disc answers 0 or false and the commands do nothing visible.
// Times are milliseconds; positions in the tmsf format are tt:mm:ss:ff. Main thread only.
#pragma once
#include <cstdint>

void CD_Init();
bool CD_Present();
int32_t CD_TrackCount();
bool CD_Playing();
bool CD_Paused(); // true for a stopped disc as well
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
