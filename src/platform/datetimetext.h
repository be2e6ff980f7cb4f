// A day and a time of day written as the rest of the desktop writes them: in the user's own short
// date and long time formats (the LC_TIME category on Linux, the regional format on Windows).
//
// Qt's own locale data has other formats than the system's ("12/16/26" where the system writes
// "12/16/2026"), so these texts come from the system itself.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A local date and time of day, as a calendar and a clock read it.
struct LocalTime
{
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The day of `when` in the user's short date format ("12/16/2026" for en_US, "16.12.2026" for
// de_DE, "12/16/26" for the C locale). The formats are read anew at every call.
std::string shortDateText(const LocalTime &when);
// The time of `when` in the user's long time format, without a time-zone field ("02:03:05 PM" for
// en_US, "14:03:05" for de_DE and the C locale).
std::string longTimeText(const LocalTime &when);

// `format`, a strftime format, without its time-zone conversions (%Z, %z) and the blanks they
// leave over: the time is shown as the clock reads it.
std::string withoutTimeZone(std::string_view format);

} // namespace platform
