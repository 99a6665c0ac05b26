// Sound assets, the SOND and AUDO readers, preparation, lookups, and the engine's start and
// shutdown. Voices and the per-frame update are in Audio_Voice.cpp.
#include "Sound/Audio_Main.h"
#include "Code/Code_Console.h"
#include "Code/Code_NameTable.h"
#include "Linux/Platform_Audio.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Data.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Record.h"
#include "Option/Option_Main.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Holds the engine's tables and turns container data into playable sounds. Audio_Load fills the
// sound table, Audio_WAVs binds one group's sounds to their audio entries, and Audio_Prepare then
// makes group 0 playable; a group loaded later takes the same path through Audio_WAVs and
// Audio_PrepareSound. Bound sounds point into the data instead of copying it, so the block must
// stay while they use it. Audio_Init sets up the listener and the source pool, and Audio_Quit
// stops the voices and threads before it frees what they work on.
bool& g_fNoAudio = CommandLine_Switches().noAudio;
bool& g_UseNewAudio = Options.newAudioEngine;

namespace
{
AudioArray<CSoundAsset> g_sounds;
CNameTable g_names; // the slots' names, for Audio_Find
AudioArray<CSoundAsset> g_bufferSounds;
AudioArray<CSoundAsset> g_queues;
AudioArray<CSoundAsset> g_streams;
AudioArray<CAudioVoice> g_voices;
uint32_t* g_sources = nullptr;
int32_t g_sourceCount = 0;
// The channel limit survives an engine restart in the same process; the first start uses 128.
int32_t g_channelLimit = AUDIO_DEFAULT_CHANNELS;

char* CopyText(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(p, text, n);
    return p;
}

void FreeSourcePool()
{
    // Each source lets go of its buffer first, since OpenAL refuses to delete a buffer that a
    // source still holds. With no pool the call does nothing.
    if (!g_sources) return;
    for (int32_t i = 0; i < g_sourceCount; ++i) AudioDev_SourceBuffer(g_sources[i], 0);
    AudioDev_DeleteSources(g_sourceCount, g_sources);
    MemoryManager_Free(g_sources);
    g_sources = nullptr;
    g_sourceCount = 0;
}
} // namespace

// Defined in Audio_Voice.cpp.
void Audio_ClearVoices();

AudioArray<CSoundAsset>& Audio_SoundTable()
{
    return g_sounds;
}
AudioArray<CSoundAsset>& Audio_BufferSoundTable()
{
    return g_bufferSounds;
}
AudioArray<CSoundAsset>& Audio_QueueTable()
{
    return g_queues;
}
AudioArray<CSoundAsset>& Audio_StreamTable()
{
    return g_streams;
}
AudioArray<CAudioVoice>& Audio_VoiceTable()
{
    return g_voices;
}
int32_t Audio_SourceCount()
{
    return g_sourceCount;
}
uint32_t Audio_Source(int32_t index)
{
    return (g_sources && index >= 0 && index < g_sourceCount) ? g_sources[index] : 0;
}
int32_t Audio_ChannelLimit()
{
    return g_channelLimit;
}

// --- Assets ------------------------------------------------------------------------------------------

void CSoundAsset::Load(const uint8_t* entry, const uint8_t* base, uint32_t baseSize)
{
    // The entry must hold 36 bytes, which AudioData::SoundEntry checks: the last field read is the
    // 4 bytes at 32.
    AudioData data{base, baseSize};
    uint32_t fileAt = AudioData_U32(entry + 12);
    MemoryManager_Free(fileName);
    fileName = fileAt ? CopyText(data.String(fileAt)) : nullptr;
    float volume;
    std::memcpy(&volume, entry + 20, 4);
    gain = volume;
    pitch = 1.0f;
    audioId = static_cast<int32_t>(AudioData_U32(entry + 32));
    audioGroup = static_cast<int32_t>(AudioData_U32(entry + 28));
    gainStep = 0.0f;
    fadeSteps = 0;
    audoEntry = nullptr;
    alBuffer = 0;
    length = -1.0f;
    sampleRate = 0;
    channels = 1;
    totalFrames = 0;
    startOffset = 0.0f;
    // The kind picks the path in Audio_PrepareSound: 1 to 100 is streamed and compressed, 102 is
    // compressed but not streamed, 103 is decoded at preparation. Other values, such as 0 or 101,
    // set no flag and are read as a file image.
    int32_t kind = static_cast<int32_t>(AudioData_U32(entry + 4));
    streamed = (kind >= 1 && kind <= 100) ? 1 : 0;
    compressed = (kind >= 1 && kind <= 100) || kind == 102 ? 1 : 0;
    decompressOnLoad = kind == 103 ? 1 : 0;
    compressedData = nullptr;
    compressedSize = 0;
    MemoryManager_Free(streamFileName);
    streamFileName = nullptr;
}

void CSoundAsset::Release()
{
    MemoryManager_Free(fileName);
    fileName = nullptr;
    MemoryManager_Free(streamFileName);
    streamFileName = nullptr;
    if (alBuffer != 0 && alBuffer != AUDIO_NO_BUFFER && AudioDev_IsBuffer(alBuffer))
    {
        AudioDev_DeleteBuffers(1, &alBuffer);
        alBuffer = AUDIO_NO_BUFFER;
    }
    queueVoiceIndex = -1;
    queueVoiceId = 0;
}

// --- Readers -----------------------------------------------------------------------------------------

bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize)
{
    DebugConsole->Output("Audio_Load()\n");
    uint32_t n = 0;
    if (!AudioData_ReadCount(body, length, &n))
    {
        DebugConsole->Output("Audio_Load: SOND chunk too short for its sound list\n");
        return false;
    }
    AudioData data{base, baseSize};
    g_sounds.SetLength(static_cast<int32_t>(n));
    g_names.SetLength(static_cast<int32_t>(n));
    bool ok = true;
    // A bad entry leaves its slot null and makes the result false, but the loop goes on, so later
    // sounds keep their ids. An offset of 0 is an empty slot, not an error.
    for (uint32_t i = 0; i < n; ++i)
    {
        CSoundAsset* sound = nullptr;
        const char* name = nullptr;
        if (const uint8_t* entry = data.SoundEntry(body, i, "Audio_Load", &ok))
        {
            uint32_t nameAt = AudioData_U32(entry);
            uint32_t fileAt = AudioData_U32(entry + 12);
            // Checked here because CSoundAsset::Load has no way to report a bad file name.
            if ((nameAt && !data.String(nameAt)) || (fileAt && !data.String(fileAt)))
            {
                DebugConsole->Output("Audio_Load: a name of sound %u lies outside the data\n", i);
                ok = false;
            }
            else
            {
                sound = Audio_New<CSoundAsset>();
                sound->Load(entry, base, baseSize);
                name = nameAt ? data.String(nameAt) : nullptr;
            }
        }
        Audio_Delete(g_sounds.Slot(i));
        g_sounds.Slot(i) = sound;
        g_names.Set(static_cast<int32_t>(i), name);
    }
    return ok;
}

// Returns false just for a chunk too short for its list, before a sound is touched. A bad entry
// costs its own sound the data, and the result stays true.
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize, int32_t groupId)
{
    DebugConsole->Output("Audio_WAVs()\n");
    // The entry count bounds the offset list; an audio id outside it has no entry.
    uint32_t m = 0;
    if (!AudioData_ReadCount(body, length, &m))
    {
        DebugConsole->Output("Audio_WAVs: AUDO chunk too short for its entry list\n");
        return false;
    }
    AudioData data{base, baseSize};
    bool noGroups = !Audio_GroupList().HasGroups();
    for (int32_t i = 0; i < g_sounds.Length(); ++i)
    {
        CSoundAsset* s = g_sounds.Get(i);
        if (!s) continue;
        // Without a group list, a sound numbered 2 would match no call for group 0, so its number
        // is reset.
        if (noGroups) s->audioGroup = 0;
        if (s->audioGroup != groupId) continue;
        // Cleared first, so a sound that fails a test below has no entry and Audio_PrepareSound
        // skips it.
        s->audoEntry = nullptr;
        if (s->audioId < 0 || static_cast<uint32_t>(s->audioId) >= m) continue;
        uint32_t at = AudioData_U32(body + 4 + 4 * static_cast<uint32_t>(s->audioId));
        if (at == 0) continue;
        // An entry is a 4-byte length and then that many bytes: at offset 100 with length 50,
        // bytes 100 to 153 must lie in the data. The length is read after the first test has
        // covered it, and its upper limit lets Audio_PrepareSound keep it in an int32_t.
        if (!data.Holds(at, 4) || !data.Holds(at + 4, AudioData_U32(base + at)) ||
            AudioData_U32(base + at) > 0x7FFFFFFFu)
        {
            DebugConsole->Output("Audio_WAVs: audio entry %d of sound %d lies outside the data\n", s->audioId, i);
            continue;
        }
        s->audoEntry = base + at;
    }
    return true;
}

// The flag is cleared on a bad offset and otherwise left alone, so the caller sets it to true
// beforehand. Null with the flag untouched means an empty slot.
const uint8_t* AudioData::SoundEntry(const uint8_t* body, uint32_t i, const char* who, bool* ok) const
{
    const uint32_t at = AudioData_U32(body + 4 + 4 * i);
    if (at == 0) return nullptr;
    if (Holds(at, 36)) return base + at;
    DebugConsole->Output("%s: entry of sound %u lies outside the data\n", who, i);
    *ok = false;
    return nullptr;
}

uint32_t AudioData_ContainerSize(const uint8_t* base)
{
    // The loaded game's size is known. Other containers are measured by their header, whose length
    // leaves out its own 8 bytes: 992 there means 1000 in total.
    if (base != nullptr && base == GameLoad.base) return GameLoad.size;
    return AudioData_U32(base + 4) + 8;
}

bool Audio_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    return Audio_Load(static_cast<const uint8_t*>(body), length, static_cast<const uint8_t*>(base), AudioData_ContainerSize(base));
}

bool Audio_WAVs(uint8_t* body, uint32_t length, uint8_t* base, int32_t group)
{
    return Audio_WAVs(static_cast<const uint8_t*>(body), length, static_cast<const uint8_t*>(base), AudioData_ContainerSize(base), group);
}

// --- Preparation ------------------------------------------------------------------------------------

bool Audio_Prepare()
{
    if (!Audio_EngineActive()) return true;
    // The group lists are built first, since a later group load depends on their counts. Passing 0
    // below makes Audio_PrepareSound skip sounds of other groups, whose data comes with their own
    // files.
    Audio_GroupList().AssignSounds(g_sounds);
    for (int32_t i = 0; i < g_sounds.Length(); ++i)
        if (CSoundAsset* s = g_sounds.Get(i)) Audio_PrepareSound(s, 0);
    return true;
}

// Runs on the main thread for group 0 and on a load thread for the others. Failure is not
// returned; the sound just stays without its playable form.
void Audio_PrepareSound(CSoundAsset* sound, int32_t groupId)
{
    if (g_fNoAudio || !sound || !sound->audoEntry) return;
    if (Audio_GroupList().HasGroups())
    {
        if (sound->audioGroup != groupId) return;
    }
    else
        sound->audioGroup = 0;
    if (sound->streamed)
    {
        MemoryManager_Free(sound->streamFileName);
        sound->streamFileName = nullptr;
        return;
    }
    int32_t size = static_cast<int32_t>(AudioData_U32(sound->audoEntry));
    const uint8_t* bytes = sound->audoEntry + 4;
    if (sound->decompressOnLoad)
    {
        // Set before the call, because DecompressOgg is given nothing but the sound.
        sound->compressedData = bytes;
        sound->compressedSize = size;
        sound->alBuffer = DecompressOgg(sound);
    }
    else if (sound->compressed)
    {
        sound->compressedData = bytes;
        sound->compressedSize = size;
    }
    else
    {
        // An image ALUT cannot read leaves the sound silent, without a message.
        if (!Audio_FileImageLengthsFit(bytes, size)) return;
        uint32_t buffer = AudioDev_CreateBufferFromFileImage(bytes, size);
        if (AudioDev_AlutGetError() != 0 || AudioDev_GetError() != 0) return;
        sound->alBuffer = buffer;
    }
}

bool Audio_FileImageLengthsFit(const void* data, int32_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 0) return false;
    const uint32_t n = uint32_t(size);
    // ALUT reads a whole header, and a WAV's chunks up to its data, before it looks at the size:
    // nothing shorter than a RIFF header is a sound, a WAV must reach a data chunk after a whole
    // format chunk through chunks that fit, and an AU must hold its header. A RIFF chunk of odd
    // length is followed by a pad byte that its length does not count.
    if (n < 12) return false;
    if (std::memcmp(p, "RIFF", 4) == 0)
    {
        // Walks the chunks after the 12-byte header. A format chunk of length 16 at 12 puts the
        // next chunk at 12 + 8 + 16 = 36, so a data chunk there needs at least 44 bytes. A data
        // chunk ends the walk and passes if a format chunk came before it.
        bool format = false;
        for (uint32_t at = 12; at < n;)
        {
            if (n - at < 8) return false;
            const uint32_t length = AudioData_U32(p + at + 4);
            // Compared with what remains after the chunk header, so a length near the 32-bit limit
            // cannot wrap a sum.
            if (length > n - at - 8) return false;
            if (std::memcmp(p + at, "fmt ", 4) == 0)
            {
                if (length < 16) return false;
                format = true;
            }
            if (std::memcmp(p + at, "data", 4) == 0) return format;
            at += 8 + length + (length & 1u); // within n + 1, so no wrap: length <= n - at - 8
        }
        return false;
    }
    if (std::memcmp(p, ".snd", 4) == 0)
    {
        if (n < 24) return false;
        // AU header fields are big-endian, unlike those of RIFF.
        auto be = [p](uint32_t at) { return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3]; };
        const uint32_t offset = be(4), length = be(8);
        // The offset is tested first, so the subtraction cannot wrap. In 1000 bytes with offset
        // 24, a length of 976 passes and 977 fails; 0xFFFFFFFF is the format's mark for an unknown
        // length.
        return offset <= n && (length == 0xFFFFFFFFu || length <= n - offset);
    }
    return true;
}

// --- Lookups --------------------------------------------------------------------------------------------

CSoundAsset* Audio_GetSound(int32_t id)
{
    // Ids below the table length are plain indexes; the other tables start at their own base, so
    // AUDIO_QUEUE_BASE + 3 is slot 3 of the queues. An id in range may still give null for an
    // empty slot.
    if (id >= 0 && id < g_sounds.Length()) return g_sounds.Get(id);
    // Unsigned differences: negative ids fail every range, and no id can overflow.
    uint32_t i = static_cast<uint32_t>(id) - uint32_t(AUDIO_BUFFER_SOUND_BASE);
    if (i < static_cast<uint32_t>(g_bufferSounds.Length())) return g_bufferSounds.Get(static_cast<int32_t>(i));
    i = static_cast<uint32_t>(id) - uint32_t(AUDIO_QUEUE_BASE);
    if (i < static_cast<uint32_t>(g_queues.Length())) return g_queues.Get(static_cast<int32_t>(i));
    i = static_cast<uint32_t>(id) - uint32_t(AUDIO_STREAM_BASE);
    if (i < static_cast<uint32_t>(g_streams.Length())) return g_streams.Get(static_cast<int32_t>(i));
    return nullptr;
}

int32_t Audio_Find(const char* name)
{
    return g_names.Find(name, true);
}

const char* Audio_GetName(int32_t id)
{
    if (!Audio_EngineActive()) return "<undefined>";
    // A voice id is replaced by the id of the sound it plays; a voice that is not found becomes
    // -1.
    if (id >= AUDIO_VOICE_BASE)
    {
        CAudioVoice* v = Audio_FindVoice(id);
        id = v ? v->soundId : -1;
    }
    if (const char* name = g_names.Get(id)) return name;
    return "<undefined>";
}

namespace
{
// One pointer per thread, null at first, so redirecting a load thread leaves the main thread's
// output alone.
thread_local tagIConsole* t_audioConsole = nullptr;
}

tagIConsole* Audio_Console()
{
    return t_audioConsole ? t_audioConsole : DebugConsole;
}

// The console is not owned: it must stay alive until this thread sets another one or null, which
// brings DebugConsole back.
void Audio_SetThreadConsole(tagIConsole* console)
{
    t_audioConsole = console;
}

// Reading an OpenAL error also clears it, so the one reported may stem from an earlier call that
// nobody checked.
void Audio_CheckALError(const char* context)
{
    int e = AudioDev_GetError();
    if (e == 0) return;
    if (context)
        Audio_Console()->Output("OpenAL error: %d (%s)\n", e, context);
    else
        Audio_Console()->Output("OpenAL error: %d\n", e);
}

// --- Start and shutdown ------------------------------------------------------------------------------

void Audio_Init(SoundHardware*)
{
    if (g_fNoAudio)
    {
        g_UseNewAudio = false;
        return;
    }
    if (!g_UseNewAudio) return;
    CAudioListener* listener = Audio_CreateListener();
    Audio_CreateSources(g_channelLimit);
    AudioDev_DistanceModel(0xD001); // AL_INVERSE_DISTANCE
    // Replaces the defaults of CAudioListener: it now looks along +z with +y up, where the class
    // starts with -z and +z.
    listener->posX = listener->posY = listener->posZ = 0.0f;
    listener->lookX = 0.0f;
    listener->lookY = 0.0f;
    listener->lookZ = 1.0f;
    listener->upX = 0.0f;
    listener->upY = 1.0f;
    listener->upZ = 0.0f;
    if (int e = AudioDev_GetError()) DebugConsole->Output("OpenAL error: %d (%s)\n", e, "Audio_Init");
}

// An earlier pool must be freed first, because g_sources is overwritten. The count is also kept as
// the limit for the next start. With the default of 128 channels, 256 sources are reserved; the
// 64-bit sum and the cap keep a huge count from overflowing.
void Audio_CreateSources(int32_t count)
{
    if (count < 0) count = 0;
    g_sourceCount = count;
    g_channelLimit = count;
    // One slot is allocated even for 0 channels, so that g_sources is not null and FreeSourcePool
    // releases it.
    g_sources = static_cast<uint32_t*>(MM_Alloc(sizeof(uint32_t) * static_cast<size_t>(count > 0 ? count : 1), true));
    // The pool shares the context's sources with the legacy sounds, sync groups and the music:
    // a larger pool keeps beside it the room the default pool has.
    AudioDev_ReserveSources(int32_t(std::min<int64_t>(int64_t(count) + AUDIO_DEFAULT_CHANNELS, INT32_MAX)));
    AudioDev_GenSources(count, g_sources);
    if (int e = AudioDev_GetError()) DebugConsole->Output("Error creating audio sources %d\n", e);
    Audio_OggStreamer().SetChannels(OGG_THREAD_COUNT, count);
    if (int e = AudioDev_GetError()) DebugConsole->Output("OpenAL error: %d (%s)\n", e, "Audio_CreateSources");
}

// Used by the channel-count change, after every voice has stopped.
void Audio_FreeSourcePool()
{
    FreeSourcePool();
}

void Audio_Quit()
{
    // Recorders do not depend on the engine being in use; a capture device left open would keep
    // capturing into a device nobody closes.
    Audio_CloseRecorders();
    if (!Audio_EngineActive()) return;
    Audio_StopAll(true);
    Audio_OggStreamer().Shutdown();
    // Waits for load threads, which still walk the sound table, so it has to come before
    // Audio_FreeSoundTables.
    Audio_GroupList().Destroy();
    Audio_ClearEmitterVoices();
    // The sources go before the sound tables, so no pool source still holds a buffer when the
    // sounds are dropped.
    FreeSourcePool();
    Audio_FreeSoundTables();
}

// With the four sound tables at length 0, Audio_GetSound gives null for every id until they are
// filled again.
void Audio_FreeSoundTables()
{
    g_sounds.SetLength(0);
    Audio_ClearVoices();
    g_names.Free();
    g_bufferSounds.SetLength(0);
    g_queues.SetLength(0);
    g_streams.SetLength(0);
    Audio_FreeRetiredStreams(true);
}
