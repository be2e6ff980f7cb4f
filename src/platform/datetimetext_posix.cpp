#include "platform/datetimetext.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

// The formats locale as the environment names it (LC_ALL, then LC_TIME, then LANG), read anew on
// every use. A locale that is not installed gives the C locale's formats, as it does to every
// other program on the desktop.
class TimeLocale
{
public:
    TimeLocale() : m_locale(::newlocale(LC_TIME_MASK, "", locale_t(nullptr)))
    {
        if (!m_locale)
            m_locale = ::newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    }
    ~TimeLocale()
    {
        if (m_locale)
            ::freelocale(m_locale);
    }
    TimeLocale(const TimeLocale &) = delete;
    TimeLocale &operator=(const TimeLocale &) = delete;

    std::string format(const std::string &pattern, const LocalTime &when) const
    {
        std::tm time{};
        time.tm_year = when.year - 1900;
        time.tm_mon = when.month - 1;
        time.tm_mday = when.day;
        time.tm_hour = when.hour;
        time.tm_min = when.minute;
        time.tm_sec = when.second;
        // The weekday and the day of the year, for formats that name them; as UTC, so that no
        // daylight-saving change moves the fields.
        std::tm normalised = time;
        if (::timegm(&normalised) != std::time_t(-1)) {
            time.tm_wday = normalised.tm_wday;
            time.tm_yday = normalised.tm_yday;
        }
        char text[256];
        const std::size_t size = m_locale ? ::strftime_l(text, sizeof text, pattern.c_str(), &time, m_locale)
                                          : ::strftime(text, sizeof text, pattern.c_str(), &time);
        return std::string(text, size);
    }

    std::string pattern(nl_item item) const
    {
        const char *value = m_locale ? ::nl_langinfo_l(item, m_locale) : ::nl_langinfo(item);
        return value ? value : "";
    }

private:
    locale_t m_locale;
};

} // namespace

std::string shortDateText(const LocalTime &when)
{
    const TimeLocale locale;
    return locale.format(locale.pattern(D_FMT), when);
}

std::string longTimeText(const LocalTime &when)
{
    const TimeLocale locale;
    return locale.format(withoutTimeZone(locale.pattern(T_FMT)), when);
}

} // namespace platform
