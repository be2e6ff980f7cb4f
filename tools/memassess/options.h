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
    std::size_t memoryBuffer = DefaultMemoryBuffer;
};

// The options of `argv`. Prints the help and ends with status 0 for -h/--help; prints the usage and
// ends with status 2 on a usage error.
Options parseArguments(int argc, char **argv);

} // namespace memassess
