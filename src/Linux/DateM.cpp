// DateM: the calendar services behind Platform_Date.h on the C library's 64-bit time functions
// (timegm, mktime, gmtime_r, localtime_r, strftime_l).
#include "Linux/Platform_Date.h"

#include <cstdlib>
#include <locale.h>
#include <string>
#include <time.h>

int64_t PlatformDate_SystemNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t (*PlatformDate_Now)() = PlatformDate_SystemNow;

namespace
{
bool InRange(int64_t seconds)
{
    return seconds >= 0 && seconds <= DATE_SECONDS_MAX;
}

// The user's time locale, made again only when the environment that names it changes; one
// object for the process, so formatting never switches the process locale under our threads.
locale_t UserTimeLocale()
{
    static locale_t cached = static_cast<locale_t>(nullptr);
    static locale_t fallback = static_cast<locale_t>(nullptr);
    static std::string cachedKey;
    static bool looked = false;
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"})
    {
        const char* value = std::getenv(name);
        key += value ? value : "";
        key += '\n';
    }
    if (!looked || key != cachedKey)
    {
        if (cached) freelocale(cached);
        cached = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        cachedKey = key;
        looked = true;
    }
    if (cached) return cached;
    if (!fallback) fallback = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return fallback;
}
} // namespace

bool PlatformDate_Breakdown(int64_t seconds, bool utc, std::tm& out)
{
    if (!InRange(seconds)) return false;
    const time_t t = static_cast<time_t>(seconds);
    if (utc) return gmtime_r(&t, &out) != nullptr;
    tzset(); // localtime_r need not read TZ again by itself
    return localtime_r(&t, &out) != nullptr;
}

bool PlatformDate_Compose(const std::tm& fields, bool utc, int64_t& seconds)
{
    std::tm copy = fields;
    time_t t;
    if (utc)
    {
        t = timegm(&copy);
    }
    else
    {
        copy.tm_isdst = -1;
        t = mktime(&copy);
    }
    // (time_t)-1 is also the error answer; it lies outside the range either way.
    seconds = static_cast<int64_t>(t);
    return InRange(seconds);
}

size_t PlatformDate_Format(char* out, size_t size, const char* format, const std::tm& fields)
{
    if (size == 0) return 0;
    out[0] = '\0';
    locale_t loc = UserTimeLocale();
    if (!loc) return 0;
    return strftime_l(out, size, format, &fields, loc);
}
