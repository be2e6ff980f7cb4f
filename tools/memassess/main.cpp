// memassess: the machine's memory bandwidth, for Quorvane's "Check Memory Bandwidth", and a fuller
// memory report for whoever runs it by hand.
//
// `memassess mem`: one worker per CPU this process may run on, each pinned to its CPU, copies between
// two buffers of its own with the widest non-temporal stores the CPU has, so that every byte goes to
// memory and back. All workers copy at once, one chunk of their buffers per repetition, going round the
// buffers; the figure is the best of these timed repetitions, counting the bytes read plus the bytes
// written per second, in MB of 2^20 bytes. Short repetitions, many of them, find the moments when every
// worker had its CPU: on a busy machine a long one almost always includes a worker waiting for its CPU.
// Read, write and copy bandwidth follow as sustained figures: all the bytes of the timed repetitions
// over all their time, as streaming benchmarks report them.
//
// The buffers are not sized from the cache size the CPU reports: on virtual machines that is often
// the whole socket's, hundreds of MiB that cost seconds to touch. They are sized from measurement
// instead (perf/compare_assessment sweeps the sizes and checks that four times the size gives the
// same figure): where this was measured, a shared virtual machine, the copy figure at 2 x 64 MiB per
// worker was up to 40 % above the memory figure while its neighbours were busy, and flat from
// 2 x 128 MiB to 2 x 512 MiB, so 2 x 128 MiB is used. The source chunk of a memory repetition is also
// evicted from the caches once it is timed, so that a cache larger than the buffers cannot serve it
// the next time round; a read does so only where the buffers are not far larger than the L3 serving
// this process (see flushReads).
//
// The output is a few text lines; the sixth holds the figure, after the key "> Memory Performance",
// which is what Quorvane reads.

#include "commands.h"
#include "machine.h"
#include "options.h"

int main(int argc, char **argv)
{
    memassess::setProgramName(argc > 0 ? argv[0] : nullptr);
    const auto usable = static_cast<int>(memassess::usableCpus().size());
    const memassess::Options options = memassess::parseArguments(argc, argv, usable);
    return options.report ? memassess::report(options) : memassess::assessMemory(options);
}
