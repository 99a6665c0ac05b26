// PlatformServicesM: Platform_Services.h on POSIX (uname, getifaddrs, setpriority) and SDL2
// (clipboard, GL strings).
#include "Linux/Platform_Services.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/utsname.h>

// Answers the engine's questions about kernel version, locale, network, priority, clipboard and GL
// driver. The functions share no state of their own, but the clipboard and GL ones need SDL's
// video subsystem running. The version is packed as major * 65536 + minor, so release "6.8.0"
// gives 393224; a failed call or a release without a leading number gives -1.
double PlatformOS_Version()
{
    utsname name{};
    if (uname(&name) != 0) return -1;
    char* end = nullptr;
    const long major = std::strtol(name.release, &end, 10);
    if (end == name.release) return -1;
    long minor = 0;
    if (*end == '.') minor = std::strtol(end + 1, nullptr, 10);
    return double(major) * 65536.0 + double(minor);
}

void PlatformOS_Locale(std::string& language, std::string& territory)
{
    language.clear();
    territory.clear();
    const char* name = nullptr;
    // The first variable that is set and not empty wins, so LC_ALL overrides the other two.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            name = value;
            break;
        }
    }
    if (!name || std::strcmp(name, "C") == 0 || std::strncmp(name, "C.", 2) == 0 || std::strcmp(name, "POSIX") == 0)
        return;
    // language[_territory][.codeset][@modifier]
    const size_t languageEnd = std::strcspn(name, "_.@");
    // "de_AT.UTF-8" gives "de" and "AT"; a name without "_" leaves the territory empty.
    language.assign(name, languageEnd);
    if (name[languageEnd] == '_')
    {
        const char* t = name + languageEnd + 1;
        territory.assign(t, std::strcspn(t, ".@"));
    }
}

bool PlatformOS_NetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // One interface that is up, is not loopback and has an IPv4 or IPv6 address is enough; whether
    // it reaches anything is not tested. An entry may have no address, hence the null test first.
    for (ifaddrs* a = list; a && !connected; a = a->ifa_next)
        connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) &&
                    (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
    freeifaddrs(list);
    return connected;
}

int PlatformOS_NiceForPriority(int priority)
{
    // Nice values run the other way from priorities: 2 picks index 5, which is -10. Priorities
    // outside -3..3 get 0, the normal level.
    static const int kNice[7] = {19, 10, 5, 0, -5, -10, -15};
    return priority >= -3 && priority <= 3 ? kNice[priority + 3] : 0;
}

void PlatformOS_SetPriority(int priority)
{
    // On Linux the "process" form with id 0 sets the calling thread, which is the main thread.
    // Raising needs a privilege most players lack: EPERM leaves the priority as it was.
    (void)setpriority(PRIO_PROCESS, 0, PlatformOS_NiceForPriority(priority));
}

bool PlatformClipboard_HasText()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() == SDL_TRUE;
}

std::string PlatformClipboard_GetText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::string();
    // SDL hands over an allocated text, so it is copied before SDL_free releases it.
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

void PlatformClipboard_SetText(const char* text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text);
}

bool PlatformGL_Strings(std::string& vendor, std::string& renderer, std::string& version)
{
    // glGetString needs a context current on the calling thread.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GL_GetCurrentContext() == nullptr) return false;
    auto get = [](GLenum which) {
        const auto* s = reinterpret_cast<const char*>(glGetString(which));
        return std::string(s ? s : "");
    };
    vendor = get(GL_VENDOR);
    renderer = get(GL_RENDERER);
    version = get(GL_VERSION);
    return true;
}
