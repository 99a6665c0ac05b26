// Function_Date: the date and time built-ins (date_*): date-time values are Reals counting days
// since 1899-12-30 00:00 UTC (25569 is 1970-01-01), made from whole seconds as (s + 0.5) / 86400
// + 25569 so that the truncating conversion back yields s. One process-wide setting chooses
// local time or UTC for breakdowns and creation; increments always work in UTC.
// Depends on the calendar services of the platform layer (Platform_Date.h). Main thread only.
#pragma once
#include <cstdint>

// Registers the 49 date built-ins in their fixed order (called by MiscFunctions_Register).
void DateFunctions_Register();
// Back to local time (test support; the setting otherwise lives for the process).
void Date_ResetTimezone();
