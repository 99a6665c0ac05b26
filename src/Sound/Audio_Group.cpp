// Audio groups: the group list built from the AGRP chunk, loading a group's file on a thread of
// its own, the per-tick step that finishes loads and unloads, group stops and gains.
#include "Sound/Audio_Group.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_Audio.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Data.h"
#include "Sound/Audio_Main.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Moves audio groups between unloaded, loading, loaded and unloading. Load binds the sounds to the
// file through Audio_WAVs and gives the slow part to the group's thread, which comes back here
// through Audio_PrepareGroup; Tick later completes loads and unloads. The sound table is shared
// with that thread, so Audio_SoundReady holds back the sounds it is working on. AudioGroup_Load
// has to create the list and AssignSounds has to count the sounds before Load can succeed, because
// a group with no counted sounds is refused.
void (*AudioGroup_PostEvent)(int32_t mapId, int32_t subtype) = Async_PostEvent;

namespace
{
CAudioGroupList g_groups;

constexpr int32_t kAsyncAudioGroupLoad = 72;

const char* StateName(int32_t s)
{
    switch (s)
    {
    case AUDIOGROUP_UNLOADED:
        return "Unloaded";
    case AUDIOGROUP_LOADING:
        return "Loading...";
    case AUDIOGROUP_LOADED:
        return "Loaded";
    case AUDIOGROUP_UNLOADING:
        return "Unloading...";
    }
    return "?";
}

// The group's data is about to go: delete each sound's buffer and forget every pointer into the
// file block, so that nothing reads freed memory until a new load binds the sounds again.
void ReleaseGroupSounds(CAudioGroup* g)
{
    for (int32_t i = 0; i < g->storedCount; ++i)
    {
        CSoundAsset* s = g->sounds[i];
        if (!s) continue;
        // CSoundAsset::Load starts a sound with buffer 0, and AUDIO_NO_BUFFER marks a released
        // one, so a sound that was bound but not prepared passes through here without an OpenAL
        // delete.
        if (s->alBuffer != AUDIO_NO_BUFFER && s->alBuffer != 0 && AudioDev_IsBuffer(s->alBuffer))
            AudioDev_DeleteBuffers(1, &s->alBuffer);
        s->alBuffer = AUDIO_NO_BUFFER;
        s->audoEntry = nullptr;
        s->compressedData = nullptr;
        s->compressedSize = 0;
    }
}

// Run ReleaseGroupSounds first if sounds are bound: their audoEntry and compressedData point into
// this block.
void FreeFileBlock(CAudioGroup* g)
{
    MemoryManager_Free(g->fileBlock);
    g->fileBlock = nullptr;
    g->fileSize = 0;
}

// The load thread never prints: its messages gather in the group's log, which only it touches
// until the main thread has seen it end.
class GroupLogConsole : public tagIConsole
{
  public:
    explicit GroupLogConsole(CAudioGroup* group) : m_group(group) {}
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[1024];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n <= 0) return;
        // vsnprintf returns the length the whole text needs, so a message of 1500 characters gives
        // 1500 and is cut to the 1023 that fit.
        if (n >= int(sizeof line)) n = int(sizeof line) - 1;
        // logLength leaves out the terminator, so the next message overwrites it and the log stays
        // one string: 10 characters plus 5 new ones need 16 bytes.
        m_group->log = static_cast<char*>(MM_Realloc(m_group->log, size_t(m_group->logLength + n + 1)));
        std::memcpy(m_group->log + m_group->logLength, line, size_t(n) + 1);
        m_group->logLength += n;
    }

  private:
    CAudioGroup* m_group;
};

int AudioGroup_LoadThread(Thread* thread)
{
    auto* group = static_cast<CAudioGroup*>(thread->userData);
    GroupLogConsole log(group);
    Audio_SetThreadConsole(&log);
    Audio_PrepareGroup(group->id);
    // The console object lives on this stack frame, so the thread must stop pointing at it before
    // returning.
    Audio_SetThreadConsole(nullptr);
    return 0;
}

void FlushLog(CAudioGroup* g)
{
    if (g->log) DebugConsole->Output("%s", g->log);
    MemoryManager_Free(g->log);
    g->log = nullptr;
    g->logLength = 0;
}
} // namespace

CAudioGroupList& Audio_GroupList()
{
    return g_groups;
}

// --- One group ---------------------------------------------------------------------------------------

void CAudioGroup::SetName(const char* text)
{
    // The old name is freed before text is read, so text must not be the group's own name. Null
    // text leaves the group nameless.
    MemoryManager_Free(name);
    name = nullptr;
    if (!text) return;
    size_t n = std::strlen(text) + 1;
    name = static_cast<char*>(MM_Alloc(n, true));
    std::memcpy(name, text, n);
}

void CAudioGroup::SetState(int32_t s)
{
    if (s == state) return;
    state = s;
    DebugConsole->Output("Audio group %d -> %s\n", id, StateName(s));
}

bool CAudioGroup::StartLoadThread()
{
    if (!thread) thread = Audio_New<Thread>();
    // A thread object is started again only from state 0, after its last load has ended.
    thread->Wait();
    return thread->Start(AudioGroup_LoadThread, this);
}

// May give 100 while the group is still loading, because the state changes in a later Tick.
// Unloading counts as 0.
int32_t CAudioGroup::GetProgress() const
{
    if (state == AUDIOGROUP_LOADED) return 100;
    if (state == AUDIOGROUP_LOADING) return thread ? progress.load() : 0;
    return 0;
}

// A whole percentage, rounded down: with 7 sounds the third step stores 300 / 7 = 42.
void CAudioGroup::StepProgress()
{
    ++preparedCount;
    if (soundCount > 0) progress.store(preparedCount * 100 / soundCount);
}

void CAudioGroup::Free()
{
    // The thread uses this group and its file block, so it must end before anything below is
    // freed. Messages still in the log are dropped unprinted.
    if (thread)
    {
        thread->Wait();
        Audio_Delete(thread);
        thread = nullptr;
    }
    MemoryManager_Free(sounds);
    sounds = nullptr;
    FreeFileBlock(this);
    MemoryManager_Free(name);
    name = nullptr;
    MemoryManager_Free(log);
    log = nullptr;
    logLength = 0;
    soundCount = 0;
    storedCount = 0;
}

// --- The list ---------------------------------------------------------------------------------------

void CAudioGroupList::Create(int32_t count)
{
    Destroy();
    if (count <= 0) return;
    m_groups = static_cast<CAudioGroup**>(MM_Alloc(sizeof(CAudioGroup*) * static_cast<size_t>(count), true));
    for (int32_t i = 0; i < count; ++i)
        m_groups[i] = Audio_New<CAudioGroup>(i);
    m_length = count;
}

// The first pass counts, so that the second can allocate each array at its exact size. With two
// groups, sounds of groups 0, 1, 1 and 9 give counts of 1 and 2; the last is in no list, since Get
// returns null for 9. Counting continues from the 0 of a new group, so this belongs once after
// Create.
void CAudioGroupList::AssignSounds(AudioArray<CSoundAsset>& table)
{
    if (m_length == 0) return;
    for (int32_t i = 0; i < table.Length(); ++i)
        if (CSoundAsset* s = table.Get(i))
            if (CAudioGroup* g = Get(s->audioGroup)) ++g->soundCount;
    for (int32_t i = 0; i < table.Length(); ++i)
    {
        CSoundAsset* s = table.Get(i);
        CAudioGroup* g = s ? Get(s->audioGroup) : nullptr;
        if (!g) continue;
        if (!g->sounds)
            g->sounds = static_cast<CSoundAsset**>(
                MM_Alloc(sizeof(CSoundAsset*) * static_cast<size_t>(g->soundCount), true));
        if (g->storedCount < g->soundCount) g->sounds[g->storedCount++] = s;
    }
}

bool CAudioGroupList::Load(int32_t id)
{
    CAudioGroup* g = Get(id);
    // Requiring the unloaded state also refuses a second request while a load or unload is under
    // way.
    if (id == 0 || !g || g->soundCount <= 0 || g->state != AUDIOGROUP_UNLOADED) return false;
    char fileName[128];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", id);
    int32_t size = 0;
    uint8_t* file = ProgramArea_ReadFile(fileName, &size);
    if (!file)
    {
        DebugConsole->Output("Failed to load %s\n", fileName);
        return false;
    }
    uint32_t usize = size > 0 ? static_cast<uint32_t>(size) : 0u;
    // The size test comes first, so that the tag at 8 and the length at 12 are read inside the
    // file.
    bool wellFormed = usize >= 16 && AudioData_U32(file + 12) != 0 && std::memcmp(file + 8, "AUDO", 4) == 0;
    if (wellFormed)
    {
        // The chunk may claim more than the file holds; its entries are checked against the file.
        uint32_t chunk = AudioData_U32(file + 12);
        // A claim of 2000 bytes in a file of 1000 becomes 984.
        if (chunk > usize - 16) chunk = usize - 16;
        wellFormed = Audio_WAVs(file + 16, chunk, file, usize, id);
    }
    if (!wellFormed)
    {
        DebugConsole->Output("Format error loading %s\n", fileName);
        // Audio_WAVs returns false before it binds a sound, so nothing points into the block freed
        // here.
        MemoryManager_Free(file);
        return false;
    }
    // File, state and counters are set before the thread starts, as it may run before Start
    // returns.
    g->fileBlock = file;
    g->fileSize = size;
    g->SetState(AUDIOGROUP_LOADING);
    g->preparedCount = 0;
    g->progress.store(0);
    if (!g->StartLoadThread())
    {
        // No thread: the sounds were never prepared, so the group must not count as loaded.
        DebugConsole->Output("Failed to start the load thread of %s\n", fileName);
        ReleaseGroupSounds(g);
        FreeFileBlock(g);
        g->SetState(AUDIOGROUP_UNLOADED);
        return false;
    }
    return true;
}

// True means the unload has begun, not that the memory is free. Until Tick has freed it, further
// Load and Unload calls return false.
bool CAudioGroupList::Unload(int32_t id)
{
    CAudioGroup* g = Get(id);
    if (id == 0 || !g || g->state != AUDIOGROUP_LOADED) return false;
    g->SetState(AUDIOGROUP_UNLOADING);
    Audio_StopGroup(id);
    return true;
}

bool CAudioGroupList::IsLoaded(int32_t id) const
{
    if (id == 0) return true;
    CAudioGroup* g = Get(id);
    return g && g->state == AUDIOGROUP_LOADED;
}

double CAudioGroupList::GetProgress(int32_t id) const
{
    if (id == 0) return 100.0;
    CAudioGroup* g = Get(id);
    return g ? g->GetProgress() : 0.0;
}

const char* CAudioGroupList::GetName(int32_t id) const
{
    CAudioGroup* g = Get(id);
    return g ? g->name : "<undefined>";
}

void CAudioGroupList::Tick()
{
    for (int32_t id = 1; id < m_length; ++id)
    {
        CAudioGroup* g = m_groups[id];
        if (!g) continue;
        if (g->state == AUDIOGROUP_UNLOADING)
        {
            if (!Audio_IsGroupSilent(id)) continue;
            ReleaseGroupSounds(g);
            FreeFileBlock(g);
            g->SetState(AUDIOGROUP_UNLOADED);
        }
        else if (g->state == AUDIOGROUP_LOADING)
        {
            // The running flag clears after the thread's last write (acquire on this read).
            if (!g->thread || g->thread->running.load(std::memory_order_acquire)) continue;
            // The log is touched after the thread has ended, and the state is set before the event
            // is posted, so the group already counts as loaded by then.
            g->thread->Wait();
            FlushLog(g);
            g->SetState(AUDIOGROUP_LOADED);
            int map = DsMap_CreateFromTriples(2, "type", 0.0, "audiogroup_load", "group_id", double(id),
                                              static_cast<const char*>(nullptr));
            AudioGroup_PostEvent(map, kAsyncAudioGroupLoad);
        }
    }
}

// Deleting a group waits for its load thread. Those threads walk the sound table, so the table
// must outlive this call.
void CAudioGroupList::Destroy()
{
    for (int32_t i = 0; i < m_length; ++i)
        Audio_Delete(m_groups[i]);
    MemoryManager_Free(m_groups);
    m_groups = nullptr;
    m_length = 0;
}

// --- Engine operations on groups --------------------------------------------------------------------

bool Audio_SoundReady(const CSoundAsset* sound)
{
    // Loading is the one state that holds a sound back. A sound of an unloaded group counts as
    // ready, so a true result does not promise data to play.
    if (!sound) return false;
    const CAudioGroup* g = g_groups.Get(sound->audioGroup);
    return !g || g->state != AUDIOGROUP_LOADING;
}

namespace
{
// Voices that hold a started sound of the group.
template <typename F> void ForGroupVoices(int32_t id, F op)
{
    AudioArray<CAudioVoice>& voices = Audio_VoiceTable();
    for (int32_t i = 0; i < voices.Length(); ++i)
    {
        CAudioVoice* v = voices.Get(i);
        if (!v->playing) continue;
        const CSoundAsset* s = Audio_GetSound(v->soundId);
        if (s && s->audioGroup == id) op(v);
    }
}
} // namespace

void Audio_StopGroup(int32_t id)
{
    if (!Audio_EngineActive()) return;
    ForGroupVoices(id, [](CAudioVoice* v) { Audio_StopVoice(v, false); });
}

// Goes through playing voices but passes the sound's id: two voices of one sound repeat the same
// call, and a sound with no playing voice is not reached.
void Audio_SetGroupGain(int32_t id, float gain, int32_t ms)
{
    if (!Audio_EngineActive()) return;
    ForGroupVoices(id, [&](CAudioVoice* v) { Audio_SetGain(v->soundId, gain, ms); });
}

bool Audio_IsGroupSilent(int32_t id)
{
    bool silent = true;
    ForGroupVoices(id, [&](CAudioVoice*) { silent = false; });
    return silent;
}

// Selects sounds by the same group test that AssignSounds counts with, and steps the progress even
// when a sound could not be prepared, so the percentage still reaches 100.
void Audio_PrepareGroup(int32_t id)
{
    AudioArray<CSoundAsset>& sounds = Audio_SoundTable();
    CAudioGroup* g = g_groups.Get(id);
    for (int32_t i = 0; i < sounds.Length(); ++i)
    {
        CSoundAsset* s = sounds.Get(i);
        if (!s || s->audioGroup != id) continue;
        Audio_PrepareSound(s, id);
        if (g) g->StepProgress();
    }
}

// --- The AGRP chunk ---------------------------------------------------------------------------------

bool AudioGroup_ReadChunk(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                          void (*visit)(int32_t index, const char* name, void* user), void* user)
{
    // Each slot after the count holds the offset of an entry, which in turn holds the offset of
    // the name; 0 at either level means no name. Visits happen during the checks, so earlier
    // groups may have been visited when a later one fails.
    AudioData data{base, baseSize};
    uint32_t n = 0;
    if (!AudioData_ReadCount(body, length, &n))
    {
        DebugConsole->Output("AudioGroup_Load: AGRP chunk too short for its group list\n");
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t entry = AudioData_U32(body + 4 + 4 * i);
        const char* name = nullptr;
        if (entry != 0)
        {
            if (!data.Holds(entry, 4))
            {
                DebugConsole->Output("AudioGroup_Load: entry of group %u lies outside the data\n", i);
                return false;
            }
            uint32_t nameAt = AudioData_U32(base + entry);
            if (nameAt != 0 && !(name = data.String(nameAt)))
            {
                DebugConsole->Output("AudioGroup_Load: name of group %u lies outside the data\n", i);
                return false;
            }
        }
        if (visit) visit(static_cast<int32_t>(i), name, user);
    }
    return true;
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize)
{
    DebugConsole->Output("AudioGroup_Load()\n");
    // Check the whole chunk before the list is built: a broken chunk leaves no groups.
    if (!AudioGroup_ReadChunk(body, length, base, baseSize, nullptr, nullptr)) return false;
    g_groups.Create(static_cast<int32_t>(AudioData_U32(body)));
    return AudioGroup_ReadChunk(
        body, length, base, baseSize,
        [](int32_t index, const char* name, void*)
        {
            if (CAudioGroup* g = g_groups.Get(index)) g->SetName(name);
        },
        nullptr);
}

bool AudioGroup_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    return AudioGroup_Load(body, length, base, AudioData_ContainerSize(base));
}
