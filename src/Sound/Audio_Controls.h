// What scripts ask of a sound or a voice once it exists: whether it plays, is paused or exists,
// its type, its gain with timed fades, its pitch, its length, its track position and a voice's
// listener mask; and the positional side: emitters, the listener, the falloff model and the master
// gain. A voice id (400000 and above) names one voice (Audio_FindVoice); a smaller id names a
// sound asset and, for some controls, every voice that plays it.
//
// Depends on the voices and tables of Audio_Main.h, the emitters of Audio_Emitter.h, the Ogg
// streamer (lengths and positions of Ogg-played sounds), the current room's speed (fade steps)
// and the ds_map builder (listener data). Main thread only.
#pragma once
#include <cstdint>

struct CAudioVoice;

// --- Queries ---------------------------------------------------------------------------------------
bool Audio_IsPlaying(int32_t id);
bool Audio_IsVoicePaused(const CAudioVoice* voice);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id); // 1 streamed, 0 other, -1 unknown

// --- Gain ------------------------------------------------------------------------------------------
// Ticks of a fade over `ms` at the current room speed (30 without a room); at least 1.
int32_t Audio_FadeSteps(int32_t ms);
float Audio_GetSoundGain(int32_t soundId);
float Audio_GetGain(int32_t id);
void Audio_SetGain(int32_t id, float gain, int32_t ms);
void Audio_SetVoiceGain(CAudioVoice* voice, float gain, int32_t ms);
void Audio_ApplyVoiceGain(CAudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);

// --- Pitch, length, track position, listener mask of a voice ---------------------------------------
float Audio_GetPitch(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
uint32_t Audio_SoundGetListenerMask(int32_t id);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);

// --- Emitters ----------------------------------------------------------------------------------------
int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t id);
bool Audio_EmitterExists(int32_t id);
void Audio_EmitterSetPosition(int32_t id, double x, double y, double z);
void Audio_EmitterGetPosition(int32_t id, float* x, float* y, float* z);
void Audio_EmitterSetVelocity(int32_t id, double x, double y, double z);
void Audio_EmitterGetVelocity(int32_t id, float* x, float* y, float* z);
void Audio_EmitterSetFalloff(int32_t id, double refDistance, double maxDistance, double factor);
void Audio_EmitterSetGain(int32_t id, double gain);
float Audio_EmitterGetGain(int32_t id);
void Audio_EmitterSetPitch(int32_t id, double pitch);
float Audio_EmitterGetPitch(int32_t id);
void Audio_EmitterSetListenerMask(int32_t id, uint32_t mask);
uint32_t Audio_EmitterGetListenerMask(int32_t id);

// --- The listener, the master gain, listener masks, the distance model ------------------------------
void Audio_ListenerSetPosition(int32_t index, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t index, double x, double y, double z);
void Audio_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX,
                                  double upY, double upZ);
int32_t Audio_ListenerGetData(int32_t index); // ds_map id or -1
void Audio_SetMasterGain(int32_t index, double gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerCount();
int32_t Audio_GetListenerInfo(int32_t index); // ds_map id or -1
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetSystem(); // 1 audio engine in use, 0 the older system
