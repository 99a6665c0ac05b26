// Voices on the source pool: allocation and stealing, the three play operations, stops, pause and
// resume, the channel-count change and the per-frame update of the audio engine.
#include "Code/Code_Console.h"
#include "Linux/Platform_Audio.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Support/Support_File.h"

#include <cstring>

namespace
{
// Never reset, not even by a channel-count change: an old voice id never finds a new voice.
int32_t g_nextVoiceId = AUDIO_VOICE_BASE + 1;

enum class PlayKind
{
    Plain,
    At,
    On
};

// The format needs one integer conversion, since the error code is the sole argument passed with
// it.
void ReportPending(const char* format)
{
    if (int e = AudioDev_GetError()) DebugConsole->Output(format, e);
}

void ReportPendingNoCode(const char* text)
{
    // The text goes through "%s", so a percent sign in it prints as it stands.
    if (AudioDev_GetError()) DebugConsole->Output("%s", text);
}

// The common front of the three play operations: the sound must exist and its group be loaded.
// Every refusal answers -1 to the script, never 0, which is a sound id.
CSoundAsset* PlayableSound(int32_t soundId)
{
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (!sound)
    {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return nullptr;
    }
    // The existence test has to come first because the group number is read from the sound itself.
    if (!Audio_GroupList().IsLoaded(sound->audioGroup))
    {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return nullptr;
    }
    return sound;
}

// Runs between allocation and Audio_StartVoice. It leaves the playing flag alone, so a voice that
// was idle stays idle until its start succeeds.
void SetUpVoice(CAudioVoice* v, int32_t soundId, double priority, int32_t loop)
{
    // A fresh id cuts off handles to the voice's previous sound: Audio_FindVoice compares ids and
    // no longer matches the old one.
    v->voiceId = Audio_TakeVoiceId();
    v->soundId = soundId;
    // Positive values become 1, zero and negative ones 0, so a loop argument of 5 does not mean
    // five repeats.
    v->loop = loop > 0 ? 1 : 0;
    v->priority = static_cast<float>(priority);
    // A soft stop leaves the voice's gain at 0, and Audio_Tick multiplies by this value, so
    // without the reset a reused voice would fall silent at the next tick.
    v->gain = 1.0f;
    // Ends a fade left over from the previous sound, which Audio_Tick would otherwise go on
    // applying to the new one.
    v->fadeSteps = 0;
    // A reused voice must not carry the pitch or listener mask of its previous sound.
    v->pitch = 1.0f;
    v->listenerMask = static_cast<int32_t>(g_AudioListenerMask);
    // A play of a queue renews its voice's id; the queue follows it.
    Audio_LinkQueueVoice(soundId, v);
}
} // namespace

// Shows the id the next play will get without using it up.
int32_t Audio_NextVoiceId()
{
    return g_nextVoiceId;
}

// Consumes an id. The first one handed out is AUDIO_VOICE_BASE + 1, and ids at or above the base
// are how the stop, pause and resume calls tell a voice from a sound.
int32_t Audio_TakeVoiceId()
{
    return g_nextVoiceId++;
}

void Audio_ClearVoices()
{
    // Audio_AllocVoice takes the table length as a new voice's source index, so emptying the table
    // makes the next voice use source 0 again.
    Audio_VoiceTable().SetLength(0);
}

void Audio_FreeSourcePool();

// --- Finding voices --------------------------------------------------------------------------------

CAudioVoice* Audio_FindVoice(int32_t voiceId)
{
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        // A voice in a soft stop is already hidden from its id, although its source may not have
        // stopped yet. Callers must therefore expect null for an id that was valid a moment ago.
        if (v && v->playing && v->stopping == 0 && v->voiceId == voiceId) return v;
    }
    return nullptr;
}

CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId)
{
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        // Does not ask for the playing flag, unlike Audio_FindVoice, so that a queue's idle voice
        // is found too; Audio_AllocVoice relies on this.
        if (v && v->stopping == 0 && v->soundId == soundId) return v;
    }
    return nullptr;
}

// Paused counts as playing. For a sound that is not Ogg, the playing flag alone is not enough,
// because it stays set after the source has run out until the voice is reset.
bool Audio_IsVoicePlaying(const CAudioVoice* voice)
{
    if (!voice || !voice->playing) return false;
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    // The streamer drives this source, so the voice's flag decides and the source state is not
    // asked.
    if (sound && sound->IsOgg()) return true;
    int32_t state = AudioDev_SourceState(Audio_Source(voice->sourceIndex));
    return state == AUDIO_STATE_PLAYING || state == AUDIO_STATE_PAUSED;
}

// --- Allocation -----------------------------------------------------------------------------------------

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority)
{
    if (g_fNoAudio) return nullptr;
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    int32_t n = voices.Length();
    CSoundAsset* sound = Audio_GetSound(soundId);
    bool newIsOgg = sound && sound->IsOgg();
    // A queue keeps to the voice it already has, so its pieces stay on one source.
    if (sound && sound->isQueue)
        if (CAudioVoice* v = Audio_FindVoiceOfSound(soundId)) return v;

    for (int32_t i = 0; i < n; ++i)
    {
        CAudioVoice* v = voices.Get(i);
        uint32_t src = Audio_Source(v->sourceIndex);
        // A queue's voice can be idle and still hold buffers waiting to be played. Taking it here
        // would lose them, so it is passed over before the idle test below.
        if (Audio_IsQueueId(v->soundId) && AudioDev_SourceBuffersQueued(src) > 0) continue;
        if (!v->playing) return v;
        if (!v->ogg)
        {
            int32_t state = AudioDev_SourceState(src);
            // The voice is still flagged as playing but its source has finished, so it is cleaned
            // up and reused. This is where ended plain sounds give their voices back during
            // allocation.
            if (state == AUDIO_STATE_STOPPED || state == AUDIO_STATE_INITIAL)
            {
                Audio_ResetVoice(v);
                return v;
            }
            // Still sounding or paused: not free, though the stealing step further down may take
            // it.
            continue;
        }
        // An Ogg voice whose stop is on its way to the streamer can take another Ogg sound: the
        // new play request replaces the stop in its channel.
        if (v->stopRequest && newIsOgg && v->stopping == 0)
        {
            // Just the emitter link is undone. A full Audio_ResetVoice would also clear the buffer
            // of a source that the streamer is still working on.
            if (v->emitter) v->emitter->DetachVoice(v);
            return v;
        }
    }

    if (n < Audio_ChannelLimit())
    {
        auto* v = Audio_New<CAudioVoice>();
        // The voice at table index n uses source n. This pairing holds because voices are appended
        // one at a time and the table is emptied as a whole.
        v->sourceIndex = n;
        v->listenerMask = static_cast<int32_t>(g_AudioListenerMask);
        voices.Append(v);
        return v;
    }

    // Steal the voice of lowest priority below the new one (the first of equals); the streamer
    // owns an Ogg voice's source, so only an Ogg sound may take it.
    float lowest = priority;
    CAudioVoice* chosen = nullptr;
    for (int32_t i = 0; i < n; ++i)
    {
        CAudioVoice* v = voices.Get(i);
        // The strict comparison protects equals. With a new priority of 10 and voices at 5, 3 and
        // 3, the limit falls from 10 to 5 to 3 and the first 3 is chosen; with a new priority of 3
        // none qualifies and the play is refused.
        if (lowest > v->priority && (!v->ogg || newIsOgg))
        {
            lowest = v->priority;
            chosen = v;
        }
    }
    if (!chosen) return nullptr;
    // The stop must be immediate: a soft one would leave the voice marked as stopping, and
    // Audio_Tick would then cut off the new sound.
    Audio_StopVoice(chosen, true);
    return chosen;
}

// --- Starting ----------------------------------------------------------------------------------------

bool Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice)
{
    if (g_fNoAudio) return false;
    uint32_t src = Audio_Source(voice->sourceIndex);
    bool started = false;
    if (sound->isQueue)
    {
        // Plays the buffers already queued on the source. Setting a buffer here, as the sample
        // branch does, would replace the queue.
        AudioDev_SourcePlay(src);
        started = true;
    }
    else if (sound->IsOgg())
    {
        // Resolves the path on the first play and keeps it in the sound, so later plays skip the
        // lookup. If the file is not found the name stays null, and the streamer is still asked to
        // play.
        if (sound->streamed && !sound->streamFileName && sound->fileName)
        {
            char path[1024];
            MapReadPath(path, sizeof path, sound->fileName);
            if (path[0] && ProgramArea_FileExists(sound->fileName))
            {
                size_t n = std::strlen(path) + 1;
                sound->streamFileName = static_cast<char*>(MM_Alloc(n, false));
                std::memcpy(sound->streamFileName, path, n);
            }
        }
        started = Audio_OggStreamer().PlaySound(voice->sourceIndex, sound, voice->loop != 0, sound->startOffset, -1);
    }
    else if (static_cast<int32_t>(sound->alBuffer) > 0)
    {
        AudioDev_SourceBuffer(src, sound->alBuffer);
        ReportPendingNoCode("Error setting sample buffer\n");
        AudioDev_SourceLooping(src, voice->loop != 0);
        // The offset refers to the attached buffer, so it is set after the buffer and before the
        // play.
        if (sound->startOffset > 0.0f)
        {
            AudioDev_SourceFloat(src, AudioSourceFloat::SecOffset, sound->startOffset);
            Audio_CheckALError("set track position offset failed");
        }
        AudioDev_SourcePlay(src);
        started = true;
    }
    // Flags change only on success. After a failed start an idle voice keeps playing at 0, and the
    // next allocation can take it.
    if (started)
    {
        // An Ogg voice taken over in the middle of its stop still carries the request. Left at 1,
        // it would make Audio_StopSound skip the new sound when given the sound id.
        voice->stopRequest = 0;
        voice->ogg = sound->IsOgg() ? 1 : 0;
        voice->playing = 1;
    }
    return started;
}

// --- Playing ---------------------------------------------------------------------------------------------

int32_t Audio_PlaySound(int32_t soundId, double priority, int32_t loop)
{
    if (!Audio_EngineActive()) return -1;
    CSoundAsset* sound = PlayableSound(soundId);
    if (!sound) return -1;
    // Tested before allocation, because going on would give the queue's voice a new id and cut the
    // script off from the one it holds.
    if (CAudioVoice* q = Audio_QueueVoice(sound);
        q && AudioDev_SourceState(Audio_Source(q->sourceIndex)) == AUDIO_STATE_PLAYING)
        return -1;
    CAudioVoice* v = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (!v) return -1;
    SetUpVoice(v, soundId, priority, loop);
    ReportPending("Error before playing sample %d\n");
    uint32_t src = Audio_Source(v->sourceIndex);
    AudioDev_SourceFloat(src, AudioSourceFloat::MaxDistance, 100000.0f);
    // This gain covers the time until the next Audio_Tick, which then sets the product of voice,
    // sound and emitter gains each frame.
    AudioDev_SourceFloat(src, AudioSourceFloat::Gain, sound->gain);
    AudioDev_SourceFloat(src, AudioSourceFloat::Pitch, sound->pitch);
    // Relative with a zero position places the source at the listener, so the sound is heard the
    // same wherever the listener moves. It also overrides the position a previous positional play
    // left on this pooled source.
    AudioDev_SourceRelative(src, true);
    AudioDev_SourcePosition(src, 0, 0, 0);
    AudioDev_SourceVelocity(src, 0, 0, 0);
    // A start that failed hands out no voice id: -1, never an id that names nothing.
    if (!Audio_StartVoice(sound, v)) return -1;
    ReportPending("Error playing simple sound %d\n");
    return v->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double refDistance, double maxDistance,
                          double factor, int32_t loop, double priority)
{
    if (!Audio_EngineActive()) return -1;
    CSoundAsset* sound = PlayableSound(soundId);
    if (!sound) return -1;
    CAudioVoice* v = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (!v) return -1;
    SetUpVoice(v, soundId, priority, loop);
    ReportPendingNoCode("Error prior to playing sample\n");
    uint32_t src = Audio_Source(v->sourceIndex);
    // The position is in world coordinates here. The flag must be set explicitly because
    // Audio_PlaySound may have left the source relative.
    AudioDev_SourceRelative(src, false);
    AudioDev_SourceFloat(src, AudioSourceFloat::Gain, sound->gain);
    AudioDev_SourceFloat(src, AudioSourceFloat::Pitch, sound->pitch);
    ReportPendingNoCode("Error setting sample buffer\n");
    AudioDev_SourceFloat(src, AudioSourceFloat::MaxDistance, static_cast<float>(maxDistance));
    ReportPendingNoCode("Error playing sample\n");
    AudioDev_SourceFloat(src, AudioSourceFloat::ReferenceDistance, static_cast<float>(refDistance));
    AudioDev_SourceFloat(src, AudioSourceFloat::RolloffFactor, static_cast<float>(factor));
    AudioDev_SourcePosition(src, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    AudioDev_SourceVelocity(src, 0, 0, 0);
    ReportPendingNoCode("Error updating sample position\n");
    if (!Audio_StartVoice(sound, v)) return -1;
    return v->voiceId;
}

int32_t Audio_PlaySoundOn(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority)
{
    if (!Audio_EngineActive()) return -1;
    ReportPending("Error prior to playing sample 2 %d\n");
    AudioArray<CAudioEmitter>& emitters = Audio_EmitterTable();
    if (emitterIndex < 0 || emitterIndex >= emitters.Length()) return -1;
    CAudioEmitter* em = emitters.Get(emitterIndex);
    if (!em || !em->active)
    {
        DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    CSoundAsset* sound = PlayableSound(soundId);
    if (!sound) return -1;
    CAudioVoice* v = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (!v) return -1;
    SetUpVoice(v, soundId, priority, loop);
    // Attached before the start, so a failed start has to detach it again below; otherwise the
    // emitter would keep a voice that plays nothing.
    em->AttachVoice(v);
    ReportPending("Error prior to playing sample %d\n");
    uint32_t src = Audio_Source(v->sourceIndex);
    AudioDev_SourceRelative(src, false);
    AudioDev_SourceFloat(src, AudioSourceFloat::MaxDistance, em->falloffMax);
    // The same product Audio_Tick computes for a voice at gain 1: a sound at 0.5 on an emitter at
    // 0.5 starts at 0.25, with no jump at the first tick.
    AudioDev_SourceFloat(src, AudioSourceFloat::Gain, static_cast<float>(double(sound->gain) * em->gain));
    AudioDev_SourceFloat(src, AudioSourceFloat::Pitch, static_cast<float>(double(em->pitch) * sound->pitch));
    AudioDev_SourceFloat(src, AudioSourceFloat::ReferenceDistance, em->falloffRef);
    AudioDev_SourceFloat(src, AudioSourceFloat::RolloffFactor, em->falloffFactor);
    AudioDev_SourcePosition(src, em->posX, em->posY, em->posZ);
    AudioDev_SourceVelocity(src, em->velX, em->velY, em->velZ);
    if (!Audio_StartVoice(sound, v))
    {
        em->DetachVoice(v);
        return -1;
    }
    ReportPending("Error playing sample %d\n");
    return v->voiceId;
}

// --- Stopping, pausing, resuming ------------------------------------------------------------------

void Audio_ResetVoice(CAudioVoice* voice)
{
    voice->playing = 0;
    voice->stopping = 0;
    voice->stopRequest = 0;
    if (voice->emitter) voice->emitter->DetachVoice(voice);
    // The queue is processed while the source still has its buffers; the next line detaches them
    // all.
    Audio_ProcessQueue(voice, voice->soundId, true);
    // OpenAL refuses a buffer change on a playing or paused source, so the source must have
    // stopped before this function is called.
    AudioDev_SourceBuffer(Audio_Source(voice->sourceIndex), 0);
}

// An immediate stop acts on the source or the streamer now. A soft one mutes the source, sets
// stopping to 1 and leaves the real stop to the next Audio_Tick. Null is accepted, so the result
// of Audio_FindVoice can be passed straight in.
void Audio_StopVoice(CAudioVoice* voice, bool immediate)
{
    if (g_fNoAudio || !voice) return;
    if (!voice->playing && !Audio_IsQueueId(voice->soundId)) return;
    uint32_t src = Audio_Source(voice->sourceIndex);
    // A queue's voice that was never played has nothing to fade, and the frame's update passes over
    // voices that do not play: a soft stop would leave it stopping, its pieces held, for good.
    if (!voice->playing) immediate = true;
    if (immediate)
    {
        voice->stopRequest = 1;
        CSoundAsset* sound = Audio_GetSound(voice->soundId);
        // The streamer owns an Ogg voice's source; it stops the stream and the next audio tick
        // releases the voice.
        if (voice->ogg || (sound && sound->IsOgg()))
        {
            // Returns without Audio_ResetVoice: the playing flag stays set until the streamer's
            // side is done with the source.
            Audio_OggStreamer().StopSound(voice->sourceIndex);
            return;
        }
        AudioDev_SourceStop(src);
        if (int e = AudioDev_GetError()) DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, e);
        Audio_ResetVoice(voice);
        return;
    }
    // A repeated soft stop changes nothing, so it cannot restart the counter that Audio_Tick
    // advances.
    if (voice->stopping != 0) return;
    voice->stopping = 1;
    voice->gain = 0.0f;
    // Makes the dying voice the first candidate when Audio_AllocVoice has to steal.
    voice->priority = -1000000000.0f;
    AudioDev_SourceFloat(src, AudioSourceFloat::Gain, 0.0f);
}

void Audio_StopSound(int32_t id)
{
    if (!Audio_EngineActive()) return;
    if (id >= AUDIO_VOICE_BASE)
    {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        // Voices whose stop has already been requested, such as Ogg ones waiting for the streamer,
        // are not asked again.
        if (v->soundId == id && v->stopRequest == 0) Audio_StopVoice(v, false);
    }
}

void Audio_StopAll(bool immediate)
{
    if (g_fNoAudio) return;
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i) Audio_StopVoice(voices.Get(i), immediate);
}

void Audio_PauseVoice(CAudioVoice* voice)
{
    if (g_fNoAudio || !voice || !voice->playing) return;
    CSoundAsset* sound = Audio_GetSound(voice->soundId);
    if (!sound) return;
    if (sound->IsOgg())
    {
        Audio_OggStreamer().PauseSound(voice->sourceIndex);
        return;
    }
    uint32_t src = Audio_Source(voice->sourceIndex);
    // A source that has ended or is already paused is left alone, so a later resume cannot start a
    // finished sound again.
    if (AudioDev_SourceState(src) != AUDIO_STATE_PLAYING) return;
    AudioDev_SourcePause(src);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, e);
}

void Audio_ResumeVoice(CAudioVoice* voice)
{
    if (g_fNoAudio || !voice || !voice->playing) return;
    CSoundAsset* sound = Audio_GetSound(voice->soundId);
    if (!sound) return;
    if (sound->IsOgg())
    {
        Audio_OggStreamer().ResumeSound(voice->sourceIndex);
        return;
    }
    uint32_t src = Audio_Source(voice->sourceIndex);
    // Playing a source that is already playing restarts it from the beginning in OpenAL, so
    // anything but a paused source is left as it is.
    if (AudioDev_SourceState(src) != AUDIO_STATE_PAUSED) return;
    AudioDev_SourcePlay(src);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, e);
}

namespace
{
// A voice id reaches at most one voice, a sound id all voices of that sound. The operation must
// accept null, because a voice id may no longer match anything.
void ForVoicesOf(int32_t id, void (*op)(CAudioVoice*))
{
    if (!Audio_EngineActive()) return;
    if (id >= AUDIO_VOICE_BASE)
    {
        op(Audio_FindVoice(id));
        return;
    }
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
        if (voices.Get(i)->soundId == id) op(voices.Get(i));
}

void ForAllPlaying(void (*op)(CAudioVoice*))
{
    if (!Audio_EngineActive()) return;
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
        if (voices.Get(i)->playing) op(voices.Get(i));
}
} // namespace

void Audio_PauseSound(int32_t id)
{
    ForVoicesOf(id, Audio_PauseVoice);
}
void Audio_ResumeSound(int32_t id)
{
    ForVoicesOf(id, Audio_ResumeVoice);
}
void Audio_PauseAll()
{
    ForAllPlaying(Audio_PauseVoice);
}
void Audio_ResumeAll()
{
    ForAllPlaying(Audio_ResumeVoice);
}

// --- Channel count ---------------------------------------------------------------------------------

void Audio_SetChannelCount(int32_t count)
{
    if (!Audio_EngineActive()) return;
    // A request for 0 or 1 becomes 2, and the comparison below uses the raised value.
    if (count < 2) count = 2;
    // Asking for the current count returns early, so sounds are not cut for nothing.
    if (count == Audio_SourceCount()) return;
    DebugConsole->Output("Audio setting channel count to %d\n", count);
    // The order matters from here on: voices stop while their sources exist, the streamer shuts
    // down before the pool it plays on is freed, and emitters drop their voices before the table
    // is emptied. Voice ids from before the change match nothing afterwards.
    Audio_StopAll(true);
    Audio_OggStreamer().Shutdown();
    Audio_ClearEmitterVoices();
    Audio_FreeSourcePool();
    Audio_ClearVoices();
    // Queues are linked to voices through Audio_LinkQueueVoice, and those links must not outlive
    // the table.
    Audio_ForgetQueueVoices();
    Audio_CreateSources(count);
}

// --- The per-frame update -------------------------------------------------------------------------

namespace
{
void StepFades(AudioArray<CSoundAsset>& table)
{
    for (int32_t i = 0; i < table.Length(); ++i)
    {
        CSoundAsset* s = table.Get(i);
        if (!s || s->fadeSteps <= 0) continue;
        // One step per tick, clamped to 0..1. A gain of 1.0 with a step of -0.25 and 4 steps goes
        // 0.75, 0.5, 0.25, 0 and then rests.
        float g = static_cast<float>(double(s->gain) + s->gainStep);
        s->SetGain(g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g));
        --s->fadeSteps;
    }
}
} // namespace

void Audio_Tick()
{
    if (!Audio_EngineActive()) return;
    Audio_GroupList().Tick();
    if (CAudioListener* l = Audio_Listener()) l->Update();
    Audio_CheckALError("Audio_Tick Start");
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    // Comes before the voice loop, so a voice released by the streamer in this tick is already
    // skipped there.
    Audio_OggStreamer().Tick(voices);

    // Sound fades step before the voices are visited, so the new sound gain reaches the sources in
    // the same tick.
    StepFades(Audio_SoundTable());
    StepFades(Audio_BufferSoundTable());
    StepFades(Audio_QueueTable());

    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (!v->playing) continue;
        if (v->stopping != 0)
        {
            // A soft stop set this to 1, so the first tick makes it 2 and stops the voice for
            // real. A plain voice is reset to 0 by that stop. An Ogg voice that still plays on the
            // following tick reaches 3 and returns to 0, its own gain still 0.
            ++v->stopping;
            if (v->stopping == 2)
                Audio_StopVoice(v, true);
            else if (v->stopping == 3)
                v->stopping = 0;
            // Skips the fade and gain steps, which would otherwise undo the muting.
            continue;
        }
        if (v->fadeSteps > 0)
        {
            float g = static_cast<float>(double(v->gain) + v->gainStep);
            v->gain = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
            --v->fadeSteps;
        }
        if (v->sourceIndex >= 0)
        {
            const CSoundAsset* s = Audio_GetSound(v->soundId);
            // A voice whose sound no longer exists counts as sound gain 1, so the voice's and
            // emitter's gains still apply.
            double soundGain = (g_fNoAudio || !s) ? 1.0 : s->gain;
            double g = double(v->gain) * soundGain;
            if (v->emitter) g *= v->emitter->gain;
            // For example, voice 0.5, sound 0.8 and emitter 0.5 give 0.2. Being rewritten each
            // tick, this overrides a gain set on the source elsewhere.
            AudioDev_SourceFloat(Audio_Source(v->sourceIndex), AudioSourceFloat::Gain, static_cast<float>(g));
        }
    }

    Audio_UpdateEmitters();
    Audio_RecordingTick();
    Audio_PollQueues();
    if (int e = AudioDev_GetError()) DebugConsole->Output("OpenAL error: %d (%s)\n", e, "Audio_Tick End");
}
