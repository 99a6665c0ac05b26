// Consoles: printf-style text sinks. DebugConsole receives the runner's own diagnostics and
// start-up trace ("-debugoutput" file); OutputConsole receives game output and error reports
// ("-output" file). Both echo to standard output and to a connected remote debugger.
// TErrStreamConsole collects formatted text in memory for the error reporter.
// Main thread only (TErrStreamConsole instances share one scratch buffer).
#pragma once
#include <cstdarg>

struct tagIConsole
{
    virtual ~tagIConsole() = default;
    virtual bool Query(void*, void*) { return true; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole
{
public:
    constexpr explicit TConsole(bool isDebugLog) : m_isDebugLog(isDebugLog) {}
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    bool m_isDebugLog;
};

class TErrStreamConsole : public tagIConsole
{
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return m_text; }
    int Capacity() const { return m_capacity; }

private:
    int m_capacity;
    char* m_text;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;

// Log files named by "-debugoutput" (debug console) and "-output" (output console); null or
// empty turns the echo off. The strings are copied.
void Console_SetLogFile(bool debugConsole, const char* path);
// Test hook: silences standard output (log files and the debugger still receive every line).
void Console_SetStdoutEnabled(bool enabled);
