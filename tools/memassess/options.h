// The command line of memassess.
#pragma once

#include "common.h"

#include <cstddef>

namespace memassess {

enum class Command { Mem, Report, Stream };

struct Options
{
    Command command = Command::Mem;
    bool json = false;
    bool progress = false; // report: one JSON line per step on stderr
    // Each of a worker's two memory buffers with all threads, as asked; 0: sized by the caches (see
    // memoryFootprint).
    std::size_t memoryBuffer = 0;
    int threads = 0; // the first so many usable CPUs get a worker; 0: all of them
};

// The options of `argv`, for a process that may run on `usableCpus` CPUs. A value goes in the next
// argument or after "=" (`--threads 2`, `--threads=2`). Prints the help and ends with status 0 for
// -h/--help; prints what is wrong and the usage, and ends with status 2, on a usage error.
Options parseArguments(int argc, char **argv, int usableCpus);

} // namespace memassess
