// Fuzzes sound_add's path with mutated sound files: the input is written into the program area as
// a WAV or an MP3 file (the first byte picks which, and the kind), added to the legacy sound
// table with preloading on OpenAL Soft's null back end (freealut reads the WAV images), and
// played: MP3 files go to the MP3 player, whose thread decodes the first stretch before the alias
// is closed. Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write seed files there.
#include "../Sound/AudioTestKit.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_Mci.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Mp3.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"
#include "Support/Support_File.h"

#include <cstdint>
#include <string>

namespace
{
std::string g_area;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    g_area = audiotest::TempDir() + "/sound-add-fuzz";
    Directory_CreateTree(g_area.c_str());
    FileArea_SetProgramArea(g_area.c_str());
    audiotest::NameAudioBackEnd();
    g_fNoAudio = false;
    g_UseNewAudio = false;
    SoundSystem_Init();
    if (const char* dir = getenv("VANTOR_FUZZ_WRITE_SEEDS"))
    {
        std::vector<uint8_t> wav = audiotest::SineWav(8000, 1, 400, 440, 0.5);
        wav.insert(wav.begin(), 0); // kind 0, WAV
        audiotest::WriteFile(std::string(dir) + "/wav", wav);
        if (audiotest::HaveTool("lame"))
        {
            std::vector<uint8_t> mp3 = audiotest::Mp3FromWav(audiotest::SineWav(22050, 1, 2205, 440, 0.5), "sound-add-seed");
            mp3.insert(mp3.begin(), 0x81); // kind 1, MP3
            audiotest::WriteFile(std::string(dir) + "/mp3", mp3);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    // Device sounds keep their OpenAL objects until the device closes: start afresh now and then.
    static int runs = 0;
    if (++runs % 100 == 0)
    {
        SoundSystem_Quit();
        SoundSystem_Init();
    }
    const bool mp3 = data[0] & 0x80;
    const int32_t kind = data[0] & 3;
    const char* name = mp3 ? "fuzz.mp3" : "fuzz.wav";
    audiotest::WriteFile(g_area + "/" + name, std::vector<uint8_t>(data + 1, data + size));
    Sound_Reset();
    int32_t index = Sound_Add(name, kind, true);
    if (CSound* s = Sound_Data(index))
    {
        int32_t slot = s->GetHardwareSound();
        SoundSystem_Play(s->fileName, slot, false);
        SoundSystem_IsPlaying(s->fileName, slot);
        SoundSystem_Stop(s->fileName, slot);
    }
    MP3_Stop();
    Mci_CloseAll();
    Sound_FreeAll();
    return 0;
}
