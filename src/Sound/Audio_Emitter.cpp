// Listener push, emitter voice lists and the emitter step of the audio tick.
#include "Sound/Audio_Emitter.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_Audio.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Controls.h"
#include "Support/DS_Map.h"

// The mask an emitter starts with: CAudioEmitter::Reset copies it.
uint32_t g_AudioListenerMask = 1;

namespace
{
// Null until Audio_CreateListener has run, so users of ListenerAt must test for it even for index
// 0.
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

// Sends the stored position, velocity and orientation to OpenAL, and does nothing without a
// current context. The gain is absent because SetGain sends it at once.
void CAudioListener::Update()
{
    if (!AudioDev_HasCurrentContext()) return;
    AudioDev_ListenerPosition(posX, posY, posZ);
    // The error is read after each call because OpenAL keeps the first one until it is read; a
    // single check at the end could not tell which call failed.
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error setting listener position %d\n", e);
    AudioDev_ListenerVelocity(velX, velY, velZ);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error setting listener velocity %d\n", e);
    // OpenAL takes the orientation as six floats in this order: the look direction, then the up
    // direction.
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

// Brings back the defaults and empties the voice list. Voices that were on the list keep their
// emitter pointer, so this is no way to detach them.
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
    // Copied, not linked: a later Audio_SetListenerMask does not change this emitter.
    listenerMask = g_AudioListenerMask;
    voices.SetLength(0);
}

// Links both ways: the voice points to its emitter and the list holds the voice. There is no check
// for a voice that is already listed, so detach it before attaching it again.
void CAudioEmitter::AttachVoice(CAudioVoice* voice)
{
    voice->emitter = this;
    // The voice gets the emitter's mask as it is now; a later change on the emitter does not
    // follow it.
    voice->listenerMask = static_cast<int32_t>(listenerMask);
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        // An empty slot, or one whose voice has finished, is taken over, so the list grows just
        // when all its voices are in use.
        if (!v || !v->playing)
        {
            voices.Slot(i) = voice;
            return;
        }
    }
    voices.Append(voice);
}

// Leaves a null hole instead of moving the later entries, so a loop over the list stays right when
// a voice is detached in the middle of it. Returns the slot freed, or the list's length when the
// voice is not there.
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

// Empties the slots of all emitters, active or freed, but keeps the list lengths. The voices are
// not touched, so their emitter pointers stay as they were.
void Audio_ClearEmitterVoices()
{
    for (int32_t e = 0; e < g_emitters.Length(); ++e)
        if (CAudioEmitter* em = g_emitters.Get(e))
            for (int32_t i = 0; i < em->voices.Length(); ++i) em->voices.Slot(i) = nullptr;
}

// Pushes position and velocity on each audio tick, which is why their setters merely store them. A
// freed emitter is skipped, so voices still on its list are no longer moved or cleaned up here.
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
                // Without this the voice's next use would still be scaled by this emitter's gain
                // and pitch.
                v->emitter = nullptr;
                em->voices.Slot(i) = nullptr;
            }
        }
    }
}

// --- Emitter operations (script level) ------------------------------------------------------------

namespace
{
// Setters and getters act on any emitter the table holds, active or freed.
CAudioEmitter* EmitterAt(int32_t id)
{
    // An engine that is off looks like an unknown emitter, so the callers' one null test covers
    // both.
    if (!Audio_EngineActive()) return nullptr;
    return g_emitters.Get(id);
}

// A voice the source pushes of this part may touch: started, not in a soft stop, on a source.
bool LiveOnSource(const CAudioVoice* v)
{
    return v && v->playing && v->stopping == 0 && v->sourceIndex >= 0;
}
} // namespace

int32_t Audio_EmitterCreate()
{
    if (!Audio_EngineActive()) return -1;
    int32_t n = g_emitters.Length();
    // Takes the lowest id that is free. Slots added by an earlier growth are still null and get
    // their emitter here when first reached.
    for (int32_t i = 0; i < n; ++i)
    {
        CAudioEmitter*& slot = g_emitters.Slot(i);
        if (!slot) slot = Audio_New<CAudioEmitter>();
        if (!slot->active)
        {
            // A reused emitter keeps the settings and voice list it had when it was freed.
            slot->active = true;
            return i;
        }
    }
    // All slots are active: grow by 8 and use the first new one. With 8 active emitters the table
    // goes to 16, this one gets id 8, and 9 to 15 are filled by later calls.
    g_emitters.SetLength(n + 8);
    CAudioEmitter* em = Audio_New<CAudioEmitter>();
    em->Reset();
    em->active = true;
    g_emitters.Slot(n) = em;
    return n;
}

// Stops the voices that still sound and marks the emitter free, but does not delete it: voices in
// a soft stop may still point to it, and Audio_EmitterCreate hands the same object out again.
void Audio_EmitterFree(int32_t id)
{
    CAudioEmitter* em = EmitterAt(id);
    if (!em) return;
    for (int32_t i = 0; i < em->voices.Length(); ++i)
    {
        CAudioVoice* v = em->voices.Get(i);
        // Stopping by voice id ends this one voice; the sound's id could also reach voices that
        // play it elsewhere.
        if (LiveOnSource(v)) Audio_StopSound(v->voiceId);
    }
    em->active = false;
}

bool Audio_EmitterExists(int32_t id)
{
    CAudioEmitter* em = EmitterAt(id);
    // EmitterAt also finds freed emitters, so the active flag decides.
    return em && em->active;
}

void Audio_EmitterSetPosition(int32_t id, double x, double y, double z)
{
    if (CAudioEmitter* em = EmitterAt(id))
    {
        em->posX = static_cast<float>(x);
        em->posY = static_cast<float>(y);
        em->posZ = static_cast<float>(z);
    }
}

void Audio_EmitterGetPosition(int32_t id, float* x, float* y, float* z)
{
    // An unknown id gives zeros, so the caller's values are written either way; the three pointers
    // must not be null.
    CAudioEmitter* em = EmitterAt(id);
    *x = em ? em->posX : 0.0f;
    *y = em ? em->posY : 0.0f;
    *z = em ? em->posZ : 0.0f;
}

void Audio_EmitterSetVelocity(int32_t id, double x, double y, double z)
{
    if (CAudioEmitter* em = EmitterAt(id))
    {
        em->velX = static_cast<float>(x);
        em->velY = static_cast<float>(y);
        em->velZ = static_cast<float>(z);
    }
}

void Audio_EmitterGetVelocity(int32_t id, float* x, float* y, float* z)
{
    CAudioEmitter* em = EmitterAt(id);
    *x = em ? em->velX : 0.0f;
    *y = em ? em->velY : 0.0f;
    *z = em ? em->velZ : 0.0f;
}

void Audio_EmitterSetFalloff(int32_t id, double refDistance, double maxDistance, double factor)
{
    CAudioEmitter* em = EmitterAt(id);
    if (!em) return;
    em->falloffRef = static_cast<float>(refDistance);
    em->falloffMax = static_cast<float>(maxDistance);
    em->falloffFactor = static_cast<float>(factor);
    // Pushed right away, since the tick sends just position and velocity. The values are stored
    // unchecked, and one that OpenAL refuses, such as a negative distance, shows up as the console
    // line below.
    for (int32_t i = 0; i < em->voices.Length(); ++i)
    {
        CAudioVoice* v = em->voices.Get(i);
        if (!Audio_IsVoicePlaying(v)) continue;
        uint32_t src = Audio_Source(v->sourceIndex);
        AudioDev_SourceFloat(src, AudioSourceFloat::MaxDistance, em->falloffMax);
        AudioDev_SourceFloat(src, AudioSourceFloat::ReferenceDistance, em->falloffRef);
        AudioDev_SourceFloat(src, AudioSourceFloat::RolloffFactor, em->falloffFactor);
        if (AudioDev_GetError()) DebugConsole->Output("Error updating emitter\n");
    }
}

void Audio_EmitterSetGain(int32_t id, double gain)
{
    CAudioEmitter* em = EmitterAt(id);
    // Below 0 or NaN is ignored; the next audio tick pushes the new product to the sources.
    if (!em || !(gain >= 0.0)) return;
    em->gain = static_cast<float>(gain);
}

float Audio_EmitterGetGain(int32_t id)
{
    CAudioEmitter* em = EmitterAt(id);
    return em ? em->gain : 0.0f;
}

void Audio_EmitterSetPitch(int32_t id, double pitch)
{
    CAudioEmitter* em = EmitterAt(id);
    // Written as a negated test so that NaN, which fails every comparison, is refused along with
    // negative values.
    if (!em || !(pitch >= 0.0)) return;
    em->pitch = static_cast<float>(pitch);
    for (int32_t i = 0; i < em->voices.Length(); ++i)
    {
        CAudioVoice* v = em->voices.Get(i);
        if (!LiveOnSource(v)) continue;
        // A voice whose sound is gone (a freed buffer sound) keeps the pitch it has.
        const CSoundAsset* s = Audio_GetSound(v->soundId);
        if (!s) continue;
        // Unlike the gain, the pitch is pushed at once, as the emitter's times the sound's: 1.5 x
        // 2 plays at 3. The voice's own pitch field takes no part.
        AudioDev_SourceFloat(Audio_Source(v->sourceIndex), AudioSourceFloat::Pitch,
                             static_cast<float>(double(em->pitch) * s->pitch));
    }
}

// An unknown emitter has pitch 1, the neutral factor, whereas its gain reads as 0.
float Audio_EmitterGetPitch(int32_t id)
{
    CAudioEmitter* em = EmitterAt(id);
    return em ? em->pitch : 1.0f;
}

// Reaches voices attached from now on; those already on the emitter keep the mask they were given
// in AttachVoice.
void Audio_EmitterSetListenerMask(int32_t id, uint32_t mask)
{
    if (CAudioEmitter* em = EmitterAt(id)) em->listenerMask = mask;
}

uint32_t Audio_EmitterGetListenerMask(int32_t id)
{
    CAudioEmitter* em = EmitterAt(id);
    return em ? em->listenerMask : 1u;
}

// --- The listener ------------------------------------------------------------------------------------

namespace
{
// Only listener 0 exists; the setters store and the next audio tick pushes.
CAudioListener* ListenerAt(int32_t index)
{
    if (!Audio_EngineActive() || index != 0) return nullptr;
    return g_listener;
}
} // namespace

void Audio_ListenerSetPosition(int32_t index, double x, double y, double z)
{
    if (CAudioListener* l = ListenerAt(index))
    {
        l->posX = static_cast<float>(x);
        l->posY = static_cast<float>(y);
        l->posZ = static_cast<float>(z);
    }
}

void Audio_ListenerSetVelocity(int32_t index, double x, double y, double z)
{
    if (CAudioListener* l = ListenerAt(index))
    {
        l->velX = static_cast<float>(x);
        l->velY = static_cast<float>(y);
        l->velZ = static_cast<float>(z);
    }
}

void Audio_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ)
{
    if (CAudioListener* l = ListenerAt(index))
    {
        // Both directions are stored as given, without being normalised or checked against each
        // other.
        l->lookX = static_cast<float>(lookX);
        l->lookY = static_cast<float>(lookY);
        l->lookZ = static_cast<float>(lookZ);
        l->upX = static_cast<float>(upX);
        l->upY = static_cast<float>(upY);
        l->upZ = static_cast<float>(upZ);
    }
}

int32_t Audio_ListenerGetData(int32_t index)
{
    CAudioListener* l = ListenerAt(index);
    if (!l) return -1;
    // Each entry is a key, a number and a text, with a null text for a numeric value. The count in
    // front must match the number of entries, so raise it when adding one.
    return DsMap_CreateFromTriples(12, "x", double(l->posX), nullptr, "y", double(l->posY), nullptr, "z",
                                   double(l->posZ), nullptr, "vx", double(l->velX), nullptr, "vy", double(l->velY),
                                   nullptr, "vz", double(l->velZ), nullptr, "lookat_x", double(l->lookX), nullptr,
                                   "lookat_y", double(l->lookY), nullptr, "lookat_z", double(l->lookZ), nullptr,
                                   "up_x", double(l->upX), nullptr, "up_y", double(l->upY), nullptr, "up_z",
                                   double(l->upZ), nullptr);
}

void Audio_SetMasterGain(int32_t index, double gain)
{
    CAudioListener* l = ListenerAt(index);
    if (!l) return;
    // Below 0 becomes 0; NaN too, since OpenAL would refuse it and keep the old gain.
    float g = gain >= 0.0 ? static_cast<float>(gain) : 0.0f;
    // Goes to OpenAL at once, unlike the position, velocity and orientation, which wait for the
    // tick.
    l->SetGain(g);
}

float Audio_GetMasterGain(int32_t index)
{
    CAudioListener* l = ListenerAt(index);
    return l ? l->GetGain() : 0.0f;
}

int32_t Audio_GetListenerCount()
{
    return 1;
}

int32_t Audio_GetListenerInfo(int32_t index)
{
    // Needs no running engine, unlike Audio_ListenerGetData. For the one valid index the mask is 1
    // << 0 = 1.
    if (index != 0) return -1;
    return DsMap_CreateFromTriples(3, "name", 0.0, "default", "mask", double(1u << index), nullptr, "index",
                                   double(index), nullptr);
}

uint32_t Audio_GetListenerMask()
{
    return g_AudioListenerMask;
}

// Takes effect in emitters created after this. Existing ones keep their mask, and so does a freed
// one that is reused, since reuse does not call Reset.
void Audio_SetListenerMask(uint32_t mask)
{
    g_AudioListenerMask = mask;
}

void Audio_SetFalloffModel(int32_t model)
{
    // Also with the older sound system: the model belongs to the OpenAL context both share.
    if (g_fNoAudio) return;
    // Indexed by the script's model number: 0 turns attenuation by distance off, and the rest are
    // OpenAL's inverse, linear and exponent models, each plain and then clamped. Model 4 is thus
    // 0xD004, linear clamped.
    static const int32_t kModels[7] = {0, 0xD001, 0xD002, 0xD003, 0xD004, 0xD005, 0xD006};
    if (model < 0 || model > 6)
    {
        DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    AudioDev_DistanceModel(kModels[model]);
}

int32_t Audio_GetSystem()
{
    return g_UseNewAudio ? 1 : 0;
}
