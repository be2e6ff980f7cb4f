// The command line of memassess.
#pragma once

#include "common.h"

#include <cstddef>

namespace memassess {

// Each worker's memory: two buffers of this size, past the size where the copy figure stopped
// changing where it was measured. Touching them costs well under a second even on memory the system
// must first find.
constexpr std::size_t DefaultMemoryBuffer = 128 * MiB;

struct Options
{
    bool report = false;
    bool json = false;
    bool progress = false; // report: one JSON line per step on stderr
    std::size_t memoryBuffer = DefaultMemoryBuffer;
    int threads = 0; // the first so many usable CPUs get a worker; 0: all of them
};

// The options of `argv`, for a process that may run on `usableCpus` CPUs. A value goes in the next
// argument or after "=" (`--threads 2`, `--threads=2`). Prints the help and ends with status 0 for
// -h/--help; prints what is wrong and the usage, and ends with status 2, on a usage error.
Options parseArguments(int argc, char **argv, int usableCpus);

} // namespace memassess
