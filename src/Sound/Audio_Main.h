// The audio engine's data and frame: sound assets and their tables, the sound ids, the SOND and
// AUDO readers, preparation, the voice pool on the OpenAL sources, the play operations and the
// per-frame update, and the start and shutdown of the whole sound subsystem.
//
// Depends on the device layer (Linux/Platform_Audio.h), the Ogg streamer (Audio_Ogg.h), the
// emitters and listener (Audio_Emitter.h), the audio groups (Audio_Group.h), the legacy device
// (Sound_Hardware.h), the file layer (MapReadPath) and the console.
//
// Threads: everything here belongs to the main thread, except Audio_PrepareSound for a sound of a
// loading audio group, which runs on that group's load thread and writes only its own asset.
#pragma once
#include "Sound/Audio_Array.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"

#include <atomic>
#include <cstdint>

class SoundHardware;
class CAudioEmitter;
struct CAudioVoice;

// --- Run-wide settings --------------------------------------------------------------------------
// Audio switched off: the command line's "-noaudio" switch, set before the game data loads; also
// set when the sound device's start finds no device to open (before preparation).
extern bool& g_fNoAudio;
// The audio engine in use: the game options' flag, set by the options reader before SOND is read.
// Audio_Init clears it when audio is switched off.
extern bool& g_UseNewAudio;
inline bool Audio_EngineActive()
{
    return !g_fNoAudio && g_UseNewAudio;
}

// --- Sound ids --------------------------------------------------------------------------------------
constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_VOICE_BASE = 400000;
constexpr int32_t AUDIO_DEFAULT_CHANNELS = 128;
// The AL buffer field of an asset: 0 none made, all bits set deleted (and freshly constructed).
constexpr uint32_t AUDIO_NO_BUFFER = 0xFFFFFFFFu;

inline bool Audio_IsQueueId(int32_t id)
{
    return static_cast<uint32_t>(id) - uint32_t(AUDIO_QUEUE_BASE) <= 99999u;
}

// One sound of the audio engine: a game sound, a buffer sound, a play queue or a stream.
struct CSoundAsset
{
    char* fileName = nullptr;       // owned
    float gain = 1.0f;
    float pitch = 1.0f;
    const uint8_t* audoEntry = nullptr; // the size word of its AUDO entry; the bytes follow
    int32_t sourceBufferId = -1;
    uint32_t sourceBufferSerial = 0; // which buffer held that id when this sound marked it
    int32_t audioId = 0;
    uint32_t alBuffer = AUDIO_NO_BUFFER;
    float gainStep = 0.0f;
    int32_t fadeSteps = 0;
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decompressOnLoad = 0;
    const uint8_t* compressedData = nullptr; // in the game data or a group file; not owned
    int32_t compressedSize = 0;
    char* streamFileName = nullptr; // owned; the mapped path found at first use
    float length = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalFrames = 0;
    float startOffset = 0.0f;
    int32_t audioGroup = 0;
    int32_t queueDataType = 0;
    int32_t queueChannelLayout = 0;
    // A play queue's voice, named by its slot and voice id: the slot may be given to another
    // sound, and a channel-count change deletes it (Audio_QueueVoice checks both).
    int32_t queueVoiceIndex = -1;
    int32_t queueVoiceId = 0;
    uint8_t isQueue = 0;

    CSoundAsset() = default;
    ~CSoundAsset() { Release(); }
    CSoundAsset(const CSoundAsset&) = delete;
    CSoundAsset& operator=(const CSoundAsset&) = delete;

    // Sets the gain while a sync group's worker may be reading it (it loads the field atomically,
    // so every store after the sound can join a group goes through here).
    void SetGain(float g) { std::atomic_ref<float>(gain).store(g, std::memory_order_relaxed); }

    // Fills the asset from a 36-byte SOND entry; strings resolve against `base` (size `baseSize`).
    void Load(const uint8_t* entry, const uint8_t* base, uint32_t baseSize);
    // Frees the names and the AL buffer; the compressed bytes belong to the data they lie in.
    void Release();
    bool IsOgg() const { return streamed || compressed; }
};

// One playing instance of a sound on one source; voice i always plays on source i.
struct CAudioVoice
{
    uint8_t loop = 0;
    uint8_t playing = 0;
    int32_t stopping = 0; // 0 none, 1 soft stop asked, 2 its hard stop made
    uint8_t ogg = 0;
    uint8_t stopRequest = 0;
    int32_t sourceIndex = 0;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t fadeSteps = 0;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

// --- Tables (static lifetime; emptied by Audio_Quit) ------------------------------------------
AudioArray<CSoundAsset>& Audio_SoundTable();
AudioArray<CSoundAsset>& Audio_BufferSoundTable();
AudioArray<CSoundAsset>& Audio_QueueTable();
AudioArray<CSoundAsset>& Audio_StreamTable();
AudioArray<CAudioVoice>& Audio_VoiceTable();
int32_t Audio_SourceCount();
uint32_t Audio_Source(int32_t index); // 0 outside the pool
int32_t Audio_ChannelLimit();
int32_t Audio_NextVoiceId();

// --- The sound subsystem's frame (SoundSystem_Init, SoundSystem_InitStub and SoundSystem_Quit are
// declared with the start-up steps in Sound_Readers.h and Sound_Startup.h) ---------------------
void SoundTick();
SoundHardware* SoundSystem_Hardware();

// --- Engine start and shutdown ---------------------------------------------------------------
void Audio_Init(SoundHardware* device);
void Audio_CreateSources(int32_t count);
void Audio_Quit();
// Empties the sound, voice, name, buffer-sound, queue and stream tables (the end of Audio_Quit).
void Audio_FreeSoundTables();
// Whether every length inside a WAV (RIFF chunks) or AU (data size) file image stays inside it.
// ALUT trusts them and allocates what they claim, gigabytes from a few bytes.
bool Audio_FileImageLengthsFit(const void* data, int32_t size);

// --- Chunk readers ------------------------------------------------------------------------------------
// `body` and `length` are the chunk body; offsets count from `base`, the first byte of the data
// (the game data's "FORM" tag, or an audio group file), which is `baseSize` bytes long. Offsets
// that point outside the data, strings without their NUL and counts that overrun the chunk are
// refused with a console line. The loader's three-argument forms (Sound_Readers.h) take the size
// from the game data's FORM length word, which the container check has matched with the file.
bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize, int32_t groupId);

void Audio_PrepareSound(CSoundAsset* sound, int32_t groupId);

// --- Lookups -----------------------------------------------------------------------------------
CSoundAsset* Audio_GetSound(int32_t id);
int32_t Audio_Find(const char* name);
const char* Audio_GetName(int32_t id); // never null; not to be freed
void Audio_CheckALError(const char* context);
// The console of the calling thread's audio messages: the debug console on the main thread; an
// audio group's load thread sets a log of its own, which the main thread prints when it ends.
struct tagIConsole;
tagIConsole* Audio_Console();
void Audio_SetThreadConsole(tagIConsole* console);

// --- Voices and playback ----------------------------------------------------------------------
int32_t Audio_PlaySound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double refDistance, double maxDistance,
                          double factor, int32_t loop, double priority);
int32_t Audio_PlaySoundOn(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority);
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SetChannelCount(int32_t count);
void Audio_Tick();
CAudioVoice* Audio_FindVoice(int32_t voiceId);
CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId);
// Releases a voice after its source has stopped (flags, emitter, queued pieces, buffers).
void Audio_ResetVoice(CAudioVoice* voice);
// True while the voice holds a started sound that is still audible or paused.
bool Audio_IsVoicePlaying(const CAudioVoice* voice);

// The next voice id, taken (ids are never reused within a run).
int32_t Audio_TakeVoiceId();

// --- Steps of the audio tick (Audio_BufferSound.cpp, Audio_Record.cpp) ---------------------------
// Finishes the pieces a play queue's voice has played; nothing for voices of other sounds.
void Audio_ProcessQueue(CAudioVoice* voice, int32_t queueId, bool shutdown);
void Audio_PollQueues();
void Audio_RecordingTick();
