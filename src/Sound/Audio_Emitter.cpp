// Listener push, emitter voice lists and the emitter step of the audio tick.
#include "Sound/Audio_Emitter.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_Audio.h"
#include "Sound/Audio_Main.h"

uint32_t g_AudioListenerMask = 1;

namespace
{
CAudioListener* g_listener = nullptr;
AudioArray<CAudioEmitter> g_emitters;
} // namespace

CAudioListener* Audio_Listener()
{
    return g_listener;
}

CAudioListener* Audio_CreateListener()
{
    // Kept for the whole run, across engine restarts.
    if (!g_listener) g_listener = Audio_New<CAudioListener>();
    return g_listener;
}

AudioArray<CAudioEmitter>& Audio_EmitterTable()
{
    return g_emitters;
}

void CAudioListener::Update()
{
    if (!AudioDev_HasCurrentContext()) return;
    AudioDev_ListenerPosition(posX, posY, posZ);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error setting listener position %d\n", e);
    AudioDev_ListenerVelocity(velX, velY, velZ);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error setting listener velocity %d\n", e);
    const float orientation[6] = {lookX, lookY, lookZ, upX, upY, upZ};
    AudioDev_ListenerOrientation(orientation);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error setting listener orientation %d\n", e);
}

void CAudioListener::SetGain(float g)
{
    gain = g;
    AudioDev_ListenerGain(g);
}

CAudioEmitter::CAudioEmitter()
{
    Reset();
}

void CAudioEmitter::Reset()
{
    posX = posY = posZ = 0;
    velX = velY = velZ = 0;
    active = false;
    falloffRef = 100.0f;
    falloffMax = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = g_AudioListenerMask;
    voices.SetLength(0);
}

void CAudioEmitter::AttachVoice(CAudioVoice* voice)
{
    voice->emitter = this;
    voice->listenerMask = static_cast<int32_t>(listenerMask);
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (!v || !v->playing)
        {
            voices.Slot(i) = voice;
            return;
        }
    }
    voices.Append(voice);
}

int32_t CAudioEmitter::DetachVoice(CAudioVoice* voice)
{
    for (int32_t i = 0; i < voices.Length(); ++i)
        if (voices.Get(i) == voice)
        {
            voice->emitter = nullptr;
            voices.Slot(i) = nullptr;
            return i;
        }
    return voices.Length();
}

void Audio_ClearEmitterVoices()
{
    for (int32_t e = 0; e < g_emitters.Length(); ++e)
        if (CAudioEmitter* em = g_emitters.Get(e))
            for (int32_t i = 0; i < em->voices.Length(); ++i) em->voices.Slot(i) = nullptr;
}

void Audio_UpdateEmitters()
{
    for (int32_t e = 0; e < g_emitters.Length(); ++e)
    {
        CAudioEmitter* em = g_emitters.Get(e);
        if (!em || !em->active) continue;
        for (int32_t i = 0; i < em->voices.Length(); ++i)
        {
            CAudioVoice* v = em->voices.Get(i);
            if (!v) continue;
            if (Audio_IsVoicePlaying(v))
            {
                uint32_t src = Audio_Source(v->sourceIndex);
                AudioDev_SourcePosition(src, em->posX, em->posY, em->posZ);
                AudioDev_SourceVelocity(src, em->velX, em->velY, em->velZ);
                if (AudioDev_GetError()) DebugConsole->Output("Error updating emitter\n");
            }
            else
            {
                // Its sound has ended: free the voice in place; the source is left as it is.
                v->playing = 0;
                v->stopping = 0;
                v->stopRequest = 0;
                v->emitter = nullptr;
                em->voices.Slot(i) = nullptr;
            }
        }
    }
}
