// What every part of memassess shares: sizes, the clock, and how it ends on a failure.
#pragma once

#include "os.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace memassess {

constexpr std::size_t KiB = std::size_t(1) << 10;
constexpr std::size_t MiB = std::size_t(1) << 20;
// Buffers are mapped in whole huge pages so that the kernel can back them with them.
constexpr std::size_t Granule = 2 * MiB;

// The name the program was called by (the last part of argv[0]: "quorvane-memassess" through the
// installed link), which its messages and usage text use; "memassess" until it is set.
void setProgramName(const char *argv0);
const std::string &programName();

// Prints "<program name>: <message>" on stderr and ends with status 1.
[[noreturn]] void fail(const std::string &message);

// The output is the whole point of a run, so one that cannot be written is a failure (status 1),
// not a success that printed nothing. requireOutput() checks before measuring that there is a
// standard output at all (a closed one would also let the next file opened take its number, and
// the output go into that file); finishOutput() writes out what is buffered and fails when any of
// it could not be written (a full disk, /dev/full).
void requireOutput();
void finishOutput();

std::size_t roundUp(std::size_t value, std::size_t granule);
std::size_t roundDown(std::size_t value, std::size_t granule);
// "1 thread", "15 threads".
std::string plural(long long count, const char *one, const char *many);
// "128 MiB" for whole MiB, "48 KiB" otherwise.
std::string formatSize(std::size_t bytes);
// "47.7 MiB" from 1 MiB up, "48 KiB" below.
std::string roughSize(std::size_t bytes);
double secondsBetween(Clock::time_point from, Clock::time_point to);

} // namespace memassess
