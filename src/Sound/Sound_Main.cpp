// The legacy sound table and its records (see Sound_Main.h).
#include "Sound/Sound_Main.h"

#include "Code/Code_Console.h"
#include "Code/Code_NameTable.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Array.h"
#include "Sound/Audio_Data.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"
#include "Support/Support_File.h"
#include "Support/Support_Stream.h"

#include <cstring>

namespace
{
// Keeps the legacy sounds as a table of records and names sharing one index, and turns records
// into hardware sounds. Game data arrives in order: Sound_Init builds records from SOND, Wave_Init
// ties them to their bytes in AUDO, and Sound_Prepare then creates the hardware sounds of
// preloaded records. Sounds added at run time read a file into a stream the record owns instead.
// Deleting a sound leaves a hole, so the other indexes stay valid.
int32_t g_count = 0;
AudioArray<CSound> g_records;
CNameTable g_names; // the slots' names, for Sound_Find

// Null stays null, so absent strings pass straight through. The copy belongs to the caller and is
// released with MemoryManager_Free.
char* CopyText(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(p, text, n);
    return p;
}

// The count and both tables always change together.
void SetCount(int32_t n)
{
    g_records.SetLength(n);
    g_names.SetLength(n);
    g_count = n;
}

bool ValidIndex(int32_t index)
{
    return index >= 0 && index < g_count;
}
} // namespace

// --- CSound -----------------------------------------------------------------------------------------

CSound::CSound()
{
    // Clear frees through the record's pointers and tests hardwareSound, so those members need
    // starting values before this body runs.
    Clear();
}

CSound::~CSound()
{
    Clear();
}

// Returns the record to its empty state and releases what it owns: both texts, the stream and the
// hardware sound. Pointers are nulled after freeing because the loaders and the destructor call
// this again.
void CSound::Clear()
{
    kind = -1;
    MemoryManager_Free(extension);
    extension = nullptr;
    MemoryManager_Free(fileName);
    fileName = nullptr;
    volume = 1.0;
    effects = 0;
    pan = 0.0;
    preload = true;
    delete stream;
    stream = nullptr;
    FreeHardwareSound();
}

// Reads the words after the name, which Sound_Init handles itself. `entry` must have 36 readable
// bytes. No audio is attached here: waveIndex is merely noted, and Wave_Init resolves it later.
bool CSound::LoadFromEntry(const uint8_t* entry, const uint8_t* base, uint32_t baseSize)
{
    Clear();
    AudioData data{base, baseSize};
    kind = static_cast<int32_t>(AudioData_U32(entry + 4));
    uint32_t extAt = AudioData_U32(entry + 8);
    uint32_t fileAt = AudioData_U32(entry + 12);
    extension = extAt ? CopyText(data.String(extAt)) : nullptr;
    fileName = fileAt ? CopyText(data.String(fileAt)) : nullptr;
    effects = static_cast<int32_t>(AudioData_U32(entry + 16));
    float v;
    float p;
    // Copying the bits reads the float without needing `entry` to be aligned for one.
    std::memcpy(&v, entry + 20, 4);
    std::memcpy(&p, entry + 24, 4);
    volume = v;
    pan = p;
    preload = AudioData_U32(entry + 28) != 0;
    waveIndex = static_cast<int32_t>(AudioData_U32(entry + 32));
    return true;
}

// Clears first, so a refused path leaves an empty record rather than the old sound.
bool CSound::LoadFromFile(const char* path, int32_t newKind, bool newPreload)
{
    Clear();
    // Test the file the load will read (save area, then program area): the raw path would name a
    // file beside the working folder, which the stream never reads.
    if (!path || (!SaveArea_FileExists(path) && !ProgramArea_FileExists(path))) return false;
    char* ext = FilePath_GetExtension(path);
    extension = CopyText(ext ? ext : "");
    MemoryManager_Free(ext);
    fileName = FilePath_GetName(path);
    // The record owns this stream until Clear deletes it; a sound that is not preloaded needs it
    // later, when GetHardwareSound first asks.
    stream = new ByteStream();
    stream->LoadFromFile(path, 0);
    kind = newKind;
    preload = newPreload;
    if (preload) CreateHardwareSound();
    return true;
}

void CSound::Prepare()
{
    if (preload) CreateHardwareSound();
}

int32_t CSound::CreateHardwareSound()
{
    // The comparison is case-sensitive and covers the first four characters of the extension. Kind
    // 0 is excluded, so an .mp3 of that kind goes on to the sample path below.
    if (kind != 0 && extension && std::strncmp(extension, ".mp3", 4) == 0)
    {
        // Music: a slot of its kind without a sample; volume, effects and pan are not applied.
        hardwareSound = SoundSystem_LoadFromWave(nullptr, kind);
        return hardwareSound;
    }
    // A cleared record has kind -1 and matches neither branch, so it gets no hardware sound.
    if (kind >= 0 && kind != 3)
    {
        // With no bytes to load, hardwareSound is returned unchanged. This is why Wave_Init has to
        // come before Sound_Prepare.
        if (!waveData && !stream) return hardwareSound;
        hardwareSound = waveData ? SoundSystem_LoadFromWave(waveData, kind)
                                 : SoundSystem_LoadFromStream(stream->GetData(), stream->GetSize(), kind);
    }
    else if (kind == 3)
    {
        hardwareSound = SoundSystem_LoadFromWave(nullptr, 3);
    }
    if (hardwareSound >= 0)
    {
        if (effects > 0) SoundSystem_SetEffects(hardwareSound, effects);
        SoundSystem_SetVolume(hardwareSound, volume, 0);
        SoundSystem_SetPan(hardwareSound, pan);
    }
    return hardwareSound;
}

int32_t CSound::GetHardwareSound()
{
    // Creates on first use for sounds that are not preloaded; after a failure the value stays
    // negative, so the next call tries again.
    if (hardwareSound < 0) CreateHardwareSound();
    return hardwareSound;
}

void CSound::FreeHardwareSound()
{
    if (hardwareSound >= 0) SoundSystem_FreeSound(hardwareSound);
    // The -1 makes a repeated call harmless and lets GetHardwareSound create the sound anew.
    hardwareSound = -1;
}

// --- The table --------------------------------------------------------------------------------------

void Sound_Reset()
{
    SetCount(0);
}

// Fills the table from a SOND body. When the count cannot be read, the existing table is left
// alone; once it has been read, a missing entry costs just its own record.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize)
{
    DebugConsole->Output("Sound_Init()\n");
    uint32_t n = 0;
    if (!AudioData_ReadCount(body, length, &n))
    {
        DebugConsole->Output("Sound_Init: SOND chunk too short for its sound list\n");
        return false;
    }
    SetCount(static_cast<int32_t>(n));
    AudioData data{base, baseSize};
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i)
    {
        CSound* record = nullptr;
        const char* name = nullptr;
        if (const uint8_t* entry = data.SoundEntry(body, i, "Sound_Init", &ok))
        {
            uint32_t nameAt = AudioData_U32(entry);
            record = Audio_New<CSound>();
            record->LoadFromEntry(entry, base, baseSize);
            name = nameAt ? data.String(nameAt) : nullptr;
        }
        Audio_Delete(g_records.Slot(static_cast<int32_t>(i)));
        // An absent entry stores null and still uses up its index, so later sounds keep the
        // numbers the data gave them.
        g_records.Slot(static_cast<int32_t>(i)) = record;
        g_names.Set(static_cast<int32_t>(i), name);
    }
    return ok;
}

bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize)
{
    DebugConsole->Output("Wave_Init()\n");
    uint32_t m = 0;
    if (!AudioData_ReadCount(body, length, &m))
    {
        DebugConsole->Output("Wave_Init: AUDO chunk too short for its entry list\n");
        return false;
    }
    AudioData data{base, baseSize};
    for (int32_t i = 0; i < g_count; ++i)
    {
        CSound* s = g_records.Get(i);
        if (!s) continue;
        // Dropped before the checks, so a sound that fails them does not keep a pointer from an
        // earlier call.
        s->waveData = nullptr;
        if (s->waveIndex < 0 || static_cast<uint32_t>(s->waveIndex) >= m) continue;
        // Skips the count word: waveIndex 3 reads its offset at byte 16 of the body.
        uint32_t at = AudioData_U32(body + 4 + 4 * static_cast<uint32_t>(s->waveIndex));
        if (at == 0) continue;
        // The order matters: the size word must lie inside the data before it is read, and its
        // value is tested before the bytes behind it. The limit keeps the size within a signed
        // 32-bit integer.
        if (!data.Holds(at, 4) || AudioData_U32(base + at) > 0x7FFFFFFFu || !data.Holds(at + 4, AudioData_U32(base + at)))
        {
            DebugConsole->Output("Wave_Init: audio entry %d of sound %d lies outside the data\n", s->waveIndex, i);
            continue;
        }
        // Points at the size word, which SoundSystem_LoadFromWave expects. The bytes are borrowed,
        // so the game data must outlive the record's use of them.
        s->waveData = base + at;
    }
    return true;
}

// For callers without a size: it is taken from the container at `base`, which must therefore be
// the start of the game data.
bool Sound_Init(uint8_t* body, uint32_t length, uint8_t* base)
{
    return Sound_Init(static_cast<const uint8_t*>(body), length, static_cast<const uint8_t*>(base), AudioData_ContainerSize(base));
}

bool Wave_Init(uint8_t* body, uint32_t length, uint8_t* base)
{
    return Wave_Init(static_cast<const uint8_t*>(body), length, static_cast<const uint8_t*>(base), AudioData_ContainerSize(base));
}

bool Sound_Prepare()
{
    for (int32_t i = 0; i < g_count; ++i)
        if (CSound* s = g_records.Get(i)) s->Prepare();
    return true;
}

// Appends at the end even when deleted slots exist, and uses the path as the name. With 5 sounds,
// a failed load returns -1 but the count is still 6.
int32_t Sound_Add(const char* path, int32_t kind, bool preload)
{
    int32_t index = g_count;
    SetCount(g_count + 1);
    g_names.Set(index, path);
    CSound* record = Audio_New<CSound>();
    g_records.Slot(index) = record;
    // A failed load keeps its index, name and empty record.
    return record->LoadFromFile(path, kind, preload) ? index : -1;
}

bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload)
{
    // Tests the range, not existence, so a deleted slot can be filled again. The name is not
    // touched, and the old record is gone even if the new load fails.
    if (!ValidIndex(index)) return false;
    Audio_Delete(g_records.Slot(index));
    CSound* record = Audio_New<CSound>();
    g_records.Slot(index) = record;
    return record->LoadFromFile(path, kind, preload);
}

bool Sound_Delete(int32_t index)
{
    if (!Sound_Exists(index)) return false;
    Audio_Delete(g_records.Slot(index));
    // Nulling the slot is what makes Sound_Exists false, and it keeps Sound_FreeAll from deleting
    // the record twice.
    g_records.Slot(index) = nullptr;
    g_names.Set(index, nullptr);
    return true;
}

bool Sound_Exists(int32_t index)
{
    return ValidIndex(index) && g_records.Get(index) != nullptr;
}

CSound* Sound_Data(int32_t index)
{
    return ValidIndex(index) ? g_records.Get(index) : nullptr;
}

// Both results are fresh copies, the "<undefined>" text included, so the caller can free either in
// the same way.
char* Sound_GetName(int32_t index)
{
    if (!Sound_Exists(index)) return CopyText("<undefined>");
    return CopyText(g_names.Get(index));
}

int32_t Sound_Count()
{
    return g_count;
}

int32_t Sound_Find(const char* name)
{
    return g_names.Find(name, Sound_Exists);
}

void Sound_FreeAll()
{
    // Walks the array's own length, not g_count, which keeps its old value after this; a second
    // call therefore finds no records.
    for (int32_t i = 0; i < g_records.Length(); ++i)
    {
        Audio_Delete(g_records.Slot(i));
        g_records.Slot(i) = nullptr;
    }
    g_records.SetLength(0);
    // The count waits for the next Sound_Reset, but the names go now: with no record left no
    // lookup reads them, and nothing else would free them once the run has ended.
    g_names.Free();
}
