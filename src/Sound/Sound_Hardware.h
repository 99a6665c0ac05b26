// The legacy sound device and its front end. SoundHardware opens OpenAL for both sound systems
// (freealut opens the default device and makes a context current), plays legacy samples
// round-robin on four sources each, fades their volumes and keeps the music state (music itself
// goes to the MP3 player). The SoundSystem_* front end owns the sound-slot table through which the
// legacy sound records reach the device; a slot index is a legacy sound's hardware sound.
// Main thread only. Everything answers false or does nothing while audio is switched off, except
// the master volume and taking slots.
#pragma once
#include <cstdint>

struct SoundHardwareSample
{
    uint32_t buffer = 0;
    uint32_t sources[4] = {0, 0, 0, 0};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float volumeStep = 0.0f;
    int32_t stepsLeft = 0;
};

class SoundHardware
{
public:
    float masterVolume = 1.0f;

    // Opens the device; when none can be opened, switches audio off for the run (one console line).
    int32_t Init();
    void Quit();
    // A sample from a sound file image; null (with a console line) when it cannot be loaded.
    SoundHardwareSample* Load(const void* data, int32_t size, int32_t slot);
    void Play(SoundHardwareSample* sample, bool loop);
    void Stop(SoundHardwareSample* sample);
    bool Playing(SoundHardwareSample* sample);
    // A fade of the sample's volume over `ms` milliseconds, in whole ticks of the room speed.
    void SetVolume(SoundHardwareSample* sample, float volume, int32_t ms);
    // The same for the music volume.
    void SetMusicVolume(float volume, int32_t ms);
    void SetMasterVolume(float volume) { masterVolume = volume; }
    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    bool PlayingMP3();
    void Tick();
};

void SoundHardware_IniStub(void* iniFile);
void SoundHardware_CheckErrors();
void SoundHardware_PlatformInit();
void SoundHardware_PlatformQuit();
// Module state, for the front end and for tests.
bool SoundHardware_IsInitialised();
const char* SoundHardware_MusicName();
float SoundHardware_MusicVolume();
int32_t SoundHardware_MusicStepsLeft();

struct SoundSlot
{
    uint8_t inUse;
    int32_t kind; // the legacy sound's kind; 3 is kept as 1 (music)
    SoundHardwareSample* sample;
};

// `entry`: an AUDO entry (a size word, then the bytes), or null.
int32_t SoundSystem_LoadFromWave(const uint8_t* entry, int32_t kind);
// A whole sound file read into memory.
int32_t SoundSystem_LoadFromStream(const uint8_t* data, int32_t size, int32_t kind);
int32_t SoundSystem_AllocSlot(int32_t kind);
const SoundSlot* SoundSystem_GetSlot(int32_t slot);
int32_t SoundSystem_SlotCount();
void SoundSystem_ClearSlots();
void SoundSystem_Play(const char* name, int32_t slot, bool loop);
void SoundSystem_Stop(const char* name, int32_t slot);
bool SoundSystem_IsPlaying(const char* name, int32_t slot);
void SoundSystem_StopAll();
void SoundSystem_SetVolume(int32_t slot, double volume, int32_t ms);
void SoundSystem_SetMasterVolume(float volume);
const char* SoundSystem_CurrentMusic();

// Operations this system offers and ignores: they never fail and change nothing.
void SoundSystem_FreeSound(int32_t slot);
void SoundSystem_SetPan(int32_t slot, double pan);
void SoundSystem_SetEffects(int32_t slot, int32_t effects);
void SoundSystem_SetSearchDirectory(const char* folder);
void SoundSystem_SetBackgroundTempo(double tempo);
void SoundSystem_SetChorus(int32_t slot, double, double, double, double, double, double, double);
void SoundSystem_SetCompressor(int32_t slot, double, double, double, double, double, double);
void SoundSystem_SetEcho(int32_t slot, double, double, double, double, double);
void SoundSystem_SetFlanger(int32_t slot, double, double, double, double, double, double, double);
void SoundSystem_SetGargle(int32_t slot, double, double);
void SoundSystem_SetEqualizer(int32_t slot, double, double, double);
void SoundSystem_SetReverb(int32_t slot, double, double, double, double);
void SoundSystem_Set3DPosition(int32_t slot, double, double, double);
void SoundSystem_Set3DVelocity(int32_t slot, double, double, double);
void SoundSystem_Set3DDistance(int32_t slot, double, double);
void SoundSystem_Set3DCone(int32_t slot, double, double, double, double, double, double);
