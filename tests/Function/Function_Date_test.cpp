// Date built-ins: values against Python's datetime and time.mktime under POSIX TZ strings (kept as
// data), calendar arithmetic and its range ends, the validity rules, and the locale text forms
// against GNU date with locales built into a private LOCPATH.
#include "BuiltinTestSupport.h"

#include "Function/Function_Date.h"
#include "Function/Function_Platform_Services.h"
#include "Function/Function_Register.h"
#include "Linux/Platform_Date.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Turns seconds since 1970 into the day number the built-ins use, where 25569 is 1 January 1970.
double FromSeconds(int64_t s)
{
    // The extra half second keeps the value clear of a second's boundary, so rounding in the last
    // bits cannot move it into the neighbouring second. Second 0 becomes about 25569.0000058.
    return (double(s) + 0.5) / 86400.0 + 25569.0;
}

// Sets TZ for one test and puts the old one back.
class TimeZoneScope
{
public:
    // Tests that build one of these must not run beside another thread that reads the time, as TZ
    // belongs to the whole process.
    explicit TimeZoneScope(const char* tz)
    {
        // The old text is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        // The C library keeps its own parsed copy of the zone, so changing TZ alone is not enough
        // for every conversion function; tzset makes it read the variable again.
        tzset();
    }
    ~TimeZoneScope()
    {
        // An unset TZ and an empty one mean different things, so a variable that was absent is
        // removed again instead of being set to "".
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// Seconds since 1970 that the replaced clock reports. It keeps its value between tests, so a test
// sets it before installing FakeNow.
int64_t g_FakeNow = 0;
int64_t FakeNow()
{
    return g_FakeNow;
}

class DateTest : public BuiltinTest
{
protected:
    // Registration comes after the base set-up, and the zone setting is reset so that a test which
    // does not call Utc() works in local time whatever ran before it.
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Use(MiscFunctions_Register);
        Date_ResetTimezone();
    }
    void TearDown() override
    {
        Date_ResetTimezone();
        // The clock hook is global, so it goes back to the system clock here even when a test that
        // replaced it has failed.
        PlatformDate_Now = PlatformDate_SystemNow;
        BuiltinTest::TearDown();
    }
    double Get(const char* name, double value) { return CallReal(name, {R(value)}); }
    // Switches the date built-ins to UTC; without it they follow TZ. Expected values below that
    // are plain multiples of 86400 from 1970 depend on this.
    void Utc() { CallReal("date_set_timezone", {R(1)}); }
};
} // namespace

TEST_F(DateTest, CreationInUtc)
{
    Utc();
    const double v = CallReal("date_create_datetime", {R(2000), R(1), R(1), R(0), R(0), R(1)});
    // Day 36526 is 1 January 2000, which is 10957 days after day 25569. The 1.5 is the one second
    // asked for plus the half second each created date carries.
    EXPECT_DOUBLE_EQ(v, 36526 + 1.5 / 86400);
    EXPECT_EQ(Get("date_get_second", v), 1);
    // 30 February normalises to 1 March; the validity test refuses it.
    const double march = CallReal("date_create_date", {R(2016), R(2), R(30)});
    // 2016 is a leap year, so 30 February is one day past the 29th and lands on the 1st, not the
    // 2nd.
    EXPECT_EQ(Get("date_get_month", march), 3);
    EXPECT_EQ(Get("date_get_day", march), 1);
    EXPECT_EQ(CallReal("date_valid_date", {R(2016), R(2), R(30)}), 0);
    // Year rounded to even, the other fields truncated.
    const double t = CallReal("date_create_datetime", {R(2000.5), R(1.9), R(1.9), R(5.9), R(6.9), R(7.9)});
    // 946684800 is 2000-01-01 00:00 UTC. Rounding 2000.5 half up would give 2001, and rounding the
    // month or day 1.9 would give 2, so a mix-up of the two rules shows at once.
    EXPECT_DOUBLE_EQ(t, FromSeconds(946684800 + 5 * 3600 + 6 * 60 + 7));
    // Normalised and fractional fields are not errors. Checking here also ties the error looked
    // for below to the 1969 call.
    EXPECT_EQ(TakeError(), "");
    // Before 1970: the runtime error, and the value of -1 seconds.
    EXPECT_DOUBLE_EQ(CallReal("date_create_date", {R(1969), R(12), R(31)}), 25569 - 0.5 / 86400);
    // The value alone cannot show the failure, since half a second before day 25569 is still a
    // usable number; the message is what tells the two apart.
    EXPECT_NE(TakeError().find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"),
              std::string::npos);
    // 31 December 1969 is a real calendar day, yet it is refused because it lies before the first
    // second the built-ins can hold.
    EXPECT_EQ(CallReal("date_valid_date", {R(1969), R(12), R(31)}), 0);
    // A time of day is the fraction of a day, half a second on.
    EXPECT_DOUBLE_EQ(CallReal("date_create_time", {R(12), R(30), R(15)}), (12 * 3600 + 30 * 60 + 15 + 0.5) / 86400);
}

TEST_F(DateTest, IncrementsNormaliseInUtc)
{
    struct Case
    {
        const char* name;
        int64_t from;
        double amount;
        int64_t to; // -1: the failure result
    };
    // Midnight UTC on each day. The two Januaries differ in the February that follows, 28 days in
    // 2015 and 29 in 2016, so the same step of one month ends on different days of March.
    const int64_t jan31_2015 = 1422662400, jan31_2016 = 1454198400, jan1_2021 = 1609459200;
    // Amounts are not all converted alike: days are truncated towards zero, so 1.9 moves one day
    // and -1.9 moves one back, while hours round half to even, so 1.5 and 2.5 both move two. Month
    // and year steps change the field and then carry the surplus days: 31 February 2015 is three
    // days past the 28th, giving 3 March. A start before 1970, a result above DATE_SECONDS_MAX or
    // an amount as large as 1e12 years gives -1.
    const Case cases[] = {
        {"date_inc_month", jan31_2015, 1, 1425340800}, // 3 March 2015
        {"date_inc_month", jan31_2016, 1, 1456876800}, // 2 March 2016
        {"date_inc_day", jan1_2021, 1.9, jan1_2021 + 86400},
        {"date_inc_day", jan1_2021, -1.9, jan1_2021 - 86400},
        {"date_inc_hour", jan1_2021, 1.5, jan1_2021 + 7200},
        {"date_inc_hour", jan1_2021, 2.5, jan1_2021 + 7200},
        {"date_inc_week", jan1_2021, 2, jan1_2021 + 14 * 86400},
        {"date_inc_minute", jan1_2021, -90, jan1_2021 - 5400},
        {"date_inc_second", jan1_2021, 59.5, jan1_2021 + 60},
        {"date_inc_year", 951782400, 1, 983404800}, // 29 Feb 2000 + 1 year = 1 March 2001
        {"date_inc_year", -86400, 1, -1},           // before 1970
        {"date_inc_second", DATE_SECONDS_MAX, 1, -1}, // leaves the range: refused, not wrapped
        {"date_inc_second", DATE_SECONDS_MAX - 1, 1, DATE_SECONDS_MAX},
        {"date_inc_year", jan1_2021, 1e12, -1},
    };
    // The setting does not matter to increments.
    TimeZoneScope tz("EST5EDT,M3.2.0,M11.1.0");
    for (const Case& c : cases)
    {
        // The start carries the half second and the expected end does too, so an increment has to
        // preserve it.
        const double got = CallReal(c.name, {R(FromSeconds(c.from)), R(c.amount)});
        // The -1 in the table marks failure and is compared as the bare number; passing it through
        // FromSeconds would turn it into a date just below 25569.
        if (c.to == -1) EXPECT_EQ(got, -1) << c.name << " " << c.from;
        else EXPECT_DOUBLE_EQ(got, FromSeconds(c.to)) << c.name << " " << c.from;
    }
}

TEST_F(DateTest, GettersAndTheirFailures)
{
    Utc();
    const double jan1_0530 = FromSeconds(1609459200 + 5 * 3600 + 30 * 60); // 2021-01-01 05:30 Friday
    struct Case
    {
        const char* name;
        double value;
        double expected;
    };
    // A full day before 1970, so that neither the half second nor a rounding step can bring it
    // back into range.
    const double before1970 = FromSeconds(-86400);
    // Weeks are blocks of seven days counted from 1 January, starting at 0, so day offset 6 is
    // still week 0 and offset 7 is week 1. The day of the year starts at 1, but hours, minutes and
    // seconds of the year start at 0: 05:30 on 1 January is minute 5 * 60 + 30 = 330. On 29
    // February, 31 + 28 = 59 full days have passed. Failure results differ by getter: -1, 0, or
    // 365 for the length of the year.
    const Case cases[] = {
        {"date_get_year", jan1_0530, 2021},       {"date_get_month", jan1_0530, 1},
        {"date_get_week", jan1_0530, 0},          {"date_get_week", FromSeconds(1609459200 + 6 * 86400), 0},
        {"date_get_week", FromSeconds(1609459200 + 7 * 86400), 1},
        {"date_get_day", jan1_0530, 1},           {"date_get_hour", jan1_0530, 5},
        {"date_get_minute", jan1_0530, 30},       {"date_get_weekday", jan1_0530, 5},
        {"date_get_day_of_year", jan1_0530, 1},   {"date_get_hour_of_year", jan1_0530, 5},
        {"date_get_minute_of_year", jan1_0530, 330},
        {"date_get_second_of_year", FromSeconds(951782400 + 1), 59 * 86400 + 1}, // 29 Feb 2000
        {"date_get_day_of_year", FromSeconds(1609372800), 366},                  // 31 Dec 2020
        {"date_days_in_month", FromSeconds(951782400), 29},
        {"date_days_in_year", FromSeconds(951782400), 366},
        {"date_leap_year", FromSeconds(951782400), 1},
        {"date_leap_year", jan1_0530, 0},
        // Range ends, one second on either side.
        {"date_get_year", FromSeconds(0), 1970},
        {"date_get_year", 25569 - 1.5 / 86400, -1},
        {"date_get_year", FromSeconds(DATE_SECONDS_MAX), 3000},
        {"date_get_second", FromSeconds(DATE_SECONDS_MAX), 59},
        {"date_get_year", FromSeconds(DATE_SECONDS_MAX + 1), -1},
        // Before 1970 every getter gives its failure result.
        {"date_get_year", before1970, -1},        {"date_get_weekday", before1970, -1},
        {"date_get_day_of_year", before1970, 0},  {"date_get_second_of_year", before1970, 0},
        {"date_days_in_year", before1970, 365},   {"date_days_in_month", before1970, 0},
        {"date_leap_year", before1970, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.name, c.value), c.expected) << c.name << " " << c.value;
    // The text form has no number to fail with, so it answers with fixed words.
    EXPECT_EQ(CallText("date_datetime_string", {R(before1970)}), "invalid time");
}

TEST_F(DateTest, LocalTimeFollowsTheZoneAcrossDaylightSaving)
{
    struct Case
    {
        const char* tz;
        // Year, month, day, hour, minute and second in local time, in the order
        // date_create_datetime takes them.
        int fields[6];
        int64_t seconds; // Python's time.mktime under the same TZ
    };
    // Each spring pair sits on both sides of the clock change: 01:59:59 and 03:00:00 are two
    // hours' labels apart but only one second apart, as 1615705199 and 1615705200 show. In these
    // strings the sign is reversed from everyday use: EST5 is west of Greenwich and CET-1 east.
    // The October case at 04:00 is after the repeated hour, so its local time has just one
    // meaning.
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", {2021, 3, 14, 1, 59, 59}, 1615705199},
        {"EST5EDT,M3.2.0,M11.1.0", {2021, 3, 14, 3, 0, 0}, 1615705200},
        {"EST5EDT,M3.2.0,M11.1.0", {2021, 7, 1, 12, 0, 0}, 1625155200},
        {"EST5EDT,M3.2.0,M11.1.0", {2021, 12, 25, 23, 59, 59}, 1640494799},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2021, 3, 28, 1, 59, 59}, 1616893199},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2021, 3, 28, 3, 0, 0}, 1616893200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2021, 10, 31, 4, 0, 0}, 1635649200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2021, 7, 1, 12, 0, 0}, 1625133600},
    };
    for (const Case& c : cases)
    {
        // Scoped to the loop body, so each case starts from the original TZ and none inherits the
        // zone before it.
        TimeZoneScope tz(c.tz);
        const int* f = c.fields;
        const double v = CallReal("date_create_datetime", {R(f[0]), R(f[1]), R(f[2]), R(f[3]), R(f[4]), R(f[5])});
        EXPECT_DOUBLE_EQ(v, FromSeconds(c.seconds)) << c.tz << " " << f[1] << "/" << f[2] << " " << f[3];
        // Reading the fields back checks the opposite conversion; an offset applied in one
        // direction only would shift the hour here.
        EXPECT_EQ(Get("date_get_hour", v), f[3]) << c.tz;
        EXPECT_EQ(Get("date_get_day", v), f[2]) << c.tz;
    }
    // The same instant in both zones, and in UTC after the switch.
    TimeZoneScope tz("CET-1CEST,M3.5.0,M10.5.0/3");
    // The instant is 05:30 UTC on 31 October 2021. Daylight time ended at 01:00 UTC that day, so
    // local time is one hour ahead and reads 6, not 7.
    EXPECT_EQ(Get("date_get_hour", FromSeconds(1635658200)), 6);
    Utc();
    // TZ still names the CET zone, which shows that the setting made by Utc() overrides it.
    EXPECT_EQ(Get("date_get_hour", FromSeconds(1635658200)), 5);
}

TEST_F(DateTest, ValidityNeedsWholeRealsAndTheFullCount)
{
    struct Case
    {
        const char* name;
        // A vector rather than a fixed array, because one case passes too few arguments on
        // purpose.
        std::vector<double> args;
        double expected;
    };
    // 2000 is divisible by 400 and has a 29 February; 2100 is divisible by 100 only and has none.
    // Unlike creation, nothing is normalised or truncated here: month 13, hour 24, minute 60 and
    // hour 1.5 all make the answer 0.
    const Case cases[] = {
        {"date_valid_date", {2000, 2, 29}, 1},        {"date_valid_date", {2100, 2, 29}, 0},
        {"date_valid_date", {2024, 13, 1}, 0},        {"date_valid_date", {-2000, 1, 1}, 0},
        {"date_valid_date", {2024, 1}, 0},            {"date_valid_time", {23, 59, 59}, 1},
        {"date_valid_time", {24, 0, 0}, 0},           {"date_valid_time", {-1, 0, 0}, 0},
        {"date_valid_time", {1.5, 0, 0}, 0},          {"date_valid_datetime", {2024, 2, 29, 23, 0, 0}, 1},
        {"date_valid_datetime", {2024, 2, 29, 23, 60, 0}, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<Value> args;
        for (double d : c.args) args.push_back(R(d));
        EXPECT_EQ(CallReal(c.name, args), c.expected) << c.name;
    }
    // A text is refused even when it spells a valid number.
    EXPECT_EQ(CallReal("date_valid_time", {S("1"), R(0), R(0)}), 0);
    // A wrong count, a fraction or a text is an ordinary answer of 0 and must not raise an error
    // as well.
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DateTest, SpansComparisonsAndParts)
{
    const double a = 40000.25, b = 40001.75; // 36 hours apart
    EXPECT_DOUBLE_EQ(CallReal("date_day_span", {R(a), R(b)}), 1.5);
    // The arguments are reversed against the line above and the span is still positive, so spans
    // have no direction.
    EXPECT_DOUBLE_EQ(CallReal("date_hour_span", {R(b), R(a)}), 36);
    EXPECT_DOUBLE_EQ(CallReal("date_minute_span", {R(a), R(b)}), 2160);
    // One and a half days: 1.5 * 86400 = 129600.
    EXPECT_DOUBLE_EQ(CallReal("date_second_span", {R(a), R(b)}), 129600);
    // The expected value is a product with 1/7, which can differ in the last bit from 1.5 / 7.
    EXPECT_DOUBLE_EQ(CallReal("date_week_span", {R(a), R(b)}), 1.5 * (1.0 / 7.0));
    // A year is taken as 365.25 days, not read from the calendar, and a month is a twelfth of
    // that.
    EXPECT_DOUBLE_EQ(CallReal("date_year_span", {R(a), R(a + 365.25)}), 1);
    EXPECT_DOUBLE_EQ(CallReal("date_month_span", {R(a), R(a + 365.25)}), 12);
    // The sign describes the first argument: -1 when it is earlier, 1 when it is later.
    EXPECT_EQ(CallReal("date_compare_datetime", {R(a), R(b)}), -1);
    EXPECT_EQ(CallReal("date_compare_datetime", {R(b), R(a)}), 1);
    // Both values fall on day 40000, so the times .1 and .9 do not count.
    EXPECT_EQ(CallReal("date_compare_date", {R(40000.1), R(40000.9)}), 0);
    // Here only the fractions .1 and .9 are compared; the first value is the later date and still
    // counts as earlier.
    EXPECT_EQ(CallReal("date_compare_time", {R(40000.1), R(39999.9)}), -1);
    EXPECT_EQ(CallReal("date_date_of", {R(40000.75)}), 40000);
    EXPECT_DOUBLE_EQ(CallReal("date_time_of", {R(40000.75)}), 0.75);
    // The fraction keeps the sign of the value, as truncation towards zero gives, rather than the
    // 0.75 a floor would leave.
    EXPECT_DOUBLE_EQ(CallReal("date_time_of", {R(-1.25)}), -0.25);
    // A non-number is the argument getter's error and counts as 0.
    EXPECT_EQ(CallReal("date_day_span", {S("x"), R(2)}), 2);
    // The call still returns a result, so a caller sees 2 - 0 = 2 along with the error.
    EXPECT_NE(TakeError().find("incorrect type"), std::string::npos);
}

TEST_F(DateTest, CurrentTimeTodayAndTheZoneSetting)
{
    g_FakeNow = 1609459200 + 12 * 3600; // 2021-01-01 12:00 UTC
    // From here until TearDown the built-ins see g_FakeNow, which makes the exact comparisons
    // below possible.
    PlatformDate_Now = FakeNow;
    const double now = CallReal("date_current_datetime", {});
    EXPECT_DOUBLE_EQ(now, FromSeconds(g_FakeNow));
    // The date and time variants return the full date with its time, not the whole or the
    // fractional part alone.
    EXPECT_EQ(CallReal("date_current_date", {}), now);
    EXPECT_EQ(CallReal("date_current_time", {}), now);
    Utc();
    // Midnight starts the same day as the fake noon; one second less falls on 31 December and is
    // no longer today.
    EXPECT_EQ(Get("date_is_today", FromSeconds(1609459200)), 1);
    EXPECT_EQ(Get("date_is_today", FromSeconds(1609459200 - 1)), 0);
    const std::tm t = Date_CurrentTime();
    // tm_year counts from 1900, so 121 is 2021.
    EXPECT_EQ(t.tm_year, 121);
    EXPECT_EQ(t.tm_hour, 12);
    {
        // 2021-01-01 23:30 local in UTC-5 is already the 2nd in UTC.
        TimeZoneScope tz("EST5");
        // 0.4 becomes setting 0, local time, and undoes the Utc() call above.
        CallReal("date_set_timezone", {R(0.4)});
        EXPECT_EQ(CallReal("date_get_timezone", {}), 0);
        // This is 04:30 UTC on 2 January, hence 23:30 on the 1st five hours west.
        g_FakeNow = 1609561800;
        EXPECT_EQ(Date_CurrentTime().tm_mday, 1);
        CallReal("date_set_timezone", {R(2)});
        // Setting 2 reads back as 1, so callers can rely on getting only 0 or 1 from these inputs.
        EXPECT_EQ(CallReal("date_get_timezone", {}), 1);
        EXPECT_EQ(Date_CurrentTime().tm_mday, 2);
    }
}

// %c, %x and %X in the user's locale equal GNU date's under the same locale and zone, and the
// process locale stays "C".
TEST_F(DateTest, TextFormsUseTheUserLocale)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    const fs::path root = fs::temp_directory_path() / ("vantor_locales_" + std::to_string(::getpid()));
    fs::create_directories(root);
    TimeZoneScope tz("UTC0"); // local time in a zone named as date names it
    const int64_t s = 1625139045; // 2021-07-01 11:30:45 UTC
    // Locales actually compared. It decides at the end whether the test has shown anything or must
    // be skipped.
    int checked = 0;
    for (const char* name : {"de_DE", "fr_FR"})
    {
        const std::string locale = std::string(name) + ".UTF-8";
        // The output argument contains slashes, so localedef writes the compiled locale to that
        // path and leaves the system's locale archive alone.
        const std::string build = "localedef -i " + std::string(name) + " -f UTF-8 " + (root / locale).string() +
                                  " >/dev/null 2>&1";
        // A machine without localedef or without the source files for this locale moves on to the
        // next one.
        if (std::system(build.c_str()) != 0) continue;
        // LOCPATH leads the C library to the folder just built and LC_ALL overrides the other
        // locale variables. The child process running date inherits both, so the two sides read
        // the same locale data.
        setenv("LOCPATH", root.c_str(), 1);
        setenv("LC_ALL", locale.c_str(), 1);
        for (const char* form : {"c", "x", "X"})
        {
            const std::string command = "date -d @" + std::to_string(s) + " +%" + form;
            std::string expected;
            if (FILE* p = popen(command.c_str(), "r"))
            {
                char line[512];
                while (std::fgets(line, sizeof line, p)) expected += line;
                pclose(p);
            }
            // date ends its output with a newline that the built-in's text does not have.
            if (!expected.empty() && expected.back() == '\n') expected.pop_back();
            const char* builtin = form[0] == 'c' ? "date_datetime_string" : form[0] == 'x' ? "date_date_string"
                                                                                            : "date_time_string";
            EXPECT_EQ(CallText(builtin, {R(FromSeconds(s))}), expected) << locale << " %" << form;
        }
        ++checked;
        unsetenv("LC_ALL");
        unsetenv("LOCPATH");
    }
    fs::remove_all(root);
    // A null second argument only asks for the current locale. The check comes before the skip so
    // that it runs even when no locale could be built.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    // Skipping also leaves the function, so the last check runs only where at least one locale was
    // compared.
    if (checked == 0) GTEST_SKIP() << "localedef cannot build de_DE or fr_FR here";
    // In the "C" locale the forms are the C library's.
    EXPECT_EQ(CallText("date_date_string", {R(FromSeconds(s))}), "07/01/21");
}
