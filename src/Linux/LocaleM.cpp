// LocaleM: POSIX locale objects behind Platform_Locale.h (uselocale, newlocale, towupper_l).
#include "Linux/Platform_Locale.h"

#include <clocale>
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

void Platform_MapCase(uint32_t* codePoints, size_t count, bool upper)
{
    // The user's locale is looked up on every call, as selecting it for the call would: a
    // changed environment takes effect at once, and no locale object outlives the call.
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    locale_t use = user ? user : CLocale();
    for (size_t i = 0; i < count; ++i)
    {
        wint_t c = static_cast<wint_t>(codePoints[i]);
        wint_t mapped = c;
        if (upper && iswlower_l(c, use)) mapped = towupper_l(c, use);
        else if (!upper && iswupper_l(c, use)) mapped = towlower_l(c, use);
        if (mapped <= 0xFFFF) codePoints[i] = static_cast<uint32_t>(mapped);
    }
    if (user) freelocale(user);
}
