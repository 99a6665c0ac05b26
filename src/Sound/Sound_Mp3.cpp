// MP3 music through the media control interface: each file opens under an alias MediaFile<n>
// whose number rises with every play and returns to 0 only when a stop closes it. Every failed
// command writes its own console line and the sequence carries on. Main thread only.
#include "Sound/Sound_Mp3.h"

#include "Code/Code_Console.h"
#include "Linux/Platform_Mci.h"
#include "Sound/Sound_Hardware.h"
#include "Support/Support_File.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <strings.h>

namespace
{
int32_t g_alias = 0;
char g_errorText[1024];

// Sends a command; on failure fills the error text and returns false.
bool Send(const char* command, char* answer = nullptr, int32_t answerSize = 0)
{
    int32_t code = Mci_SendString(command, answer, answerSize);
    if (code == 0) return true;
    Mci_GetErrorString(code, g_errorText, sizeof g_errorText);
    return false;
}

// Formats and sends a command; true when it worked.
bool SendF(const char* format, ...)
{
    char command[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(command, sizeof command, format, args);
    va_end(args);
    return Send(command);
}

// The mode of the current alias, "" after an error.
const char* Mode()
{
    static char answer[1024];
    answer[0] = 0;
    char command[1024];
    std::snprintf(command, sizeof command, "status MediaFile%d mode", g_alias);
    if (!Send(command, answer, sizeof answer)) DebugConsole->Output("error getting mp3 status - %s\n", g_errorText);
    return answer;
}
} // namespace

void MP3_Play(const char* fileName, bool loop)
{
    // The name goes through the file layer's read mapping, so a name from the game data stays
    // inside the areas; a refused name opens nothing (the open then fails).
    char path[1024];
    if (!fileName || !MapReadPath(path, sizeof path, fileName)) path[0] = 0;
    int32_t n = ++g_alias;
    if (!SendF("open \"%s\" type mpegvideo alias MediaFile%d", path, n))
        DebugConsole->Output("error opening mp3 file %s - %s\n", path, g_errorText);
    if (!SendF("set MediaFile%d time format milliseconds", n))
        DebugConsole->Output("error opening set file time format for %s - %s\n", path, g_errorText);
    if (!SendF("set MediaFile%d seek exactly on", n))
        DebugConsole->Output("error opening set file seek exactly for %s - %s\n", path, g_errorText);
    if (!SendF(loop ? "play MediaFile%d repeat" : "play MediaFile%d", n))
        DebugConsole->Output("error playing file for %s - %s\n", path, g_errorText);
    MP3_SetVolume(SoundHardware_MusicVolume());
}

void MP3_Stop()
{
    // An alias whose file has ended (or never opened) stays open under its number.
    if (g_alias == 0 || !MP3_IsActive()) return;
    if (!SendF("seek MediaFile%d to start", g_alias)) DebugConsole->Output("error stopping mp3 file seeking - %s\n", g_errorText);
    if (!SendF("stop MediaFile%d", g_alias)) DebugConsole->Output("error stopping mp3 - %s\n", g_errorText);
    if (!SendF("close MediaFile%d", g_alias)) DebugConsole->Output("error closing mp3 - %s\n", g_errorText);
    g_alias = 0;
}

bool MP3_IsActive()
{
    const char* mode = Mode();
    return strcasecmp(mode, "playing") == 0 || strcasecmp(mode, "paused") == 0;
}

bool MP3_IsPlaying()
{
    // With no alias open this asks for MediaFile0, which is refused with its error line.
    return strcasecmp(Mode(), "playing") == 0;
}

void MP3_SetVolume(float volume)
{
    if (g_alias == 0) return;
    // Truncated toward zero; a value past the int range (or NaN) is clamped, not undefined.
    double scaled = static_cast<double>(volume) * 1000.0;
    int32_t level = scaled >= 2147483647.0 ? INT32_MAX : scaled <= -2147483648.0 ? INT32_MIN : scaled == scaled ? static_cast<int32_t>(scaled) : 0;
    if (!SendF("setaudio MediaFile%d volume to %d", g_alias, level))
        DebugConsole->Output("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), level, g_errorText);
}

void MP3_Tick() {}

int32_t MP3_AliasNumber()
{
    return g_alias;
}
