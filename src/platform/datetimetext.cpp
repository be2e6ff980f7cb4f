/*
 * Removes the zone conversions from a strftime pattern in one pass, then tidies the blanks in a
 * second.
 */
#include "platform/datetimetext.h"

namespace platform {

std::string withoutTimeZone(std::string_view format)
{
    std::string kept;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A conversion is consumed as a pair, so "%%Z" stays a percent sign and a plain Z; a lone
        // "%" at the end is copied.
        if (format[i] == '%' && i + 1 < format.size()) {
            const char conversion = format[i + 1];
            ++i;
            if (conversion != 'Z' && conversion != 'z') {
                kept += '%';
                kept += conversion;
            }
            continue;
        }
        kept += format[i];
    }
    // One blank where the zone left two, none at the ends.
    std::string result;
    for (const char c : kept) {
        if (c == ' ' && (result.empty() || result.back() == ' '))
            continue;
        result += c;
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

} // namespace platform
