// Console sinks: standard output, the remote debugger's buffer and the log files.
#include "Code/Code_Console.h"
#include "Debug/Debug_Remote.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Constant-initialised, so static initialisers of other files may print before main.
constinit TConsole g_debugConsole(true);
constinit TConsole g_outputConsole(false);
std::string g_debugLogPath;
std::string g_outputLogPath;
bool g_stdoutEnabled = true;
// Output formats into this buffer before appending, so one call adds at most 16383 bytes.
char g_errScratch[16384];
} // namespace

tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* OutputConsole = &g_outputConsole;

void Console_SetLogFile(bool debugConsole, const char* path)
{
    (debugConsole ? g_debugLogPath : g_outputLogPath) = path ? path : "";
}

void Console_SetStdoutEnabled(bool enabled)
{
    g_stdoutEnabled = enabled;
}

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args)
{
    if (!format) return;
    // Formatting consumes an argument list, and the text may be formatted twice: once for standard
    // output and once into the line buffer.
    va_list copy;
    va_copy(copy, args);
    if (g_stdoutEnabled) std::vfprintf(stdout, format, args);
    // The debugger and the log file get at most 4095 bytes of a message; standard output gets it
    // whole.
    char line[4096];
    std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (Debug_IsConnected()) Debug_AddConsoleText(line);
    const std::string& path = m_isDebugLog ? g_debugLogPath : g_outputLogPath;
    if (!path.empty())
    {
        // Opened and closed per line so the log survives a crash up to its last whole line.
        if (FILE* f = std::fopen(path.c_str(), "a+"))
        {
            std::fputs(line, f);
            std::fclose(f);
        }
    }
    if (g_stdoutEnabled) std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(102400), m_text(static_cast<char*>(MemoryManager_Alloc(102400, "VM_Exec", __LINE__, true)))
{
}

TErrStreamConsole::~TErrStreamConsole()
{
    MemoryManager_Free(m_text);
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (!format) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(g_errScratch, sizeof g_errScratch, format, args);
    va_end(args);
    // The returned count is the untruncated length, so it serves only to detect failure; strlen
    // measures what really landed in the scratch buffer.
    if (n < 0) return;
    int len = static_cast<int>(std::strlen(g_errScratch));
    int used = static_cast<int>(std::strlen(m_text));
    // Growing by len + 1024 is enough because the text already held fits the old capacity. With
    // 102000 bytes used and 500 to add, 102502 passes 102400 and the capacity becomes 103924.
    if (len + used + 2 >= m_capacity)
    {
        m_capacity += len + 1024;
        m_text = static_cast<char*>(MemoryManager_Realloc(m_text, static_cast<size_t>(m_capacity), "VM_Exec", __LINE__));
    }
    // The extra byte carries the terminator along, which the next call's strlen needs to find the
    // end.
    std::memcpy(m_text + used, g_errScratch, static_cast<size_t>(len) + 1);
}
