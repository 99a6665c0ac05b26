// Fuzzes the in-process media control interface with command texts: every form, quoted paths,
// aliases, numbers and CD positions. An MP3 file (when lame is there) and a file of junk lie in
// the program area, and a context of OpenAL Soft's null back end is open, so opens, plays, seeks,
// volumes and closes reach the MP3 player and its thread. After each input every alias is closed.
// The answer must stay untouched on failure and end inside its size on success.
// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write seed commands there.
#include "../Sound/AudioTestKit.h"
#include "Code/Code_Console.h"
#include "Linux/Platform_Audio.h"
#include "Linux/Platform_Mci.h"
#include "Support/Support_File.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
const char* const kSeeds[] = {
    "open \"song.mp3\" type mpegvideo alias M\nplay M\nstatus M mode\nsetaudio M volume to 500\nseek M to start\nstop M\nclose M",
    "open \"song.mp3\" type mpegvideo alias M\nset M time format milliseconds\nset M seek exactly on\nplay M repeat",
    "open \"junk.mp3\" type mpegvideo alias J\nplay J\nstatus J mode",
    "open cdaudio\nstatus cdaudio position\nplay cdaudio from 1 to 3\nseek cdaudio to 4:1:35",
    "open \"../../etc/passwd\" type mpegvideo alias X\nsetaudio X volume to 1001",
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    std::string area = audiotest::TempDir() + "/mci-fuzz";
    Directory_CreateTree(area.c_str());
    FileArea_SetProgramArea(area.c_str());
    if (audiotest::HaveTool("lame"))
        audiotest::WriteFile(area + "/song.mp3", audiotest::Mp3FromWav(audiotest::SineWav(22050, 1, 4410, 440, 0.5), "mci-fuzz-song"));
    audiotest::WriteFile(area + "/junk.mp3", std::vector<uint8_t>(2000, 0xFF));
    audiotest::NameAudioBackEnd();
    AudioDev_AlutInit();
    if (const char* dir = getenv("VANTOR_FUZZ_WRITE_SEEDS"))
        for (size_t i = 0; i < sizeof kSeeds / sizeof kSeeds[0]; ++i)
            audiotest::WriteFile(std::string(dir) + "/seed" + std::to_string(i),
                                 std::vector<uint8_t>(kSeeds[i], kSeeds[i] + std::strlen(kSeeds[i])));
    return 0;
}

// Each line of the input is one command; the first byte of the input picks the answer's size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const int32_t answerSize = data[0] % 40;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    for (int lines = 0; start <= text.size() && lines < 32; ++lines)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string command = text.substr(start, end - start);
        start = end + 1;
        char answer[48];
        std::memset(answer, 'x', sizeof answer);
        int32_t code = Mci_SendString(command.c_str(), answerSize ? answer : nullptr, answerSize);
        bool untouched = true;
        for (char c : answer) untouched = untouched && c == 'x';
        if (code != MCI_OK && !untouched) __builtin_trap();
        // What was written ends inside the size given.
        if (!untouched && (answerSize == 0 || !std::memchr(answer, 0, size_t(answerSize)))) __builtin_trap();
        for (int32_t i = answerSize; i < int32_t(sizeof answer); ++i)
            if (answer[i] != 'x') __builtin_trap();
        char error[64];
        Mci_GetErrorString(code, error, sizeof error);
    }
    Mci_CloseAll();
    return 0;
}
