// Sync groups: several Ogg-played sounds heard in lock-step, for layered music whose layers fade in
// and out by their gains. Lock-step comes by construction: one worker per group decodes every
// member buffer by buffer in the same pass, adds them (each with its own gain, ramped across the
// buffer) into one 16-bit buffer and plays the sum on the group's own source. Before each buffer a
// member whose decoder is not at (group frames mod its length) is moved there, so a member that was
// silent (not decoded) or lost its place rejoins exactly in time.
//
// Groups live in the Ogg streamer's sync group list (Audio_Ogg.h); a group's index there is its
// script-level id. The engine operations below are what the sync built-ins call.
//
// Threads: the main thread posts requests; the worker alone touches the decoders, the mixing
// buffer and the group's AL buffers, and queues, plays, pauses and stops the group's source. The
// group's mutex ("OggMutex") guards the four requests, the playing and terminate flags, each
// member's request, pending sound, seek seconds and active mark, what the worker publishes for the
// overlay (members' total frames) and the log. Frame counters and fails are atomics.
#pragma once
#include "Sound/Audio_Ogg.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct CSoundAsset;

constexpr int32_t SYNC_MIX_BYTES = 2 * OGG_HALF_BYTES;
constexpr float SYNC_AUDIBLE_GAIN = 0.01f;
constexpr int32_t SYNC_SAMPLE_LIMIT = 32767; // both ways: -32,767 .. 32,767

// Colours of the worker's timing spans (the sync overlay's timeline).
constexpr uint32_t SYNC_SPAN_OPEN = 0xFFFF0000u;
constexpr uint32_t SYNC_SPAN_FILL = 0xFF00FF00u;
constexpr uint32_t SYNC_SPAN_SEEK = 0xFF0000FFu;
constexpr uint32_t SYNC_SPAN_SLEEP = 0xFF7F004Fu;

class CAudioSyncGroup
{
public:
    explicit CAudioSyncGroup(bool loop) : m_loop(loop ? 1 : 0) {}
    ~CAudioSyncGroup() { Terminate(); }
    CAudioSyncGroup(const CAudioSyncGroup&) = delete;
    CAudioSyncGroup& operator=(const CAudioSyncGroup&) = delete;

    // Main thread.
    bool StartThread(int32_t index, int32_t stride, int32_t slotCount);
    void AddSound(CSoundAsset* sound, bool loop, float startSeconds);
    void Play();
    void Stop();
    void Pause();
    void Resume();
    // Stops the worker (waiting for it), prints its log and releases everything it made.
    void Terminate();

    bool Playing();
    int32_t SoundCount() const { return m_soundCount; }
    int32_t SlotCount() const { return m_slotCount; }
    int32_t Fails() const { return m_fails.load(); }
    int64_t BaseFrames() const { return m_baseFrames.load(); }
    int64_t DecodedFrames() const { return m_decodedFrames.load(); }
    uint32_t Source() const { return m_source; }
    // What the overlay shows of member k, read under the lock: its sound (null when none), the
    // total frames the worker published (-131 while its stream is closed) and its sync length.
    struct Member
    {
        CSoundAsset* sound;
        int64_t total;
        int64_t syncLength;
    };
    Member GetMember(int32_t k);
    // A member's sound about to be freed: every slot it fills lets go of it, and the worker closes
    // such a member at the top of its next pass (it reads the sound only in between). Holds
    // answers whether the worker may still read the sound; once false, it may be freed.
    void Forget(const CSoundAsset* sound);
    bool Holds(const CSoundAsset* sound);

    // Worker side.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WorkerLoop();

    // dest[i] += ramp(g0 -> g1) x source[i] over `bytes` of 16-bit samples, truncated and clamped.
    static void Mix(int16_t* dest, const int16_t* source, int32_t bytes, float g0, float g1);
    // The timing spans shared by every group and the sync overlay, newest first. Adding prunes
    // too, so that the list stays at two seconds even while no overlay draws it.
    static void AddSpan(uint32_t colour, int64_t start, int64_t end);
    static void PruneSpans();
    static void DrawSpans();
    static int32_t SpanCount(); // for tests
    static void ClearSpans();

private:
    void StartPlayback(int32_t& members);
    void StopPlayback(int32_t& members);
    void Refill(int32_t members, bool restart);
    void OpenStreams(int32_t members);
    void UpdateStreams(int32_t members);
    int32_t FillChannel(int32_t slot, bool loop);
    void CloseMember(int32_t slot);
    void SetActive(int32_t slot, uint8_t active);
    void Release();

    char m_log[OGG_LOG_BYTES] = {};
    uint8_t m_hasMessages = 0;
    uint8_t m_terminate = 0;
    uint8_t m_started = 0;
    SOggChannel* m_channels = nullptr;
    uint8_t* m_channelHalf = nullptr; // worker: each member's current decode half
    int64_t* m_totals = nullptr;      // under the mutex: what the overlay reads
    int32_t m_slotCount = 0;
    int32_t m_soundCount = 0;
    int32_t m_groupIndex = -1;
    std::atomic<int64_t> m_baseFrames{0};
    std::atomic<int64_t> m_decodedFrames{0};
    std::atomic<int32_t> m_fails{0};
    std::mutex m_mutex; // "OggMutex"
    std::thread m_thread;
    uint8_t m_stopRequest = 0;
    uint8_t m_startRequest = 0;
    uint8_t m_pauseRequest = 0;
    uint8_t m_resumeRequest = 0;
    uint8_t m_loop = 0;
    uint8_t m_playing = 0;
    uint8_t* m_mix = nullptr;
    uint8_t* m_halves[2] = {nullptr, nullptr};
    uint32_t m_buffers[2] = {0, 0};
    uint32_t m_source = 0;
    int32_t m_currentHalf = 0;
    // Worker only: the output's format and the frames of one buffer.
    int32_t m_outChannels = 0;
    int32_t m_outRate = 0;
    int64_t m_frames = 0;
};

// --- Engine operations (main thread) --------------------------------------------------------------
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t index);
void Audio_StartSyncGroup(int32_t index);
void Audio_StopSyncGroup(int32_t index);
void Audio_PauseSyncGroup(int32_t index);
void Audio_ResumeSyncGroup(int32_t index);
double Audio_GetSyncGroupTrackPos(int32_t index);
bool Audio_IsSyncGroupPlaying(int32_t index);
// Sounds join a group through Audio_PlayInSyncGroup (Audio_BufferSound.h).

// --- The audio overlays (Audio_Debug.cpp) ---------------------------------------------------------
// The switches of audio_debug and audio_sync_group_debug: each replaces the overlay's flags word.
void Audio_SetDebug(bool on);
void Audio_SetSyncGroupDebug(int32_t index);
// Drawn by the debug overlay when its flags ask for them.
void Audio_DrawDebug();
void Audio_DrawSyncDebug();

// Where the overlays draw: the debug overlay's services by default; tests record instead.
struct AudioOverlayPainter
{
    void (*fillRect)(float x, float y, float w, float h, uint32_t colour);
    void (*print)(float x, float y, uint32_t outline, uint32_t colour, const char* text);
    int (*lineHeight)();
    int (*clientWidth)();
    int (*clientHeight)();
};
void Audio_SetOverlayPainter(const AudioOverlayPainter* painter); // null: the debug overlay's
