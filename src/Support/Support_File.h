// The file layer's path mapping, as far as the audio engine needs it before the file layer lands.
// Strings returned are the caller's; paths are UTF-8.
#pragma once
#include <cstdint>

// Maps a name for reading into the program area; writes "" and answers false when refused.
bool MapReadPath(char* out, int outSize, const char* name);
// True when the name, mapped for reading, names a file that can be opened.
bool ProgramArea_FileExists(const char* name);
