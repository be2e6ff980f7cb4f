/*
 * Lets Windows format the date or time from a shared SYSTEMTIME conversion, then turns the wide
 * text into UTF-8; a failed call gives an empty string.
 */
#include "platform/datetimetext.h"
#include "platform/winstrings.h"

#include <windows.h>

namespace platform {

namespace {

SYSTEMTIME systemTime(const LocalTime &when)
{
    // The weekday stays 0, as GetDateFormatEx works it out from the date.
    SYSTEMTIME time{};
    time.wYear = WORD(when.year);
    time.wMonth = WORD(when.month);
    time.wDay = WORD(when.day);
    time.wHour = WORD(when.hour);
    time.wMinute = WORD(when.minute);
    time.wSecond = WORD(when.second);
    return time;
}

} // namespace

std::string shortDateText(const LocalTime &when)
{
    const SYSTEMTIME time = systemTime(when);
    wchar_t text[128] = {};
    const int size =
        ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 128, nullptr);
    // The size counts the terminating zero: "12/16/2026" returns 11, so 10 characters are kept.
    return size > 0 ? toUtf8(std::wstring(text, std::size_t(size - 1))) : std::string();
}

std::string longTimeText(const LocalTime &when)
{
    // The regional long time format has no time-zone field.
    const SYSTEMTIME time = systemTime(when);
    wchar_t text[128] = {};
    const int size = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, text, 128);
    return size > 0 ? toUtf8(std::wstring(text, std::size_t(size - 1))) : std::string();
}

} // namespace platform
