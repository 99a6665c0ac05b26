// Sync groups: the group record and its worker, the streamer's sync group list and the engine
// operations. See Audio_Sync.h for the thread rules.
#include "Sound/Audio_Sync.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Audio.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr int64_t NO_STREAM_TOTAL = -131; // what the decoder answers for a closed stream
constexpr int32_t SYNC_LIST_STEP = 8;

// A member's sound gain as the worker reads it while the main thread may be setting it.
float GainOf(const CSoundAsset* sound)
{
    // Relaxed order is enough, since only the gain itself is read and no other data depends on
    // seeing it. A missing sound counts as gain 0.
    return sound ? std::atomic_ref<const float>(sound->gain).load(std::memory_order_relaxed) : 0.0f;
}

// Records one timing span around a piece of the worker's work.
template <typename F> void Timed(uint32_t colour, F work)
{
    const int64_t start = Timing_Time();
    work();
    CAudioSyncGroup::AddSpan(colour, start, Timing_Time());
}
} // namespace

// --- Mixing ----------------------------------------------------------------------------------------

void CAudioSyncGroup::Mix(int16_t* dest, const int16_t* source, int32_t bytes, float g0, float g1)
{
    // Counts 16-bit samples, with the channels interleaved, not frames. The gain runs in a
    // straight line over them: for 65536 bytes k is 32768, and with g0 = 0 and g1 = 1 sample 16384
    // gets 0.5. The last sample stays just short of g1, where the next call for the same member
    // begins.
    const int32_t k = bytes / 2;
    for (int32_t i = 0; i < k; ++i)
    {
        const float g = g0 + (g1 - g0) * static_cast<float>(i) / static_cast<float>(k);
        // Held in the float: a sound's gain is stored as given, so the sum can pass any int, and a
        // gain that is no number adds nothing.
        float v = g * static_cast<float>(source[i]) + static_cast<float>(dest[i]);
        if (!(v == v)) v = static_cast<float>(dest[i]);
        // The clamp has to come before the cast, because converting a float outside the range of
        // int16_t is undefined.
        v = std::clamp(v, -static_cast<float>(SYNC_SAMPLE_LIMIT), static_cast<float>(SYNC_SAMPLE_LIMIT));
        dest[i] = static_cast<int16_t>(v);
    }
}

// --- The group record (main thread) -----------------------------------------------------------------

bool CAudioSyncGroup::StartThread(int32_t index, int32_t /*stride*/, int32_t slotCount)
{
    // Set before the arrays are filled, because Release walks this many channels when the worker
    // cannot be started.
    m_slotCount = slotCount;
    m_channels = static_cast<SOggChannel*>(MM_Alloc(sizeof(SOggChannel) * static_cast<size_t>(slotCount), true));
    m_channelHalf = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(slotCount), true));
    m_totals = static_cast<int64_t*>(MM_Alloc(sizeof(int64_t) * static_cast<size_t>(slotCount), true));
    for (int32_t k = 0; k < slotCount; ++k)
    {
        // Members have no source of their own and no voice: they decode into the group's mix.
        new (&m_channels[k]) SOggChannel();
        m_channels[k].voiceIndex = -1;
        m_channels[k].decodeBuffer = static_cast<uint8_t*>(MM_Alloc(SYNC_MIX_BYTES, true));
        m_totals[k] = NO_STREAM_TOTAL;
    }
    m_hasMessages = 0;
    m_terminate = 0;
    m_log[0] = 0;
    m_groupIndex = index;
    m_mix = static_cast<uint8_t*>(MM_Alloc(SYNC_MIX_BYTES, true));
    // The mix is one block cut into two halves, one for each AL buffer. Only m_mix is ever freed;
    // the halves point into it.
    m_halves[0] = m_mix;
    m_halves[1] = m_mix + OGG_HALF_BYTES;
    AudioDev_GenSources(1, &m_source);
    // The source stays silent until StartPlayback raises its gain to 1.
    AudioDev_SourceFloat(m_source, AudioSourceFloat::Gain, 0.0f);
    AudioDev_GenBuffers(2, m_buffers);
    m_currentHalf = 0;
    // The worker reads the channels, the mix and the source as soon as it runs, so it is started
    // after all of them exist. On failure m_started stays 0 and Terminate would do nothing, which
    // is why everything is released here.
    if (!Ogg_StartWorker(m_thread, [](void* self) { static_cast<CAudioSyncGroup*>(self)->WorkerLoop(); }, this))
    {
        Release();
        return false;
    }
    m_started = 1;
    return true;
}

// May run only while no worker exists: after a failed start or after the join in Terminate. It
// leaves every pointer null and every id and count 0, so AddSound then refuses sounds and
// GetMember answers with an empty member.
void CAudioSyncGroup::Release()
{
    for (int32_t k = 0; k < m_slotCount; ++k)
    {
        OggDec_Close(m_channels[k].decoder);
        m_channels[k].decoder = nullptr;
        m_channels[k].Destroy();
        // The channels were built by placement new in a raw block, so their destructors must be
        // called by hand before the block is freed.
        m_channels[k].~SOggChannel();
    }
    MemoryManager_Free(m_channels);
    MemoryManager_Free(m_channelHalf);
    MemoryManager_Free(m_totals);
    m_channels = nullptr;
    m_channelHalf = nullptr;
    m_totals = nullptr;
    m_slotCount = 0;
    if (m_source) AudioDev_DeleteSources(1, &m_source);
    if (m_buffers[0]) AudioDev_DeleteBuffers(2, m_buffers);
    m_source = 0;
    m_buffers[0] = m_buffers[1] = 0;
    MemoryManager_Free(m_mix);
    m_mix = m_halves[0] = m_halves[1] = nullptr;
}

// Blocks until the worker has seen the flag, which can take the rest of its sleep. A second call
// returns at once, because m_started is 0 by then.
void CAudioSyncGroup::Terminate()
{
    if (!m_started) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_terminate = 1;
    }
    // The join must happen outside the lock: the worker takes the same mutex at the top of each
    // pass and would otherwise never reach the flag.
    m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Printed after the join, so messages from the worker's last pass are included.
        if (m_hasMessages) DebugConsole->Output("%s", m_log);
        m_log[0] = 0;
        m_hasMessages = 0;
    }
    Release();
    m_started = 0;
}

// Each sound takes the next slot in order, and slot 0 matters most: its stream sets the format of
// the whole mix. The worker picks the sound up from pendingSound at its next pass.
void CAudioSyncGroup::AddSound(CSoundAsset* sound, bool loop, float startSeconds)
{
    if (m_soundCount >= m_slotCount)
    {
        DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return;
    }
    SOggChannel& ch = m_channels[m_soundCount++];
    std::lock_guard<std::mutex> lock(m_mutex);
    uint8_t request = loop ? (OGG_REQ_START | OGG_REQ_LOOP) : OGG_REQ_START;
    ch.seekSeconds = 0.0f;
    if (startSeconds > 0.0f)
    {
        request |= OGG_REQ_SEEK;
        ch.seekSeconds = startSeconds;
    }
    ch.request = request;
    ch.pendingSound = sound;
    ch.active = 1;
    ch.buffersPlayed.store(0);
}

void CAudioSyncGroup::Play()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty group ignores the call, so it never counts as playing.
    if (m_soundCount <= 0) return;
    m_startRequest = 1;
    // Marks the wish at once, before the worker has started the source. Pause and Resume leave
    // this mark alone, so a paused group still answers true in Playing.
    m_playing = 1;
}

void CAudioSyncGroup::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopRequest = 1;
    m_playing = 0;
}

void CAudioSyncGroup::Pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pauseRequest = 1;
}

void CAudioSyncGroup::Resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resumeRequest = 1;
}

bool CAudioSyncGroup::Playing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_playing != 0;
}

// Returns copies taken under the lock, so the caller never looks at a channel while the worker
// changes it. An index outside the slots gives no sound, the closed-stream total and length 0,
// which also covers a group without slots.
CAudioSyncGroup::Member CAudioSyncGroup::GetMember(int32_t k)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (k < 0 || k >= m_slotCount) return {nullptr, NO_STREAM_TOTAL, 0};
    return {m_channels[k].pendingSound, m_totals[k], m_channels[k].syncLength};
}

// Clears only the pending sound. The worker goes on using its own copy until its next pass, so
// whoever frees the sound must first wait until Holds answers false.
void CAudioSyncGroup::Forget(const CSoundAsset* sound)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int32_t k = 0; k < m_slotCount; ++k)
        if (m_channels[k].pendingSound == sound)
        {
            m_channels[k].pendingSound = nullptr;
            m_channels[k].active = 0;
        }
}

// Checks both the sound still to be picked up and the one the worker uses now. After Forget only
// the second can match, and the worker's next pass replaces it with null.
bool CAudioSyncGroup::Holds(const CSoundAsset* sound)
{
    // The worker changes a member's sound only under the lock, at the top of a pass.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int32_t k = 0; k < m_slotCount; ++k)
        if (m_channels[k].pendingSound == sound || m_channels[k].sound == sound) return true;
    return false;
}

// Takes the group's mutex, which is not recursive, so it must never be called with the lock held.
// The text is formatted before locking and cut at 255 characters.
void CAudioSyncGroup::Log(const char* format, ...)
{
    char message[OGG_MESSAGE_CHARS + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    Ogg_AppendLog(m_log, &m_hasMessages, message);
}

// --- The worker --------------------------------------------------------------------------------------

void CAudioSyncGroup::SetActive(int32_t slot, uint8_t active)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[slot].active = active;
}

// Takes the lock itself, so callers must not hold it. Clearing the active mark makes UpdateStreams
// pass over this member, and the reset total tells the overlay that no stream is open.
void CAudioSyncGroup::CloseMember(int32_t slot)
{
    SOggChannel& ch = m_channels[slot];
    OggDec_Close(ch.decoder);
    ch.decoder = nullptr;
    ch.streamState = OGG_STREAM_CLOSED;
    ch.buffersPlayed.store(0);
    std::lock_guard<std::mutex> lock(m_mutex);
    ch.active = 0;
    m_totals[slot] = NO_STREAM_TOTAL;
}

// Decodes one half buffer for a member and adds it to the mix half being built. Returns the bytes
// decoded, or 0 at the end of the stream, after a read error or without a decoder; UpdateStreams
// ends the member on 0.
int32_t CAudioSyncGroup::FillChannel(int32_t slot, bool loop)
{
    SOggChannel& ch = m_channels[slot];
    // Each member switches between the two halves of its own decode buffer, independently of which
    // mix half is current.
    uint8_t* d = ch.decodeBuffer + (m_channelHalf[slot] ? OGG_HALF_BYTES : 0);
    m_channelHalf[slot] ^= 1;
    if (!ch.decoder)
    {
        Log("ov_read error: %d\n", static_cast<int>(NO_STREAM_TOTAL));
        return 0;
    }
    const int32_t n = Ogg_DecodeHalf(
        ch.decoder, d, loop, [](void* self, const char* text) { static_cast<CAudioSyncGroup*>(self)->Log("%s", text); },
        this);
    // A read error arrives as -1 and is treated like the end of the stream.
    if (n <= 0) return 0;
    const float gain = GainOf(ch.sound);
    // The gain glides from the value used for the previous half to the present one, so a change of
    // volume does not step between buffers. A short decode spreads the glide over the n bytes it
    // delivered.
    Mix(reinterpret_cast<int16_t*>(m_halves[m_currentHalf]), reinterpret_cast<const int16_t*>(d), n, ch.lastGain, gain);
    ch.lastGain = gain;
    return n;
}

void CAudioSyncGroup::OpenStreams(int32_t members)
{
    Timed(SYNC_SPAN_OPEN, [&] {
        for (int32_t c = 0; c < members; ++c)
        {
            SOggChannel& ch = m_channels[c];
            // A stop leaves the streams open, so a new start has to close the old decoder before
            // opening another.
            if (ch.streamState != OGG_STREAM_CLOSED)
            {
                OggDec_Close(ch.decoder);
                ch.decoder = nullptr;
                ch.streamState = OGG_STREAM_CLOSED;
            }
            // Starting from the present gain keeps the first half from gliding in from a value
            // left over from an earlier play.
            ch.lastGain = GainOf(ch.sound);
            int error = 0;
            bool missing = false;
            if (!ch.Open(&error, &missing)) continue; // silent: its first fill finds no stream
            ch.streamState = OGG_STREAM_LOOPING;
            ch.buffersPlayed.store(0);
            {
                // The overlay reads both under the lock while a start may be opening the member.
                std::lock_guard<std::mutex> lock(m_mutex);
                ch.syncLength = OggDec_PcmTotal(ch.decoder);
                m_totals[c] = ch.syncLength;
            }
            m_channelHalf[c] = 0;
            // A member too quiet to hear is opened but not decoded. Its length is known, so
            // UpdateStreams can move it to the group's place once its gain rises.
            if (GainOf(ch.sound) < SYNC_AUDIBLE_GAIN) continue;
            // The fill locks the mutex when it logs, and so does CloseMember, so both come after
            // the locked block above has ended.
            if (FillChannel(c, true) == 0) CloseMember(c);
        }
    });
}

void CAudioSyncGroup::UpdateStreams(int32_t members)
{
    // Read once, so that all members are placed by the same frame count: the start of the half now
    // being mixed.
    const int64_t decoded = m_decodedFrames.load();
    for (int32_t c = 0; c < members; ++c)
    {
        SOggChannel& ch = m_channels[c];
        bool active;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            active = ch.active != 0;
        }
        // Inaudible members cost no decoding and fall behind; the seek below brings them back in
        // step when they are heard again.
        if (!active || GainOf(ch.sound) < SYNC_AUDIBLE_GAIN) continue;
        ch.buffersPlayed.fetch_add(1);
        // Without the group's loop a member the group has played past is over: moving it to
        // (frames mod length) would start it again.
        const bool over = !m_loop && ch.decoder && ch.syncLength > 0 && decoded >= ch.syncLength;
        // A member of no length is never moved (there is no place modulo 0 to move it to).
        if (!over && ch.decoder && ch.syncLength > 0)
        {
            // With 100000 frames decoded and a length of 44100 the target is 11800. A member that
            // is already there needs no seek, which is the usual case while it plays without a
            // gap.
            const int64_t target = decoded % ch.syncLength;
            if (OggDec_PcmTell(ch.decoder) != target) Timed(SYNC_SPAN_SEEK, [&] { OggDec_PcmSeek(ch.decoder, target); });
        }
        int32_t got = 0;
        if (!over) Timed(SYNC_SPAN_FILL, [&] { got = FillChannel(c, m_loop != 0); });
        // Also reached by a member whose stream could not be opened: its fill logs one error and
        // returns 0, and closing it clears the active mark, so the error does not repeat at every
        // refill.
        if (got == 0) ch.streamState = OGG_STREAM_ENDED;
        if (ch.streamState == OGG_STREAM_ENDED) CloseMember(c);
    }
}

void CAudioSyncGroup::StopPlayback(int32_t& members)
{
    // Stopping comes first, because OpenAL lets a buffer be unqueued only once it is processed,
    // and a stopped source counts its whole queue as processed.
    AudioDev_SourceStop(m_source);
    for (int32_t n = AudioDev_SourceBuffersQueued(m_source); n > 0; --n) AudioDev_SourceUnqueueBuffer(m_source);
    // With no members the worker does not take the stopped source for one that ran dry, and so
    // does not start it again.
    members = 0;
}

void CAudioSyncGroup::StartPlayback(int32_t& members)
{
    // A start while the group plays begins again too: the source lets go of its queue first,
    // since OpenAL takes no new data into a buffer that is still queued.
    StopPlayback(members);
    // Mix adds to what the buffer already holds, so both halves must begin as silence.
    std::memset(m_mix, 0, SYNC_MIX_BYTES);
    m_decodedFrames.store(0);
    // Ends as the highest slot with a sound, plus one. It is a range to walk, not a count of
    // sounds: a forgotten member can leave an empty slot inside it.
    for (int32_t k = 0; k < m_slotCount; ++k)
        if (m_channels[k].sound) members = k + 1;
    m_currentHalf = 0;
    // Fills the first half, with m_currentHalf at 0. The second half is filled below by
    // UpdateStreams, after the half index and the frame count have moved on.
    OpenStreams(members);
    const SOggChannel& first = m_channels[0];
    if (members == 0 || first.streamState == OGG_STREAM_CLOSED) return; // format unknown: stay silent
    m_outChannels = first.formatChannels == 1 ? 1 : 2;
    m_outRate = first.formatRate;
    AudioDev_BufferData16(m_buffers[0], m_outChannels, m_halves[0], OGG_HALF_BYTES, m_outRate);
    // A sample takes two bytes, so a half holds 65536 / 4 = 16384 stereo frames, about 0.37
    // seconds at 44100 Hz, or 32768 mono frames.
    m_frames = OGG_HALF_BYTES / (2 * (first.formatChannels > 0 ? first.formatChannels : 1));
    m_currentHalf = 1;
    // Must be set before UpdateStreams, which reads it as the position of the second half.
    m_decodedFrames.store(m_frames);
    m_baseFrames.store(m_frames);
    UpdateStreams(members);
    AudioDev_BufferData16(m_buffers[1], m_outChannels, m_halves[1], OGG_HALF_BYTES, m_outRate);
    m_decodedFrames.store(2 * m_frames);
    AudioDev_SourceQueueBuffers(m_source, 2, m_buffers);
    m_baseFrames.store(2 * m_frames);
    AudioDev_SourcePlay(m_source);
    AudioDev_SourceFloat(m_source, AudioSourceFloat::Gain, 1.0f);
    // Buffer 0 is played out first, so the first refill builds its data in half 0.
    m_currentHalf = 0;
}

void CAudioSyncGroup::Refill(int32_t members, bool restart)
{
    for (int32_t p = AudioDev_SourceBuffersProcessed(m_source); p > 0; --p)
    {
        // Buffers come back in the order they were queued; each is filled with new data and put at
        // the end of the queue.
        uint32_t b = AudioDev_SourceUnqueueBuffer(m_source);
        if (b == 0) break;
        const int64_t base = m_decodedFrames.load() + m_frames;
        // The base moves on before decoding and the decoded count after it, because UpdateStreams
        // needs the old count. In stereo the third half sets the base to 49152, places its members
        // at 32768, and only then raises the decoded count to 49152.
        m_baseFrames.store(base);
        // Members that are quiet, closed or short leave part of the half untouched, and that part
        // has to be silence rather than old sound.
        std::memset(m_halves[m_currentHalf], 0, OGG_HALF_BYTES);
        UpdateStreams(members);
        AudioDev_BufferData16(b, m_outChannels, m_halves[m_currentHalf], OGG_HALF_BYTES, m_outRate);
        m_currentHalf ^= 1;
        m_decodedFrames.store(base);
        AudioDev_SourceQueueBuffers(m_source, 1, &b);
    }
    // The source ran dry and stopped. Queueing new buffers does not start it again, so it is
    // played here, after the queue has been filled, and the event is counted.
    if (restart)
    {
        AudioDev_SourcePlay(m_source);
        m_fails.fetch_add(1);
    }
}

void CAudioSyncGroup::WorkerLoop()
{
    int32_t members = 0;
    for (;;)
    {
        const int64_t t0 = Timing_Time();
        uint8_t start, stop, pause, resume, terminate;
        {
            // Requests are copied and cleared in one locked step, so each is acted on once, and
            // one posted later waits for the next pass. The slow work of decoding and the AL calls
            // happens after the lock is released.
            std::lock_guard<std::mutex> lock(m_mutex);
            start = m_startRequest, stop = m_stopRequest, pause = m_pauseRequest, resume = m_resumeRequest;
            m_startRequest = m_stopRequest = m_pauseRequest = m_resumeRequest = 0;
            terminate = m_terminate;
            for (int32_t k = 0; k < m_slotCount; ++k)
            {
                SOggChannel& ch = m_channels[k];
                ch.sound = ch.pendingSound;
                ch.seekMs = Real_TruncToInt32OrMin(static_cast<double>(ch.seekSeconds) * 1000.0);
                ch.request = 0;
            }
        }
        // A member whose sound was forgotten (freed by now) stops decoding.
        for (int32_t k = 0; k < m_slotCount; ++k)
            if (!m_channels[k].sound && m_channels[k].streamState != OGG_STREAM_CLOSED) CloseMember(k);
        if (terminate)
        {
            // The worker closes its own decoders before it returns. The arrays, source and buffers
            // stay for Release, which runs after the join.
            AudioDev_SourceStop(m_source);
            for (int32_t k = 0; k < m_slotCount; ++k)
                if (m_channels[k].streamState != OGG_STREAM_CLOSED) CloseMember(k);
            return;
        }
        // Sampled once, before the requests act: the refill, pause and resume tests below all
        // judge the source as it was at the top of the pass.
        const int32_t state = AudioDev_SourceState(m_source);
        if (start) StartPlayback(members);
        if (stop) StopPlayback(members);
        const bool restart = members > 0 && state == AUDIO_STATE_STOPPED;
        if (restart || state == AUDIO_STATE_PLAYING) Refill(members, restart);
        if (pause && state == AUDIO_STATE_PLAYING) AudioDev_SourcePause(m_source);
        if (resume && state == AUDIO_STATE_PAUSED) AudioDev_SourcePlay(m_source);
        // The clock difference times 0.001 gives milliseconds, so a clock in microseconds is
        // assumed: a pass of 4500 leaves 16 - 4 = 12 ms to sleep. A pass of 16 ms or more goes
        // straight into the next one.
        const int64_t wait = OGG_PERIOD_MS - static_cast<int64_t>((Timing_Time() - t0) * 0.001);
        if (wait > 0) Timed(SYNC_SPAN_SLEEP, [&] { Platform_SleepMillis(wait); });
    }
}

// --- The streamer's sync group list ------------------------------------------------------------------

int32_t COggAudio::AddSyncGroup(CAudioSyncGroup* group)
{
    // The first hole left by a destroyed group is reused, so an old index may later name a
    // different group.
    for (int32_t i = 0; i < m_syncUsed; ++i)
        if (!m_syncGroups[i])
        {
            m_syncGroups[i] = group;
            return i;
        }
    if (m_syncUsed == m_syncCapacity)
    {
        const int32_t grown = m_syncCapacity + SYNC_LIST_STEP;
        auto* list = static_cast<CAudioSyncGroup**>(MM_Alloc(sizeof(CAudioSyncGroup*) * size_t(grown), true));
        // Only the pointers move to the larger list. The groups stay where they are, which matters
        // because each worker holds its group's address.
        if (m_syncUsed > 0) std::memcpy(list, m_syncGroups, sizeof(CAudioSyncGroup*) * size_t(m_syncUsed));
        MemoryManager_Free(m_syncGroups);
        m_syncGroups = list;
        m_syncCapacity = grown;
    }
    m_syncGroups[m_syncUsed] = group;
    return m_syncUsed++;
}

CAudioSyncGroup* COggAudio::SyncGroup(int32_t index) const
{
    // The bound is the capacity, not the used count, so entries that were never filled must be
    // null.
    return (index >= 0 && index < m_syncCapacity) ? m_syncGroups[index] : nullptr;
}

int32_t COggAudio::CreateSyncGroup(bool loop)
{
    // Also guards the division below. Each group gets as many slots as one streaming thread: 128
    // channels on 4 threads give 32.
    if (m_threadCount <= 0) return -1;
    auto* group = new CAudioSyncGroup(loop);
    // Listed before the thread starts, because StartThread is given the index.
    const int32_t index = AddSyncGroup(group);
    group->StartThread(index, m_threadCount, m_channelTotal / m_threadCount);
    return index;
}

void COggAudio::ForgetInSyncGroups(const CSoundAsset* sound)
{
    for (int32_t i = 0; i < m_syncCapacity; ++i)
        if (m_syncGroups[i]) m_syncGroups[i]->Forget(sound);
}

// Takes each group's lock in turn. Meant to follow ForgetInSyncGroups: without it a member's
// pending sound keeps the answer true.
bool COggAudio::SyncGroupsHold(const CSoundAsset* sound) const
{
    for (int32_t i = 0; i < m_syncCapacity; ++i)
        if (m_syncGroups[i] && m_syncGroups[i]->Holds(sound)) return true;
    return false;
}

// Waits for the group's worker to finish. The cleared entry is a hole that AddSyncGroup fills
// again.
void COggAudio::DestroySyncGroup(int32_t index)
{
    CAudioSyncGroup* group = SyncGroup(index);
    if (!group) return;
    delete group; // terminates the worker first
    m_syncGroups[index] = nullptr;
}

void COggAudio::DestroySyncGroups()
{
    for (int32_t i = 0; i < m_syncCapacity; ++i) DestroySyncGroup(i);
    MemoryManager_Free(m_syncGroups);
    m_syncGroups = nullptr;
    m_syncCapacity = m_syncUsed = 0;
}

void COggAudio::StartSyncGroup(int32_t index)
{
    if (CAudioSyncGroup* g = SyncGroup(index)) g->Play();
}

void COggAudio::StopSyncGroup(int32_t index)
{
    if (CAudioSyncGroup* g = SyncGroup(index)) g->Stop();
}

void COggAudio::PauseSyncGroup(int32_t index)
{
    if (CAudioSyncGroup* g = SyncGroup(index)) g->Pause();
}

void COggAudio::ResumeSyncGroup(int32_t index)
{
    if (CAudioSyncGroup* g = SyncGroup(index)) g->Resume();
}

bool COggAudio::IsSyncGroupPlaying(int32_t index)
{
    CAudioSyncGroup* g = SyncGroup(index);
    return g && g->Playing();
}

double COggAudio::GetSyncGroupTrackPos(int32_t index)
{
    CAudioSyncGroup* g = SyncGroup(index);
    if (!g) return -1.0;
    const int32_t offset = AudioDev_SourceSampleOffset(g->Source());
    CSoundAsset* first = g->GetMember(0).sound;
    // Used when slot 0 has no sound. Otherwise the rate comes from the first member, read from its
    // stream when it is not yet known.
    int32_t rate = 44100;
    if (first)
    {
        if (first->sampleRate <= 0) GetSoundInfo(first);
        rate = first->sampleRate;
    }
    if (rate <= 0) return -1.0; // a first member that cannot be read has no time scale
    // The division is done in double and then rounded to single precision, so long positions lose
    // their finest digits.
    return static_cast<double>(static_cast<float>(static_cast<double>(g->BaseFrames() + offset) / rate));
}

// --- Engine operations -------------------------------------------------------------------------------

int32_t Audio_CreateSyncGroup(bool loop)
{
    const int32_t index = Audio_OggStreamer().CreateSyncGroup(loop);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return index;
}

void Audio_DestroySyncGroup(int32_t index)
{
    Audio_OggStreamer().DestroySyncGroup(index);
}

void Audio_StartSyncGroup(int32_t index)
{
    Audio_OggStreamer().StartSyncGroup(index);
}

void Audio_StopSyncGroup(int32_t index)
{
    Audio_OggStreamer().StopSyncGroup(index);
}

void Audio_PauseSyncGroup(int32_t index)
{
    Audio_OggStreamer().PauseSyncGroup(index);
}

void Audio_ResumeSyncGroup(int32_t index)
{
    Audio_OggStreamer().ResumeSyncGroup(index);
}

double Audio_GetSyncGroupTrackPos(int32_t index)
{
    return Audio_OggStreamer().GetSyncGroupTrackPos(index);
}

bool Audio_IsSyncGroupPlaying(int32_t index)
{
    // The engine is checked first, so the streamer is not asked at all while the engine is
    // inactive.
    return Audio_EngineActive() && Audio_OggStreamer().IsSyncGroupPlaying(index);
}
