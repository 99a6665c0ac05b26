// Message boxes, clocks and well-known paths on Linux (SDL2 for boxes, POSIX for the rest).
#include "Linux/Platform.h"

#include "Platform/MemoryManager.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Carries out the platform layer's calls: SDL shows boxes and supplies window events, POSIX gives
// clocks, paths, files and signals. The box functions first ask Platform_IsUnattended and, when it
// says yes, print to stderr instead of waiting. A quit signal reaches the program through an
// atomic flag: the handler sets it, and from then on Platform_PumpEvents returns false before
// touching SDL. Otherwise the pump offers each window event to the dialog code first and then to
// the installed handler. Platform_InstallQuitSignals has to run before SDL starts its event
// handling, or its hint comes too late.
bool Platform_IsUnattended()
{
    const char* u = std::getenv("VANTOR_UNATTENDED");
    if (u && *u && *u != '0') return true;
    const char* ci = std::getenv("CI");
    if (ci && *ci && std::string(ci) != "false") return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return true;
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

namespace
{
bool g_OwnBoxTookFocus = false;
} // namespace

bool Platform_OwnBoxTookFocus()
{
    return g_OwnBoxTookFocus;
}

void Platform_SetOwnBoxTookFocus(bool taken)
{
    g_OwnBoxTookFocus = taken;
}

void Platform_ShowMessageBox(const char* caption, const char* text, PlatformMessageBox kind)
{
    if (Platform_IsUnattended())
    {
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
        return;
    }
    Uint32 flags = kind == PlatformMessageBox::Error     ? SDL_MESSAGEBOX_ERROR
                   : kind == PlatformMessageBox::Warning ? SDL_MESSAGEBOX_WARNING
                                                         : SDL_MESSAGEBOX_INFORMATION;
    // Raised before the call because that call returns only after the box is closed. It is not
    // lowered here; that is left to Platform_SetOwnBoxTookFocus.
    g_OwnBoxTookFocus = true;
    if (SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", nullptr) != 0)
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
}

int Platform_ShowButtonBox(const char* caption, const char* text, const char* const* labels, int count,
                           int unattendedAnswer)
{
    // The button array below holds eight entries, so a count outside 1..8 is answered as if
    // unattended.
    if (Platform_IsUnattended() || count <= 0 || count > 8)
    {
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
        return unattendedAnswer;
    }
    SDL_MessageBoxButtonData buttons[8];
    // Each button's id is its index in labels, so the id SDL reports can be returned as it is.
    for (int i = 0; i < count; ++i) buttons[i] = {0, i, labels[i]};
    SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, caption ? caption : "", text ? text : "",
                            count, buttons, nullptr};
    int hit = -1;
    g_OwnBoxTookFocus = true;
    // A box closed without pressing a button leaves hit at -1, which gives the same answer as a
    // failed box.
    if (SDL_ShowMessageBox(&data, &hit) != 0 || hit < 0) return unattendedAnswer;
    return hit;
}

bool Platform_GetProcessUsage(PlatformProcessUsage* usage)
{
    rusage r{};
    if (getrusage(RUSAGE_SELF, &r) != 0) return false;
    // Seconds and microseconds are summed apart: 1.6 s user and 0.7 s system give 1000000 + 600000
    // + 700000 = 2300000.
    usage->cpuMicros = (int64_t(r.ru_utime.tv_sec) + int64_t(r.ru_stime.tv_sec)) * 1000000 +
                       int64_t(r.ru_utime.tv_usec) + int64_t(r.ru_stime.tv_usec);
    usage->peakResidentKiB = int64_t(r.ru_maxrss); // kibibytes on Linux
    return true;
}

int64_t Platform_ThreadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t Platform_MonotonicMicros()
{
    // The clock's starting point is arbitrary, so only differences between two readings mean
    // anything.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Platform_SleepMillis(int64_t ms)
{
    if (ms <= 0) return;
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    // A signal interrupts nanosleep, which then writes the time left back into ts, so the loop
    // sleeps just the rest.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

std::string Platform_ExecutablePath()
{
    char buf[PATH_MAX];
    // readlink adds no terminator; the byte held back here leaves room for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return buf;
}

std::string Platform_DataRoot()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and the home folder is used instead.
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
    {
        if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    return std::string(home ? home : "/tmp") + "/.local/share";
}

std::string Platform_FullPath(const char* path)
{
    if (!path) return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) p = std::filesystem::path(path);
    // Works on the text alone: "/a/b/../c" becomes "/a/c" even when b is a symbolic link.
    std::string out = p.lexically_normal().string();
    // "dir/." normalises to "dir/": the engine's paths carry no trailing separator.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

PlatformRead Platform_ReadRegularFile(const char* path, size_t limit, std::vector<uint8_t>& bytes,
                                      std::string* realPath)
{
    bytes.clear();
    if (!path || !*path) return PlatformRead::CannotOpen;
    // Non-blocking, so that opening a fifo without a writer returns at once; fstat then refuses it.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return PlatformRead::CannotOpen;
    struct stat st;
    PlatformRead result = PlatformRead::Ok;
    if (fstat(fd, &st) != 0)
        result = PlatformRead::Failed;
    else if (!S_ISREG(st.st_mode))
        result = PlatformRead::NotRegular;
    else if (static_cast<uint64_t>(st.st_size) > limit)
        result = PlatformRead::TooLarge;
    // Read to the end rather than to the size fstat gave: the file may change meanwhile.
    size_t done = 0;
    bytes.resize(std::min<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), limit) + 1);
    while (result == PlatformRead::Ok)
    {
        if (done == bytes.size())
        {
            // The buffer may grow to limit + 1 bytes, and filling that last byte proves the file
            // too large. With limit 100 and a buffer of 61, growth stops at 101: a file of 100
            // bytes leaves one byte free and ends on a read of 0, while one of 101 is refused.
            if (bytes.size() > limit)
            {
                result = PlatformRead::TooLarge;
                break;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = PlatformRead::Failed;
        // Zero is the end of the file; a negative count has already set Failed.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (result == PlatformRead::Ok && realPath)
    {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        // Without a resolved path the whole read fails, so a caller that asked for the path does
        // not get bytes it cannot place.
        if (n <= 0)
            result = PlatformRead::Failed;
        else
            realPath->assign(target, static_cast<size_t>(n));
    }
    close(fd);
    // Cuts off the spare room after a good read and drops partial data after a failed one.
    bytes.resize(result == PlatformRead::Ok ? done : 0);
    return result;
}

bool Platform_CreateFolders(const char* path, unsigned mode)
{
    if (!path || !*path) return false;
    std::string p = path;
    // Makes one level at a time, parents first: "/a/b" makes "/a", then "/a/b". Starting at 1
    // skips the leading slash.
    for (size_t i = 1; i <= p.size(); ++i)
    {
        if (i < p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        // A level that exists already is accepted and keeps its own mode. It may be a plain file,
        // which is why stat decides at the end.
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace
{
void (*g_eventHandler)(const void*) = nullptr;
}

void Platform_SetEventHandler(void (*handler)(const void* event))
{
    g_eventHandler = handler;
}

bool PlatformDialog_HandleEvent(const SDL_Event* e); // DialogM.cpp

std::atomic<int> PlatformQuitSignal{0};

namespace
{
// The time of the signal that set the quit flag (monotonic milliseconds, never 0) tells a second
// request from a copy of the first.
std::atomic<int64_t> g_quitSignalAt{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

// One request often arrives twice at once: timeout(1) and job-control shells signal the process
// and then its whole group. Only a signal this long after the first one ends the process.
constexpr int64_t kSecondRequestMs = 1000;

int64_t MonotonicMs()
{
    timespec now{}; // clock_gettime is async-signal-safe
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::max<int64_t>(1, int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

void OnQuitSignal(int number)
{
    const int64_t now = MonotonicMs();
    int64_t first = 0;
    // Succeeds only while no time is stored, so for the first signal. Otherwise it loads the
    // stored time into first, which the test below needs.
    if (g_quitSignalAt.compare_exchange_strong(first, now))
    {
        PlatformQuitSignal.store(1);
        return;
    }
    // Measured from the first signal: with that at 5000 ms, one at 5200 is ignored and one at 6000
    // ends the process.
    if (now - first < kSecondRequestMs) return;
    // With the default action restored, raising the signal again ends the process by that signal,
    // so its parent sees the true cause.
    std::signal(number, SIG_DFL);
    std::raise(number);
}
} // namespace

void Platform_InstallQuitSignals()
{
    // SDL would install its own handlers, which only post a quit event that nothing reads until
    // the next pump.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action{};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Lets interrupted calls such as read resume instead of failing with EINTR; nanosleep is not
    // resumed this way and needs its own loop.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT}) sigaction(number, &action, nullptr);
}

bool Platform_PumpEvents()
{
    if (Platform_QuitSignalled()) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
        if (e.type == SDL_QUIT) return false;
        // An event the dialog code takes does not reach the window handler.
        if (PlatformDialog_HandleEvent(&e)) continue;
        if (g_eventHandler) g_eventHandler(&e);
    }
    return true;
}

void Platform_DiscardQuit()
{
    // Only the window system's event: a quit signal asks the whole process to end, and a game
    // that follows this one must see it too (and a later signal must count as a second one).
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // Flushing removes only what is in SDL's queue, so events still waiting in the window system
    // are fetched first.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
}

void Platform_ForgetQuitSignal()
{
    // Both values go together: with the old time left in place, the next signal would be taken for
    // a repeat and would not set the flag.
    PlatformQuitSignal.store(0, std::memory_order_relaxed);
    g_quitSignalAt.store(0, std::memory_order_relaxed);
}

void Platform_PostQuit()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// --- Machine -------------------------------------------------------------------------------

void Platform_GetMachineGuid(char** text)
{
    static const char* const kSources[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    char id[1024] = "NOT SUPPORTED";
    for (const char* source : kSources)
    {
        FILE* f = std::fopen(source, "re");
        if (!f) continue;
        char line[1024] = "";
        bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        // Cuts the line end, or changes nothing when there is none. An empty first line counts as
        // no identifier, and the next source is tried.
        line[std::strcspn(line, "\r\n")] = '\0';
        if (read && line[0])
        {
            std::snprintf(id, sizeof id, "%s", line);
            break;
        }
    }
    size_t need = std::strlen(id) + 1;
    // A block that is large enough is reused in place. Otherwise it is freed and *text changes, so
    // callers must not keep copies of the old pointer.
    if (!*text || MemoryManager_GetSize(*text) < need)
    {
        MemoryManager_Free(*text);
        *text = static_cast<char*>(MM_Alloc(need, false));
    }
    std::memcpy(*text, id, need);
}
