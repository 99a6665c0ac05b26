// The Ogg streamer: streaming threads, their channels, the memory data source and the one-shot
// decodes. See Audio_Ogg.h for the thread rules.
#include "Sound/Audio_Ogg.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Audio.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Sync.h"
#include "Support/Support_File.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace
{
// Plays Ogg sounds by decoding them piece by piece on worker threads. The main thread's calls on
// this one streamer turn a voice index into a thread and a slot and mostly just post a request
// there. Each worker collects the requests of its slots under its mutex once per pass, then opens,
// seeks, refills or closes streams without holding it. The worker reports an ended stream by
// clearing the slot's active flag, and Tick then resets the voice. SetChannels must run before the
// first play, and Shutdown before the thread array is replaced.
COggAudio g_ogg;
std::atomic<OggWorkerHook> g_WorkerHook{nullptr};

const OggDecoderCallbacks kMemoryCallbacks{OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};

// Reuses the old block when it is big enough and otherwise frees it before copying, so text must
// not point into old. The result replaces the caller's pointer, which may be stale after the call.
char* ReplaceText(char* old, const char* text)
{
    size_t need = std::strlen(text) + 1;
    if (!old || MemoryManager_GetSize(old) < need)
    {
        MemoryManager_Free(old);
        old = static_cast<char*>(MM_Alloc(need, false));
    }
    std::memcpy(old, text, need);
    return old;
}
} // namespace

COggAudio& Audio_OggStreamer()
{
    return g_ogg;
}

void Ogg_SetWorkerHookForTests(OggWorkerHook hook)
{
    // The hook runs on the worker threads, once per pass and outside their mutex, hence the atomic
    // store.
    g_WorkerHook.store(hook);
}

// --- The memory data source ------------------------------------------------------------------

size_t OggMem_Read(void* dest, size_t size, size_t count, void* channel)
{
    auto* ch = static_cast<SOggChannel*>(channel);
    const CSoundAsset* s = ch->sound;
    // Returning 0 reads as end of data, so a sound without bytes fails to open instead of being
    // dereferenced.
    if (!s || !s->compressedData || s->compressedSize <= 0) return 0;
    uint32_t total = static_cast<uint32_t>(s->compressedSize);
    if (ch->readPosition >= total) return 0;
    size_t n = size * count;
    size_t left = total - ch->readPosition;
    // A read near the end is cut short: with 1000 bytes in total and the position at 900, a
    // request for 4096 yields 100. The result counts bytes, which equals fread's item count when
    // size is 1.
    if (n > left) n = left;
    std::memcpy(dest, s->compressedData + ch->readPosition, n);
    ch->readPosition += static_cast<uint32_t>(n);
    return n;
}

int OggMem_Seek(void* channel, int64_t offset, int origin)
{
    auto* ch = static_cast<SOggChannel*>(channel);
    const CSoundAsset* s = ch->sound;
    uint32_t total = (s && s->compressedSize > 0) ? static_cast<uint32_t>(s->compressedSize) : 0;
    // The offset is taken as 32 bits; a negative result wraps and is caught by the range test.
    uint32_t off = static_cast<uint32_t>(static_cast<int32_t>(offset));
    uint32_t pos;
    switch (origin)
    {
    case SEEK_SET: pos = off; break;
    // Unsigned wrapping makes backward seeks work: from position 100, an offset of -20 gives 80,
    // while -200 wraps to a huge value that the test below refuses.
    case SEEK_CUR: pos = ch->readPosition + off; break;
    case SEEK_END: pos = total + off; break;
    default: return -1;
    }
    // The position just past the last byte is legal. A refused seek parks the position there, so
    // later reads give 0 bytes.
    if (pos > total)
    {
        ch->readPosition = total;
        return -1;
    }
    ch->readPosition = pos;
    return 0;
}

int OggMem_Close(void*)
{
    return 0; // the bytes belong to the sound
}

long OggMem_Tell(void* channel)
{
    return static_cast<long>(static_cast<SOggChannel*>(channel)->readPosition);
}

// --- Channels ------------------------------------------------------------------------------------

void SOggChannel::Create(uint32_t source)
{
    alSource = source;
    // Reports an error left by earlier calls first, so that the check after alGenBuffers speaks
    // for that call alone.
    Audio_CheckALError("SOggChannel before alGenBuffers");
    AudioDev_GenBuffers(2, alBuffers);
    Audio_CheckALError("SOggChannel alGenBuffers");
    // Slots beyond the source pool never reach Create, so Destroy relies on this flag to delete
    // only buffers that exist.
    buffersMade = 1;
}

// Opens the decoder for the sound, from its file when streamed and from memory otherwise, and
// keeps the format for the later buffer uploads. It leaves streamState unchanged, so the caller
// must set it before Close can take effect. fileMissing is set only for streamed sounds.
bool SOggChannel::Open(int* error, bool* fileMissing)
{
    *error = 0;
    *fileMissing = false;
    if (!sound) return false;
    if (sound->streamed)
    {
        bool opened = false;
        decoder = OggDec_OpenFile(sound->streamFileName, error, &opened);
        *fileMissing = !opened;
    }
    else
    {
        readPosition = 0;
        decoder = OggDec_OpenCallbacks(this, kMemoryCallbacks, error);
    }
    if (!decoder) return false;
    OggDec_Info(decoder, &formatChannels, &formatRate);
    return true;
}

// Ends the stream but keeps the two AL buffers for the next one. It takes no lock and does not
// touch the active flag, which the caller must clear if the voice is to be released.
void SOggChannel::Close()
{
    if (streamState == OGG_STREAM_CLOSED) return;
    // OpenAL lets only processed buffers be unqueued, and stopping the source marks all of its
    // queued buffers as processed. Without the stop, the loop below would fail on the pending
    // ones.
    AudioDev_SourceStop(alSource);
    for (int32_t n = AudioDev_SourceBuffersQueued(alSource); n > 0; --n) AudioDev_SourceUnqueueBuffer(alSource);
    OggDec_Close(decoder);
    decoder = nullptr;
    streamState = OGG_STREAM_CLOSED;
    buffersPlayed.store(0);
}

void SOggChannel::Destroy()
{
    if (buffersMade)
    {
        AudioDev_DeleteBuffers(2, alBuffers);
        buffersMade = 0;
    }
    MemoryManager_Free(decodeBuffer);
    decodeBuffer = nullptr;
}

// --- Streaming threads -------------------------------------------------------------------------

bool COggThread::Start(int32_t index, int32_t stride, int32_t slotCount)
{
    m_slotCount = slotCount;
    m_channels = static_cast<SOggChannel*>(MM_Alloc(sizeof(SOggChannel) * static_cast<size_t>(slotCount), true));
    // MM_Alloc returns raw memory, so each channel is constructed in place; ReleaseChannels calls
    // the matching destructors.
    for (int32_t k = 0; k < slotCount; ++k) new (&m_channels[k]) SOggChannel();
    m_hasMessages = 0;
    m_terminate = 0;
    m_log[0] = 0;
    m_index = index;
    // One decode block with two halves serves all the channels of this thread, since its worker
    // fills one buffer at a time.
    m_decode = static_cast<uint8_t*>(MM_Alloc(OGG_DECODE_BYTES, true));
    m_halves[0] = m_decode;
    m_halves[1] = m_decode + OGG_HALF_BYTES;
    m_currentHalf = 0;
    for (int32_t k = 0; k < slotCount; ++k)
    {
        // Voices are dealt out round robin. With 3 threads, slot 2 of thread 1 is voice 1 + 2 * 3
        // = 7, and the streamer finds it again as 7 % 3 = 1 and 7 / 3 = 2.
        int32_t v = index + k * stride;
        m_channels[k].voiceIndex = v;
        // Slots past the source pool (the channel total is rounded up) are never used.
        if (v < Audio_SourceCount()) m_channels[k].Create(Audio_Source(v));
    }
    // The worker reads the snapshot array and the channels in its first pass, so everything must
    // be in place before it starts.
    m_snapshot = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(slotCount), true));
    if (!Ogg_StartWorker(m_thread, [](void* self) { static_cast<COggThread*>(self)->WorkerLoop(); }, this))
    {
        // m_started stays 0, so the next call that needs this thread tries to start it again.
        ReleaseChannels();
        return false;
    }
    m_started = 1;
    return true;
}

// Must run only while no worker is using the channels: after a failed start or after the join. By
// then the worker has unqueued the AL buffers, which OpenAL would refuse to delete while a source
// still holds them.
void COggThread::ReleaseChannels()
{
    for (int32_t k = 0; k < m_slotCount; ++k)
    {
        m_channels[k].Destroy();
        m_channels[k].~SOggChannel();
    }
    MemoryManager_Free(m_channels);
    m_channels = nullptr;
    MemoryManager_Free(m_decode);
    m_decode = m_halves[0] = m_halves[1] = nullptr;
    MemoryManager_Free(m_snapshot);
    m_snapshot = nullptr;
    m_slotCount = 0;
}

void COggThread::Terminate()
{
    if (!m_started) return;
    {
        // The lock ends before the join, because the worker needs the same mutex to see the flag
        // and to finish.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_terminate = 1;
    }
    m_thread.join();
    // Messages of the last passes would otherwise be lost with the thread.
    FlushLog();
    ReleaseChannels();
    m_started = 0;
}

// Only posts the start; the worker opens the stream in its next pass. The new request replaces a
// pending one, so a stop or seek posted earlier in the same interval is dropped.
void COggThread::PlayChannel(int32_t slot, CSoundAsset* sound, bool loop, float startSeconds)
{
    SOggChannel* ch = Channel(slot);
    if (!ch) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    uint8_t req = loop ? (OGG_REQ_START | OGG_REQ_LOOP) : OGG_REQ_START;
    if (startSeconds > 0.0f)
    {
        req |= OGG_REQ_SEEK;
        ch->seekSeconds = startSeconds;
    }
    else
        ch->seekSeconds = 0.0f;
    ch->request = req;
    ch->pauseWanted = 0;
    // The worker copies this to its own sound field under the lock and then decodes from the copy,
    // so a new sound never changes under a running decode.
    ch->pendingSound = sound;
    // Set here and not by the worker, or Tick could find the channel idle before the stream has
    // started and reset the voice at once.
    ch->active = 1;
    ch->buffersPlayed.store(0);
}

void COggThread::PauseChannel(int32_t slot)
{
    SOggChannel* ch = Channel(slot);
    if (!ch) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The state test and the pause share the lock with PlaySource, so a pause cannot slip in
    // between the worker's start and its look at pauseWanted.
    const int32_t state = AudioDev_SourceState(ch->alSource);
    if (state == AUDIO_STATE_PLAYING)
        AudioDev_SourcePause(ch->alSource);
    else if (state != AUDIO_STATE_PAUSED)
        ch->pauseWanted = 1; // not started yet (or run dry): the worker starts it paused
}

void COggThread::ResumeChannel(int32_t slot)
{
    SOggChannel* ch = Channel(slot);
    if (!ch) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (AudioDev_SourceState(ch->alSource) == AUDIO_STATE_PAUSED)
        AudioDev_SourcePlay(ch->alSource);
    else
        ch->pauseWanted = 0;
}

void COggThread::PlaySource(SOggChannel& ch, bool rewind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // OpenAL pauses only a playing source, so a wanted pause is applied right after the start
    // instead of replacing it.
    AudioDev_SourcePlay(ch.alSource);
    if (rewind) AudioDev_SourceFloat(ch.alSource, AudioSourceFloat::SampleOffset, 0.0f);
    if (ch.pauseWanted) AudioDev_SourcePause(ch.alSource);
    ch.pauseWanted = 0;
}

void COggThread::StopChannel(int32_t slot)
{
    SOggChannel* ch = Channel(slot);
    if (!ch) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the pending request, so a start the worker has not yet picked up never happens. The
    // channel stays active until the worker has handled the stop.
    ch->request = OGG_REQ_STOP;
}

void COggThread::SeekChannel(int32_t slot, float seconds)
{
    SOggChannel* ch = Channel(slot);
    if (!ch) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Added to the pending request, so a seek posted right after a play is not lost: the worker
    // sees start and seek together and opens the stream at that time.
    ch->request |= OGG_REQ_SEEK;
    ch->seekSeconds = seconds;
}

bool COggThread::IsChannelActive(int32_t slot)
{
    SOggChannel* ch = Channel(slot);
    if (!ch) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return ch->active != 0;
}

// Takes the mutex, so it must not be called with the mutex held.
void COggThread::ClearActive(SOggChannel& ch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ch.active = 0;
}

// Collects worker messages for the main thread, which prints them in FlushLog. The text is cut at
// OGG_MESSAGE_CHARS and formatted before the lock is taken; the caller must not hold the mutex.
void COggThread::Log(const char* format, ...)
{
    char message[OGG_MESSAGE_CHARS + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_mutex);
    Ogg_AppendLog(m_log, &m_hasMessages, message);
}

void COggThread::FlushLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasMessages) return;
    DebugConsole->Output("(%d): ", m_index);
    DebugConsole->Output("%s", m_log);
    m_log[0] = 0;
    m_hasMessages = 0;
}

// Decodes the next piece into the current half and uploads it to the given AL buffer. A result of
// 0 means nothing was uploaded, either at the end of the data or after a decode error, and callers
// treat both as the end.
int32_t COggThread::FillBuffer(SOggChannel& ch, uint32_t alBuffer, bool loop)
{
    uint8_t* d = m_halves[m_currentHalf];
    const int32_t n = Ogg_DecodeHalf(
        ch.decoder, d, loop, [](void* self, const char* text) { static_cast<COggThread*>(self)->Log("%s", text); }, this);
    m_currentHalf ^= 1;
    if (n <= 0) return 0;
    AudioDev_BufferData16(alBuffer, ch.formatChannels, d, n, ch.formatRate);
    return n;
}

// Expects a closed channel, since opening overwrites the decoder pointer. If it fails at any
// point, it clears the active flag so that Tick gives the voice back.
void COggThread::StartStream(SOggChannel& ch, bool loop, int32_t startMs)
{
    int error = 0;
    bool fileMissing = false;
    if (!ch.Open(&error, &fileMissing))
    {
        if (ch.sound && ch.sound->streamed)
        {
            if (fileMissing)
                Log("Could not open Ogg file %s\n", ch.sound->streamFileName ? ch.sound->streamFileName : "");
            else
                Log("ov_open error %d\n", error);
        }
        else
            Log("ov_open_callbacks error %d\n", error);
        ClearActive(ch);
        return;
    }
    ch.streamState = loop ? OGG_STREAM_LOOPING : OGG_STREAM_ONCE;
    ch.buffersPlayed.store(0);
    // OpenAL refuses to queue buffers on a source that still has a single static buffer attached.
    AudioDev_SourceBuffer(ch.alSource, 0);
    if (int e = AudioDev_GetError()) Log("AL Error %x detaching buffer", e);
    // Looping is done by the decoder. A looping source would repeat its queued pieces and never
    // report them as processed, so Refill would get no buffer back.
    AudioDev_SourceLooping(ch.alSource, false);
    if (int e = AudioDev_GetError()) Log("AL Error %x set looping to false", e);
    if (startMs > 0) OggDec_TimeSeek(ch.decoder, startMs);
    m_currentHalf = 0;
    if (FillBuffer(ch, ch.alBuffers[0], loop) == 0)
    {
        ch.Close();
        ClearActive(ch);
        return;
    }
    int32_t second = FillBuffer(ch, ch.alBuffers[1], loop);
    // A sound that fits into one piece leaves the second buffer unfilled, so only the first is
    // queued. Once it has played, Refill decodes nothing more, marks the stream ended and closes
    // it when the source stops.
    AudioDev_SourceQueueBuffers(ch.alSource, second > 0 ? 2 : 1, ch.alBuffers);
    PlaySource(ch, false);
}

// Moves an open stream to a new time by throwing away what is queued and filling both buffers
// again from there. A closed channel ignores the seek.
void COggThread::Reposition(SOggChannel& ch, int32_t ms)
{
    if (ch.streamState == OGG_STREAM_CLOSED) return;
    {
        // A paused stream stays paused through the restart, and a pause given meanwhile finds
        // the source stopped and is kept for PlaySource.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (AudioDev_SourceState(ch.alSource) == AUDIO_STATE_PAUSED) ch.pauseWanted = 1;
        AudioDev_SourceStop(ch.alSource);
    }
    for (int32_t n = AudioDev_SourceBuffersQueued(ch.alSource); n > 0; --n) AudioDev_SourceUnqueueBuffer(ch.alSource);
    ch.buffersPlayed.store(0);
    OggDec_TimeSeek(ch.decoder, ms);
    m_currentHalf = 0;
    bool loop = ch.streamState == OGG_STREAM_LOOPING;
    if (FillBuffer(ch, ch.alBuffers[0], loop) == 0)
    {
        ch.Close();
        ClearActive(ch);
        return;
    }
    int32_t second = FillBuffer(ch, ch.alBuffers[1], loop);
    AudioDev_SourceQueueBuffers(ch.alSource, second > 0 ? 2 : 1, ch.alBuffers);
    PlaySource(ch, true);
}

// Gives each played buffer new data and queues it again. When the data runs out the stream is only
// marked ended, so that a piece still queued can play to its end before the channel closes.
void COggThread::Refill(SOggChannel& ch, bool loop)
{
    for (int32_t p = AudioDev_SourceBuffersProcessed(ch.alSource); p > 0; --p)
    {
        uint32_t b = AudioDev_SourceUnqueueBuffer(ch.alSource);
        ch.buffersPlayed.fetch_add(1);
        if (FillBuffer(ch, b, loop) > 0)
            AudioDev_SourceQueueBuffers(ch.alSource, 1, &b);
        else
            ch.streamState = OGG_STREAM_ENDED;
    }
    // A paused source is not in the stopped state, so a pause neither closes the stream nor
    // restarts it.
    if (AudioDev_SourceState(ch.alSource) == AUDIO_STATE_STOPPED)
    {
        if (ch.streamState == OGG_STREAM_ENDED)
        {
            ch.Close();
            ClearActive(ch);
        }
        else
            PlaySource(ch, false); // ran dry before a refill
    }
}

// Each pass copies and clears the requests under the lock, then carries them out, refills the open
// streams and sleeps for the rest of the period. Files are opened and data is decoded outside the
// lock, so the main thread does not wait for them.
void COggThread::WorkerLoop()
{
    for (;;)
    {
        int64_t t0 = Platform_MonotonicMicros();
        bool terminate, starts = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            terminate = m_terminate != 0;
            for (int32_t k = 0; k < m_slotCount; ++k)
            {
                SOggChannel& ch = m_channels[k];
                m_snapshot[k] = ch.request;
                starts = starts || (ch.request & OGG_REQ_START);
                ch.sound = ch.pendingSound;
                // The time is cut to whole milliseconds: 1.2345 seconds becomes 1234.
                ch.seekMs = Real_TruncToInt32OrMin(static_cast<double>(ch.seekSeconds) * 1000.0);
                // Cleared under the same lock as the copy, so a request posted from here on is
                // kept for the next pass.
                ch.request = 0;
            }
        }
        if (OggWorkerHook hook = g_WorkerHook.load()) hook(m_index, starts);
        // Requests taken in this last pass are dropped, and open streams are closed so that their
        // AL buffers can be deleted after the join.
        if (terminate)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int32_t k = 0; k < m_slotCount; ++k)
                if (m_channels[k].streamState != OGG_STREAM_CLOSED)
                {
                    m_channels[k].Close();
                    // Written directly because the mutex is already held; ClearActive would lock
                    // it a second time and hang.
                    m_channels[k].active = 0;
                }
            return;
        }
        for (int32_t k = 0; k < m_slotCount; ++k)
        {
            SOggChannel& ch = m_channels[k];
            uint8_t c = m_snapshot[k];
            // A stop for a closed channel does not take this exit, since it still has to clear the
            // active flag below.
            if (c == 0 && ch.streamState == OGG_STREAM_CLOSED) continue;
            // A start on an open channel first closes the old stream, which frees its decoder and
            // empties the source's queue.
            if (((c & OGG_REQ_START) || c == OGG_REQ_STOP) && ch.streamState != OGG_STREAM_CLOSED) ch.Close();
            if (c == OGG_REQ_STOP) ClearActive(ch);
            if (c & OGG_REQ_START)
                StartStream(ch, (c & OGG_REQ_LOOP) != 0, (c & OGG_REQ_SEEK) ? ch.seekMs : 0);
            else if (c & OGG_REQ_SEEK)
                Reposition(ch, ch.seekMs);
            if (ch.streamState != OGG_STREAM_CLOSED) Refill(ch, ch.streamState == OGG_STREAM_LOOPING);
        }
        // The pass's own time is taken off the period: a pass of 3.7 ms shortens the sleep by 3
        // ms, and one longer than the period is followed by no sleep.
        int64_t wait = OGG_PERIOD_MS - static_cast<int64_t>((Platform_MonotonicMicros() - t0) * 0.001);
        if (wait > 0) Platform_SleepMillis(wait);
    }
}

// --- The streamer ------------------------------------------------------------------------------------

void COggAudio::SetChannels(int32_t threadCount, int32_t sourceCount)
{
    if (threadCount < 1) threadCount = 1;
    // Any earlier threads were ended by Shutdown before the pool changed.
    FreeThreads();
    m_threadCount = threadCount;
    // Rounds the sources up to a multiple of the thread count so that each thread has equally many
    // slots. With 3 threads and 128 sources, (3 + 128 - 1) / 3 = 43 slots each make 129, and the
    // last slot stays unused.
    m_channelTotal = threadCount * ((threadCount + sourceCount - 1) / threadCount);
    m_threads = static_cast<COggThread*>(MM_Alloc(sizeof(COggThread) * static_cast<size_t>(threadCount), true));
    // Only constructs the objects; ThreadFor starts a worker when a voice first needs it.
    for (int32_t i = 0; i < threadCount; ++i) new (&m_threads[i]) COggThread();
}

// The workers must have been joined before this, because destroying a running std::thread ends the
// program.
void COggAudio::FreeThreads()
{
    for (int32_t i = 0; i < m_threadCount; ++i) m_threads[i].~COggThread();
    MemoryManager_Free(m_threads);
    m_threads = nullptr;
    m_threadCount = 0;
}

// Returns the thread that serves a voice, or null if the pool is empty, the index is negative or
// the worker cannot be started. With start false, a thread that is not running also gives null.
COggThread* COggAudio::ThreadFor(int32_t voiceIndex, bool start)
{
    if (m_threadCount <= 0 || voiceIndex < 0) return nullptr;
    COggThread* t = &m_threads[voiceIndex % m_threadCount];
    if (!t->Started())
    {
        if (!start) return nullptr;
        if (!t->Start(voiceIndex % m_threadCount, m_threadCount, m_channelTotal / m_threadCount)) return nullptr;
    }
    return t;
}

bool COggAudio::PlaySound(int32_t voiceIndex, CSoundAsset* sound, bool loop, float startSeconds, int32_t syncGroup)
{
    // The path is filled in by GetSoundInfo, and only if the file was found, so a missing path
    // means there is nothing to open.
    if (sound->streamed && !sound->streamFileName)
    {
        DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                             sound->fileName ? sound->fileName : "");
        return false;
    }
    // A sound for a sync group goes to that group, and no streaming channel is used for this
    // voice.
    if (syncGroup != -1)
    {
        if (CAudioSyncGroup* g = SyncGroup(syncGroup)) g->AddSound(sound, loop, startSeconds);
        return true;
    }
    COggThread* t = ThreadFor(voiceIndex, true);
    if (!t) return false;
    t->PlayChannel(voiceIndex / m_threadCount, sound, loop, startSeconds);
    return true;
}

void COggAudio::StopSound(int32_t voiceIndex)
{
    if (COggThread* t = ThreadFor(voiceIndex, true)) t->StopChannel(voiceIndex / m_threadCount);
}

void COggAudio::SetTrackPosition(int32_t voiceIndex, float seconds)
{
    if (COggThread* t = ThreadFor(voiceIndex, true)) t->SeekChannel(voiceIndex / m_threadCount, seconds);
}

void COggAudio::PauseSound(int32_t voiceIndex)
{
    if (COggThread* t = ThreadFor(voiceIndex, true)) t->PauseChannel(voiceIndex / m_threadCount);
}

void COggAudio::ResumeSound(int32_t voiceIndex)
{
    if (COggThread* t = ThreadFor(voiceIndex, true)) t->ResumeChannel(voiceIndex / m_threadCount);
}

SOggChannel* COggAudio::FindChannel(int32_t voiceIndex)
{
    // A mere lookup must not start a worker, so this gives null until the voice's thread is
    // running.
    COggThread* t = ThreadFor(voiceIndex, false);
    return t ? t->Channel(voiceIndex / m_threadCount) : nullptr;
}

// Fills in the length, rate, channels and frame count by opening the sound briefly, after finding
// a streamed sound's path if it has none yet. If the sound cannot be opened, these fields keep
// their old values.
void COggAudio::GetSoundInfo(CSoundAsset* sound)
{
    if (sound->streamed && !sound->streamFileName && sound->fileName)
    {
        char path[1024];
        MapReadPath(path, sizeof path, sound->fileName);
        if (path[0] && ProgramArea_FileExists(sound->fileName)) sound->streamFileName = ReplaceText(sound->streamFileName, path);
    }
    if (sound->streamed && !sound->streamFileName) return;
    // This channel never gets a source or AL buffers, so its decoder is all there is to release.
    SOggChannel tmp;
    tmp.sound = sound;
    int error = 0;
    bool missing = false;
    if (!tmp.Open(&error, &missing)) return;
    int64_t total = OggDec_PcmTotal(tmp.decoder);
    // The length is frames divided by rate: 441000 frames at 44100 Hz give 10 seconds. An unusable
    // total or rate gives 0, which avoids a division by zero.
    sound->length = (total == -131 || tmp.formatRate <= 0)
                        ? 0.0f
                        : static_cast<float>(static_cast<double>(total) / tmp.formatRate);
    sound->sampleRate = tmp.formatRate;
    sound->channels = tmp.formatChannels;
    sound->totalFrames = total;
    // Closed directly because SOggChannel::Close goes by streamState, which Open does not set.
    OggDec_Close(tmp.decoder);
}

// Prints the workers' messages and resets the voices whose streams have ended. The reset happens
// here because voices belong to the main thread, while a worker only clears its channel's flag.
void COggAudio::Tick(AudioArray<CAudioVoice>& voices)
{
    for (int32_t i = 0; i < m_threadCount; ++i)
    {
        COggThread& t = m_threads[i];
        if (!t.Started()) continue;
        t.FlushLog();
        for (int32_t k = 0; k < t.SlotCount(); ++k)
        {
            int32_t v = t.Channel(k)->voiceIndex;
            // Voice indices rise with the slot, so all later slots of this thread are outside the
            // table too.
            if (v >= voices.Length()) break;
            CAudioVoice* voice = voices.Get(v);
            // The ogg test matters because a source may be playing an ordinary sound while its
            // streaming channel is idle.
            if (voice && voice->playing && voice->ogg && !t.IsChannelActive(k)) Audio_ResetVoice(voice);
        }
    }
}

void COggAudio::Shutdown()
{
    DestroySyncGroups();
    // Each worker is joined here before FreeThreads destroys the thread objects.
    for (int32_t i = 0; i < m_threadCount; ++i) m_threads[i].Terminate();
    FreeThreads();
    m_channelTotal = 0;
}

// --- What the streaming threads and the sync groups share -----------------------------------

bool Ogg_StartWorker(std::thread& thread, void (*body)(void*), void* self)
{
    try
    {
        // Creating a std::thread throws when the system has no thread to give; the catch turns
        // that into a false result for the caller.
        thread = std::thread(body, self);
    }
    catch (const std::system_error& e)
    {
        DebugConsole->Output("Error %d creating ogg thread\n", e.code().value());
        return false;
    }
    return true;
}

// Does no locking, so the caller must guard the log. Text that does not fit is cut off, with one
// byte always kept for the terminator: with 4 bytes free, 3 characters are added.
void Ogg_AppendLog(char* log, uint8_t* hasMessages, const char* message)
{
    *hasMessages = 1;
    const size_t used = std::strlen(log);
    if (used >= OGG_LOG_BYTES - 1) return;
    size_t n = std::strlen(message);
    if (n > OGG_LOG_BYTES - 1 - used) n = OGG_LOG_BYTES - 1 - used;
    std::memcpy(log + used, message, n);
    log[used + n] = 0;
}

// Fills one half and returns its byte count, less than a full half only when the data ends or the
// rewind fails. A read error returns -1 and gives up the bytes already decoded into this half.
int32_t Ogg_DecodeHalf(OggDecoder* decoder, uint8_t* dest, bool loop, void (*log)(void*, const char*), void* self)
{
    char text[OGG_MESSAGE_CHARS + 1];
    int32_t n = 0;
    // A looping stream that yields nothing right after wrapping would spin here for ever.
    bool justWrapped = false;
    while (n < OGG_HALF_BYTES)
    {
        const long r = OggDec_Read(decoder, reinterpret_cast<char*>(dest + n), OGG_HALF_BYTES - n);
        if (r > 0)
        {
            n += static_cast<int32_t>(r);
            justWrapped = false;
        }
        else if (r < 0)
        {
            std::snprintf(text, sizeof text, "ov_read error: %d\n", static_cast<int>(r));
            log(self, text);
            return -1;
        }
        else
        {
            if (!loop || justWrapped) break;
            // The rewind happens in the middle of a piece: if 3000 bytes were left, the start of
            // the sound follows them in the same buffer, so the loop has no gap.
            const int s = OggDec_RawSeek(decoder, 0);
            if (s != 0)
            {
                std::snprintf(text, sizeof text, "ov_raw_seek error %d\n", s);
                log(self, text);
                break;
            }
            justWrapped = true;
        }
    }
    return n;
}

// --- The whole decode --------------------------------------------------------------------------

uint32_t DecompressOgg(CSoundAsset* sound)
{
    // Each failure before the upload returns 0, the value an asset's buffer field uses for none
    // made.
    if (!sound->compressedData || sound->compressedSize == 0) return 0;
    const char* name = sound->fileName ? sound->fileName : "";
    // This may run on a load thread, so messages go to that thread's own console and not directly
    // to the debug console.
    Audio_Console()->Output("Decoding ogg %s ...\n", name);
    SOggChannel tmp;
    tmp.sound = sound;
    // The whole decode always reads the bytes in memory, whatever the sound's other flags say.
    int error = 0;
    tmp.readPosition = 0;
    tmp.decoder = OggDec_OpenCallbacks(&tmp, kMemoryCallbacks, &error);
    if (!tmp.decoder)
    {
        Audio_Console()->Output("Error %d opening ogg stream for %s\n", error, name);
        return 0;
    }
    OggDec_Info(tmp.decoder, &tmp.formatChannels, &tmp.formatRate);
    // Samples are 16 bits wide, so a mono frame takes 2 bytes and a stereo frame 4: 100000 stereo
    // frames need 400000 bytes.
    int64_t bytesPerFrame = tmp.formatChannels == 1 ? 2 : 4;
    int64_t total = OggDec_PcmTotal(tmp.decoder);
    // In 64 bits and capped: a forged frame count must not wrap or exhaust the heap.
    int64_t expected = total > 0 && total <= OGG_MAX_DECODED_BYTES ? total * bytesPerFrame : -1;
    if (expected <= 0 || expected > OGG_MAX_DECODED_BYTES)
    {
        Audio_Console()->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                             static_cast<long long>(total > 0 ? total * bytesPerFrame : total), name);
        OggDec_Close(tmp.decoder);
        return 0;
    }
    auto* block = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(expected), true));
    int64_t got = 0;
    while (got < expected)
    {
        // Asking for no more than what is left keeps the decoder from writing past the block when
        // the data holds more frames than it announced.
        int chunk = static_cast<int>(expected - got > OGG_HALF_BYTES ? OGG_HALF_BYTES : expected - got);
        long r = OggDec_Read(tmp.decoder, reinterpret_cast<char*>(block + got), chunk);
        if (r == 0) break;
        if (r < 0)
        {
            Audio_Console()->Output("ov_read error: %d\n", static_cast<int>(r));
            break;
        }
        got += r;
    }
    // A mismatch is only reported. The bytes that were decoded are still uploaded, so a truncated
    // sound plays as far as it goes.
    if (got != expected)
        Audio_Console()->Output("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(got),
                             static_cast<long long>(expected));
    uint32_t buffer = 0;
    AudioDev_GenBuffers(1, &buffer);
    AudioDev_BufferData16(buffer, tmp.formatChannels, block, static_cast<int32_t>(got), tmp.formatRate);
    Audio_CheckALError("DecompressOgg: alBufferData");
    MemoryManager_Free(block);
    OggDec_Close(tmp.decoder);
    return buffer;
}
