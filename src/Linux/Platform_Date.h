// Platform_Date: the calendar services of the date built-ins: the current time, seconds since
// 1970 broken into calendar fields and back, in UTC or local time, and text forms in the user's
// locale. Seconds are limited to 0 .. DATE_SECONDS_MAX (3000-12-31 23:59:59 UTC); outside that
// range every conversion refuses. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

constexpr int64_t DATE_SECONDS_MAX = 32535215999;

// Whole seconds since 1970-01-01 00:00:00 UTC. Tests point it at a clock of their own.
extern int64_t (*PlatformDate_Now)();
int64_t PlatformDate_SystemNow();

// Calendar fields of `seconds` in UTC or in local time (the TZ of the environment, read again at
// each call); false outside the range.
bool PlatformDate_Breakdown(int64_t seconds, bool utc, std::tm& out);
// Seconds of the fields, read as UTC or as local time (tm_isdst -1 lets the zone decide); fields
// out of range are normalised (month 12 is January of the next year). False when the result
// leaves the range.
bool PlatformDate_Compose(const std::tm& fields, bool utc, int64_t& seconds);
// strftime into `out` (size bytes, terminator included) with the user's locale (LC_ALL, LC_TIME,
// LANG; "C" when none is installed), never switching the process locale. The length written, 0
// when it did not fit.
size_t PlatformDate_Format(char* out, size_t size, const char* format, const std::tm& fields);
