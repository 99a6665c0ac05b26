// Buffer sounds, play queues and streams: their tables' slots, creation and release, the pieces of
// a play queue and their events, and the per-frame queue poll.
#include "Sound/Audio_BufferSound.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Linux/Platform_Audio.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <cstring>

int32_t g_AudioTableLimit = AUDIO_TABLE_LIMIT;

namespace
{
// Destroyed streams whose record a streaming thread may still read (it opens the file by the
// record's name when it takes the play request); freed once no channel holds them.
AudioArray<CSoundAsset> g_retiredStreams;

int32_t LiveCount(AudioArray<CSoundAsset>& table)
{
    int32_t n = 0;
    for (int32_t i = 0; i < table.Length(); ++i)
        if (table.Get(i)) ++n;
    return n;
}

// The lowest free slot, else `grow` new ones; -1 when the table already holds its limit.
int32_t TakeSlot(AudioArray<CSoundAsset>& table, int32_t grow)
{
    for (int32_t i = 0; i < table.Length(); ++i)
        if (!table.Get(i)) return i < g_AudioTableLimit ? i : -1;
    if (table.Length() >= g_AudioTableLimit || LiveCount(table) >= g_AudioTableLimit) return -1;
    int32_t slot = table.Length();
    table.SetLength(slot + grow);
    return slot;
}

char* CopyText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(p, text, n);
    return p;
}

// The AL sample format of a data type (1 u8, 4 s16) and a channel layout (0 mono, 1 stereo, 2 3D).
int32_t SampleFormat(int32_t dataType, int32_t layout)
{
    const bool stereo = layout == 1;
    if (dataType == BUFFER_U8) return stereo ? 0x1102 : 0x1100;
    return stereo ? 0x1103 : 0x1101;
}

int32_t ClampRate(int32_t rate)
{
    return rate < 1000 ? 1000 : (rate > 48000 ? 48000 : rate);
}

void PostQueueEvent(int32_t queueId, int32_t bufferId, bool shutdown)
{
    int map = DsMap_CreateFromTriples(3, "queue_id", double(queueId), static_cast<const char*>(nullptr), "buffer_id",
                                      double(bufferId), static_cast<const char*>(nullptr), "queue_shutdown",
                                      shutdown ? 1.0 : 0.0, static_cast<const char*>(nullptr));
    Async_PostEvent(map, AUDIO_ASYNC_QUEUE);
}

// Unqueues every processed buffer of the voice's source, frees the buffer sound that held it and
// reports the piece (only while the voice still plays a queue).
void FinishProcessedPieces(CAudioVoice* voice, int32_t queueId, bool shutdown)
{
    const uint32_t src = Audio_Source(voice->sourceIndex);
    AudioArray<CSoundAsset>& sounds = Audio_BufferSoundTable();
    for (int32_t n = AudioDev_SourceBuffersProcessed(src); n > 0; --n)
    {
        const uint32_t buffer = AudioDev_SourceUnqueueBuffer(src);
        int32_t bufferId = -1;
        for (int32_t i = 0; i < sounds.Length() && buffer != 0; ++i)
        {
            CSoundAsset* s = sounds.Get(i);
            if (s && s->alBuffer == buffer)
            {
                bufferId = s->sourceBufferId;
                Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + i);
                break;
            }
        }
        if (Audio_IsQueueId(voice->soundId)) PostQueueEvent(queueId, bufferId, shutdown);
    }
}

// Whether a streaming channel still holds the record for a play it was asked to start, or a sync
// group's worker may still read it.
bool StreamerHolds(const CSoundAsset* sound)
{
    COggAudio& ogg = Audio_OggStreamer();
    if (ogg.SyncGroupsHold(sound)) return true;
    for (int32_t t = 0; t < ogg.ThreadCount(); ++t)
    {
        COggThread* thread = ogg.Thread(t);
        if (!thread || !thread->Started()) continue;
        for (int32_t k = 0; k < thread->SlotCount(); ++k)
            if (thread->Channel(k)->pendingSound == sound && thread->IsChannelActive(k)) return true;
    }
    return false;
}

void StopVoicesOf(int32_t soundId)
{
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
        if (CAudioVoice* v = voices.Get(i); v && v->soundId == soundId) Audio_StopVoice(v, true);
}
} // namespace

// --- Buffer sounds ---------------------------------------------------------------------------------

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (dataType != BUFFER_U8 && dataType != BUFFER_S16)
    {
        Error_Show("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer)
    {
        DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    const int32_t used = buffer->GetUsedSize();
    if (used == 0)
    {
        DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    rate = ClampRate(rate);
    if (channels < 0 || channels > 2)
    {
        Error_Show("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (offset < 0) offset = 0;
    // In 64 bits, and a negative length refused: a wrapped sum would hand OpenAL bytes outside the
    // buffer.
    if (length < 0 || int64_t(offset) + length > used)
    {
        DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                             offset, length);
        return -1;
    }
    if (length == 0) length = used - offset;
    AudioArray<CSoundAsset>& table = Audio_BufferSoundTable();
    const int32_t slot = TakeSlot(table, 16);
    if (slot < 0)
    {
        DebugConsole->Output("audio_create_buffer_sound: too many buffer sounds\n");
        return -1;
    }
    auto* sound = Audio_New<CSoundAsset>();
    table.Slot(slot) = sound;
    uint32_t al = 0;
    AudioDev_GenBuffers(1, &al);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    AudioDev_BufferData(al, SampleFormat(dataType, channels), buffer->GetData() + offset, length, rate);
    Audio_CheckALError("Audio_CreateBufferSound(2)");
    sound->alBuffer = al;
    sound->channels = channels == 1 ? 2 : 1;
    sound->sourceBufferId = bufferId;
    sound->sourceBufferSerial = Buffer_Serial(bufferId);
    sound->sampleRate = rate;
    const int32_t frames = length / (dataType == BUFFER_S16 ? 2 : 1) / sound->channels;
    sound->length = static_cast<float>(double(frames) / rate);
    ++buffer->m_useCount;
    return AUDIO_BUFFER_SOUND_BASE + slot;
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    AudioArray<CSoundAsset>& table = Audio_BufferSoundTable();
    const int32_t slot = static_cast<int32_t>(static_cast<uint32_t>(id) - uint32_t(AUDIO_BUFFER_SOUND_BASE));
    CSoundAsset* sound = table.Get(slot);
    if (!sound) return 0;
    StopVoicesOf(id);
    // Only the buffer this sound marked: its id may since have gone to another buffer.
    IBuffer* buffer = Buffer_Get(sound->sourceBufferId);
    if (buffer && Buffer_Serial(sound->sourceBufferId) == sound->sourceBufferSerial && buffer->m_useCount > 0)
        --buffer->m_useCount;
    // The stops above may have freed other buffer sounds (a queue's finished pieces), never this
    // slot's record, which no queue holds by its id.
    table.Slot(slot) = nullptr;
    Audio_Delete(sound);
    return 1;
}

// --- Play queues -----------------------------------------------------------------------------------

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t channels)
{
    if (channels < 0 || channels > 2)
    {
        Error_Show("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    rate = ClampRate(rate);
    if (dataType != BUFFER_U8 && dataType != BUFFER_S16)
    {
        Error_Show("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    AudioArray<CSoundAsset>& table = Audio_QueueTable();
    const int32_t slot = TakeSlot(table, 1);
    if (slot < 0)
    {
        DebugConsole->Output("audio_create_play_queue: too many play queues\n");
        return -1;
    }
    auto* queue = Audio_New<CSoundAsset>();
    queue->alBuffer = 0;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->sampleRate = rate;
    queue->queueDataType = dataType;
    queue->queueChannelLayout = channels;
    queue->isQueue = 1;
    table.Slot(slot) = queue;
    const int32_t id = AUDIO_QUEUE_BASE + slot;
    DebugConsole->Output("create queue %d\n", id);
    return id;
}

CAudioVoice* Audio_QueueVoice(const CSoundAsset* queue)
{
    if (!queue || queue->queueVoiceIndex < 0) return nullptr;
    CAudioVoice* v = Audio_VoiceTable().Get(queue->queueVoiceIndex);
    if (!v || v->voiceId != queue->queueVoiceId || !Audio_IsQueueId(v->soundId)) return nullptr;
    return Audio_GetSound(v->soundId) == queue ? v : nullptr;
}

void Audio_LinkQueueVoice(int32_t queueId, const CAudioVoice* voice)
{
    if (!Audio_IsQueueId(queueId)) return;
    CSoundAsset* queue = Audio_GetSound(queueId);
    if (!queue || !queue->isQueue) return;
    queue->queueVoiceIndex = voice->sourceIndex;
    queue->queueVoiceId = voice->voiceId;
}

void Audio_ForgetQueueVoices()
{
    AudioArray<CSoundAsset>& table = Audio_QueueTable();
    for (int32_t i = 0; i < table.Length(); ++i)
        if (CSoundAsset* q = table.Get(i))
        {
            q->queueVoiceIndex = -1;
            q->queueVoiceId = 0;
        }
}

namespace
{
// A voice for the queue's pieces, set up as a plain 2D play that has not started.
CAudioVoice* TakeQueueVoice(int32_t queueId, CSoundAsset* queue)
{
    CAudioVoice* v = Audio_AllocVoice(queueId, 10.0f);
    if (!v) return nullptr;
    v->voiceId = Audio_TakeVoiceId();
    v->soundId = queueId;
    v->gain = 1.0f;
    v->gainStep = 0.0f;
    v->fadeSteps = 0;
    v->pitch = 1.0f;
    v->listenerMask = static_cast<int32_t>(g_AudioListenerMask);
    v->loop = 0;
    v->priority = 10.0f;
    const uint32_t src = Audio_Source(v->sourceIndex);
    AudioDev_SourceFloat(src, AudioSourceFloat::MaxDistance, 100000.0f);
    AudioDev_SourceFloat(src, AudioSourceFloat::Gain, queue->gain);
    AudioDev_SourceFloat(src, AudioSourceFloat::Pitch, queue->pitch);
    AudioDev_SourceRelative(src, true);
    AudioDev_SourcePosition(src, 0, 0, 0);
    AudioDev_SourceVelocity(src, 0, 0, 0);
    Audio_LinkQueueVoice(queueId, v);
    return v;
}
} // namespace

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length)
{
    if (!Audio_EngineActive()) return -1;
    const int32_t slot = static_cast<int32_t>(static_cast<uint32_t>(queueId) - uint32_t(AUDIO_QUEUE_BASE));
    CSoundAsset* queue = Audio_IsQueueId(queueId) ? Audio_QueueTable().Get(slot) : nullptr;
    if (!queue)
    {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t pieceId = Audio_CreateBufferSound(bufferId, queue->queueDataType, queue->sampleRate, offset, length,
                                                    queue->queueChannelLayout);
    CSoundAsset* piece = Audio_GetSound(pieceId);
    if (!piece)
    {
        DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", pieceId);
        return -1;
    }
    // The voice the queue named may have gone to another sound once the queue ran dry.
    CAudioVoice* v = Audio_QueueVoice(queue);
    if (!v) v = TakeQueueVoice(queueId, queue);
    if (!v)
    {
        // No voice, no piece: the buffer sound would otherwise stay, holding its script buffer.
        Audio_FreeBufferSound(pieceId);
        return -1;
    }
    const uint32_t src = Audio_Source(v->sourceIndex);
    if (piece->alBuffer != 0 && piece->alBuffer != AUDIO_NO_BUFFER)
    {
        AudioDev_SourceQueueBuffers(src, 1, &piece->alBuffer);
        if (AudioDev_GetError()) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        AudioDev_SourceLooping(src, false);
    }
    if (AudioDev_GetError()) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return v->voiceId;
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    AudioArray<CSoundAsset>& table = Audio_QueueTable();
    const int32_t slot = static_cast<int32_t>(static_cast<uint32_t>(queueId) - uint32_t(AUDIO_QUEUE_BASE));
    CSoundAsset* queue = Audio_IsQueueId(queueId) ? table.Get(slot) : nullptr;
    if (!queue) return 0;
    if (CAudioVoice* v = Audio_QueueVoice(queue))
    {
        // A stopped source counts every queued buffer as processed.
        const uint32_t src = Audio_Source(v->sourceIndex);
        AudioDev_SourcePlay(src);
        AudioDev_SourceStop(src);
        FinishProcessedPieces(v, queueId, true);
        Audio_StopVoice(v, true);
    }
    table.Slot(slot) = nullptr;
    Audio_Delete(queue);
    return 1;
}

void Audio_ProcessQueue(CAudioVoice* voice, int32_t queueId, bool shutdown)
{
    // Only a queue's voice holds pieces; the streamer owns the queued buffers of an Ogg voice.
    if (!voice || !Audio_IsQueueId(queueId) || voice->ogg) return;
    const uint32_t src = Audio_Source(voice->sourceIndex);
    // A source that never started stays initial when stopped, and its pieces would never count as
    // processed: the release detaches them, leaving their buffer sounds behind unreported. Started
    // silent and stopped at once, it hands them all back.
    if (shutdown && AudioDev_SourceState(src) == AUDIO_STATE_INITIAL && AudioDev_SourceBuffersQueued(src) > 0)
    {
        AudioDev_SourceFloat(src, AudioSourceFloat::Gain, 0.0f);
        AudioDev_SourcePlay(src);
        AudioDev_SourceStop(src);
    }
    FinishProcessedPieces(voice, queueId, shutdown);
}

void Audio_PollQueues()
{
    AudioArray<CSoundAsset>& table = Audio_QueueTable();
    for (int32_t i = 0; i < table.Length(); ++i)
    {
        if (!table.Get(i)) continue;
        const int32_t id = AUDIO_QUEUE_BASE + i;
        if (CAudioVoice* v = Audio_FindVoiceOfSound(id)) Audio_ProcessQueue(v, id, false);
    }
    Audio_FreeRetiredStreams(false);
}

// --- Streams ---------------------------------------------------------------------------------------

int32_t Audio_CreateStream(const char* name)
{
    char path[2048];
    path[0] = 0;
    if (name && SaveArea_FileExists(name))
        MapWritePath(path, sizeof path, name);
    else if (name && ProgramArea_FileExists(name))
        MapReadPath(path, sizeof path, name);
    if (!path[0])
    {
        DebugConsole->Output("audio_create_stream : could not file file '%s'\n", name ? name : "");
        return -1;
    }
    AudioArray<CSoundAsset>& table = Audio_StreamTable();
    const int32_t slot = TakeSlot(table, 1);
    if (slot < 0)
    {
        DebugConsole->Output("audio_create_stream : too many streams\n");
        return -1;
    }
    auto* stream = Audio_New<CSoundAsset>();
    stream->alBuffer = 0;
    stream->channels = 1;
    stream->length = 0.0f;
    stream->streamed = 1;
    stream->compressed = 1;
    stream->fileName = CopyText(path);
    stream->streamFileName = CopyText(path);
    table.Slot(slot) = stream;
    const int32_t id = AUDIO_STREAM_BASE + slot;
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (!Audio_IsStreamId(id))
    {
        DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    AudioArray<CSoundAsset>& table = Audio_StreamTable();
    const int32_t slot = id - AUDIO_STREAM_BASE;
    CSoundAsset* stream = table.Get(slot);
    if (!stream) return -1;
    StopVoicesOf(id);
    // A sync group member leaves its group as a voice stops: the group no longer reads it.
    Audio_OggStreamer().ForgetInSyncGroups(stream);
    table.Slot(slot) = nullptr;
    if (StreamerHolds(stream))
        g_retiredStreams.Append(stream);
    else
        Audio_Delete(stream);
    return 1;
}

void Audio_FreeRetiredStreams(bool all)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < g_retiredStreams.Length(); ++i)
    {
        CSoundAsset* s = g_retiredStreams.Get(i);
        g_retiredStreams.Slot(i) = nullptr;
        if (!all && StreamerHolds(s))
            g_retiredStreams.Slot(kept++) = s;
        else
            Audio_Delete(s);
    }
    g_retiredStreams.SetLength(kept);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (!Audio_EngineActive()) return -1;
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (!sound)
    {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg())
    {
        DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!Audio_GroupList().IsLoaded(sound->audioGroup))
    {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    if (!sound->streamFileName && sound->fileName)
    {
        char path[1024];
        MapReadPath(path, sizeof path, sound->fileName);
        if (path[0] && ProgramArea_FileExists(sound->fileName)) sound->streamFileName = CopyText(path);
    }
    Audio_OggStreamer().PlaySound(-1, sound, false, 0.0f, group);
    return 0;
}
