// The Steam client library's loader on dlopen.
#include "Linux/Platform_Steam.h"

#include <cerrno>
#include <dlfcn.h>

namespace
{
void TakeError(int* errorNumber, std::string* errorText, int number)
{
    const char* text = dlerror();
    if (errorNumber) *errorNumber = number;
    if (errorText) *errorText = text ? text : "";
}
} // namespace

void* SteamLibrary_Open(const char* absolutePath, int* errorNumber, std::string* errorText)
{
    // A relative name would go through the search path (no slash) or the current directory.
    if (!absolutePath || absolutePath[0] != '/')
    {
        if (errorNumber) *errorNumber = ENOENT;
        if (errorText) *errorText = "the library path is not absolute";
        return nullptr;
    }
    dlerror();
    errno = 0;
    void* library = dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (!library) TakeError(errorNumber, errorText, errno);
    return library;
}

void* SteamLibrary_Find(void* library, const char* name, int* errorNumber, std::string* errorText)
{
    dlerror();
    errno = 0;
    void* address = library ? dlsym(library, name) : nullptr;
    if (!address) TakeError(errorNumber, errorText, errno);
    return address;
}

void SteamLibrary_Close(void* library)
{
    if (library) dlclose(library);
}
