// The sound subsystem's frame (start, per-frame tick, shutdown) and the legacy sound device with
// its front end: OpenAL opened through freealut, samples on four sources each, fades, the music
// state handed to the MP3 player, and the sound-slot table.
#include "Code/Code_Console.h"
#include "Debug/Debug_Profiler.h"
#include "Linux/Platform_Audio.h"
#include "Linux/Platform_Mci.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Current.h"
#include "Sound/Audio_Array.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Mp3.h"

#include <cstdio>
#include <cstring>

namespace
{
SoundHardware* g_hardware = nullptr;

// Device module state.
bool g_initialised = false;
char g_musicName[256] = {};
float g_musicVolume = 1.0f;
float g_musicVolumeStep = 0.0f;
int32_t g_musicStepsLeft = 0;

// The sound-slot table.
SoundSlot* g_slots = nullptr;
int32_t g_slotCount = 0;
char* g_currentMusic = nullptr;

bool EndsWith(const char* name, const char* ending)
{
    size_t n = std::strlen(name), e = std::strlen(ending);
    return n >= e && std::memcmp(name + n - e, ending, e) == 0;
}

// Ticks of a fade over `ms` at the room speed (30 without a room); at least one.
int32_t FadeSteps(int32_t ms)
{
    int32_t speed = Room_CurrentSpeed();
    if (speed <= 0) speed = 30;
    int32_t msPerStep = 1000 / (speed < 1 ? 1 : speed);
    if (msPerStep < 1) msPerStep = 1;
    int32_t steps = ms / msPerStep;
    return steps < 1 ? 1 : steps;
}
} // namespace

// --- The frame of the sound subsystem ----------------------------------------------------------

SoundHardware* SoundSystem_Hardware()
{
    return g_hardware;
}

bool SoundSystem_Init()
{
    if (!g_hardware) g_hardware = Audio_New<SoundHardware>();
    g_hardware->Init();
    SoundSystem_ClearSlots();
    Audio_Init(g_hardware);
    return true;
}

void SoundSystem_InitStub() {}

void SoundTick()
{
    if (g_fNoAudio) return;
    ProfileMark mark(PROFILE_PHASE, PHASE_SOUND_TICK);
    if (g_hardware) g_hardware->Tick();
    Audio_Tick();
}

bool SoundSystem_Quit()
{
    if (g_hardware) g_hardware->Quit();
    // The chunk readers fill the sound tables before any device starts: a load refused after
    // them, or a run without audio, still frees them here.
    Audio_FreeSoundTables();
    return true;
}

// --- The legacy device -------------------------------------------------------------------------

bool SoundHardware_IsInitialised()
{
    return g_initialised;
}
const char* SoundHardware_MusicName()
{
    return g_musicName;
}
float SoundHardware_MusicVolume()
{
    return g_musicVolume;
}
int32_t SoundHardware_MusicStepsLeft()
{
    return g_musicStepsLeft;
}

void SoundHardware_IniStub(void*) {}

void SoundHardware_PlatformInit()
{
    AudioDev_LibraryInit();
}

void SoundHardware_PlatformQuit()
{
    MP3_Stop();
    Mci_CloseAll();
    AudioDev_LibraryQuit();
}

void SoundHardware_CheckErrors()
{
    if (int e = AudioDev_GetError()) DebugConsole->Output("AL Error : %08x(%d)\n", e, e);
    if (int e = AudioDev_AlutGetError()) DebugConsole->Output("ALUT Error : %s\n", AudioDev_AlutErrorString(e));
}

int32_t SoundHardware::Init()
{
    if (g_fNoAudio) return 0;
    SoundHardware_PlatformInit();
    g_musicName[0] = 0;
    // A refused start with a context current (ALUT was started already) keeps that device.
    if (!AudioDev_AlutInit() && !AudioDev_HasCurrentContext())
    {
        // No sound device (none present, or none the library can reach): the run goes on as with
        // audio switched off, said once. Every call on a missing context would otherwise fail and
        // print an error, several times a frame.
        const int e = AudioDev_AlutGetError();
        DebugConsole->Output("Audio: no sound device could be opened (%s); audio is switched off\n",
                             AudioDev_AlutErrorString(e));
        g_fNoAudio = true;
        return 0;
    }
    g_initialised = true;
    SoundHardware_CheckErrors();
    return 0;
}

void SoundHardware::Quit()
{
    if (g_fNoAudio || !g_initialised) return;
    Audio_Quit();
    // The music's thread and source must be gone before the context is: every MP3 alias stops
    // here (it answers "stopped", so the player's own stop below finds nothing to do).
    Mci_StopAll();
    AudioDev_AlutExit();
    SoundHardware_PlatformQuit();
    // A relaunch in the same process opens the device again.
    g_initialised = false;
}

SoundHardwareSample* SoundHardware::Load(const void* data, int32_t size, int32_t)
{
    if (g_fNoAudio) return nullptr;
    if (!Audio_FileImageLengthsFit(data, size))
    {
        DebugConsole->Output("Sound data whose lengths run past its end: not loaded\n");
        return nullptr;
    }
    uint32_t buffer = AudioDev_CreateBufferFromFileImage(data, size);
    if (int e = AudioDev_AlutGetError())
    {
        DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", e, e, AudioDev_AlutErrorString(e));
        return nullptr;
    }
    if (int e = AudioDev_GetError())
    {
        DebugConsole->Output("AL error on load %08x(%d)\n", e, e);
        return nullptr;
    }
    auto* s = Audio_New<SoundHardwareSample>();
    s->buffer = buffer;
    AudioDev_GenSources(4, s->sources);
    SoundHardware_CheckErrors();
    for (uint32_t src : s->sources)
    {
        AudioDev_SourceBuffer(src, buffer);
        SoundHardware_CheckErrors();
    }
    return s;
}

void SoundHardware::Play(SoundHardwareSample* sample, bool loop)
{
    if (g_fNoAudio || !sample) return;
    uint32_t src = sample->sources[sample->nextSource];
    sample->nextSource = (sample->nextSource + 1) % 4;
    AudioDev_SourceFloat(src, AudioSourceFloat::Gain, static_cast<float>(double(sample->volume) * masterVolume));
    SoundHardware_CheckErrors();
    AudioDev_SourceLooping(src, loop);
    SoundHardware_CheckErrors();
    AudioDev_SourcePlay(src);
    SoundHardware_CheckErrors();
}

void SoundHardware::Stop(SoundHardwareSample* sample)
{
    if (g_fNoAudio || !sample) return;
    for (uint32_t src : sample->sources)
    {
        AudioDev_SourceStop(src);
        SoundHardware_CheckErrors();
    }
}

bool SoundHardware::Playing(SoundHardwareSample* sample)
{
    if (g_fNoAudio || !sample) return false;
    for (uint32_t src : sample->sources)
    {
        int32_t state = AudioDev_SourceState(src);
        SoundHardware_CheckErrors();
        if (state == AUDIO_STATE_PLAYING) return true;
    }
    return false;
}

void SoundHardware::SetVolume(SoundHardwareSample* sample, float volume, int32_t ms)
{
    if (g_fNoAudio || !sample) return;
    int32_t steps = FadeSteps(ms);
    sample->volumeStep = static_cast<float>((double(volume) - sample->volume) / steps);
    sample->stepsLeft = steps;
}

void SoundHardware::SetMusicVolume(float volume, int32_t ms)
{
    if (g_fNoAudio) return;
    int32_t steps = FadeSteps(ms);
    g_musicVolumeStep = static_cast<float>((double(volume) - g_musicVolume) / steps);
    g_musicStepsLeft = steps;
}

void SoundHardware::Tick()
{
    if (g_fNoAudio) return;
    Audio_CheckALError("SoundHardware::Tick");
    MP3_Tick();
    for (int32_t i = 0; i < g_slotCount; ++i)
    {
        SoundHardwareSample* s = g_slots[i].inUse ? g_slots[i].sample : nullptr;
        if (!s || s->stepsLeft <= 0) continue;
        float v = static_cast<float>(double(s->volume) + s->volumeStep);
        s->volume = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        --s->stepsLeft;
        for (uint32_t src : s->sources)
        {
            int32_t state = AudioDev_SourceState(src);
            SoundHardware_CheckErrors();
            if (state == AUDIO_STATE_PLAYING)
            {
                AudioDev_SourceFloat(src, AudioSourceFloat::Gain, static_cast<float>(double(s->volume) * masterVolume));
                SoundHardware_CheckErrors();
            }
        }
    }
    if (g_musicStepsLeft > 0)
    {
        --g_musicStepsLeft;
        g_musicVolume = static_cast<float>(double(g_musicVolume) + g_musicVolumeStep);
        MP3_SetVolume(g_musicVolume);
    }
}

void SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (g_fNoAudio || !name) return;
    if (g_musicName[0]) StopMusic();
    std::snprintf(g_musicName, sizeof g_musicName, "%s", name);
    MP3_Play(g_musicName, loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (g_fNoAudio || !name) return;
    if (g_musicName[0]) StopMusic();
    std::snprintf(g_musicName, sizeof g_musicName, "%s", name);
    // A MIDI name plays the MP3 file of the same name.
    size_t n = std::strlen(g_musicName);
    if (n >= 3) std::memcpy(g_musicName + n - 3, "mp3", 3);
    MP3_Play(g_musicName, loop);
}

void SoundHardware::StopMusic()
{
    if (g_fNoAudio) return;
    g_musicName[0] = 0;
    MP3_Stop();
}

bool SoundHardware::PlayingMP3()
{
    if (g_fNoAudio) return false;
    return MP3_IsPlaying();
}

// --- The front end --------------------------------------------------------------------------------

void SoundSystem_ClearSlots()
{
    // The samples' OpenAL objects went with the device; only their records are left.
    for (int32_t i = 0; i < g_slotCount; ++i) Audio_Delete(g_slots[i].sample);
    MemoryManager_Free(g_slots);
    g_slots = nullptr;
    g_slotCount = 0;
}

int32_t SoundSystem_SlotCount()
{
    return g_slotCount;
}

const SoundSlot* SoundSystem_GetSlot(int32_t slot)
{
    return (slot >= 0 && slot < g_slotCount) ? &g_slots[slot] : nullptr;
}

const char* SoundSystem_CurrentMusic()
{
    return g_currentMusic;
}

int32_t SoundSystem_AllocSlot(int32_t kind)
{
    int32_t i = 0;
    while (i < g_slotCount && g_slots[i].inUse) ++i;
    if (i == g_slotCount)
    {
        g_slots = static_cast<SoundSlot*>(MM_Realloc(g_slots, sizeof(SoundSlot) * static_cast<size_t>(g_slotCount + 1)));
        ++g_slotCount;
    }
    g_slots[i].inUse = 1;
    g_slots[i].kind = kind == 3 ? 1 : kind;
    g_slots[i].sample = nullptr;
    return i;
}

int32_t SoundSystem_LoadFromWave(const uint8_t* entry, int32_t kind)
{
    int32_t slot = SoundSystem_AllocSlot(kind);
    if (g_slots[slot].kind != 1 && g_slots[slot].kind != 3 && entry && g_hardware)
    {
        int32_t size;
        std::memcpy(&size, entry, 4);
        g_slots[slot].sample = g_hardware->Load(entry + 4, size, slot);
    }
    return slot;
}

int32_t SoundSystem_LoadFromStream(const uint8_t* data, int32_t size, int32_t kind)
{
    int32_t slot = SoundSystem_AllocSlot(kind);
    if (g_slots[slot].kind != 3 && g_hardware) g_slots[slot].sample = g_hardware->Load(data, size, slot);
    return slot;
}

namespace
{
void SetCurrentMusic(const char* name)
{
    MemoryManager_Free(g_currentMusic);
    size_t n = std::strlen(name) + 1;
    g_currentMusic = static_cast<char*>(MM_Alloc(n, false));
    std::memcpy(g_currentMusic, name, n);
}
} // namespace

void SoundSystem_Play(const char* name, int32_t slot, bool loop)
{
    if (g_fNoAudio || !g_hardware) return;
    if (name)
    {
        if (EndsWith(name, ".mp3"))
        {
            SetCurrentMusic(name);
            g_hardware->PlayMP3(name, loop);
            return;
        }
        if (EndsWith(name, ".mid") || EndsWith(name, ".midi"))
        {
            SetCurrentMusic(name);
            g_hardware->PlayMIDI(name, loop);
            return;
        }
    }
    if (slot >= 0 && slot < g_slotCount) g_hardware->Play(g_slots[slot].sample, loop);
}

void SoundSystem_Stop(const char* name, int32_t slot)
{
    if (g_fNoAudio || !g_hardware) return;
    if (g_currentMusic && name && std::strcmp(g_currentMusic, name) == 0)
    {
        g_hardware->StopMusic();
        MemoryManager_Free(g_currentMusic);
        g_currentMusic = nullptr;
        return;
    }
    if (slot >= 0 && slot < g_slotCount) g_hardware->Stop(g_slots[slot].sample);
}

bool SoundSystem_IsPlaying(const char* name, int32_t slot)
{
    if (g_fNoAudio || !g_hardware) return false;
    if (g_currentMusic && name && std::strcmp(g_currentMusic, name) == 0) return g_hardware->PlayingMP3();
    if (slot >= 0 && slot < g_slotCount) return g_hardware->Playing(g_slots[slot].sample);
    return false;
}

void SoundSystem_StopAll()
{
    if (g_fNoAudio || !g_hardware) return;
    for (int32_t i = 0; i < g_slotCount; ++i) g_hardware->Stop(g_slots[i].sample);
    g_hardware->StopMusic();
}

void SoundSystem_SetVolume(int32_t slot, double volume, int32_t ms)
{
    if (g_fNoAudio || !g_hardware || slot < 0 || slot >= g_slotCount) return;
    float v = static_cast<float>(volume);
    if (g_slots[slot].kind == 1)
        g_hardware->SetMusicVolume(v, ms);
    else
        g_hardware->SetVolume(g_slots[slot].sample, v, ms);
}

void SoundSystem_SetMasterVolume(float volume)
{
    if (!g_hardware) g_hardware = Audio_New<SoundHardware>();
    g_hardware->SetMasterVolume(volume);
}

void SoundSystem_FreeSound(int32_t) {}
void SoundSystem_SetPan(int32_t, double) {}
void SoundSystem_SetEffects(int32_t, int32_t) {}
void SoundSystem_SetSearchDirectory(const char*) {}
void SoundSystem_SetBackgroundTempo(double) {}
void SoundSystem_SetChorus(int32_t, double, double, double, double, double, double, double) {}
void SoundSystem_SetCompressor(int32_t, double, double, double, double, double, double) {}
void SoundSystem_SetEcho(int32_t, double, double, double, double, double) {}
void SoundSystem_SetFlanger(int32_t, double, double, double, double, double, double, double) {}
void SoundSystem_SetGargle(int32_t, double, double) {}
void SoundSystem_SetEqualizer(int32_t, double, double, double) {}
void SoundSystem_SetReverb(int32_t, double, double, double, double) {}
void SoundSystem_Set3DPosition(int32_t, double, double, double) {}
void SoundSystem_Set3DVelocity(int32_t, double, double, double) {}
void SoundSystem_Set3DDistance(int32_t, double, double) {}
void SoundSystem_Set3DCone(int32_t, double, double, double, double, double, double) {}
