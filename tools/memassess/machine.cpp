/*
 * Reads cache sizes from text, writes the current time as text and works out how much CPU time
 * other programs took between two samples.
 */
#include "machine.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace memassess {

std::size_t parseCacheSize(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    // Only the first character after the digits counts, so "512K" gives 524288.
    switch (*end) {
    case 'K':
        return value << 10;
    case 'M':
        return value << 20;
    case 'G':
        return value << 30;
    default:
        return value;
    }
}

std::string isoDateTime()
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = localTime(now);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset comes as +0000; ISO 8601's extended form, beside the date's, is +00:00.
    std::string iso = text + utcOffset(local);
    if (iso.size() >= 5)
        iso.insert(iso.size() - 2, ":");
    return iso;
}

double othersShare(const CpuTimes &from, const CpuTimes &to, std::size_t cpus)
{
    const double capacity = secondsBetween(from.when, to.when) * double(cpus);
    if (!from.known || !to.known || capacity <= 0)
        return -1;
    // With 4 CPUs over 1 s, 2.5 s busy and 0.5 s our own leave 2 s, a share of 0.5.
    const double others = (to.busySeconds - from.busySeconds) - (to.ownSeconds - from.ownSeconds);
    // A slightly negative difference becomes 0, so it cannot pass for the unknown result.
    return std::clamp(others / capacity, 0.0, 1.0);
}

} // namespace memassess
