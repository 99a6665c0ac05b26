// Placeholders for the file layer until it lands: names are taken as the paths they are.
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>

bool MapReadPath(char* out, int outSize, const char* name)
{
    if (outSize <= 0) return false;
    out[0] = 0;
    if (!name || !*name || std::strlen(name) >= static_cast<size_t>(outSize)) return false;
    std::memcpy(out, name, std::strlen(name) + 1);
    return true;
}

bool ProgramArea_FileExists(const char* name)
{
    char path[1024];
    if (!MapReadPath(path, sizeof path, name)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
