// The Steam client library's loader: the one place that opens it and looks names up in it.
// A library is opened only by an absolute path (the caller builds it from the executable's
// folder), never through the loader's search path or the current directory. Main thread only.
#pragma once
#include <string>

// Opens the library with every symbol bound at once and kept local. Null on failure, with the
// system's error number and the loader's text.
void* SteamLibrary_Open(const char* absolutePath, int* errorNumber, std::string* errorText);
// The address of an exported name, or null with the error number and text.
void* SteamLibrary_Find(void* library, const char* name, int* errorNumber, std::string* errorText);
void SteamLibrary_Close(void* library);
