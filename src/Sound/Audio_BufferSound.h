// Sounds scripts make at run time: buffer sounds (samples copied out of a script buffer), play
// queues (a voice playing a chain of buffer sounds, reporting each finished piece as asynchronous
// event 74) and streams (Ogg files decoded by the streamer while they play). Each lives in a
// table of its own (Audio_Main.h) and has an id of its own range, so every sound operation takes
// it. The play-queue poll and the voice release's piece handling are here too.
//
// Depends on the buffer id table, the asynchronous request list, the file layer, the voices and
// the Ogg streamer. Main thread only.
#pragma once
#include <cstdint>

struct CSoundAsset;
struct CAudioVoice;

// Live entries each table holds at most: the ids of a table stay inside their 100000-wide range.
constexpr int32_t AUDIO_TABLE_LIMIT = 99999;
// Tests lower it to reach the limit cheaply; AUDIO_TABLE_LIMIT otherwise.
extern int32_t g_AudioTableLimit;

// Event subtype of a finished play-queue piece.
constexpr int32_t AUDIO_ASYNC_QUEUE = 74;

// A sound made from `length` bytes of the buffer from `offset` (0: to the end of its used data);
// its id, or -1 with the refusal printed or shown.
int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// 1 when a buffer sound was freed, 0 when the id names none.
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t channels);
// Appends a piece to the queue; the id of the queue's voice, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length);
// 1 when a queue was freed (its pieces reported released), 0 when the id names none.
int32_t Audio_FreePlayQueue(int32_t queueId);
int32_t Audio_CreateStream(const char* name);
int32_t Audio_DestroyStream(int32_t id);
// Hands a streamed or compressed sound to a sync group of the streamer; 0, or -1 when refused.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);

// The voice that a play queue still holds: the voice at its slot when it has the same voice id and
// still plays the queue; null otherwise.
CAudioVoice* Audio_QueueVoice(const CSoundAsset* queue);
// Remembers a voice as its queue's (a play or a piece set it up for that queue).
void Audio_LinkQueueVoice(int32_t queueId, const CAudioVoice* voice);
// Every queue forgets its voice (the voice table is about to be rebuilt).
void Audio_ForgetQueueVoices();
// Frees the records of destroyed streams that the streamer may still have been reading.
void Audio_FreeRetiredStreams(bool all);

inline bool Audio_IsStreamId(int32_t id)
{
    return static_cast<uint32_t>(id) - 300000u < 100000u;
}
