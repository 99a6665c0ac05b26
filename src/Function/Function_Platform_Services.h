// What other areas read of the platform services: the current date for the current_* variables,
// the last in-app purchase event for iap_data, and the platform number.
// Main thread only.
#pragma once
#include <cstdint>
#include <ctime>

// The current calendar time broken down (tm_year since 1900, tm_mon 0 .. 11, tm_wday 0 Sunday),
// in the time zone the date built-ins chose.
std::tm Date_CurrentTime();
// The ds_map id of the last in-app purchase event delivered (iap_data); -1 before any.
int32_t IAP_GetDataMapId();
// The platform number (0 Win32 .. 15 XboxOne) that the profiler's report and the debugger's
// snapshot name.
int32_t Platform_GetOSType();
