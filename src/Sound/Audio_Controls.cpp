// Sound and voice controls: the playing, paused and existence queries, the type, gains with timed
// fades, pitch, lengths, track positions and a voice's listener mask. The per-tick fade steps and
// the push of the effective gain live in Audio_Tick (Audio_Voice.cpp).
#include "Sound/Audio_Controls.h"
#include "Object/Object_Main.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_Audio.h"
#include "Room/Room_Current.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"

#include <cmath>

namespace
{
// Splits the id space in two: an id from AUDIO_VOICE_BASE up names one voice, a smaller one a
// sound asset, queue or stream. A negative id lands on the sound side as well, so the sound paths
// have to cope with it.
bool IsVoiceId(int32_t id)
{
    return id >= AUDIO_VOICE_BASE;
}

// The voice's sources play at voice gain x sound gain (x emitter gain): all three in double,
// stored as a float.
float EffectiveGain(const CAudioVoice* v, double soundGain)
{
    // The emitter's gain joins in at push time, so a source hears an emitter change at its next
    // push. Voice 0.5, sound 0.8 and emitter 0.5 give 0.2.
    double g = double(v->gain) * soundGain;
    if (v->emitter) g *= v->emitter->gain;
    return static_cast<float>(g);
}
} // namespace

// --- Queries -----------------------------------------------------------------------------------------

bool Audio_IsPlaying(int32_t id)
{
    if (!Audio_EngineActive()) return false;
    if (IsVoiceId(id)) return Audio_IsVoicePlaying(Audio_FindVoice(id));
    // A sound counts as playing when at least one voice plays it. The loop dereferences each entry
    // untested, so the voice table must hold no null slots.
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (v->soundId == id && Audio_IsVoicePlaying(v)) return true;
    }
    return false;
}

// The voice's playing flag says that it is in use, not whether it is paused; that state is read
// from its source. A null voice, as from an unknown id, is not paused.
bool Audio_IsVoicePaused(const CAudioVoice* voice)
{
    if (!voice || !voice->playing) return false;
    return AudioDev_SourceState(Audio_Source(voice->sourceIndex)) == AUDIO_STATE_PAUSED;
}

// One paused voice is enough for a sound id, even while other voices of the same sound go on
// playing.
bool Audio_IsPaused(int32_t id)
{
    if (!Audio_EngineActive()) return false;
    if (IsVoiceId(id)) return Audio_IsVoicePaused(Audio_FindVoice(id));
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (v->soundId == id && Audio_IsVoicePaused(v)) return true;
    }
    return false;
}

// A voice id exists for as long as its voice plays, so a finished voice stops existing. A sound id
// needs a filled slot, and the range test must come before the table access.
bool Audio_Exists(int32_t id)
{
    if (g_fNoAudio) return false;
    if (IsVoiceId(id)) return Audio_IsVoicePlaying(Audio_FindVoice(id));
    return id >= 0 && id < Audio_SoundTable().Length() && Audio_SoundTable().Get(id) != nullptr;
}

int32_t Audio_GetType(int32_t id)
{
    if (g_fNoAudio) return -1;
    const CSoundAsset* s = Audio_GetSound(id);
    if (!s) return -1;
    return s->streamed ? 1 : 0;
}

// --- Gain --------------------------------------------------------------------------------------------

int32_t Audio_FadeSteps(int32_t ms)
{
    // A speed of 0 means no current room here, as for the legacy device's fades.
    int32_t speed = Room_CurrentSpeed();
    if (speed <= 0) speed = 30;
    // Whole milliseconds per tick: speed 60 gives 16, so a 500 ms fade takes 500 / 16 = 31 steps.
    // A speed above 1000 would give 0 and a division by zero below, hence the floor of 1.
    int32_t msPerStep = 1000 / speed;
    if (msPerStep < 1) msPerStep = 1;
    int32_t steps = ms / msPerStep;
    // A time shorter than one tick, or a negative one, still yields one step, so callers can
    // divide by the result.
    return steps < 1 ? 1 : steps;
}

// An unknown sound gives 1, the neutral factor, so a voice whose sound is gone still plays at its
// own gain. Audio_GetGain answers 0 for the same id.
float Audio_GetSoundGain(int32_t soundId)
{
    if (g_fNoAudio) return 1.0f;
    const CSoundAsset* s = Audio_GetSound(soundId);
    return s ? s->gain : 1.0f;
}

// Gives the stored gain of the voice or sound alone, not the product sent to the source. During a
// fade this is the value reached so far, not the target.
float Audio_GetGain(int32_t id)
{
    if (!Audio_EngineActive()) return 0.0f;
    if (!IsVoiceId(id))
    {
        const CSoundAsset* s = Audio_GetSound(id);
        return s ? s->gain : 0.0f;
    }
    const CAudioVoice* v = Audio_FindVoice(id);
    return v ? v->gain : 0.0f;
}

void Audio_SetGain(int32_t id, float gain, int32_t ms)
{
    if (!Audio_EngineActive()) return;
    int32_t steps = Audio_FadeSteps(ms);
    if (IsVoiceId(id))
    {
        if (CAudioVoice* v = Audio_FindVoice(id)) Audio_SetVoiceGain(v, gain, ms);
        return;
    }
    CSoundAsset* s = Audio_GetSound(id);
    if (!s) return;
    // A timed change stores just the step and the count; nothing reaches a source here. The step
    // starts from the present gain, so a new fade replaces a running one without a jump. From 1 to
    // 0 in 31 steps is about -0.032 a step.
    if (ms != 0)
    {
        s->gainStep = static_cast<float>((double(gain) - s->gain) / steps);
        s->fadeSteps = steps;
        return;
    }
    // The fade test matters when the wanted gain equals the present one: without it a running fade
    // would carry on and move away from the value just set.
    if (gain != s->gain || s->fadeSteps > 0)
    {
        // Stored as given, even above 1: only a running fade clamps.
        s->SetGain(gain);
        s->fadeSteps = 0;
        Audio_ApplySoundGain(id);
    }
}

// The same two ways as Audio_SetGain, for one voice: a nonzero time starts a fade, zero sets the
// gain, cancels a fade and pushes at once.
void Audio_SetVoiceGain(CAudioVoice* voice, float gain, int32_t ms)
{
    if (g_fNoAudio || !voice) return;
    if (ms != 0)
    {
        int32_t steps = Audio_FadeSteps(ms);
        voice->gainStep = static_cast<float>((double(gain) - voice->gain) / steps);
        voice->fadeSteps = steps;
        return;
    }
    if (gain != voice->gain || voice->fadeSteps > 0)
    {
        voice->gain = gain;
        voice->fadeSteps = 0;
        Audio_ApplyVoiceGain(voice);
    }
}

void Audio_ApplyVoiceGain(CAudioVoice* voice)
{
    if (!voice || !voice->playing || voice->stopping != 0 || voice->sourceIndex < 0) return;
    AudioDev_SourceFloat(Audio_Source(voice->sourceIndex), AudioSourceFloat::Gain,
                         EffectiveGain(voice, Audio_GetSoundGain(voice->soundId)));
}

// Looks the sound's gain up once for all its voices. The voices skipped are those
// Audio_ApplyVoiceGain skips (idle, stopping or without a source); keep the two tests alike.
void Audio_ApplySoundGain(int32_t soundId)
{
    double soundGain = Audio_GetSoundGain(soundId);
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (v->soundId != soundId || !v->playing || v->stopping != 0 || v->sourceIndex < 0) continue;
        AudioDev_SourceFloat(Audio_Source(v->sourceIndex), AudioSourceFloat::Gain,
                             EffectiveGain(v, soundGain));
    }
}

// --- Pitch -------------------------------------------------------------------------------------------

float Audio_GetPitch(int32_t id)
{
    if (!Audio_EngineActive()) return 1.0f;
    if (!IsVoiceId(id))
    {
        const CSoundAsset* s = Audio_GetSound(id);
        return s ? s->pitch : 1.0f;
    }
    const CAudioVoice* v = Audio_FindVoice(id);
    return v ? v->pitch : 1.0f;
}

void Audio_SetPitch(int32_t id, float pitch)
{
    if (!Audio_EngineActive()) return;
    // NaN fails both tests and stays NaN; OpenAL refuses it for the source (an AL error).
    if (pitch < 0.0039f) pitch = 0.0039f;
    // With the lower bound near 1/256, the range is about eight octaves down and eight up. A pitch
    // of 0 or below becomes 0.0039.
    if (pitch > 256.0f) pitch = 256.0f;
    if (IsVoiceId(id))
    {
        CAudioVoice* v = Audio_FindVoice(id);
        if (!v) return;
        v->pitch = pitch;
        if (v->sourceIndex >= 0)
            AudioDev_SourceFloat(Audio_Source(v->sourceIndex), AudioSourceFloat::Pitch, pitch);
        return;
    }
    // The asset keeps the pitch even when no voice plays it. The loop changes the sources of its
    // voices but not their own pitch fields, so Audio_GetPitch on such a voice still gives the
    // voice's value.
    if (CSoundAsset* s = Audio_GetSound(id)) s->pitch = pitch;
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (v->soundId != id || !v->playing || v->stopping != 0 || v->sourceIndex < 0) continue;
        // On an emitter the source gets the product: sound pitch 2 with emitter pitch 0.5 plays at
        // 1.
        float p = v->emitter ? static_cast<float>(double(pitch) * v->emitter->pitch) : pitch;
        AudioDev_SourceFloat(Audio_Source(v->sourceIndex), AudioSourceFloat::Pitch, p);
    }
}

// --- Length and track position -----------------------------------------------------------------

float Audio_GetLength(int32_t id)
{
    if (!Audio_EngineActive()) return -1.0f;
    CSoundAsset* s = nullptr;
    if (IsVoiceId(id))
    {
        if (CAudioVoice* v = Audio_FindVoice(id)) s = Audio_GetSound(v->soundId);
    }
    else
        s = Audio_GetSound(id);
    // A sound of a loading group is not ready: the load thread is writing its buffer.
    if (!s || !Audio_SoundReady(s)) return -1.0f;
    // A negative length means not measured yet. The result is cached in the asset, and a failed
    // measurement leaves the field negative, so the next call tries again.
    if (s->length < 0.0f)
    {
        if (s->IsOgg())
            Audio_OggStreamer().GetSoundInfo(s);
        else if (s->alBuffer != AUDIO_NO_BUFFER && s->alBuffer != 0)
        {
            int32_t size = 0, bits = 0, channels = 0, rate = 0;
            AudioDev_BufferInfo(s->alBuffer, &size, &bits, &channels, &rate);
            if (AudioDev_GetError() != 0) return -1.0f;
            uint32_t bytesPerSample = static_cast<uint32_t>(bits) / 8u;
            // A buffer that reports no channels, bits or rate has no measurable length.
            if (channels <= 0 || bytesPerSample == 0 || rate <= 0) return -1.0f;
            // Bytes / channels / bytes per sample gives frames: 176400 bytes in 16-bit stereo are
            // 44100 frames, which at 44100 Hz last 1 second.
            uint32_t frames =
                (static_cast<uint32_t>(size) / static_cast<uint32_t>(channels)) / bytesPerSample;
            s->length = static_cast<float>(frames) / static_cast<float>(rate);
        }
    }
    return s->length;
}

void Audio_SetTrackPos(int32_t id, float seconds)
{
    if (!(seconds >= 0.0f)) seconds = 0.0f; // negative (or NaN) starts at the beginning
    if (IsVoiceId(id))
    {
        CAudioVoice* v = Audio_FindVoice(id);
        if (!v) return;
        CSoundAsset* s = Audio_GetSound(v->soundId);
        if (!s) return;
        // An Ogg source holds just the decoded pieces in its queue, so the streamer has to do the
        // seek; other sounds can be moved by the source's own offset.
        if (s->IsOgg())
            Audio_OggStreamer().SetTrackPosition(v->sourceIndex, seconds);
        else if (Audio_IsVoicePlaying(v))
        {
            AudioDev_SourceFloat(Audio_Source(v->sourceIndex), AudioSourceFloat::SecOffset, seconds);
            Audio_CheckALError("Set track position failed");
        }
        return;
    }
    if (Audio_IsQueueId(id))
    {
        DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id < 0) return;
    CSoundAsset* s = Audio_GetSound(id);
    if (!s) return;
    // For a sound id just the asset's start offset changes; playing voices are not moved. A
    // position at or past the end is ignored, not clamped, and so is any position while the length
    // is unknown (-1).
    if (seconds < Audio_GetLength(id)) s->startOffset = seconds;
}

float Audio_GetTrackPos(int32_t id)
{
    CAudioVoice* v = nullptr;
    if (IsVoiceId(id))
        v = Audio_FindVoice(id);
    else if (Audio_IsQueueId(id))
        v = Audio_FindVoiceOfSound(id);
    else
    {
        if (id < 0) return 0.0f;
        const CSoundAsset* s = Audio_GetSound(id);
        return s ? s->startOffset : 0.0f;
    }
    if (!v) return 0.0f;
    CSoundAsset* s = Audio_GetSound(v->soundId);
    if (!s) return 0.0f;
    uint32_t src = Audio_Source(v->sourceIndex);
    if (!s->IsOgg()) return AudioDev_GetSourceFloat(src, AudioSourceFloat::SecOffset);
    if (v->stopRequest) return 0.0f;
    if (s->sampleRate <= 0) Audio_OggStreamer().GetSoundInfo(s);
    // For an Ogg voice this offset counts from the start of the buffers still queued, so the
    // buffers already played are added below.
    int32_t sampleOffset = static_cast<int32_t>(AudioDev_GetSourceFloat(src, AudioSourceFloat::SampleOffset));
    Audio_CheckALError("Audio_GetTrackPos");
    SOggChannel* ch = Audio_OggStreamer().FindChannel(v->sourceIndex);
    if (!ch || s->sampleRate <= 0) return 0.0f;
    int32_t channels = s->channels > 0 ? s->channels : 1;
    // Samples are 16-bit, so a frame takes channels x 2 bytes, 4 in stereo.
    int32_t framesPerBuffer = OGG_HALF_BYTES / (channels * 2);
    // If a buffer held 1000 frames, 3 played buffers and an offset of 200 would make 3200 frames,
    // 0.1 s at 32000 Hz. The count restarts from a seek, so the seek's own time is added.
    float pos = static_cast<float>(framesPerBuffer * ch->buffersPlayed.load() + sampleOffset) /
                    static_cast<float>(s->sampleRate) +
                ch->seekSeconds;
    // Past the end, a looping voice wraps and another stays at the end: with length 10, position
    // 23 reads as 3 or as 10. The length test keeps the modulo from dividing by zero.
    if (pos > s->length) pos = v->loop && s->length > 0.0f ? FloatMod(pos, s->length) : s->length;
    return pos;
}

// --- Listener mask of a voice ------------------------------------------------------------------

uint32_t Audio_SoundGetListenerMask(int32_t id)
{
    if (!Audio_EngineActive() || !IsVoiceId(id)) return 1;
    const CAudioVoice* v = Audio_FindVoice(id);
    return v ? static_cast<uint32_t>(v->listenerMask) : 1u;
}

void Audio_SoundSetListenerMask(int32_t id, uint32_t mask)
{
    if (!Audio_EngineActive() || !IsVoiceId(id)) return;
    // The field is signed, but the casts here and in the getter keep all 32 bits, so a mask with
    // its top bit set reads back unchanged.
    if (CAudioVoice* v = Audio_FindVoice(id)) v->listenerMask = static_cast<int32_t>(mask);
}
