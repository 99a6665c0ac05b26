// Fuzzes the legacy sound table's readers: the input is a whole game-data image whose first two
// words give where the SOND and AUDO bodies start. The records are then prepared with audio
// switched off (slots without samples) and looked up by name and index. Every bound AUDO entry
// must lie inside the data, with its whole size.
#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (Console_SetStdoutEnabled(false), true);
    (void)quiet;
    if (size < 8 || size > (1u << 20)) return 0;
    uint32_t split, cut;
    std::memcpy(&split, data, 4);
    std::memcpy(&cut, data + 4, 4);
    uint32_t n = uint32_t(size);
    split %= n;
    cut %= n;
    g_fNoAudio = true;
    g_UseNewAudio = false;
    Sound_Reset();
    Sound_Init(data + split, n - split, data, n);
    Wave_Init(data + cut, n - cut, data, n);
    Sound_Prepare();
    for (int32_t i = 0; i < Sound_Count(); ++i)
    {
        CSound* s = Sound_Data(i);
        if (!s) continue;
        if (s->waveData)
        {
            uint32_t len;
            std::memcpy(&len, s->waveData, 4);
            if (s->waveData < data || s->waveData + 4 + len > data + size) __builtin_trap();
        }
        char* name = Sound_GetName(i);
        if (name && Sound_Find(name) < 0) __builtin_trap();
        MemoryManager_Free(name);
    }
    Sound_FreeAll();
    SoundSystem_ClearSlots();
    return 0;
}
