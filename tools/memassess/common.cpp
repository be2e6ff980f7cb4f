#include "common.h"

#include <cstdio>
#include <cstdlib>

namespace memassess {

namespace {
std::string calledAs = "memassess";
} // namespace

void setProgramName(const char *argv0)
{
    if (!argv0 || !*argv0)
        return;
    const std::string path = argv0;
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty())
        calledAs = name;
}

const std::string &programName()
{
    return calledAs;
}

[[noreturn]] void fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", calledAs.c_str(), message.c_str());
    std::exit(1);
}

std::size_t roundUp(std::size_t value, std::size_t granule)
{
    return (value + granule - 1) / granule * granule;
}

std::size_t roundDown(std::size_t value, std::size_t granule)
{
    return value / granule * granule;
}

std::string formatSize(std::size_t bytes)
{
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    return std::to_string((bytes + KiB / 2) / KiB) + " KiB";
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace memassess
