// The Ogg streamer: plays every Ogg-played sound (kept compressed in memory, or streamed from a
// file) by decoding it on four streaming threads into two AL buffers queued on the source of the
// voice that plays it. The main thread only posts requests into a voice's channel and, once a
// frame, learns which streams have ended. Also the two one-shot decodes: DecompressOgg (a whole
// stream into one AL buffer) and COggAudio::GetSoundInfo (length, rate, channels, frames).
//
// Threads: each COggThread runs one worker (std::thread) that wakes every 16 ms. Its mutex
// ("OggMutex", a real std::mutex) guards, for every channel, the request byte, the pending sound,
// the seek seconds, the pause wish and the active mark, and the thread's log and terminate flag.
// The worker alone touches decoders, AL buffers, decode buffers and stream states; a source's play
// and pause state changes under the mutex on both threads, so a pause given while the worker starts
// the source is either seen by the worker or finds the source playing. Buffers played is atomic.
// Worker messages go to the thread's own log, printed by the main thread in COggAudio::Tick.
#pragma once
#include "Sound/Audio_Array.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct CSoundAsset;
struct CAudioVoice;
struct OggDecoder;
class CAudioSyncGroup;

constexpr int32_t OGG_THREAD_COUNT = 4;
constexpr int32_t OGG_HALF_BYTES = 65536;
constexpr int32_t OGG_DECODE_BYTES = 2 * OGG_HALF_BYTES;
constexpr int32_t OGG_PERIOD_MS = 16;
constexpr int32_t OGG_LOG_BYTES = 2048;
constexpr int32_t OGG_MESSAGE_CHARS = 255;
// The largest whole decode DecompressOgg accepts (and what alBufferData can take).
constexpr int64_t OGG_MAX_DECODED_BYTES = int64_t(1) << 30;

// Request byte bits.
enum : uint8_t
{
    OGG_REQ_START = 1,
    OGG_REQ_LOOP = 2,
    OGG_REQ_STOP = 8, // exactly 8
    OGG_REQ_SEEK = 16,
};

enum : int32_t
{
    OGG_STREAM_CLOSED = 0,
    OGG_STREAM_ONCE = 1,
    OGG_STREAM_LOOPING = 2,
    OGG_STREAM_ENDED = 3,
};

struct SOggChannel
{
    OggDecoder* decoder = nullptr;
    int32_t formatChannels = 0; // the open stream's format (ov_info)
    int32_t formatRate = 0;
    uint8_t* decodeBuffer = nullptr; // sync groups only; thread channels use their thread's
    uint32_t alBuffers[2] = {0, 0};
    uint32_t alSource = 0xFFFFFFFFu;
    int32_t voiceIndex = -1;
    CSoundAsset* sound = nullptr;
    uint32_t readPosition = 0;
    int32_t streamState = OGG_STREAM_CLOSED;
    uint8_t buffersMade = 0;
    uint8_t active = 0;        // under the mutex
    uint8_t request = 0;       // under the mutex
    uint8_t pauseWanted = 0;   // under the mutex: paused before the worker (re)started the source
    CSoundAsset* pendingSound = nullptr; // under the mutex
    std::atomic<int32_t> buffersPlayed{0};
    int32_t seekMs = 0;
    float seekSeconds = 0.0f; // under the mutex
    float lastGain = 1.0f;
    int64_t syncLength = INT64_MAX;

    void Create(uint32_t source);
    // Opens the channel's sound (memory source or file); false on failure, with the code in
    // *error and *fileMissing telling a file that could not be opened.
    bool Open(int* error, bool* fileMissing);
    void Close();
    void Destroy();
};

class COggThread
{
public:
    COggThread() = default;
    ~COggThread() { Terminate(); }
    COggThread(const COggThread&) = delete;
    COggThread& operator=(const COggThread&) = delete;

    bool Start(int32_t index, int32_t stride, int32_t slotCount);
    void Terminate();
    void PlayChannel(int32_t slot, CSoundAsset* sound, bool loop, float startSeconds);
    // Pause and resume of a channel's source: at once when it plays (or is paused), else kept for
    // the worker, which starts the source paused.
    void PauseChannel(int32_t slot);
    void ResumeChannel(int32_t slot);
    void StopChannel(int32_t slot);
    void SeekChannel(int32_t slot, float seconds);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FlushLog();
    bool Started() const { return m_started; }
    int32_t SlotCount() const { return m_slotCount; }
    SOggChannel* Channel(int32_t slot) { return (slot >= 0 && slot < m_slotCount) ? &m_channels[slot] : nullptr; }
    // The active mark of a slot, read under the mutex.
    bool IsChannelActive(int32_t slot);

    // Worker internals, public for the worker function.
    void WorkerLoop();
    int32_t FillBuffer(SOggChannel& ch, uint32_t alBuffer, bool loop);
    void StartStream(SOggChannel& ch, bool loop, int32_t startMs);
    // Plays the source from its queue (from its start when `rewind`), paused at once when a pause
    // is wanted.
    void PlaySource(SOggChannel& ch, bool rewind);
    void Reposition(SOggChannel& ch, int32_t ms);
    void Refill(SOggChannel& ch, bool loop);
    void ClearActive(SOggChannel& ch);

private:
    char m_log[OGG_LOG_BYTES] = {};
    uint8_t m_hasMessages = 0;
    uint8_t m_terminate = 0;
    uint8_t m_started = 0;
    SOggChannel* m_channels = nullptr;
    int32_t m_slotCount = 0;
    int32_t m_index = -1;
    uint8_t* m_decode = nullptr;
    uint8_t* m_halves[2] = {nullptr, nullptr};
    int32_t m_currentHalf = 0;
    uint8_t* m_snapshot = nullptr;
    std::mutex m_mutex; // "OggMutex"
    std::thread m_thread;

    void ReleaseChannels();
};

class COggAudio
{
public:
    void SetChannels(int32_t threadCount, int32_t sourceCount);
    bool PlaySound(int32_t voiceIndex, CSoundAsset* sound, bool loop, float startSeconds, int32_t syncGroup);
    void StopSound(int32_t voiceIndex);
    void SetTrackPosition(int32_t voiceIndex, float seconds);
    void PauseSound(int32_t voiceIndex);
    void ResumeSound(int32_t voiceIndex);
    SOggChannel* FindChannel(int32_t voiceIndex);
    void GetSoundInfo(CSoundAsset* sound);
    void Tick(AudioArray<CAudioVoice>& voices);
    void Shutdown();

    int32_t ThreadCount() const { return m_threadCount; }
    int32_t ChannelTotal() const { return m_channelTotal; }
    COggThread* Thread(int32_t i) { return (i >= 0 && i < m_threadCount) ? &m_threads[i] : nullptr; }

    // Sync groups (Audio_Sync.cpp). An index names a group when it lies inside the list's
    // capacity and its entry is not empty; every operation ignores any other index.
    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t index);
    void StartSyncGroup(int32_t index);
    void StopSyncGroup(int32_t index);
    void PauseSyncGroup(int32_t index);
    void ResumeSyncGroup(int32_t index);
    bool IsSyncGroupPlaying(int32_t index);
    double GetSyncGroupTrackPos(int32_t index);
    CAudioSyncGroup* SyncGroup(int32_t index) const;
    // Every group lets go of a sound about to be freed (CAudioSyncGroup::Forget); whether any
    // group's worker may still read it.
    void ForgetInSyncGroups(const CSoundAsset* sound);
    bool SyncGroupsHold(const CSoundAsset* sound) const;
    void DrawSyncDebug();
    int32_t syncDebugGroup = -1; // the group the sync overlay shows

private:
    COggThread* ThreadFor(int32_t voiceIndex, bool start);
    void FreeThreads();
    int32_t AddSyncGroup(CAudioSyncGroup* group);
    void DestroySyncGroups();

    COggThread* m_threads = nullptr;
    int32_t m_threadCount = 0;
    int32_t m_channelTotal = 0;
    CAudioSyncGroup** m_syncGroups = nullptr; // capacity entries, empty ones null
    int32_t m_syncCapacity = 0;
    int32_t m_syncUsed = 0;
};

COggAudio& Audio_OggStreamer();
// Tests: called by every worker after it took its channels' requests, before it acts on them
// (startsAStream: one of them starts a stream); null for none.
using OggWorkerHook = void (*)(int32_t threadIndex, bool startsAStream);
void Ogg_SetWorkerHookForTests(OggWorkerHook hook);
uint32_t DecompressOgg(CSoundAsset* sound);

// What the streaming threads and the sync groups' workers share:
// - their start: false (with the console's "Error %d creating ogg thread") when none could start;
bool Ogg_StartWorker(std::thread& thread, void (*body)(void*), void* self);
// - their log: a message appended to a 2,048-byte log that keeps its first 2,047 characters
//   (the caller holds the log's lock);
void Ogg_AppendLog(char* log, uint8_t* hasMessages, const char* message);
// - one buffer's decode: up to OGG_HALF_BYTES into dest, wrapping to the start when looping;
//   the bytes decoded, or -1 after a read error. Errors are logged through `log(self, text)`.
int32_t Ogg_DecodeHalf(OggDecoder* decoder, uint8_t* dest, bool loop, void (*log)(void*, const char*), void* self);

// The memory data source over a channel's sound's compressed bytes (exposed for tests).
size_t OggMem_Read(void* dest, size_t size, size_t count, void* channel);
int OggMem_Seek(void* channel, int64_t offset, int origin);
int OggMem_Close(void* channel);
long OggMem_Tell(void* channel);
