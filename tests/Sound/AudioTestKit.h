// Shared audio scenes for the tests and the benchmark: sine WAV images made in code, Ogg Vorbis
// made from them with oggenc, game data holding SOND and AUDO chunks built by the engine's own
// writers, an engine brought up on them, and a console that records what the engine printed.
#pragma once
#include "Code/Code_Console.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Write.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace audiotest
{
inline void PutLE(std::vector<uint8_t>& v, uint32_t x, int bytes)
{
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

inline void PutTag(std::vector<uint8_t>& v, const char* tag)
{
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(tag[i]));
}

// 16-bit PCM WAV image of a sine (every channel the same).
inline std::vector<uint8_t> SineWav(int rate, int channels, int frames, double freq, double amplitude)
{
    std::vector<uint8_t> w;
    uint32_t dataBytes = uint32_t(frames) * channels * 2;
    PutTag(w, "RIFF");
    PutLE(w, 36 + dataBytes, 4);
    PutTag(w, "WAVE");
    PutTag(w, "fmt ");
    PutLE(w, 16, 4);
    PutLE(w, 1, 2);
    PutLE(w, channels, 2);
    PutLE(w, rate, 4);
    PutLE(w, rate * channels * 2, 4);
    PutLE(w, channels * 2, 2);
    PutLE(w, 16, 2);
    PutTag(w, "data");
    PutLE(w, dataBytes, 4);
    for (int i = 0; i < frames; ++i)
    {
        int16_t s = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * freq * i / rate)));
        for (int c = 0; c < channels; ++c) PutLE(w, uint16_t(s), 2);
    }
    return w;
}

struct Wav
{
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
};

// Reads a 16-bit PCM WAV (or OpenAL Soft's wave-writer output, which may declare the chunk size
// as 0 while writing): the samples run to the end of the data chunk or file.
inline bool ParseWav(const std::vector<uint8_t>& b, Wav& out)
{
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return false;
    size_t p = 12;
    int bits = 0;
    while (p + 8 <= b.size())
    {
        uint32_t len = b[p + 4] | (b[p + 5] << 8) | (b[p + 6] << 16) | (uint32_t(b[p + 7]) << 24);
        if (!std::memcmp(&b[p], "fmt ", 4))
        {
            out.channels = b[p + 10] | (b[p + 11] << 8);
            out.rate = b[p + 12] | (b[p + 13] << 8) | (b[p + 14] << 16) | (b[p + 15] << 24);
            bits = b[p + 22] | (b[p + 23] << 8);
        }
        else if (!std::memcmp(&b[p], "data", 4))
        {
            if (bits != 16) return false;
            size_t end = (len == 0 || p + 8 + len > b.size()) ? b.size() : p + 8 + len;
            for (size_t q = p + 8; q + 1 < end; q += 2) out.samples.push_back(int16_t(b[q] | (b[q + 1] << 8)));
            return true;
        }
        p += 8 + len + (len & 1);
    }
    return false;
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder for this process's files, deleted when the process that made it exits (or the
// one VANTOR_AUDIO_DIR names, which a test hands to the child processes it runs).
inline std::string TempDir()
{
    static std::string dir;
    static pid_t owner = 0;
    if (dir.empty() && std::getenv("VANTOR_AUDIO_DIR")) dir = std::getenv("VANTOR_AUDIO_DIR");
    if (dir.empty())
    {
        char tmpl[] = "/tmp/vantor-audio-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        if (dir != "/tmp")
        {
            owner = getpid();
            // A forked child that exits through exit() must not take its parent's folder along.
            std::atexit([] {
                std::error_code ignored;
                if (getpid() == owner) std::filesystem::remove_all(dir, ignored);
            });
        }
    }
    return dir;
}

// Runs a shell command; its standard output and error together.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = st;
    return out;
}

inline bool HaveTool(const char* tool)
{
    int st = 0;
    RunCommand(std::string("command -v ") + tool, &st);
    return st == 0;
}

// Ogg Vorbis bytes of a WAV image, through oggenc; the files stay in the temp folder as
// <name>.wav and <name>.ogg for the reference tools.
inline std::vector<uint8_t> OggFromWav(const std::vector<uint8_t>& wav, const std::string& name, int quality = 4)
{
    std::string base = TempDir() + "/" + name;
    WriteFile(base + ".wav", wav);
    RunCommand("oggenc -Q -q " + std::to_string(quality) + " -o '" + base + ".ogg' '" + base + ".wav'");
    return ReadFile(base + ".ogg");
}

// MP3 bytes of a WAV image, through lame at a constant bit rate; the files stay in the temp folder
// as <name>.wav and <name>.mp3. Empty when lame is missing.
inline std::vector<uint8_t> Mp3FromWav(const std::vector<uint8_t>& wav, const std::string& name)
{
    std::string base = TempDir() + "/" + name;
    WriteFile(base + ".wav", wav);
    RunCommand("lame --quiet -b 128 '" + base + ".wav' '" + base + ".mp3'");
    return ReadFile(base + ".mp3");
}

struct GameSound
{
    std::string name;
    int32_t kind = 101;
    std::vector<uint8_t> data; // empty: no AUDO entry
    float volume = 1.0f;
    int32_t group = 0;
    std::string fileName;
};

// A game data image: "FORM", then SOND and AUDO chunks made by the engine's writers.
struct GameData
{
    std::vector<uint8_t> bytes;
    uint32_t sondBody = 0, sondLength = 0, audoBody = 0, audoLength = 0;
};

inline void AppendChunk(std::vector<uint8_t>& bytes, const char* tag, const ChunkOut& body)
{
    bytes.insert(bytes.end(), tag, tag + 4);
    PutLE(bytes, body.size, 4);
    bytes.insert(bytes.end(), body.data, body.data + body.size);
}

// "FORM", a SOND chunk of the entries and an AUDO chunk of the files, by the engine's writers.
inline GameData GameDataFromEntries(const std::vector<SoundEntryDesc>& entries, const std::vector<AudioEntryDesc>& audio)
{
    GameData g;
    g.bytes = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    ChunkOut sond, audo;
    g.sondBody = 16;
    Audio_WriteSOND(sond, g.sondBody, entries.data(), int32_t(entries.size()));
    g.sondLength = sond.size;
    AppendChunk(g.bytes, "SOND", sond);
    g.audoBody = uint32_t(g.bytes.size()) + 8;
    Audio_WriteAUDO(audo, g.audoBody, audio.data(), int32_t(audio.size()));
    g.audoLength = audo.size;
    AppendChunk(g.bytes, "AUDO", audo);
    uint32_t formLen = uint32_t(g.bytes.size() - 8);
    std::memcpy(&g.bytes[4], &formLen, 4);
    ChunkOut_Free(sond);
    ChunkOut_Free(audo);
    return g;
}

inline GameData BuildGameData(const std::vector<GameSound>& sounds)
{
    std::vector<SoundEntryDesc> entries(sounds.size());
    std::vector<AudioEntryDesc> audio;
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        entries[i].name = sounds[i].name.c_str();
        entries[i].kind = sounds[i].kind;
        entries[i].fileName = sounds[i].fileName.empty() ? nullptr : sounds[i].fileName.c_str();
        entries[i].volume = sounds[i].volume;
        entries[i].group = sounds[i].group;
        if (!sounds[i].data.empty())
        {
            entries[i].audioId = int32_t(audio.size());
            audio.push_back({sounds[i].data.data(), uint32_t(sounds[i].data.size())});
        }
    }
    return GameDataFromEntries(entries, audio);
}

inline bool LoadGameSounds(const GameData& g)
{
    const uint8_t* base = g.bytes.data();
    uint32_t size = uint32_t(g.bytes.size());
    return Audio_Load(base + g.sondBody, g.sondLength, base, size) &&
           Audio_WAVs(base + g.audoBody, g.audoLength, base, size, 0);
}

// Records every line printed on the debug console while it lives.
class CaptureConsole : public tagIConsole
{
public:
    CaptureConsole() : m_previous(DebugConsole) { DebugConsole = this; }
    ~CaptureConsole() override { DebugConsole = m_previous; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    bool Has(const std::string& s) const { return text.find(s) != std::string::npos; }
    std::string text;

private:
    tagIConsole* m_previous;
};

// Tests always name an OpenAL back end: the null device unless the environment names one (the
// wave writer of the playback scenes). OpenAL Soft reads this when it first opens a device.
inline void NameAudioBackEnd()
{
    setenv("ALSOFT_DRIVERS", "null", 0);
}

// The audio engine up on the given sounds (game data kept alive here), torn down on leaving.
class EngineScope
{
public:
    explicit EngineScope(const std::vector<GameSound>& sounds)
    {
        NameAudioBackEnd();
        g_fNoAudio = false;
        g_UseNewAudio = true;
        data = BuildGameData(sounds);
        LoadGameSounds(data);
        SoundSystem_Init();
        Audio_Prepare();
    }
    ~EngineScope()
    {
        SoundSystem_Quit();
        g_UseNewAudio = false;
    }
    GameData data;
};

// Runs audio frames for `ms` milliseconds of real time, one due every `frameMs` from the start: a
// frame that comes late (a slow build, a loaded machine) is followed at once by the ones it
// delayed, so the count of frames, and with it every change paced in frames, keeps to the time.
inline void RunFrames(int ms, int frameMs = 16)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    for (int k = 1;; ++k)
    {
        SoundTick();
        const auto due = start + std::chrono::milliseconds(int64_t(k) * frameMs);
        if (due >= end) break;
        const auto now = std::chrono::steady_clock::now();
        if (due > now)
            usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(due - now).count()));
    }
    const auto now = std::chrono::steady_clock::now();
    if (end > now) usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(end - now).count()));
    SoundTick();
}
// Runs audio frames until `done` holds or `limitMs` have passed; whether it held. Streams of short
// looping sounds take a while to start: each 64 KiB buffer holds many turns of the loop.
template <typename F> bool RunFramesUntil(F done, int limitMs, int frameMs = 10)
{
    for (int t = 0; t < limitMs; t += frameMs)
    {
        SoundTick();
        if (done()) return true;
        usleep(useconds_t(frameMs) * 1000);
    }
    SoundTick();
    return done();
}

// Runs audio frames until the voice has been heard to its end (the device has mixed all of it, so
// the capture holds it whatever the machine's load), then `afterMs` of silence.
inline void RunFramesUntilSilent(int32_t voice, int afterMs)
{
    RunFramesUntil([voice] { return !Audio_IsPlaying(voice); }, 120000);
    RunFrames(afterMs);
}
} // namespace audiotest
