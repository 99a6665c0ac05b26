// Function_Steam: the 74 steam_* built-ins, thin handlers over the Steam components. Each sets its
// failure value, checks its exact argument count and kinds (CheckArgs), asks whether Steam is
// initialised, converts its arguments and calls one operation. Registered by
// SteamFunctions_Register (Function_Register.h), which starts Steam first.
// Depends on: the Steam area, CheckArgs. Main thread only.
#pragma once
#include <cstdint>

// What a built-in answers when a check fails or Steam is not running.
enum SteamFailure : uint8_t
{
    STEAM_FAIL_REAL,   // real -1
    STEAM_FAIL_STRING, // the empty string
    STEAM_FAIL_INT64,  // Int64 -1
};

// One registration: name, argument kinds (one letter per argument: R real, S string, A array,
// I Int64; null for the one built-in that checks nothing), failure value.
struct SteamBuiltinInfo
{
    const char* name;
    const char* kinds;
    SteamFailure failure;
};
// The registration table in its order (for tests).
const SteamBuiltinInfo* SteamFunctions_Table(int32_t* count);
