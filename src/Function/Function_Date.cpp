// Function_Date: see the header.
#include "Function/Function_Date.h"

#include "Base/Base_Text.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Platform_Services.h"
#include "Linux/Platform_Date.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// A date value counts days, and second 0 of the platform's clock falls at day 25569. The whole
// part is therefore the day and the fraction is the time of day.
constexpr double kEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// The zone choice scripts make, shared by the whole group. Creation, getters, text forms, the
// today test and Date_CurrentTime read it. Increments always work in UTC, and spans and
// comparisons use the raw values, so changing it leaves their results alone.
bool UseUtc = false;

// Places the value in the middle of its second. SecondsFromValue truncates, so without the half
// second a tiny rounding loss in the division could read back as the second before. For 86400 the
// result is 86400.5 / 86400 + 25569, about 25570.000006, which reads back as 86400.
double ValueFromSeconds(int64_t seconds)
{
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kEpochDays;
}

int64_t SecondsFromValue(double value)
{
    return Real_ToInt64Trunc((value - kEpochDays) * kSecondsPerDay);
}

// Argument k as a number; a missing argument is 0 and a non-number is Arg_GetReal's error and 0.
double Num(int argc, const Value* args, int k)
{
    return k < argc ? Arg_GetReal(args, k) : 0.0;
}

// The zone is a parameter rather than read from UseUtc because F_DateInc needs UTC whatever the
// script chose. On false, callers must not use out.
bool Breakdown(double value, bool utc, std::tm& out)
{
    return PlatformDate_Breakdown(SecondsFromValue(value), utc, out);
}

bool IsLeap(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month0 runs from 0 to 11 and is not checked here, so callers must bound it before the table is
// indexed.
int DaysInMonth(int64_t year, int month0)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && IsLeap(year) ? 29 : kDays[month0];
}

void Real(Value& result, double d)
{
    Value_SetReal(result, d);
}

// Whole numbers that a calendar field can hold; false for anything an int cannot.
bool ToField(double d, int& out)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. The bounds also keep the cast defined, since converting an out-of-range
    // double to int is not.
    if (!(d > double(INT_MIN) && d < double(INT_MAX))) return false;
    out = static_cast<int>(d);
    return true;
}

// --- Current time, creation and validity ----------------------------------------------------------
void F_DateCurrent(Value& result, CInstance*, CInstance*, int, Value*)
{
    Real(result, ValueFromSeconds(PlatformDate_Now()));
}

// Takes year, month (1 to 12), day, hour, minute and second, already made whole by the caller. The
// fields are read in the zone UseUtc selects.
void CreateFrom(Value& result, const double fields[6])
{
    std::tm tm{};
    int year = 0;
    bool ok = ToField(fields[0], year) && ToField(fields[1] - 1, tm.tm_mon) && ToField(fields[2], tm.tm_mday) &&
              ToField(fields[3], tm.tm_hour) && ToField(fields[4], tm.tm_min) && ToField(fields[5], tm.tm_sec) &&
              year > INT_MIN + 1900;
    tm.tm_year = year - 1900;
    int64_t seconds = -1;
    // A field that does not fit skips the conversion altogether. Either failure raises the script
    // error and gives the value for second -1, just under 25569, not the plain -1 that the
    // increments return.
    if (!ok || !PlatformDate_Compose(tm, UseUtc, seconds))
    {
        Script_RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        seconds = -1;
    }
    Real(result, ValueFromSeconds(seconds));
}

// The year is rounded but the other five fields are truncated, so a month of 3.9 means March here,
// while date_create_date rounds it to April.
void F_DateCreateDatetime(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    double f[6];
    f[0] = std::nearbyint(Num(argc, args, 0));
    for (int k = 1; k < 6; ++k) f[k] = std::trunc(Num(argc, args, k));
    CreateFrom(result, f);
}

void F_DateCreateDate(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // The zeroed array leaves hour, minute and second at 0, so the value stands for midnight in
    // the selected zone.
    double f[6] = {};
    for (int k = 0; k < 3; ++k) f[k] = std::nearbyint(Num(argc, args, k));
    CreateFrom(result, f);
}

// A time of day: the fraction of a day that the hour, minute and second make, half a second on
// as every made value is, so that date_time_of and date_compare_time read it as they read others.
void F_DateCreateTime(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const double h = std::nearbyint(Num(argc, args, 0));
    const double m = std::nearbyint(Num(argc, args, 1));
    const double s = std::nearbyint(Num(argc, args, 2));
    // No epoch is added, so the result is only a fraction: 12:00:00 gives 43200.5 / 86400, about
    // 0.500006. The fields are not range checked, and hour 25 gives a little over 1.
    Real(result, (h * 3600.0 + m * 60.0 + s + 0.5) / kSecondsPerDay);
}

// Every argument a Real holding a whole number, and exactly `count` of them.
bool WholeReals(int argc, const Value* args, int count, double* out)
{
    if (argc != count) return false;
    for (int k = 0; k < count; ++k)
    {
        // The kind is tested before the real member is read. NaN fails the comparison with its own
        // truncation, but an infinity equals its truncation and needs the isfinite test.
        if (args[k].Kind() != VALUE_REAL || args[k].real != std::trunc(args[k].real) || !std::isfinite(args[k].real))
            return false;
        out[k] = args[k].real;
    }
    return true;
}

// Expects year, month and day as whole numbers. The month is checked before DaysInMonth uses it as
// an index, and the upper year limit keeps the casts in range. 29 February passes for 2024 and
// fails for 2023.
bool ValidDate(const double* f)
{
    if (f[0] < 1970 || f[0] > 1e9 || f[1] < 1 || f[1] > 12) return false;
    return f[2] >= 1 && f[2] <= DaysInMonth(static_cast<int64_t>(f[0]), static_cast<int>(f[1]) - 1);
}

bool ValidTime(const double* f)
{
    return f[0] >= 0 && f[0] <= 23 && f[1] >= 0 && f[1] <= 59 && f[2] >= 0 && f[2] <= 59;
}

void F_DateValidDatetime(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    double f[6];
    // The order matters: f is filled only when WholeReals succeeds, so the range tests must come
    // after it. Bad arguments give 0 without a script error, because Arg_GetReal is not involved.
    Real(result, WholeReals(argc, args, 6, f) && ValidDate(f) && ValidTime(f + 3) ? 1 : 0);
}

void F_DateValidDate(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    double f[3];
    Real(result, WholeReals(argc, args, 3, f) && ValidDate(f) ? 1 : 0);
}

void F_DateValidTime(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    double f[3];
    Real(result, WholeReals(argc, args, 3, f) && ValidTime(f) ? 1 : 0);
}

// --- Increments ---------------------------------------------------------------------------------
enum class Field
{
    Year,
    Month,
    Week,
    Day,
    Hour,
    Minute,
    Second
};

// Adds to one field in UTC and normalises; -1 when the value cannot be broken down or the result
// leaves the calendar's range (a wrapped date would be a wrong one).
template <Field F> void F_DateInc(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const double value = Num(argc, args, 0);
    const double raw = Num(argc, args, 1);
    std::tm tm{};
    // Broken down and recomposed in UTC, so a local clock change between the two dates cannot
    // shift the result.
    if (!Breakdown(value, true, tm))
    {
        Real(result, -1);
        return;
    }
    // Days are truncated while every other unit is rounded: 1.6 days adds 1, 1.6 hours adds 2.
    const double amount = F == Field::Day ? std::trunc(raw) : std::nearbyint(raw);
    int* target = nullptr;
    double add = amount;
    switch (F)
    {
    case Field::Year: target = &tm.tm_year; break;
    case Field::Month: target = &tm.tm_mon; break;
    // The calendar structure has no week field, so weeks are added as days, seven for each.
    case Field::Week: target = &tm.tm_mday; add = amount * 7; break;
    case Field::Day: target = &tm.tm_mday; break;
    case Field::Hour: target = &tm.tm_hour; break;
    case Field::Minute: target = &tm.tm_min; break;
    case Field::Second: target = &tm.tm_sec; break;
    }
    int64_t seconds = -1;
    // Summed as a double so that a huge amount cannot overflow the int field; the test below then
    // refuses anything out of range, NaN included.
    const double sum = double(*target) + add;
    if (!(sum > double(INT_MIN) && sum < double(INT_MAX)))
    {
        Real(result, -1);
        return;
    }
    *target = static_cast<int>(sum);
    // The changed field may be outside its usual range and is left for this call to carry over.
    // One month after 31 January is handed over as month 1, day 31.
    if (!PlatformDate_Compose(tm, true, seconds))
    {
        Real(result, -1);
        return;
    }
    // Only whole seconds survive the round trip; a finer fraction in the argument is replaced by
    // the usual half second.
    Real(result, ValueFromSeconds(seconds));
}

// --- Getters --------------------------------------------------------------------------------------
// Days of the months before the value's month plus the day of the month (1 January is 1).
int32_t DayOfYear(const std::tm& tm)
{
    int32_t days = 0;
    // The value's own year decides February's length: 1 March is 31 + 29 + 1 = 61 in a leap year
    // and 60 otherwise. The bound of 12 protects the month table.
    for (int m = 0; m < tm.tm_mon && m < 12; ++m) days += DaysInMonth(int64_t(tm.tm_year) + 1900, m);
    return days + tm.tm_mday;
}

// Counts from 0 at midnight on 1 January, hence the day less one. 2 January 01:00:00 gives (24 +
// 1) * 3600 = 90000. A full leap year is 31,622,400 seconds, well within int32_t.
int32_t SecondOfYear(const std::tm& tm)
{
    return (((DayOfYear(tm) - 1) * 24 + tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec;
}

using Getter = double (*)(const std::tm&);
// Pairs a field reader with the number a script receives when the date cannot be broken down, as
// that number differs between getters.
struct GetterEntry
{
    Getter get;
    double failure;
};

// The entry is a template argument, so each getter becomes a separate function with the plain
// handler signature and needs no lookup when called.
template <const GetterEntry& E> void F_DateGet(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    std::tm tm{};
    Real(result, Breakdown(Num(argc, args, 0), UseUtc, tm) ? E.get(tm) : E.failure);
}

constexpr GetterEntry kYear{[](const std::tm& t) { return double(t.tm_year) + 1900; }, -1};
constexpr GetterEntry kMonth{[](const std::tm& t) { return double(t.tm_mon + 1); }, -1};
// Weeks are blocks of seven days counted from 1 January, starting at 0, not calendar weeks: 1 to 7
// January give 0 and 31 December gives 52.
constexpr GetterEntry kWeek{[](const std::tm& t) { return double(t.tm_yday / 7); }, -1};
constexpr GetterEntry kDay{[](const std::tm& t) { return double(t.tm_mday); }, -1};
constexpr GetterEntry kHour{[](const std::tm& t) { return double(t.tm_hour); }, -1};
constexpr GetterEntry kMinute{[](const std::tm& t) { return double(t.tm_min); }, -1};
constexpr GetterEntry kSecond{[](const std::tm& t) { return double(t.tm_sec); }, -1};
// Follows the C library's numbering, where Sunday is 0.
constexpr GetterEntry kWeekday{[](const std::tm& t) { return double(t.tm_wday); }, -1};
constexpr GetterEntry kDayOfYear{[](const std::tm& t) { return double(DayOfYear(t)); }, 0};
// Whole hours since the year began, so 00:30 on 1 January gives 0, whereas the day of the year
// starts at 1.
constexpr GetterEntry kHourOfYear{[](const std::tm& t) { return double(SecondOfYear(t) / 3600); }, 0};
constexpr GetterEntry kMinuteOfYear{[](const std::tm& t) { return double(SecondOfYear(t) / 60); }, 0};
constexpr GetterEntry kSecondOfYear{[](const std::tm& t) { return double(SecondOfYear(t)); }, 0};
constexpr GetterEntry kDaysInMonth{[](const std::tm& t) { return double(DaysInMonth(int64_t(t.tm_year) + 1900, t.tm_mon)); }, 0};
// The failure value of 365 agrees with kLeapYear's 0: an unreadable date counts as an ordinary
// year.
constexpr GetterEntry kDaysInYear{[](const std::tm& t) { return IsLeap(int64_t(t.tm_year) + 1900) ? 366.0 : 365.0; }, 365};
constexpr GetterEntry kLeapYear{[](const std::tm& t) { return IsLeap(int64_t(t.tm_year) + 1900) ? 1.0 : 0.0; }, 0};

// --- Spans and comparisons -----------------------------------------------------------------------
// Spans are not rounded: 36 hours give a day span of 1.5.
// The factors are named constants: not every compiler takes a floating-point template argument.
constexpr double kYearsPerDay = 1.0 / 365.25, kMonthsPerDay = 12.0 / 365.25, kWeeksPerDay = 1.0 / 7.0,
                 kDaysPerDay = 1.0, kHoursPerDay = 24.0, kMinutesPerDay = 1440.0;
// The absolute difference makes the argument order irrelevant. Years and months are averages: 365
// days give a year span of about 0.9993, and 730.5 days give 2.
template <const double& Factor> void F_DateSpan(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Real(result, std::fabs(Num(argc, args, 0) - Num(argc, args, 1)) * Factor);
}

// Gives 1 when a is the later, -1 when it is the earlier and 0 only on exact equality, with no
// tolerance.
double Sign(double a, double b)
{
    return a == b ? 0.0 : (a > b ? 1.0 : -1.0);
}

void F_DateCompareDatetime(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Real(result, Sign(Num(argc, args, 0), Num(argc, args, 1)));
}

void F_DateCompareDate(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Compares the whole day numbers of the values themselves; UseUtc plays no part in where a day
    // begins.
    Real(result, Sign(std::trunc(Num(argc, args, 0)), std::trunc(Num(argc, args, 1))));
}

// Truncation goes toward zero, so a negative value keeps its sign: -1.25 gives -0.25.
double TimeOf(double v)
{
    return v - std::trunc(v);
}

void F_DateCompareTime(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Real(result, Sign(TimeOf(Num(argc, args, 0)), TimeOf(Num(argc, args, 1))));
}

void F_DateDateOf(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Real(result, std::trunc(Num(argc, args, 0)));
}

void F_DateTimeOf(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Real(result, TimeOf(Num(argc, args, 0)));
}

// --- Text forms, today, time zone ------------------------------------------------------------------
template <char Conversion> void F_DateString(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    static constexpr char kFormat[3] = {'%', Conversion, '\0'};
    std::tm tm{};
    char text[1024];
    // The breakdown must come first because it fills tm. A format result of 0 counts as failure,
    // and the buffer is then overwritten instead of being used as it stands.
    if (!Breakdown(Num(argc, args, 0), UseUtc, tm) || PlatformDate_Format(text, sizeof text, kFormat, tm) == 0)
        std::strcpy(text, "invalid time");
    Value_SetString(result, text);
}

void F_DateIsToday(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    std::tm value{}, today{};
    // Both moments are broken down in the same zone, so the day changes at that zone's midnight. A
    // date that cannot be broken down gives 0.
    const bool ok = Breakdown(Num(argc, args, 0), UseUtc, value) &&
                    PlatformDate_Breakdown(PlatformDate_Now(), UseUtc, today) && value.tm_year == today.tm_year &&
                    value.tm_mon == today.tm_mon && value.tm_yday == today.tm_yday;
    Real(result, ok ? 1 : 0);
}

void F_DateSetTimezone(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Any number that rounds to something other than 0 selects UTC; 0 or a missing argument
    // selects local time.
    UseUtc = Real_ToInt32Round(Num(argc, args, 0)) != 0;
    Real(result, 0);
}

void F_DateGetTimezone(Value& result, CInstance*, CInstance*, int, Value*)
{
    Real(result, UseUtc ? 1 : 0);
}

struct DateEntry
{
    const char* name;
    BuiltinHandler handler;
    int32_t args;
};

// Entries are registered in this order. The three date_current_ names share one handler, so each
// returns the full date and time.
const DateEntry kDateBuiltins[] = {
    {"date_current_datetime", F_DateCurrent, 0},
    {"date_current_date", F_DateCurrent, 0},
    {"date_current_time", F_DateCurrent, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateInc<Field::Year>, 2},
    {"date_inc_month", F_DateInc<Field::Month>, 2},
    {"date_inc_week", F_DateInc<Field::Week>, 2},
    {"date_inc_day", F_DateInc<Field::Day>, 2},
    {"date_inc_hour", F_DateInc<Field::Hour>, 2},
    {"date_inc_minute", F_DateInc<Field::Minute>, 2},
    {"date_inc_second", F_DateInc<Field::Second>, 2},
    {"date_get_year", F_DateGet<kYear>, 1},
    {"date_get_month", F_DateGet<kMonth>, 1},
    {"date_get_week", F_DateGet<kWeek>, 1},
    {"date_get_day", F_DateGet<kDay>, 1},
    {"date_get_hour", F_DateGet<kHour>, 1},
    {"date_get_minute", F_DateGet<kMinute>, 1},
    {"date_get_second", F_DateGet<kSecond>, 1},
    {"date_get_weekday", F_DateGet<kWeekday>, 1},
    {"date_get_day_of_year", F_DateGet<kDayOfYear>, 1},
    {"date_get_hour_of_year", F_DateGet<kHourOfYear>, 1},
    {"date_get_minute_of_year", F_DateGet<kMinuteOfYear>, 1},
    {"date_get_second_of_year", F_DateGet<kSecondOfYear>, 1},
    {"date_year_span", F_DateSpan<kYearsPerDay>, 2},
    {"date_month_span", F_DateSpan<kMonthsPerDay>, 2},
    {"date_week_span", F_DateSpan<kWeeksPerDay>, 2},
    {"date_day_span", F_DateSpan<kDaysPerDay>, 2},
    {"date_hour_span", F_DateSpan<kHoursPerDay>, 2},
    {"date_minute_span", F_DateSpan<kMinutesPerDay>, 2},
    {"date_second_span", F_DateSpan<kSecondsPerDay>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateString<'c'>, 1},
    {"date_date_string", F_DateString<'x'>, 1},
    {"date_time_string", F_DateString<'X'>, 1},
    {"date_days_in_month", F_DateGet<kDaysInMonth>, 1},
    {"date_days_in_year", F_DateGet<kDaysInYear>, 1},
    {"date_leap_year", F_DateGet<kLeapYear>, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};
// Update this count together with the table; an entry added or lost by accident then stops the
// build.
static_assert(sizeof(kDateBuiltins) / sizeof(kDateBuiltins[0]) == 49);
} // namespace

void DateFunctions_Register()
{
    for (const DateEntry& e : kDateBuiltins) Code_Function_Add(e.name, e.handler, e.args);
}

// UseUtc outlives any single script call, so this is the way for engine code to return to local
// time.
void Date_ResetTimezone()
{
    UseUtc = false;
}

// Gives engine code the present moment in the zone the script selected, as calendar fields:
// tm_year counts from 1900 and tm_mon from 0.
std::tm Date_CurrentTime()
{
    std::tm tm{};
    PlatformDate_Breakdown(PlatformDate_Now(), UseUtc, tm);
    return tm;
}
