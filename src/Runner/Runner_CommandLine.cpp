// Command line: tokenizer, switches, parameter list and the "@" name rule.
// The file-system half of the "@" unpacking lives in Linux/Runner_CommandLineM.cpp.
#include "Runner/Runner_CommandLine.h"

#include "Code/Code_Console.h"
#include "Physics/Physics_Startup.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Main.h"

#include <cstdlib>
#include <cstring>

namespace
{
struct CommandLineState
{
    char token[COMMANDLINE_TOKEN_MAX] = {};
    char* parameters[COMMANDLINE_PARAMETER_MAX] = {};
    int parameterCount = 0;
    char* launchArgs = nullptr;
    RunnerSwitches switches;
};
CommandLineState g_cl;

char* DuplicateText(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MM_Alloc(n + 1, false));
    std::memcpy(copy, text, n + 1);
    return copy;
}

void ReplaceText(char** slot, const char* text)
{
    if (*slot) MemoryManager_Free(*slot);
    *slot = text ? DuplicateText(text) : nullptr;
}

// A separator is any byte that is at most 32 as a signed 8-bit number: space, control
// characters and every byte of a multi-byte UTF-8 character (quote such names to keep them).
bool IsSeparator(char c)
{
    return static_cast<signed char>(c) <= 32;
}

void ClearParameters()
{
    for (int i = 0; i < g_cl.parameterCount; ++i)
    {
        MemoryManager_Free(g_cl.parameters[i]);
        g_cl.parameters[i] = nullptr;
    }
    g_cl.parameterCount = 0;
}

// Parameters past the hundredth are not recorded; the switches still see them.
void AppendParameter(const char* token)
{
    if (g_cl.parameterCount >= COMMANDLINE_PARAMETER_MAX) return;
    g_cl.parameters[g_cl.parameterCount++] = DuplicateText(token);
}

void ResetSwitches()
{
    RunnerSwitches& s = g_cl.switches;
    s.externalCallsOff = false;
    s.oldExec = false;
    s.noAudio = false;
    s.inAWindow = false;
    s.debugOverlayFlags = 0;
    s.record = false;
    s.playback = false;
    ClearParameters();
}

void SetLaunchArgs(const char* token)
{
    // One trailing "/" goes first, then the scheme: "vnplayer://word/" and "vnplayer:word"
    // both give "word".
    size_t n = std::strlen(token);
    if (n > 0 && token[n - 1] == '/') --n;
    size_t skip = std::strncmp(token, "vnplayer://", 11) == 0 && n >= 11 ? 11 : 9;
    if (skip > n) skip = n;
    char* args = static_cast<char*>(MM_Alloc(n - skip + 1, false));
    std::memcpy(args, token + skip, n - skip);
    args[n - skip] = 0;
    if (g_cl.launchArgs) MemoryManager_Free(g_cl.launchArgs);
    g_cl.launchArgs = args;
}

// Source of tokens for the switch parser: either the text tokenizer or a token vector. Every
// token, switch or not, lands in the parameter list as it is taken.
class TokenSource
{
  public:
    TokenSource(const char* text) : m_text(text) {}
    TokenSource(const char* const* tokens, int count) : m_tokens(tokens), m_count(count) {}

    // Next token, or null at the end.
    const char* Next()
    {
        if (m_text)
        {
            // Trailing separators end the command line; they are no token.
            int p = m_position;
            while (m_text[p] != 0 && IsSeparator(m_text[p]))
                ++p;
            if (m_text[p] == 0) return nullptr;
            m_position = CommandLine_NextToken(m_text, m_position);
            return g_cl.token;
        }
        if (m_index >= m_count) return nullptr;
        const char* token = m_tokens[m_index++];
        if (!token) token = "";
        AppendParameter(token);
        return token;
    }

  private:
    const char* m_text = nullptr;
    int m_position = 0;
    const char* const* m_tokens = nullptr;
    int m_count = 0;
    int m_index = 0;
};

// Copies the argument of a switch (the next token; empty when the command line ended).
void TakeArgument(TokenSource& source, char** slot)
{
    const char* argument = source.Next();
    ReplaceText(slot, argument ? argument : "");
}

// Switches that only turn a flag on.
struct FlagSwitch
{
    const char* name;
    bool RunnerSwitches::*flag;
};
constexpr FlagSwitch kFlagSwitches[] = {
    {"-trace", &RunnerSwitches::trace},
    {"-ext", &RunnerSwitches::externalCallsOff},
    {"-noerrors", &RunnerSwitches::noErrors},
    {"-oldexec", &RunnerSwitches::oldExec},
    {"-noaudio", &RunnerSwitches::noAudio},
    {"-inawindow", &RunnerSwitches::inAWindow},
    {"-steam", &RunnerSwitches::steam},
    {"-software", &RunnerSwitches::softwareVertices},
    {"-intel", &RunnerSwitches::intelWorkarounds},
    {"-networkdebug", &RunnerSwitches::networkDebug},
    {"-vanillaGFX", &RunnerSwitches::vanillaGfx},
};

// Switches are compared whole and case-sensitively; a token that matches none only stays in the
// parameter list.
void ParseSwitches(TokenSource& source)
{
    RunnerSwitches& s = g_cl.switches;
    while (const char* t = source.Next())
    {
        bool matched = false;
        for (const FlagSwitch& f : kFlagSwitches)
        {
            if (std::strcmp(t, f.name) == 0)
            {
                s.*f.flag = true;
                matched = true;
                break;
            }
        }
        if (matched) continue;

        if (std::strcmp(t, "-debug") == 0)
        {
            // Only while no game is chosen yet: a data.win beside the executable or an earlier
            // "-game" makes it a release run.
            if (!Runner_GetGameFileName())
            {
                s.debugOverlayFlags = 2;
                Physics_InstallAssertHandler();
            }
        }
        else if (std::strcmp(t, "-audiodebug") == 0)
        {
            s.debugOverlayFlags |= 0x10;
        }
        else if (std::strcmp(t, "-game") == 0 || std::strcmp(t, "-exit") == 0)
        {
            bool game = t[1] == 'g'; // before Next(): it reuses the token buffer
            const char* file = source.Next();
            if (game)
                Runner_SetGameFileName(file ? file : "");
            else
                Runner_SetExitGame(file ? file : "");
        }
        else if (std::strcmp(t, "-dir") == 0)
        {
            TakeArgument(source, &s.directory);
        }
        else if (std::strcmp(t, "-record") == 0 || std::strcmp(t, "-playback") == 0)
        {
            // One file name serves both.
            (t[1] == 'r' ? s.record : s.playback) = true; // before the argument reuses the buffer
            TakeArgument(source, &s.recordFile);
        }
        else if (std::strcmp(t, "-output") == 0 || std::strcmp(t, "-debugoutput") == 0)
        {
            bool debugConsole = t[1] == 'd'; // before Next(): it reuses the token buffer
            const char* file = source.Next();
            Console_SetLogFile(debugConsole, file ? file : "");
        }
        else if (std::strcmp(t, "-profiledump") == 0)
        {
            TakeArgument(source, &s.profileDumpFile);
            const char* seconds = source.Next();
            // Decimal, non-numbers give 0; saturating so a huge interval stays defined.
            long n = seconds ? std::strtol(seconds, nullptr, 10) : 0;
            s.profileDumpSeconds = n > INT32_MAX   ? INT32_MAX
                                   : n < INT32_MIN ? INT32_MIN
                                                   : static_cast<int32_t>(n);
        }
        else if (std::strncmp(t, "vnplayer:", 9) == 0)
        {
            SetLaunchArgs(t);
        }
    }
}
} // namespace

RunnerSwitches& CommandLine_Switches()
{
    return g_cl.switches;
}

int CommandLine_NextToken(const char* text, int position)
{
    g_cl.token[0] = 0;
    if (!text) return position;
    int p = position;
    while (text[p] != 0 && IsSeparator(text[p]))
        ++p;
    if (text[p] == 0) return p;

    bool quoted = false;
    int length = 0;
    for (; text[p] != 0; ++p)
    {
        char c = text[p];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c)) break;
        // Bytes past the buffer are dropped; the scan still runs to the token's end.
        if (length < COMMANDLINE_TOKEN_MAX - 1) g_cl.token[length++] = c;
    }
    g_cl.token[length] = 0;
    AppendParameter(g_cl.token);
    return p;
}

const char* CommandLine_Token()
{
    return g_cl.token;
}

void CommandLine_Parse(const char* text)
{
    ResetSwitches();
    if (!text) return;
    TokenSource source(text);
    ParseSwitches(source);
}

void CommandLine_ParseTokens(const char* const* tokens, int count)
{
    ResetSwitches();
    if (!tokens || count <= 0) return;
    TokenSource source(tokens, count);
    ParseSwitches(source);
}

int CommandLine_ParameterCount()
{
    return g_cl.parameterCount;
}

const char* CommandLine_Parameter(int index)
{
    if (index < 0 || index >= g_cl.parameterCount) return nullptr;
    return g_cl.parameters[index];
}

const char* CommandLine_LaunchArgs()
{
    return g_cl.launchArgs;
}

void CommandLine_Free()
{
    ClearParameters();
    RunnerSwitches& s = g_cl.switches;
    ReplaceText(&g_cl.launchArgs, nullptr);
    ReplaceText(&s.recordFile, nullptr);
    ReplaceText(&s.directory, nullptr);
    ReplaceText(&s.profileDumpFile, nullptr);
    s = RunnerSwitches{};
}

bool AtSignName_Target(const char* name, char* out, int size)
{
    if (!name || !out || size <= 0) return false;
    int n = static_cast<int>(std::strlen(name));
    if (n + 1 > size || std::strchr(name, '@') == nullptr) return false;
    // Every part between "@"s, and the file name after the last one, must be a plain name: not
    // empty, not "." or "..", and holding no "/" (which would make it absolute or nested).
    int start = 0;
    for (int i = 0; i <= n; ++i)
    {
        char c = name[i];
        if (c == '/') return false;
        if (c == '@' || c == 0)
        {
            int length = i - start;
            if (length == 0) return false;
            if (length == 1 && name[start] == '.') return false;
            if (length == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            out[i] = c == '@' ? '/' : 0;
            start = i + 1;
        }
        else
            out[i] = c;
    }
    return true;
}
