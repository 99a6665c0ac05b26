// Audio groups: sounds whose data lives in a file of their own ("audiogroup%d.dat"), loaded and
// unloaded at run time. Group 0 is built in and always loaded. A load reads the file and binds
// the group's sounds to their entries on the main thread, then prepares them (decoding, OpenAL
// buffers) on a load thread of the group's own; the first audio tick after that thread has ended
// marks the group loaded and posts the asynchronous event 72 ("audiogroup_load"). An unload
// soft-stops the group's voices; the first tick in which none of them plays frees the buffers and
// the file. Also the AGRP chunk reader.
//
// Threads: only the main thread writes a group's state. The load thread writes the playable form
// of the group's own sounds and the progress (atomic); the main thread reads those only after the
// thread's running flag (release by the thread, acquire here) has cleared. While a group is
// loading its sounds count as not ready (Audio_SoundReady).
#pragma once
#include "Sound/Audio_Array.h"
#include "Sound/Sound_Readers.h"

#include <atomic>
#include <cstdint>

struct CSoundAsset;
class Thread;

enum AudioGroupState : int32_t
{
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

class CAudioGroup
{
  public:
    explicit CAudioGroup(int32_t groupId) : id(groupId) {}
    ~CAudioGroup() { Free(); }
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    void SetName(const char* text);
    void SetState(int32_t s);
    bool StartLoadThread();
    int32_t GetProgress() const;
    void StepProgress(); // load thread
    // Waits for a load thread still running, then frees the thread, list, file and name.
    void Free();

    int32_t state = AUDIOGROUP_UNLOADED;
    int32_t id;
    int32_t soundCount = 0;
    int32_t storedCount = 0;
    int32_t preparedCount = 0; // load thread only while loading
    std::atomic<int32_t> progress{0};
    uint8_t* fileBlock = nullptr;
    int32_t fileSize = 0;
    char* name = nullptr;
    Thread* thread = nullptr;
    CSoundAsset** sounds = nullptr;
    char* log = nullptr; // the load thread's messages, printed by the main thread once it ends
    int32_t logLength = 0;
};

class CAudioGroupList
{
  public:
    ~CAudioGroupList() { Destroy(); }
    void Create(int32_t count);
    int32_t Length() const { return m_length; }
    bool HasGroups() const { return m_length > 0; }
    CAudioGroup* Get(int32_t id) const { return (id >= 0 && id < m_length) ? m_groups[id] : nullptr; }
    void AssignSounds(AudioArray<CSoundAsset>& sounds);
    bool Load(int32_t id);
    bool Unload(int32_t id);
    bool IsLoaded(int32_t id) const;
    double GetProgress(int32_t id) const;
    const char* GetName(int32_t id) const; // null for a group without a name
    void Tick();
    void Destroy();

  private:
    CAudioGroup** m_groups = nullptr;
    int32_t m_length = 0;
};

CAudioGroupList& Audio_GroupList();

// False while the sound's group is loading: its playable form belongs to the load thread.
bool Audio_SoundReady(const CSoundAsset* sound);
void Audio_StopGroup(int32_t id);
void Audio_SetGroupGain(int32_t id, float gain, int32_t ms);
bool Audio_IsGroupSilent(int32_t id);
void Audio_PrepareGroup(int32_t id);

// Where a finished load posts its event map (the asynchronous list; tests may listen instead).
extern void (*AudioGroup_PostEvent)(int32_t mapId, int32_t subtype);

// The AGRP reader: `body`/`length` the chunk body, offsets from `base` (`baseSize` bytes).
bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize);

// Walks an AGRP body: calls `visit` with each group index and its name (null for none). False,
// with a console line, when a count, offset or name lies outside the data.
bool AudioGroup_ReadChunk(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                          void (*visit)(int32_t index, const char* name, void* user), void* user);
