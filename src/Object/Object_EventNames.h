// Event names: the texts that name an event in runtime error reports (long names) and in the
// names of event code compiled from source (short names).
// Results are static texts or one shared 512-byte buffer (key names: a 64-byte buffer) that the
// next call overwrites: copy what must be kept. Main thread only.
#pragma once
#include <cstdint>

const char* Event_GetLongName(int32_t type, int32_t number);
const char* Event_GetShortName(int32_t type, int32_t number);
const char* Event_KeyName(int32_t key);
const char* Event_MouseName(int32_t number);
const char* Event_OtherName(int32_t number);
const char* Event_AsyncName(int32_t number);
// "Begin" for 1, "End" for 2, "" otherwise.
const char* Event_StepPrefix(int32_t number);
