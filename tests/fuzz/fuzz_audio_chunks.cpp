// Fuzzes the audio chunk readers: the input is a whole game-data image whose first two words give
// where the SOND and AUDO bodies start and how long they are; the AGRP reader walks the same
// bytes. No OpenAL object is made (audio is switched off), only the tables and their bindings.
#include "Code/Code_Console.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"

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
    g_UseNewAudio = true;
    Audio_Load(data + split, n - split, data, n);
    Audio_WAVs(data + cut, n - cut, data, n, 0);
    AudioGroup_Load(data + cut, n - cut, data, n);
    // Every bound entry must lie inside the data, with its whole size.
    for (int32_t i = 0; i < Audio_SoundTable().Length(); ++i)
        if (CSoundAsset* s = Audio_GetSound(i))
            if (s->audoEntry)
            {
                uint32_t len;
                std::memcpy(&len, s->audoEntry, 4);
                if (s->audoEntry < data || s->audoEntry + 4 + len > data + size) __builtin_trap();
            }
    Audio_FreeSoundTables();
    return 0;
}
