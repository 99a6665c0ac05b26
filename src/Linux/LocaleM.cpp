// LocaleM: POSIX locale objects behind Platform_Locale.h (uselocale, newlocale, towupper_l).
#include "Linux/Platform_Locale.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <locale.h>
#include <wctype.h>

namespace
{
locale_t CLocale()
{
    // Created once and kept for the process: locale objects are read-only once made.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
} // namespace

CLocaleScope::CLocaleScope()
    : m_previous(nullptr)
{
    if (locale_t c = CLocale()) m_previous = uselocale(c);
}

CLocaleScope::~CLocaleScope()
{
    if (m_previous) uselocale(static_cast<locale_t>(m_previous));
}

namespace
{
// The user's locale, looked up again only when the environment that names it changes, so a
// changed LC_ALL, LC_CTYPE or LANG takes effect at the next call as selecting the locale per
// call would, without building a locale object every time. Main thread only.
locale_t UserCTypeLocale()
{
    static locale_t cached = static_cast<locale_t>(nullptr);
    static std::string cachedKey;
    static bool looked = false;
    std::string key;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    {
        const char* value = std::getenv(name);
        key += value ? value : "";
        key += '\n';
    }
    if (!looked || key != cachedKey)
    {
        if (cached) freelocale(cached);
        cached = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        cachedKey = key;
        looked = true;
    }
    return cached ? cached : CLocale();
}
} // namespace

void Platform_MapCase(uint32_t* codePoints, size_t count, bool upper)
{
    locale_t use = UserCTypeLocale();
    for (size_t i = 0; i < count; ++i)
    {
        wint_t c = static_cast<wint_t>(codePoints[i]);
        wint_t mapped = c;
        if (upper && iswlower_l(c, use)) mapped = towupper_l(c, use);
        else if (!upper && iswupper_l(c, use)) mapped = towlower_l(c, use);
        if (mapped <= 0xFFFF) codePoints[i] = static_cast<uint32_t>(mapped);
    }
}
