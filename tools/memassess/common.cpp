/*
 * Ends the program with one message when something fails, and turns sizes, counts and times into
 * the numbers and text the rest of the program uses. The stored program name is the only state:
 * setProgramName writes it and fail reads it, so it is set before anything can fail. finishOutput
 * belongs after the last print, since it judges everything written to stdout until then.
 */
#include "common.h"

#include "os.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace memassess {

namespace {
std::string calledAs = "memassess";
} // namespace

void setProgramName(const char *argv0)
{
    if (!argv0 || !*argv0)
        return;
    const std::string path = argv0;
    const std::size_t slash = path.find_last_of(PathSeparators);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "memassess.exe" is called as "memassess", in any letter case.
    const std::string suffix = ProgramSuffix;
    // The strict comparison leaves a name that consists only of the suffix as it is.
    if (!suffix.empty() && name.size() > suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                   [](char a, char b) {
                       // tolower is undefined for negative values other than EOF, which a plain
                       // char can hold.
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   }))
        name.resize(name.size() - suffix.size());
    if (!name.empty())
        calledAs = name;
}

const std::string &programName()
{
    return calledAs;
}

[[noreturn]] void fail(const std::string &message)
{
    // Flushed first so that output already printed comes before the message when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", calledAs.c_str(), message.c_str());
    std::exit(1);
}

void requireOutput()
{
    if (!standardOutputOpen())
        fail("cannot write the output: standard output is closed");
}

void finishOutput()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // Saved at once, before a later library call can overwrite it.
    const int error = errno;
    if (flushed && !std::ferror(stdout))
        return;
    // A line written earlier may have failed, in which case the reason is no longer known.
    fail(std::string("cannot write the output") +
         (!flushed && error ? ": " + std::string(std::strerror(error)) : ""));
}

std::size_t roundUp(std::size_t value, std::size_t granule)
{
    // granule must not be 0. With a granule of 2 MiB, 5 MiB becomes 6 MiB and 4 MiB stays.
    return (value + granule - 1) / granule * granule;
}

std::size_t roundDown(std::size_t value, std::size_t granule)
{
    return value / granule * granule;
}

std::string plural(long long count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string formatSize(std::size_t bytes)
{
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    // Rounds to the nearest KiB: 1536 bytes give 2 KiB, 500 bytes 0 KiB.
    return std::to_string((bytes + KiB / 2) / KiB) + " KiB";
}

std::string roughSize(std::size_t bytes)
{
    if (bytes < MiB)
        return formatSize(bytes);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(MiB));
    return text;
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace memassess
