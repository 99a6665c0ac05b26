// The platform layer: every service the engine needs from the operating system, in one place.
// Only src/Linux/ includes SDL, OpenGL, OpenAL, curl, dlopen or POSIX headers; the rest of the
// engine calls these functions. Grow this header as areas need new services.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// Our own boxes take the focus from the game window, and that loss is not the player leaving the
// game: set when a box is shown, cleared once the window has the focus again.
bool Platform_OwnBoxTookFocus();
void Platform_SetOwnBoxTookFocus(bool taken);

// --- Time ---------------------------------------------------------------------------------
int64_t Platform_MonotonicMicros();
void Platform_SleepMillis(int64_t ms);
// CPU time (user + system) used by the process so far and its peak resident set; false when the
// system cannot say. For benchmarks and the start-up report.
struct PlatformProcessUsage
{
    int64_t cpuMicros;
    int64_t peakResidentKiB;
};
bool Platform_GetProcessUsage(PlatformProcessUsage* usage);
// CPU time of the calling thread alone (microseconds).
int64_t Platform_ThreadCpuMicros();

// --- Machine ----------------------------------------------------------------------------
// The machine's identifier (systemd's /etc/machine-id, else D-Bus's copy), or "NOT SUPPORTED",
// as a new managed text in *text (a previous block there is reused or freed). Not secret, but
// stable for the machine's life: files bound to one machine derive their tag from it.
void Platform_GetMachineGuid(char** text);

// --- Paths --------------------------------------------------------------------------------
std::string Platform_ExecutablePath();
// $XDG_DATA_HOME, else ~/.local/share; no trailing "/".
std::string Platform_DataRoot();

// Absolute form of a path (relative to the current folder), "." and ".." parts resolved
// lexically; symbolic links are not resolved and the file need not exist. Empty for null.
std::string Platform_FullPath(const char* path);
// Creates the folder and any missing parents with `mode` (e.g. 0700); true when it exists
// afterwards as a folder.
bool Platform_CreateFolders(const char* path, unsigned mode);

// --- Files ----------------------------------------------------------------------------------
enum class PlatformRead
{
    Ok,
    CannotOpen, // missing, unreadable
    NotRegular, // a folder, fifo, device or socket
    TooLarge,   // more than the limit
    Failed      // a read error
};
// Reads the whole regular file at `path` into `bytes`, at most `limit` bytes. What the path names
// is told from the open descriptor, so a fifo never blocks, a device is never read, and no swap
// between a check and the open can slip another file in; a file that grows past the limit while
// it is read is refused too. `realPath`, when given, gets the opened file's path with every link
// resolved, from the same descriptor (for containment checks after the fact).
PlatformRead Platform_ReadRegularFile(const char* path, size_t limit, std::vector<uint8_t>& bytes,
                                      std::string* realPath = nullptr);

// --- Window messages ------------------------------------------------------------------------
// Drains the window system's event queue when a video subsystem is running; every event but a
// quit goes to the handler that the window layer installed. Returns false when a quit arrived
// (the events after it stay queued).
bool Platform_PumpEvents();
// The window layer's event handler (the window procedure): receives a pointer to the platform's
// event record. Null: events are dropped.
void Platform_SetEventHandler(void (*handler)(const void* event));
// Posts a quit to the event queue (nothing when no video subsystem is running).
void Platform_PostQuit();
// Drops the window system's quit events still queued (the end of the last pass posts one). A quit
// signal stays: it asks the whole process to end.
void Platform_DiscardQuit();

// --- Quit signals -----------------------------------------------------------------------------
// SIGTERM and SIGINT ask the whole process to end: no game runs after the one they come in. Their
// handler only sets a flag (all that a handler may safely do): the event pump answers a quit while
// it is set, the interpreters leave the running script at its next built-in call or pump, and
// long work that never reaches the pump (a report's dump, a text built from nested data) polls it
// every few thousand items and stops. A second signal a second or more after the first ends the
// process at once: the runner is then stuck somewhere that does not poll (one that comes with the
// first is the same request delivered twice, as timeout(1) and shells do to a process and its
// group). Installed once, at the start of the process, before the window system could install
// handlers of its own.
void Platform_InstallQuitSignals();
// Set by the quit signals' handler (a lock-free atomic is what a handler may touch); read it
// through Platform_QuitSignalled.
extern std::atomic<int> PlatformQuitSignal;
// Whether a quit signal came (one load, in line: cheap enough for any loop and every built-in
// call). It stays set until the process ends.
inline bool Platform_QuitSignalled()
{
    return PlatformQuitSignal.load(std::memory_order_relaxed) != 0;
}
// Test support: forgets the quit signal and its time. Never called by the runner.
void Platform_ForgetQuitSignal();

// --- Graphics drivers -------------------------------------------------------------------------
// Keeps the loaded GL driver modules mapped until exit (see GraphicsM.cpp).
void Platform_PinGraphicsDrivers();
// The GL attributes of a window the device draws into (a 3.3 core context; alpha, a 24-bit depth
// and 8-bit stencil buffer, so the back buffer can be the window itself); set before creating it.
void Platform_SetGLWindowAttributes();
