// The day and the time of day in the user's own formats.
#include "platform/datetimetext.h"

#include <gtest/gtest.h>

// A zone goes together with a blank beside it, while brackets around it stay. In "%%Z" the two
// percent signs stand for a literal one, so the Z is ordinary text.
TEST(WithoutTimeZone, DropsTheZoneAndItsBlanks)
{
    const struct
    {
        const char *format;
        const char *expected;
    } cases[] = {
        {"%H:%M:%S", "%H:%M:%S"},
        {"%I:%M:%S %p %Z", "%I:%M:%S %p"},
        {"%Z %H:%M:%S", "%H:%M:%S"},
        {"%H:%M:%S %z (%Z)", "%H:%M:%S ()"},
        {"%T %Z %p", "%T %p"},
        {"%%Z %H", "%%Z %H"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::withoutTimeZone(c.format), c.expected) << c.format;
}

// Looks for digits only, because order and separators depend on the locale. The hour is left
// unchecked: 14 may appear as 2.
TEST(DateTimeText, NamesTheDayAndTheTime)
{
    const platform::LocalTime when{2024, 3, 7, 14, 3, 5};
    const std::string date = platform::shortDateText(when);
    EXPECT_NE(date.find("24"), std::string::npos) << date;
    EXPECT_NE(date.find('7'), std::string::npos) << date;
    const std::string time = platform::longTimeText(when);
    EXPECT_NE(time.find("03"), std::string::npos) << time;
    EXPECT_NE(time.find("05"), std::string::npos) << time;
}
