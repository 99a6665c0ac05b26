// The platform layer: every service the engine needs from the operating system, in one place.
// Only src/Linux/ includes SDL, OpenGL, OpenAL, curl, dlopen or POSIX headers; the rest of the
// engine calls these functions. Grow this header as areas need new services.
#pragma once
#include <cstdint>
#include <string>

// --- Message boxes -------------------------------------------------------------------------
enum class PlatformMessageBox
{
    Info,
    Warning,
    Error
};
// True when no modal box may ever wait: no display, CI, or VANTOR_UNATTENDED set. Boxes then
// print to stderr and answer at once.
bool Platform_IsUnattended();
void Platform_ShowMessageBox(const char* caption, const char* text, PlatformMessageBox kind);
// Buttons answered at once when unattended: `unattendedAnswer` (index into the labels).
int Platform_ShowButtonBox(const char* caption, const char* text, const char* const* labels, int count,
                           int unattendedAnswer);

// --- Time ---------------------------------------------------------------------------------
int64_t Platform_MonotonicMicros();
void Platform_SleepMillis(int64_t ms);

// --- Paths --------------------------------------------------------------------------------
std::string Platform_ExecutablePath();
// $XDG_DATA_HOME, else ~/.local/share; no trailing "/".
std::string Platform_DataRoot();
