// The positional side of the audio engine as the voices use it: the one listener (pushed to
// OpenAL every audio tick), the emitter table, and the emitters' lists of the voices that play on
// them (attach, detach, and the per-tick step that moves the sources and frees finished voices).
// Emitters are never deleted during a run, so an emitter id stays a valid index once issued.
// Main thread only.
#pragma once
#include "Sound/Audio_Array.h"

#include <cstdint>

struct CAudioVoice;

class CAudioListener
{
public:
    float posX = 0, posY = 0, posZ = 0;
    float velX = 0, velY = 0, velZ = 0;
    float lookX = 0, lookY = 0, lookZ = -1;
    float upX = 0, upY = 0, upZ = 1;
    float gain = 1;

    // Pushes position, velocity and orientation (not the gain) when a context is current.
    void Update();
    void SetGain(float g);
    float GetGain() const { return gain; }
};

class CAudioEmitter
{
public:
    CAudioEmitter();
    void Reset();
    // The voice takes this emitter and its listener mask, and a place in the list.
    void AttachVoice(CAudioVoice* voice);
    // Returns the list position the voice had, or the list length when it was not listed.
    int32_t DetachVoice(CAudioVoice* voice);

    float posX, posY, posZ;
    float velX, velY, velZ;
    bool active;
    float falloffRef, falloffMax, falloffFactor;
    float gain, pitch;
    uint32_t listenerMask;
    AudioArray<CAudioVoice, false> voices;
};

extern uint32_t g_AudioListenerMask; // the global listener mask, 1 at start
CAudioListener* Audio_Listener();    // null until the engine has started once
CAudioListener* Audio_CreateListener();
AudioArray<CAudioEmitter>& Audio_EmitterTable();
// Empties every emitter's voice list (the voices are about to be deleted); emitters stay.
void Audio_ClearEmitterVoices();
// The per-tick emitter step.
void Audio_UpdateEmitters();
