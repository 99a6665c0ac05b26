// Fuzz target: the ini parser over arbitrary text, then serialise / re-parse round trips. Values
// are written without escaping, so a value holding a double quote is cut at it when read back;
// after one round trip the text is stable, and serialising reverses the order, so the second and
// fourth texts must be equal.
#include "Platform/MemoryManager.h"
#include "Support/Support_Ini.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
char* RoundTrip(const char* text)
{
    IniFile ini;
    ini.OpenFromString(text);
    ini.ReadString("s", "k", nullptr);
    ini.ReadInt("DEFAULT", "x", 0);
    return ini.Serialise();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    char* t1 = RoundTrip(text.c_str());
    char* t2 = RoundTrip(t1);
    char* t3 = RoundTrip(t2);
    char* t4 = RoundTrip(t3);
    if (std::strcmp(t2, t4) != 0) std::abort();
    for (char* t : {t1, t2, t3, t4}) MemoryManager_Free(t);
    return 0;
}
