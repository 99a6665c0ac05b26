// Platform_Locale: the C library locales that script text handling needs, kept out of the rest
// of the engine. Numbers are always formatted and parsed in the "C" locale, so a player's
// decimal comma never reaches game text or files; case mapping follows the user's own locale.
#pragma once
#include <cstddef>
#include <cstdint>

// While alive, number formatting and parsing of the calling thread (printf, strtod) use the
// "C" locale, whatever the process locale is; the thread's previous locale comes back after.
class CLocaleScope
{
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* m_previous;
};

// Maps `count` 16-bit code points in place with the C library's wide-character functions under
// the user's default locale (LC_ALL / LC_CTYPE / LANG; "C" when that names no installed
// locale): with `upper`, every lower-case letter becomes upper case, else every upper-case letter
// becomes lower case. Mappings that leave the 16-bit range are not applied.
void Platform_MapCase(uint32_t* codePoints, size_t count, bool upper);
